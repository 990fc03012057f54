// The labels of the things, checked as upgma-tree and Python check them:
// a label that would break a Newick tree or a table is refused, in the
// same words.

#include <string>

#include "io/labels.h"
#include "r_values.h"

namespace {

// The label's bytes in UTF-8: latin1 converted, every other one as R holds
// it, so that bytes that are no text reach the check (enc2utf8 would turn
// them into "<ff>").
std::string utf8_bytes(SEXP label) {
  if (label == NA_STRING) return {};
  return Rf_getCharCE(label) == CE_LATIN1 ? std::string(Rf_translateCharUTF8(label)) : std::string(CHAR(label));
}

}  // namespace

// Why the first unfit label of the character vector `labels` (things from
// 1) is refused; an empty string when every label fits. NA counts as empty.
extern "C" SEXP upgma_label_refusal(SEXP labels) {
  return r_values::entry([&] {
    const r_values::Kept texts = r_values::as(labels, STRSXP);
    for (R_xlen_t t = 0; t < Rf_xlength(texts.get()); ++t) {
      std::string refusal = io::unfit_label(static_cast<std::size_t>(t + 1), utf8_bytes(STRING_ELT(texts.get(), t)));
      if (!refusal.empty()) return r_values::string(refusal);
    }
    return r_values::string("");
  });
}
