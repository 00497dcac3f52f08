// Signal handling of the terminal program and the key wait's descriptor; no terminal
// description here.
#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "base/failure.h"
#include "system/child_signals.h"

namespace dorvalis::terminal_signals {

namespace {

volatile std::sig_atomic_t termination_signal = 0;
volatile std::sig_atomic_t hung_up = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t ticked = 0;
volatile std::sig_atomic_t child_ended = 0;
// The key wait reads the terminal through a descriptor of its own. While the wait is on,
// a noted signal puts /dev/null in its place: a read or poll that has not begun ends at
// once, one that has begun ends with the signal, and no signal is missed in between.
int wait_descriptor = -1;  // the terminal, for the key wait
int null_descriptor = -1;
volatile std::sig_atomic_t waiting = 0;
volatile std::sig_atomic_t wait_ended = 0;

termios shell_modes{};
volatile std::sig_atomic_t have_shell_modes = 0;
char undo_sequence[1024];
volatile std::sig_atomic_t undo_length = 0;
volatile std::sig_atomic_t program_modes_on = 0;

// Every signal whose default action ends the process, apart from the crashes below.
// SIGALRM is one of them too, unless the clock's own timer sent it.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,   SIGUSR2, SIGPIPE,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSTKFLT, SIGIO,   SIGPWR};
// Signals of a fault in the program itself.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// A flag a handler sets: whether it was set, and clear again.
bool TakeNote(volatile std::sig_atomic_t& noted) {
  if (!noted) return false;
  noted = 0;
  return true;
}

void Wake() {
  if (!waiting || wait_ended) return;
  int saved = errno;
  if (::dup2(null_descriptor, wait_descriptor) >= 0) wait_ended = 1;
  errno = saved;
}

void NoteTermination(int signal_number) {
  if (termination_signal == 0) termination_signal = signal_number;
  if (signal_number == SIGHUP) hung_up = 1;
  Wake();
}

void NoteStopRequest(int) {
  stop_requested = 1;
  Wake();
}

void NoteContinued(int) {
  continued = 1;
}

void NoteNothing(int) {}

void NoteResize(int) {
  resized = 1;
  Wake();
}

void NoteChildEnded(int) {
  child_ended = 1;
  Wake();
}

void NoteTickOrTermination(int signal_number, siginfo_t* info, void*) {
  // The clock's timer sends it as SI_TIMER; anyone else's is SI_USER or SI_QUEUE.
  if (info && info->si_code == SI_TIMER) {
    ticked = 1;
    return Wake();
  }
  NoteTermination(signal_number);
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
  if (wait_descriptor >= 0) return true;
  wait_descriptor = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  null_descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (wait_descriptor < 0 || null_descriptor < 0) {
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
  // A tick restarts what it interrupts; only the key wait ends for it.
  struct sigaction tick {};
  tick.sa_sigaction = NoteTickOrTermination;
  tick.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&tick.sa_mask);
  ok = ::sigaction(SIGALRM, &tick, nullptr) == 0 && ok;
  if (!ok) *cause = "the signal handlers cannot be installed";
  return ok;
}

int BeginWait() {
  wait_ended = 0;
  waiting = 1;
  // What was noted before the wait began ends it as well.
  if (termination_signal || stop_requested || resized || ticked || child_ended) Wake();
  return wait_descriptor;
}

bool EndWait() {
  waiting = 0;
  if (!wait_ended) return false;
  ::dup2(STDIN_FILENO, wait_descriptor);  // the terminal again
  wait_ended = 0;
  return true;
}

bool TakeTick() {
  return TakeNote(ticked);
}

int TerminationSignal() {
  return termination_signal;
}

bool HungUp() {
  return hung_up != 0;
}

bool TakeStopRequest() {
  return TakeNote(stop_requested);
}

bool TakeResize() {
  return TakeNote(resized);
}

bool WatchChildren(std::string* cause) {
  struct sigaction action {};
  action.sa_handler = NoteChildEnded;
  // Restarted: only the key wait ends for it; stops of children are the child wait's.
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGCHLD, &action, nullptr) == 0) return true;
  *cause = std::string("sigaction: ") + std::strerror(errno);
  return false;
}

bool TakeChildEnded() {
  return TakeNote(child_ended);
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
  // Held back while a child's wait runs: the stop comes as soon as it is let through.
  sigset_t stop, before;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::raise(SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, &before);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  RestoreSignalAction(SIGTSTP, ours);
}

ChildWaitSignals::ChildWaitSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : kEndingSignals) sigaddset(&held, s);
  for (int s : {SIGCHLD, SIGCONT, SIGTSTP, SIGTTOU}) sigaddset(&held, s);
  pthread_sigmask(SIG_BLOCK, &held, &outside_);
  continued = 0;
  if (SetSignalHandler(SIGCHLD, NoteNothing, &old_child_) != 0 ||
      SetSignalHandler(SIGCONT, NoteContinued, &old_continue_) != 0) {
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &outside_, nullptr);
    throw ConsoleFailure(std::string("sigaction: ") + std::strerror(error));
  }
}

ChildWaitSignals::~ChildWaitSignals() {
  pthread_sigmask(SIG_SETMASK, &outside_, nullptr);  // what came meanwhile is noted now
  RestoreSignalAction(SIGCHLD, old_child_);
  RestoreSignalAction(SIGCONT, old_continue_);
}

bool ChildWaitSignals::Pause(int fd) {
  sigset_t inside = outside_;
  sigaddset(&inside, SIGTTOU);
  pollfd terminal{fd, 0, 0};  // no input asked for: a hangup is always reported
  return ::ppoll(&terminal, 1, nullptr, &inside) > 0;
}

bool ChildWaitSignals::TakeContinued() {
  return TakeNote(continued);
}

}  // namespace dorvalis::terminal_signals
