// The dendrogram page of a tree, written by the io library as upgma-tree
// --html writes it.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/data_kind.h"
#include "core/labels.h"
#include "core/merge_step.h"
#include "core/writing_watch.h"
#include "hclust_pieces.h"
#include "io/tree_page.h"
#include "r_values.h"

// The page of the merges `keep`, `drop` (group labels, each its smallest
// thing) and `value` of `count` things, as raw bytes of UTF-8. `self`: the
// similarity of a thing to itself (similarities only); `certain`: the
// merge value of the certain height, or empty.
extern "C" SEXP upgma_tree_page(SEXP keep, SEXP drop, SEXP value, SEXP count, SEXP kind, SEXP self, SEXP precision,
                                SEXP labels, SEXP title, SEXP certain) {
  return r_values::entry([&] {
    // An interrupt stops the labels' copying and the writing alike.
    bool interrupted = false;
    const core::MergeWatch watch = interrupt_watch(interrupted);
    const std::function<bool()> keep_going = [&watch] { return watch(0, 0); };
    const r_values::Kept keeps = r_values::as(keep, INTSXP), drops = r_values::as(drop, INTSXP),
                         values = r_values::as(value, REALSXP);
    const R_xlen_t merges = Rf_xlength(keeps.get());
    std::vector<core::MergeStep> steps(static_cast<std::size_t>(merges));
    for (R_xlen_t m = 0; m < merges; ++m) {
      steps[static_cast<std::size_t>(m)] = {INTEGER(keeps.get())[m], INTEGER(drops.get())[m], 0,
                                            static_cast<std::int32_t>(m + 1), REAL(values.get())[m]};
    }
    const core::DataKind data_kind =
        r_values::string_of(kind) == "sim" ? core::DataKind::similarity : core::DataKind::dissimilarity;
    std::optional<double> certain_value;
    if (Rf_xlength(certain) == 1) certain_value = Rf_asReal(certain);
    const core::Precision stored =
        r_values::string_of(precision) == "double" ? core::Precision::double_ : core::Precision::single;
    const int things = r_values::whole_number_of(count);
    const r_values::Kept label_texts = r_values::as(labels, STRSXP);
    core::Labels names(static_cast<std::size_t>(things) + 1);
    std::string page;
    try {
      core::WritingWatch copying(keep_going);
      for (int t = 1; t <= things; ++t) {
        copying.step();
        names[static_cast<std::size_t>(t)] = r_values::string_of(label_texts.get(), t - 1);
      }
      page = io::tree_page_html({steps, core::HeightScale(data_kind, r_values::number_of(self)), stored, names,
                                 r_values::string_of(title), certain_value, keep_going});
    } catch (const core::WritingStopped&) {
      throw r_values::Interrupted();
    }
    r_values::Kept bytes(Rf_allocVector(RAWSXP, static_cast<R_xlen_t>(page.size())));
    std::copy(page.begin(), page.end(), reinterpret_cast<char*>(RAW(bytes.get())));
    return bytes;
  });
}
