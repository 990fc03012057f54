#pragma once
// A team of threads kept for a whole clustering run, so that the passes of
// every merge can be shared without starting a thread per merge.
//
// The calling thread is a member too. The others wait for work between
// passes: they spin for a while, since the next pass usually follows
// within microseconds, and then sleep until it comes. A pass cuts its
// rows into pieces that the members take one at a time until none is
// left, so that a member the system has put aside (the machine may be
// busy with other work) holds up one piece, not a fixed share. Every
// piece writes only what belongs to its own rows: a pass's result does
// not depend on which thread ran which piece, nor on how many threads
// there are.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace core {

// Rows first to last - 1.
struct Band {
  std::size_t first;
  std::size_t last;
};

// Band `part` of `count` rows cut into `parts` consecutive bands of about
// as many rows.
inline Band equal_band(std::size_t count, std::size_t parts, std::size_t part) {
  return {count * part / parts, count * (part + 1) / parts};
}

class ThreadTeam {
 public:
  // Starts size - 1 threads beside the caller; fewer when the system
  // cannot start them (size() tells how many the team has).
  explicit ThreadTeam(unsigned size);
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  unsigned size() const { return static_cast<unsigned>(helpers_.size()) + 1; }
  // Parts worth cutting a pass into: a few per member, so that a member
  // held up by the system leaves little for the others to wait on.
  std::size_t parts() const { return 2 * static_cast<std::size_t>(size()); }

  // Runs work(part) for every part from 0 to parts - 1, each once, on the
  // members, the calling thread among them, and returns when all are
  // done. The work must not throw.
  template <class Work>
  void run(std::size_t parts, const Work& work) {
    if (helpers_.empty() || parts <= 1) {
      for (std::size_t part = 0; part < parts; ++part) work(part);
      return;
    }
    run_erased([](const void* held, std::size_t part) { (*static_cast<const Work*>(held))(part); }, &work, parts);
  }

 private:
  using Call = void (*)(const void*, std::size_t);
  void run_erased(Call call, const void* work, std::size_t parts);
  // Takes and runs parts of pass `pass` until none is left.
  void take_parts(std::uint32_t pass);
  void serve();

  // Each on a cache line of its own. `claim_` holds the pass's number in
  // its high half and the next part to take in its low half; `done_` the
  // parts finished; `pass_` the number of the last pass handed out, which
  // the waiting members watch.
  alignas(64) std::atomic<std::uint64_t> claim_{0};
  alignas(64) std::atomic<std::uint32_t> done_{0};
  alignas(64) std::atomic<std::uint32_t> pass_{0};
  alignas(64) std::atomic<Call> call_{nullptr};
  std::atomic<const void*> work_{nullptr};
  std::atomic<std::size_t> parts_{0};
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> helpers_;
};

}  // namespace core
