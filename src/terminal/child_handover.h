#pragma once
// Handing the terminal to a child and taking it back: the terminal's modes (the shell's as
// found, ours made from them), and the child's output kept on the screen after its run.
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/screen_model.h"
#include "terminal/key_reader.h"
#include "terminal/renderer.h"

namespace dorvalis {

// Raw input (every byte as it is typed, Ctrl+C and Ctrl+Z included), no echo, and output
// exactly as the renderer writes it; made from the shell's modes.
class TerminalModes {
 public:
  // The shell's modes as the terminal has them now; false when it has none to read.
  bool ReadShellModes();
  // Ours; `when` as tcsetattr takes it (TCSAFLUSH drops what was typed meanwhile).
  void SetProgramModes(int when = TCSADRAIN);
  void SetShellModes(int when = TCSADRAIN);
  // The shell's, but for Ctrl+Z, which does nothing: for the start of a child, whose copy of
  // this process a stop before its exec would freeze with this process waiting in the spawn.
  void SetShellModesWithoutSuspendKey();
  // For the crash handler: null when there were none to read.
  const termios* ShellModes() const { return have_shell_modes_ ? &shell_modes_ : nullptr; }

 private:
  termios shell_modes_{};
  termios program_modes_{};
  bool have_shell_modes_ = false;
};

// While a child's output stays on the terminal after its run (the pause, a message), the
// rows that the model gains go after that output, a line each, as a shell writes them: the
// output stays readable above them and scrolls up as the lines come. The menu comes back
// once the model is cleared.
class ChildScreen {
 public:
  // The child's output is on the terminal, from its start until the menu is back.
  bool Shown() const { return shown_; }
  void Begin() { shown_ = true; }
  void End() { shown_ = false; }
  // The run has ended and the child's last line is ended (EndChildLine): the model as the
  // run left it, the line after the child's output standing for the row after its cursor's.
  void NoteRunEnd(const ScreenModel& screen);
  bool MenuIsBack(const ScreenModel& screen) const { return screen.Clears() != clears_at_run_; }
  // The rows that changed since last written, in their colours; the cursor stays after the
  // last one. columns: the terminal's width.
  void AppendChanges(const ScreenModel& screen, Renderer& renderer, const TerminalStrings& s,
                     int columns, std::string& out);
  // After a stop and fg: what the model gained since the run is written anew after what
  // the shell wrote meanwhile.
  void RestartAfterStop();

 private:
  void MoveOutputDownTo(int row, const TerminalStrings& s, int columns, std::string& out);

  bool shown_ = false;
  // The model as the run left it, and the model's text last written. Made at the first
  // run: a run of the menu alone costs neither, not even a page.
  std::unique_ptr<ScreenModel> run_end_text_, shown_text_;
  // What was last written is the run's end still: one copy on the way back, not two.
  bool shown_is_run_end_ = false;
  int output_row_ = 1;  // the model row that stands for the terminal's line
  // The terminal's line is the one the child's output ended on, maybe unfinished.
  bool on_child_line_ = false;
  std::uint64_t clears_at_run_ = 0;  // the screen's clear count when the child ended
};

// A child run as a job-control shell runs a job: in a process group of its own that has
// the terminal's foreground while it runs. When it stops, this process takes the terminal
// back; in the normal mode it then stops as well, so that a parent shell has the terminal
// and fg continues both, the child with the foreground again; restricted, the child is
// continued at once. When the child has ended, the foreground comes back here, also from a
// group that the child made the foreground. When the terminal hangs up, the child's group
// gets SIGHUP and SIGCONT, as a shell passes a hangup on, and the wait ends after a moment
// for it, without waiting for one that ignores it.
class ChildJob {
 public:
  // modes: the shell's modes to set in full once the child is the new program (their
  // Ctrl+Z was off while it started), or null.
  ChildJob(bool restricted, TerminalModes* modes) : restricted_(restricted), modes_(modes) {}

  // Whether jobs are possible: the terminal is this process's controlling terminal, and its
  // foreground is this process's group.
  static bool Possible();
  // Whether the terminal has gone: it reports a hangup.
  static bool TerminalGone();

  // Waits for the child (the leader of its own group) as described: the error number of
  // what failed, else 0; its wait status in *status, 0 after a hangup it outlived.
  int Wait(pid_t child, int* status);
  // The wait ended for a hangup (SIGHUP, or the terminal reported one).
  bool HungUp() const { return hung_up_; }

 private:
  void Stopped(pid_t child, int signal_number);
  void PassHangupOn(pid_t child, int* status);

  bool restricted_;
  TerminalModes* modes_;
  bool hung_up_ = false;
};

// Ends the line that the child's output ended on, whether it ended it itself or not, as a
// shell ends it before its prompt: the cursor at the start of the line after the output.
// Sent before anything that saves and restores the cursor, which would cancel a pending
// wrap after a full last line (the blanks would then land over its last character).
// columns: the terminal's width.
void EndChildLine(const TerminalStrings& s, int columns, std::string& out);

// Undoes a child's scroll region, which moves the cursor, with the cursor put back where it
// was (and with it the child's origin mode, which the full region makes harmless). lines:
// the terminal's height.
void AppendRegionReset(const TerminalStrings& s, int lines, std::string& out);

}  // namespace dorvalis
