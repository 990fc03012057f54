#include "r_values.h"

#include <algorithm>

extern "C" void Rf_onintr(void);

namespace r_values {

Kept doubles(const std::vector<double>& values) {
  Kept vector = doubles(static_cast<R_xlen_t>(values.size()));
  std::copy(values.begin(), values.end(), REAL(vector.get()));
  return vector;
}

Kept integers(const std::vector<int>& values) {
  Kept vector = integers(static_cast<R_xlen_t>(values.size()));
  std::copy(values.begin(), values.end(), INTEGER(vector.get()));
  return vector;
}

Kept strings(const std::vector<std::string>& values) {
  Kept vector(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(values.size())));
  for (std::size_t k = 0; k < values.size(); ++k) {
    SET_STRING_ELT(vector.get(), static_cast<R_xlen_t>(k),
                   Rf_mkCharLenCE(values[k].data(), static_cast<int>(values[k].size()), CE_NATIVE));
  }
  return vector;
}

Kept NamedList::make() const {
  const auto size = static_cast<R_xlen_t>(values_.size());
  Kept list(Rf_allocVector(VECSXP, size));
  Kept names = strings(names_);
  for (R_xlen_t k = 0; k < size; ++k) SET_VECTOR_ELT(list.get(), k, values_[static_cast<std::size_t>(k)].get());
  Rf_setAttrib(list.get(), R_NamesSymbol, names.get());
  return list;
}

void interrupt() {
  Rf_onintr();
  // R returns from it only while interrupts are held off; the call then
  // ends with no value.
  Rf_error("interrupted");
}

void fail(const char* message) { Rf_error("%s", message); }

}  // namespace r_values
