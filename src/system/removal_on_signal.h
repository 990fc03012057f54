#pragma once
// The temporary files of a run's outputs, removed when SIGINT, SIGTERM or
// SIGHUP ends the run while they are there: a run stopped while it writes
// leaves no half-written file behind. The signal is then raised again
// with its default action, so that the run ends with the signal's status
// (130 for Ctrl-C in a shell) and whoever waits for it learns why.

#include <csignal>
#include <string>

namespace os {

// While one lives, the three signals are caught; at its end the actions
// they had before are back and its list is let go. One at a time in a
// process.
class RemovalOnSignal {
 public:
  RemovalOnSignal();
  ~RemovalOnSignal();
  RemovalOnSignal(const RemovalOnSignal&) = delete;
  RemovalOnSignal& operator=(const RemovalOnSignal&) = delete;

  // The three signals held back from this thread while one lives: made
  // around the making of a file and its entry, and around its renaming or
  // removal and the end of its entry, so that no signal comes between the
  // two.
  class HeldBack {
   public:
    HeldBack();
    ~HeldBack();
    HeldBack(const HeldBack&) = delete;
    HeldBack& operator=(const HeldBack&) = delete;

   private:
    sigset_t earlier_;
  };

  // One file on the list, removed on a signal until it is let go.
  struct Entry;

  // Puts a file just made on the list.
  Entry* add(const std::string& path);
  // Takes a file just renamed or removed off the list.
  static void let_go(Entry* entry);

 private:
  struct sigaction earlier_[3];
};

}  // namespace os
