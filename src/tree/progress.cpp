/*
 * Draws a progress line that overwrites itself by carriage return. The width on the screen is kept
 * between draws, so that a shorter text or a clear can blank what was there. Time runs from the
 * making of the bar, not from each stage, for both the delay and the seconds shown. The stream
 * must outlive the bar, whose destructor clears it.
 */
#include "tree/progress.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "core/number_text.h"
#include "system/system_calls.h"

namespace tree {
namespace {

constexpr int bar_width = 30;
constexpr auto redraw_interval = std::chrono::milliseconds(100);

// "merges", "1 merge".
std::string counted(std::int64_t count, const std::string& units) {
  const bool one = count == 1 && units.ends_with('s');
  return std::to_string(count) + " " + (one ? units.substr(0, units.size() - 1) : units);
}

std::string bar_text(const std::string& stage, std::int64_t done, std::int64_t total, const std::string& units,
                     ProgressBar::Clock::duration taken) {
  const std::string seconds = core::fixed(std::chrono::duration<double>(taken).count(), 1) + " s";
  // A pipe's bytes: how many so far, of an unknown whole.
  if (total <= 0) return "upgma-tree: " + stage + " " + counted(done, units) + ", " + seconds;
  // The cap keeps `filled` within the bar: beyond it the count of dots would turn negative and
  // wrap to a huge size. 20000 of 49999 gives 12 marks, 18 dots and 40%.
  const double share = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
  const auto filled = static_cast<int>(share * bar_width);
  std::string text = "upgma-tree: " + stage + " [";
  text.append(static_cast<std::size_t>(filled), '#');
  text.append(static_cast<std::size_t>(bar_width - filled), '.');
  std::string percent = std::to_string(static_cast<int>(share * 100.0));
  text += "] " + std::string(3 - std::min<std::size_t>(3, percent.size()), ' ') + percent + "% of " +
          counted(total, units) + ", " + seconds;
  return text;
}

}  // namespace

ProgressBar::ProgressBar(std::ostream& terminal, Clock::duration delay)
    : terminal_(&terminal), start_(Clock::now()), delay_(delay) {}

void ProgressBar::begin(std::string name, std::string units) {
  clear();
  stage_ = std::move(name);
  units_ = std::move(units);
}

void ProgressBar::show(std::int64_t done, std::int64_t total) {
  if (terminal_ == nullptr) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < delay_) return;
  // The first draw and the last of a known total are not held back, so a stage can end on 100%.
  if (drawn_width_ != 0 && now - drawn_at_ < redraw_interval && done != total) return;
  const std::string text = bar_text(stage_, done, total, units_, now - start_);
  // Carriage return and the new text, blanks over what is left of a longer
  // one.
  std::string line = "\r" + text;
  if (text.size() < drawn_width_) line.append(drawn_width_ - text.size(), ' ');
  *terminal_ << line << std::flush;
  drawn_width_ = std::max(drawn_width_, text.size());
  drawn_at_ = now;
}

// With the width back at 0 the next show draws without waiting for the redraw interval.
void ProgressBar::clear() {
  if (terminal_ == nullptr || drawn_width_ == 0) return;
  *terminal_ << '\r' << std::string(drawn_width_, ' ') << '\r' << std::flush;
  drawn_width_ = 0;
}

ProgressBar::Clock::duration progress_delay() {
  if (const char* text = os::posix_system_calls().environment("UPGMA_TREE_PROGRESS_AFTER")) {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // The whole text must be a number: "0" shows the bar at once, while "2s", a negative or a NaN
    // falls back to one second. The upper bound keeps the conversion to clock ticks in range.
    if (end != text && *end == '\0' && seconds >= 0.0 && seconds < 1e6) {
      return std::chrono::duration_cast<ProgressBar::Clock::duration>(std::chrono::duration<double>(seconds));
    }
  }
  return std::chrono::seconds(1);
}

// Streams are compared by address, so a string stream never counts as the terminal.
bool is_terminal_standard_error(const std::ostream& err) { return &err == &std::cerr && os::posix_system_calls().terminal(os::standard_error) == 1; }

}  // namespace tree
