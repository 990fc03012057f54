#pragma once
// A progress bar on standard error for long work: the share done and the
// time taken, as
//
//   upgma-tree: [############..................]  40% of 49999 merges, 3.1 s
//
// shown only when standard error is a terminal and only once the work has
// taken longer than a second or so, redrawn at most ten times a second, and
// cleared when the work is done, so that nothing of it stays on the screen.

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
  // A bar on `terminal`, shown once the work has taken `delay`; `units`
  // names what is counted ("merges").
  ProgressBar(std::ostream& terminal, std::string units, Clock::duration delay);
  ~ProgressBar() { clear(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // `done` of `total` units are done.
  void show(std::int64_t done, std::int64_t total);
  // Takes the bar off the screen, if it is there.
  void clear();

 private:
  std::ostream* terminal_ = nullptr;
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
