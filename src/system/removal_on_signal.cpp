#include "system/removal_on_signal.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <iterator>
#include <utility>

namespace os {

namespace {

constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

// Written whole before it is put on the list and never changed after, but
// for `listed`, so that the handler may read it at any time.
struct RemovalOnSignal::Entry {
  std::string path;
  std::atomic<bool> listed{true};
  Entry* next = nullptr;
};

namespace {

// The list the handler walks: the newest entry first.
std::atomic<RemovalOnSignal::Entry*> entries{nullptr};

// Only calls that are safe in a handler: unlink, sigaction, raise.
extern "C" void remove_and_raise_again(int signal_number) {
  for (RemovalOnSignal::Entry* entry = entries.load(); entry != nullptr; entry = entry->next) {
    if (entry->listed.load()) ::unlink(entry->path.c_str());
  }
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  ::sigaction(signal_number, &plain, nullptr);
  std::raise(signal_number);
  // The signal is held back while its handler runs: it ends the process
  // as soon as the handler returns.
}

sigset_t caught_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : caught) sigaddset(&set, signal_number);
  return set;
}

}  // namespace

RemovalOnSignal::RemovalOnSignal() {
  struct sigaction action {};
  action.sa_handler = remove_and_raise_again;
  action.sa_mask = caught_set();
  for (std::size_t k = 0; k < std::size(caught); ++k) ::sigaction(caught[k], &action, &earlier_[k]);
}

RemovalOnSignal::~RemovalOnSignal() {
  {
    const HeldBack held;
    for (std::size_t k = 0; k < std::size(caught); ++k) ::sigaction(caught[k], &earlier_[k], nullptr);
  }
  for (Entry* entry = entries.exchange(nullptr); entry != nullptr;) delete std::exchange(entry, entry->next);
}

RemovalOnSignal::HeldBack::HeldBack() {
  const sigset_t set = caught_set();
  ::pthread_sigmask(SIG_BLOCK, &set, &earlier_);
}

RemovalOnSignal::HeldBack::~HeldBack() { ::pthread_sigmask(SIG_SETMASK, &earlier_, nullptr); }

RemovalOnSignal::Entry* RemovalOnSignal::add(const std::string& path) {
  Entry* entry = new Entry{path};
  entry->next = entries.load();
  entries.store(entry);
  return entry;
}

void RemovalOnSignal::let_go(Entry* entry) {
  if (entry != nullptr) entry->listed.store(false);
}

}  // namespace os
