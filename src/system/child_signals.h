#pragma once
// Signals around child processes and pipes, shared by the ways Dorvalis starts programs,
// and the one way a signal's handler is set.
#include <pthread.h>
#include <spawn.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace dorvalis {

// Spawn attributes under which a child starts with every signal at its default and none
// blocked, whatever Dorvalis has set for itself. When error is not 0 they could not be set
// up, and a child must not be started with them: it would inherit our signals.
struct DefaultSignalsInChild {
  DefaultSignalsInChild() {
    error = posix_spawnattr_init(&attributes);
    initialised = error == 0;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &all);
    if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &none);
    if (error == 0) {
      error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
  }
  ~DefaultSignalsInChild() {
    if (initialised) posix_spawnattr_destroy(&attributes);
  }
  DefaultSignalsInChild(const DefaultSignalsInChild&) = delete;
  DefaultSignalsInChild& operator=(const DefaultSignalsInChild&) = delete;

  posix_spawnattr_t attributes;
  int error = 0;  // the first failure's error number
  bool initialised = false;
};

// Sets the disposition of one signal, keeping the old one in old when given. The error
// number, 0 when it worked.
inline int SetSignalHandler(int signal_number, void (*handler)(int), struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  return ::sigaction(signal_number, &action, old) == 0 ? 0 : errno;
}
inline int RestoreSignalAction(int signal_number, const struct sigaction& old) {
  return ::sigaction(signal_number, &old, nullptr) == 0 ? 0 : errno;
}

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
