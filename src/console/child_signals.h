#pragma once
// Signals around child processes and pipes, shared by the ways Dorvalis starts programs.
#include <pthread.h>
#include <spawn.h>

#include <csignal>
#include <ctime>

namespace dorvalis {

// Spawn attributes under which a child starts with every signal at its default and none
// blocked, whatever Dorvalis has set for itself. Destroy them after the spawn.
struct DefaultSignalsInChild {
  DefaultSignalsInChild() {
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~DefaultSignalsInChild() { posix_spawnattr_destroy(&attributes); }
  DefaultSignalsInChild(const DefaultSignalsInChild&) = delete;
  DefaultSignalsInChild& operator=(const DefaultSignalsInChild&) = delete;

  posix_spawnattr_t attributes;
};

// Writing to a peer that has gone away must not end the program with SIGPIPE: the signal is
// blocked in this thread while the guard lives, and one it raised meanwhile is discarded.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;
  ~SigpipeBlock() {
    if (!was_pending_) {
      const timespec now{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool was_pending_ = false;
};

}  // namespace dorvalis
