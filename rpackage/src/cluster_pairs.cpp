// The package's door to the sparse merge loop: pairs of things (numbered
// from 1) with their values in, every other pair at the cutoff, the merges
// of the run out, as the pieces of an hclust object. Messages are worded on
// the R side; this file only converts.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/data_kind.h"
#include "core/run.h"
#include "io/input_text.h"
#include "system/usable_cpus.h"
#include "hclust_pieces.h"
#include "r_values.h"

namespace {

// The run with cells of `Value`, the precision asked for: `first`,
// `second` (integers) and `value` (doubles), an entry each.
template <class Value>
r_values::Kept cluster_pairs_in(SEXP first, SEXP second, SEXP value, int count, core::DataKind kind, double cutoff,
                                SEXP self, int threads, core::TieRule rule, LeafOrder leaf_order) {
  r_values::NamedList result;
  const Value psi = core::sparse_cutoff<Value>(cutoff);
  if (!std::isfinite(psi)) return result.add("non_finite_cutoff", r_values::truth(true)).make();
  const r_values::Kept firsts = r_values::as(first, INTSXP), seconds = r_values::as(second, INTSXP),
                       values = r_values::as(value, REALSXP);
  const R_xlen_t entries = Rf_xlength(values.get());
  core::ThingPairs<Value> pairs;
  for (R_xlen_t e = 0; e < entries; ++e) {
    const auto cell = static_cast<Value>(REAL(values.get())[e]);
    if (!std::isfinite(cell)) return result.add("non_finite", r_values::number(static_cast<double>(e + 1))).make();
    pairs.push_back({INTEGER(firsts.get())[e], INTEGER(seconds.get())[e], cell});
  }
  core::RunSettings settings;
  settings.kind = kind;
  if (Rf_xlength(self) > 0) settings.self_similarity = Rf_asReal(self);
  settings.threads = os::threads_or_usable_cpus(static_cast<unsigned>(threads));
  settings.tie_rule = rule;
  settings.most_bytes = io::memory_to_hold();
  bool interrupted = false;
  settings.watch = interrupt_watch(interrupted);
  const auto things = static_cast<std::size_t>(count);
  core::RunOutcome run = core::run_clustering<Value>(core::PairCells<Value>{std::move(pairs), things, psi}, settings);
  if (interrupted) throw r_values::Interrupted();
  if (run.beyond_memory) {
    const std::string message =
        io::pairs_beyond_memory(things, static_cast<std::size_t>(entries), *run.beyond_memory);
    return result.add("beyond_memory", r_values::string(message)).make();
  }
  if (run.conflict) {
    return result
        .add("conflict", r_values::doubles({static_cast<double>(run.conflict->first_index + 1),
                                            static_cast<double>(run.conflict->second_index + 1)}))
        .make();
  }
  r_values::NamedList merges = hclust_pieces(things, run.steps, run.scale, leaf_order);
  merges.add("certain_merge", r_values::whole_number(run.certain_merge));
  merges.add("left_out", r_values::number(static_cast<double>(run.note.beyond_cutoff)));
  merges.add("joined", joined_pieces(run.joined));
  return merges.make();
}

}  // namespace

// The run on `count` things in `precision` ("single" or "double"), its
// merge matrix and order laid out as `order` says ("hclust" or "sorted");
// list(conflict = c(first, second)) (entries from 1) when a pair is given
// twice with two values, list(non_finite = entry) for a value that is not
// a finite number in that precision, list(non_finite_cutoff = TRUE) for
// such a cutoff, list(beyond_memory = message) for a run whose need is
// more than the memory at hand.
extern "C" SEXP upgma_cluster_pairs(SEXP first, SEXP second, SEXP value, SEXP count, SEXP kind, SEXP cutoff,
                                    SEXP self, SEXP threads, SEXP precision, SEXP order, SEXP group) {
  return r_values::entry([&] {
    const core::DataKind data_kind = core::data_kind_of(r_values::string_of(kind));
    const core::TieRule rule = r_values::truth_of(group) ? core::TieRule::group : core::TieRule::last;
    const LeafOrder leaf_order = leaf_order_named(r_values::string_of(order));
    const int things = r_values::whole_number_of(count), most_threads = r_values::whole_number_of(threads);
    const double cutoff_value = r_values::number_of(cutoff);
    return r_values::string_of(precision) == "double"
               ? cluster_pairs_in<double>(first, second, value, things, data_kind, cutoff_value, self, most_threads,
                                          rule, leaf_order)
               : cluster_pairs_in<float>(first, second, value, things, data_kind, cutoff_value, self, most_threads,
                                         rule, leaf_order);
  });
}
