#pragma once
// A long text asks its caller now and then whether to go on, so that a
// Ctrl-C stops the writing of a large tree as it stops the merges.

#include <cstddef>
#include <functional>

namespace core {

// What a writer throws when its caller's keep_going said stop.
struct WritingStopped {};

// Asks `keep_going` (if any) at once: between the parts of a text.
inline void ask_to_go_on(const std::function<bool()>& keep_going) {
  if (keep_going && !keep_going()) throw WritingStopped{};
}

// Asks `keep_going` (if any) once every 4096 steps of a writer, so that
// asking costs nothing beside the writing; keep_going keeps its own clock.
class WritingWatch {
 public:
  explicit WritingWatch(const std::function<bool()>& keep_going) : keep_going_(keep_going) {}

  // Throws WritingStopped when keep_going says stop.
  void step() {
    if (++steps_ % every == 0) ask_to_go_on(keep_going_);
  }

 private:
  static constexpr std::size_t every = 4096;
  const std::function<bool()>& keep_going_;
  std::size_t steps_ = 0;
};

}  // namespace core
