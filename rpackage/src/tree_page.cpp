// The dendrogram page of a tree, written by the io library as upgma-tree
// --html writes it.

#include <Rcpp.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/labels.h"
#include "core/merge_step.h"
#include "core/writing_watch.h"
#include "hclust_pieces.h"
#include "io/tree_page.h"

// The page of the merges `keep`, `drop` (group labels, each its smallest
// thing) and `value` of `count` things, as raw bytes of UTF-8. `self`: the
// similarity of a thing to itself (similarities only); `certain`: the
// merge value of the certain height, or empty.
// [[Rcpp::export]]
Rcpp::RawVector tree_page(const Rcpp::IntegerVector& keep, const Rcpp::IntegerVector& drop,
                          const Rcpp::NumericVector& value, int count, const std::string& kind, double self,
                          const std::string& precision, const Rcpp::CharacterVector& labels, const std::string& title,
                          const Rcpp::NumericVector& certain) {
  // An interrupt stops the labels' copying and the writing alike.
  bool interrupted = false;
  const core::MergeWatch watch = interrupt_watch(interrupted);
  const std::function<bool()> keep_going = [&watch] { return watch(0, 0); };
  std::vector<core::MergeStep> steps(static_cast<std::size_t>(keep.size()));
  for (R_xlen_t m = 0; m < keep.size(); ++m) {
    steps[static_cast<std::size_t>(m)] = {keep[m], drop[m], 0, static_cast<std::int32_t>(m + 1), value[m]};
  }
  const core::DataKind data_kind = kind == "sim" ? core::DataKind::similarity : core::DataKind::dissimilarity;
  std::optional<double> certain_value;
  if (certain.size() == 1) certain_value = certain[0];
  core::Labels names(static_cast<std::size_t>(count) + 1);
  std::string page;
  try {
    core::WritingWatch copying(keep_going);
    for (int t = 1; t <= count; ++t) {
      copying.step();
      names[static_cast<std::size_t>(t)] = Rcpp::as<std::string>(labels[t - 1]);
    }
    page = io::tree_page_html({steps, core::HeightScale(data_kind, self),
                               precision == "double" ? core::Precision::double_ : core::Precision::single, names,
                               title, certain_value, keep_going});
  } catch (const core::WritingStopped&) {
    throw Rcpp::internal::InterruptedException();
  }
  Rcpp::RawVector bytes(page.size());
  std::copy(page.begin(), page.end(), bytes.begin());
  return bytes;
}
