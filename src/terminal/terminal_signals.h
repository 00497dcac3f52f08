#pragma once
// Signals of the terminal program: the handlers only note what came and end the key wait;
// the key wait acts. Only a crash gives the terminal back inside a
// handler, with async-signal-safe calls, before the program dies of it.
#include <termios.h>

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
