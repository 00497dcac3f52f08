#pragma once
// Signals of the terminal program: the handlers only note what came and wake the key wait
// through a self-pipe; the key wait acts. Only a crash gives the terminal back inside a
// handler, with async-signal-safe calls, before the program dies of it.
#include <termios.h>

#include <string_view>

namespace dorvalis::terminal_signals {

// Installs the handlers (once). False, with the cause, when that fails.
bool Install(std::string* cause);

// The read end of the self-pipe: readable once a signal has been noted.
int WakeFd();
// Empties the self-pipe after a wake.
void DrainWake();

// The first signal that asks the program to end (0: none); the exit status is 128 + it.
int TerminationSignal();
// Ctrl+Z or kill -TSTP, once.
bool TakeStopRequest();
// The window changed its size, once.
bool TakeResize();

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

}  // namespace dorvalis::terminal_signals
