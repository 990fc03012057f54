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

namespace {

struct Evaluation {
  SEXP function;
  SEXP argument;
};

SEXP evaluate(void* data) {
  const auto* evaluation = static_cast<const Evaluation*>(data);
  SEXP call = PROTECT(Rf_lang2(evaluation->function, evaluation->argument));
  SEXP value = Rf_eval(call, R_GlobalEnv);
  UNPROTECT(1);
  return value;
}

// R calls it after the evaluation, with `jump` set when R is leaving by a
// jump: the jump then goes on as a C++ exception, through the glue's
// frames and the core's, to the entry.
void resume_as_exception(void* token, Rboolean jump) {
  if (jump) throw Jumped{static_cast<SEXP>(token)};
}

}  // namespace

Kept call(SEXP function, SEXP argument) {
  // Stays on R's stack when the jump goes on as an exception; the jump
  // that the entry resumes then clears it.
  SEXP token = PROTECT(R_MakeUnwindCont());
  Evaluation evaluation{function, argument};
  SEXP value = R_UnwindProtect(evaluate, &evaluation, resume_as_exception, token, token);
  Kept kept(value);
  UNPROTECT(1);
  return kept;
}

void interrupt() {
  Rf_onintr();
  // R returns from it only while interrupts are held off; the call then
  // ends with no value.
  Rf_error("interrupted");
}

void fail(const char* message) { Rf_error("%s", message); }

}  // namespace r_values
