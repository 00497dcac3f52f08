// Signal handling of the terminal program and its self-pipe; no terminal description here.
#include "console/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "console/child_signals.h"
#include "console/failure.h"

namespace dorvalis::terminal_signals {

namespace {

volatile std::sig_atomic_t termination_signal = 0;
volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};

termios shell_modes{};
volatile std::sig_atomic_t have_shell_modes = 0;
char undo_sequence[1024];
volatile std::sig_atomic_t undo_length = 0;
volatile std::sig_atomic_t program_modes_on = 0;

// Every signal whose default action ends the process, apart from the crashes below.
constexpr int kEndingSignals[] = {SIGTERM,   SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,
                                  SIGUSR2,   SIGALRM, SIGPIPE,   SIGXCPU, SIGXFSZ,
                                  SIGVTALRM, SIGPROF, SIGSTKFLT, SIGIO,   SIGPWR};
// Signals of a fault in the program itself.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void Wake() {
  int saved = errno;
  [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], "x", 1);
  errno = saved;
}

void NoteTermination(int signal_number) {
  if (termination_signal == 0) termination_signal = signal_number;
  Wake();
}

void NoteStopRequest(int) {
  stop_requested = 1;
  Wake();
}

void NoteResize(int) {
  resized = 1;
  Wake();
}

// A fault: the terminal back with async-signal-safe calls only, then death by the same
// signal (at its default, delivered once the handler returns). The same signal sent by
// another process is no fault: it ends the program in order, as the ending signals do.
void RestoreTerminalOrNote(int signal_number, siginfo_t* info, void*) {
  bool sent =
      info && (info->si_code == SI_USER || info->si_code == SI_QUEUE) && info->si_pid != ::getpid();
  if (sent) return NoteTermination(signal_number);
  if (program_modes_on) {
    if (have_shell_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
    [[maybe_unused]] ssize_t n =
        ::write(STDOUT_FILENO, undo_sequence, static_cast<std::size_t>(undo_length));
  }
  // Without the default action, raising would only come back here: end as the signal would.
  if (SetSignalHandler(signal_number, SIG_DFL, nullptr) != 0) ::_exit(128 + signal_number);
  ::raise(signal_number);
}

bool Handle(int signal_number, void (*handler)(int)) {
  return SetSignalHandler(signal_number, handler, nullptr) == 0;
}

}  // namespace

bool Install(std::string* cause) {
  if (wake_pipe[0] >= 0) return true;
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    *cause = std::strerror(errno);
    return false;
  }
  bool ok = true;
  for (int s : kEndingSignals) ok = Handle(s, NoteTermination) && ok;
  // Real-time signals are taken where they can be: valgrind and debuggers keep some for
  // themselves, and a program that cannot catch one has not lost the terminal over it.
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) Handle(s, NoteTermination);
  ok = Handle(SIGTSTP, NoteStopRequest) && ok;
  ok = Handle(SIGWINCH, NoteResize) && ok;
  struct sigaction crash {};
  crash.sa_sigaction = RestoreTerminalOrNote;
  crash.sa_flags = SA_SIGINFO;
  sigemptyset(&crash.sa_mask);
  for (int s : kCrashSignals) ok = ::sigaction(s, &crash, nullptr) == 0 && ok;
  if (!ok) *cause = "the signal handlers cannot be installed";
  return ok;
}

int WakeFd() {
  return wake_pipe[0];
}

void DrainWake() {
  char drain[64];
  while (::read(wake_pipe[0], drain, sizeof drain) > 0) {
  }
}

int TerminationSignal() {
  return termination_signal;
}

bool TakeStopRequest() {
  if (!stop_requested) return false;
  stop_requested = 0;
  return true;
}

bool TakeResize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

void SetShellModes(const termios* modes) {
  have_shell_modes = 0;
  if (modes) shell_modes = *modes;
  have_shell_modes = modes != nullptr;
}

void SetUndoSequence(std::string_view bytes) {
  undo_length = 0;
  std::size_t length = bytes.size() < sizeof undo_sequence ? bytes.size() : sizeof undo_sequence;
  std::memcpy(undo_sequence, bytes.data(), length);
  undo_length = static_cast<std::sig_atomic_t>(length);
}

void SetProgramModesOn(bool on) {
  program_modes_on = on;
}

SignalKeysToChild::SignalKeysToChild() {
  if (int error = SetSignalHandler(SIGINT, SIG_IGN, nullptr); error != 0)
    throw ConsoleFailure(std::string("sigaction: ") + std::strerror(error));
  if (int error = SetSignalHandler(SIGQUIT, SIG_IGN, nullptr); error != 0) {
    Handle(SIGINT, NoteTermination);
    throw ConsoleFailure(std::string("sigaction: ") + std::strerror(error));
  }
}

SignalKeysToChild::~SignalKeysToChild() {
  for (int s : {SIGINT, SIGQUIT}) Handle(s, NoteTermination);
}

void StopAsJob() {
  struct sigaction ours {};
  // Raised with our own handler in place, the stop would only be noted again.
  if (SetSignalHandler(SIGTSTP, SIG_DFL, &ours) != 0) return;
  ::raise(SIGTSTP);
  RestoreSignalAction(SIGTSTP, ours);
}

}  // namespace dorvalis::terminal_signals
