#pragma once
// Signals of the terminal program: the handlers only note what came and end the key wait;
// the key wait acts. Only a crash gives the terminal back inside a
// handler, with async-signal-safe calls, before the program dies of it.
#include <signal.h>
#include <termios.h>

#include <string>
#include <string_view>

namespace dorvalis::terminal_signals {

// Installs the handlers (once). False, with the cause, when that fails.
bool Install(std::string* cause);

// The key wait: the descriptor to read or poll for keys. A signal noted before or during
// the wait makes it read as an empty file at once.
int BeginWait();
// After the wait: true when a signal ended it (what it read then was no key).
bool EndWait();

// The clock's interval timer has sent its signal (SIGALRM, which is an ending signal from
// anyone else), once.
bool TakeTick();

// The first signal that asks the program to end (0: none); the exit status is 128 + it.
int TerminationSignal();
// Whether SIGHUP has come: the terminal has hung up, or someone says it has.
bool HungUp();
// Ctrl+Z or kill -TSTP, once.
bool TakeStopRequest();
// The window changed its size, once.
bool TakeResize();

// SIGCHLD noted from now on, and the key wait ended for it: for a process that reaps the
// orphans of what it starts. False, with the cause, when the handler cannot be set.
bool WatchChildren(std::string* cause);
// A child has ended since last asked (while watched), once.
bool TakeChildEnded();

// What a crash handler gives back: the terminal's modes as the shell had them, and the
// bytes that undo what the program or a child may have set on the terminal.
void SetShellModes(const termios* modes);
void SetUndoSequence(std::string_view bytes);
// Whether the program's own modes are on the terminal (not while a child has it).
void SetProgramModesOn(bool on);

// Ctrl+C, Ctrl+\ and their signals belong to a child while the guard lives, as with
// system(): from before the terminal gets the shell's modes until the program's own modes
// are back. Raises ConsoleFailure when the signals cannot be passed over.
class SignalKeysToChild {
 public:
  SignalKeysToChild();
  ~SignalKeysToChild();
  SignalKeysToChild(const SignalKeysToChild&) = delete;
  SignalKeysToChild& operator=(const SignalKeysToChild&) = delete;
};

// Stops the program as a job does at SIGTSTP's default; returns once it is continued.
void StopAsJob();

// The signals of a wait for a child that has the terminal: while the guard lives, a child's
// change (SIGCHLD), this process being continued (SIGCONT), a stop request and the ending
// signals are noted but held back, except inside Pause; SIGTTOU is held back throughout, so
// that this process may take the terminal's foreground back from the background. Raises
// ConsoleFailure when the handlers cannot be set.
class ChildWaitSignals {
 public:
  ChildWaitSignals();
  ~ChildWaitSignals();
  ChildWaitSignals(const ChildWaitSignals&) = delete;
  ChildWaitSignals& operator=(const ChildWaitSignals&) = delete;

  // Waits until one of those signals comes or the terminal reports a hangup (or any other
  // event of fd without asking for input); true for the terminal.
  bool Pause(int fd);
  // This process has been continued since last asked (after a stop of its own).
  bool TakeContinued();

 private:
  sigset_t outside_;  // the mask before the guard
  struct sigaction old_child_ {
  }, old_continue_{};
};

}  // namespace dorvalis::terminal_signals
