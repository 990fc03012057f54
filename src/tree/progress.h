#pragma once
// A progress bar on standard error over the stages of a run (reading the
// matrix, the merges, making the outputs): the stage, the share of it done
// and the time the run has taken, as
//
//   upgma-tree: merges [############..................]  40% of 49999 merges, 3.1 s
//
// shown only when standard error is a terminal and only once the run has
// taken longer than a second or so, redrawn at most ten times a second, and
// cleared when a stage or the run is done, so that nothing of it stays on
// the screen.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace tree {

class ProgressBar {
 public:
  using Clock = std::chrono::steady_clock;

  // A bar that never shows.
  ProgressBar() = default;
  // A bar on `terminal`, shown once the run has taken `delay` from now.
  ProgressBar(std::ostream& terminal, Clock::duration delay);
  ~ProgressBar() { clear(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // The stage that follows, named `name` ("merges"), whose `units` are
  // counted ("merges", "bytes").
  void begin(std::string name, std::string units);
  // `done` of `total` units of the stage are done (`total` 0: not known).
  void show(std::int64_t done, std::int64_t total);
  // Takes the bar off the screen, if it is there.
  void clear();

 private:
  std::ostream* terminal_ = nullptr;
  std::string stage_;
  std::string units_;
  Clock::time_point start_{};
  Clock::duration delay_{};
  Clock::time_point drawn_at_{};
  std::size_t drawn_width_ = 0;  // 0: not on the screen
};

// The delay before a bar shows: UPGMA_TREE_PROGRESS_AFTER seconds, else 1.
ProgressBar::Clock::duration progress_delay();

// Whether a bar may be drawn on `err`: it is the process's standard error,
// and that is a terminal.
bool is_terminal_standard_error(const std::ostream& err);

}  // namespace tree
