#include "core/thread_team.h"

#include <new>
#include <system_error>

#include "core/rounding.h"

namespace core {
namespace {

// Tells the processor that the thread is waiting on a memory location.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Pauses a waiting thread spins through before it sleeps: some tens of
// microseconds, more than the work between two merges' walks, so that a
// member sleeps only when the run lingers between passes.
constexpr int spins_before_sleep = 4000;

// Waits until `value` no longer holds `seen`; returns what it holds then.
std::uint32_t wait_for_change(const std::atomic<std::uint32_t>& value, std::uint32_t seen) {
  for (int spin = 0; spin < spins_before_sleep; ++spin) {
    const std::uint32_t now = value.load(std::memory_order_acquire);
    if (now != seen) return now;
    spin_pause();
  }
  for (;;) {
    value.wait(seen, std::memory_order_acquire);
    const std::uint32_t now = value.load(std::memory_order_acquire);
    if (now != seen) return now;
  }
}

constexpr std::uint64_t part_mask = 0xffffffffu;

}  // namespace

// A thread that cannot start, for want of the system's resources or of
// memory for its state, makes a smaller team: the members already started
// must not be left joinable by a constructor that throws.
ThreadTeam::ThreadTeam(unsigned size) {
  for (unsigned member = 1; member < size; ++member) {
    try {
      helpers_.emplace_back(&ThreadTeam::serve, this);
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
}

ThreadTeam::~ThreadTeam() {
  if (helpers_.empty()) return;
  stopping_.store(true, std::memory_order_relaxed);
  pass_.fetch_add(1, std::memory_order_release);
  pass_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void ThreadTeam::run_erased(Call call, const void* work, std::size_t parts) {
  const std::uint32_t pass = pass_.load(std::memory_order_relaxed) + 1;
  call_.store(call, std::memory_order_relaxed);
  work_.store(work, std::memory_order_relaxed);
  parts_.store(parts, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  claim_.store(std::uint64_t{pass} << 32, std::memory_order_release);
  pass_.store(pass, std::memory_order_release);
  pass_.notify_all();
  take_parts(pass);
  const auto all = static_cast<std::uint32_t>(parts);
  for (std::uint32_t finished = done_.load(std::memory_order_acquire); finished != all;) {
    finished = wait_for_change(done_, finished);
  }
}

// A part is taken by raising the claim only while it still names this
// pass: a member that comes late, when the pass is over and another has
// begun, takes nothing of the new one by mistake.
void ThreadTeam::take_parts(std::uint32_t pass) {
  std::uint64_t claim = claim_.load(std::memory_order_acquire);
  for (;;) {
    if (claim >> 32 != pass || (claim & part_mask) >= parts_.load(std::memory_order_relaxed)) return;
    if (!claim_.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
      continue;
    }
    // The pass cannot end before this part is done, so its work is still
    // the one that was handed out.
    const std::size_t parts = parts_.load(std::memory_order_relaxed);
    call_.load(std::memory_order_relaxed)(work_.load(std::memory_order_relaxed), claim & part_mask);
    if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == parts) done_.notify_one();
    claim = claim_.load(std::memory_order_acquire);
  }
}

// A member may start after the first pass was handed out: it counts the
// passes from the team's start, not from its own. A thread starts with the
// default rounding; the merges set their own on every thread.
void ThreadTeam::serve() {
  const NearestRounding rounding;
  std::uint32_t seen = 0;
  for (;;) {
    seen = wait_for_change(pass_, seen);
    if (stopping_.load(std::memory_order_relaxed)) return;
    take_parts(seen);
  }
}

}  // namespace core
