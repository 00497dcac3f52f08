#pragma once
// What a process of a test is doing, from /proc: so that a test waits until the program has
// done what it was given (it sleeps again, in the wait it should be in), never for a fixed
// time that a loaded machine may overrun.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tmux_session.h"

namespace dorvalis::e2e {

// A process's state letter (R, S, D, T, Z...), the system call it is in (-1 when it is
// running or in none) and that call's first arguments, as /proc/PID/stat and
// /proc/PID/syscall give them; whether a signal is pending for it.
struct ProcessWait {
  char state = '?';
  long call = -1;
  unsigned long long arguments[3] = {0, 0, 0};
  bool signal_pending = false;
};
std::optional<ProcessWait> WaitOf(pid_t pid);

// Asleep for a key: in a blocking read, or in a poll with no time limit (a terminal left
// non-blocking), with no signal waiting to be handled. The escape delay's poll, a redraw
// or the handling of a signal are not such a wait.
bool WaitsForKey(const ProcessWait& wait);

// Waits until the process waits for a key; fails after the patience with what it did.
::testing::AssertionResult WaitForKeyWait(pid_t pid,
                                          std::chrono::milliseconds patience = kPatience);
// Waits until the process sleeps, in whatever wait, with no signal pending: it has handled
// what it was sent and waits for something again.
::testing::AssertionResult WaitForAsleep(pid_t pid, std::chrono::milliseconds patience = kPatience);
// The same, asleep in the system call `call` (as WaitOf gives it).
::testing::AssertionResult WaitForSleepIn(pid_t pid, long call,
                                          std::chrono::milliseconds patience = kPatience);

// The process named `name` (its comm) whose terminal is `tty` (a path such as /dev/pts/3)
// and whose parent is not of that name too (a copy of the program before its exec is not
// the program); 0 when there is none.
pid_t ProcessOnTerminal(const std::string& tty, const std::string& name);

}  // namespace dorvalis::e2e
