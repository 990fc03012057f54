#pragma once
// The clustering of upgma, run for upgma-tree: the same merge loop on the
// matrix as read, and each merge step kept.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/matrix_warnings.h"
#include "core/run.h"
#include "core/merge_tree.h"
#include "core/ties.h"
#include "io/proximity_input.h"

namespace tree {

// The cells of one matrix through the run: the merges work in them, and
// the cells as read stay at hand for the ties and the cophenetic
// correlation, in as little memory as the matrix allows:
// - a square matrix: kept by the run (core::KeptSquare), packed into its
//   own memory when symmetric bit for bit and finite, else copied;
// - a condensed file's cells, finite: the merges work in the cells as
//   read, and a copy keeps them: twice the triangle; with a NaN or an
//   infinity, the square they describe (the legacy rules are the square's).
template <class Value>
class MatrixCells {
 public:
  // Takes the cells of `input`; at most `threads` threads look at them.
  MatrixCells(io::ProximityInput<Value>& input, unsigned threads);

  std::size_t count() const { return count_; }

  // Makes the merges, once, through the one run. Throws DataError without
  // limits for a value off the diagonal that is not a finite number
  // (naming its row and column, read from `path`), and with the legacy
  // limits when a step finds no pair to join or joins at a value that is
  // not a finite number.
  core::RunOutcome cluster(const std::string& path, const core::RunSettings& settings);

  // After cluster(): the cophenetic correlation of the cells as read with
  // `tree`, the tree of the merges.
  std::optional<double> correlation(const core::MergeTree& tree) const;
  // Last of all, since the replay works in the cells as read: the merges
  // among tied pairs (core::tied_merges).
  std::optional<std::vector<core::TiedMerge>> ties(core::DataKind kind, std::span<const core::MergeStep> steps,
                                                   std::size_t listed_pairs);

 private:
  std::size_t count_;
  unsigned threads_;
  core::BasicProximityMatrix<Value> square_;  // the cells as read, or their memory once packed
  std::vector<Value> condensed_;              // a condensed file's cells, where the merges work
  std::unique_ptr<Value[]> condensed_copy_;   // and the copy that keeps them
  std::span<Value> original_;                 // once the merges are made: the cells above the diagonal as read
  bool condensed_form_ = false;
  bool read_in_cells_ = false;  // after the merges: the cells as read are in original_, not square_
};

}  // namespace tree
