#pragma once
// The clustering of upgma, run for upgma-tree: the same merge loop on the
// matrix as read, and each merge step kept.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/matrix_warnings.h"
#include "core/merge_loop.h"
#include "core/merge_tree.h"
#include "core/ties.h"
#include "io/proximity_input.h"

namespace tree {

// The cells of one matrix through a run: the merges work in them, and the
// cells as read stay at hand for the ties and the cophenetic correlation,
// in as little memory as the matrix allows:
// - a square matrix symmetric bit for bit and finite off the diagonal: its
//   cells above the diagonal are packed, row by row, into the first half
//   of its own memory, where the merges work, and copied into the second
//   half, the cells as read: no memory beside the square;
// - a condensed file's cells, finite: the merges work in the cells as
//   read, and a copy keeps them: twice the triangle;
// - any other matrix (not symmetric, or a NaN or an infinity off the
//   diagonal): the merges work in a copy of the square.
// Its steps, warnings, scale, ties and correlation are those of the loop,
// the warnings and the replays on the square matrix as read.
template <class Value>
class MatrixCells {
 public:
  // Takes the cells of `input`; at most `threads` threads look at them
  // and share the merges (0: as many as pay).
  MatrixCells(io::ProximityInput<Value>& input, unsigned threads);

  std::size_t count() const { return count_; }

  // Before cluster(), which lets go of the square: the warnings for the
  // matrix clustered as `kind`, and the scale of its heights.
  std::vector<core::MatrixWarning> warnings(core::DataKind kind) const;
  core::HeightScale scale(core::DataKind kind, std::optional<double> self) const;

  // Makes the merges, once. Throws DataError without limits for a value
  // off the diagonal that is not a finite number (naming its row and
  // column, read from `path`), and with the legacy limits when a step
  // finds no pair to join or joins at a value that is not a finite number.
  // `watch` is told of the merges; `rule` chooses among tied pairs.
  std::vector<core::MergeStep> cluster(const std::string& path, core::DataKind kind, core::Limits limits,
                                       const core::MergeWatch& watch = {}, core::TieRule rule = core::TieRule::last);
  // After cluster(): the groups the rule `group` joined from several parts.
  const std::vector<core::JoinedGroup>& joined() const { return joined_; }

  // After cluster(): the cophenetic correlation of the cells as read with
  // `tree`, the tree of the merges.
  std::optional<double> correlation(const core::MergeTree& tree) const;
  // Last of all, since the replay works in the cells as read: the merges
  // among tied pairs (core::tied_merges).
  std::optional<std::vector<core::TiedMerge>> ties(core::DataKind kind, std::span<const core::MergeStep> steps,
                                                   std::size_t listed_pairs);

 private:
  enum class Form { square, packed, condensed };  // as the list above tells them

  Form form_;
  std::size_t count_;
  unsigned threads_;
  core::BasicProximityMatrix<Value> square_;  // the cells as read, or their memory once packed
  core::OffDiagonal cells_{};                 // of the square
  std::vector<Value> condensed_;              // a condensed file's cells, where the merges work
  std::vector<Value> condensed_copy_;         // and the copy that keeps them
  std::span<Value> original_;                 // once the merges are made: the cells above the diagonal as read
  std::vector<core::JoinedGroup> joined_;
};

}  // namespace tree
