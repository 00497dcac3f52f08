#include "terminal/child_handover.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <string_view>

#include "system/descendants.h"
#include "system/real_world.h"
#include "terminal/terminal_signals.h"

namespace dorvalis {

namespace {

// The clock's signal may interrupt a wait for the output to drain.
void SetModes(const termios& modes, int when) {
  while (::tcsetattr(STDIN_FILENO, when, &modes) != 0 && errno == EINTR) {
  }
}

termios ProgramModes(const termios& shell) {
  termios modes = shell;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR | ISTRIP);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// A copy of the screen kept in `copy`, made the first time.
void KeepCopy(std::unique_ptr<ScreenModel>& copy, const ScreenModel& screen) {
  if (copy)
    *copy = screen;
  else
    copy = std::make_unique<ScreenModel>(screen);
}

// How long a child that was sent the hangup may take to end, in milliseconds.
constexpr int kHangupGraceMs = 300;

// The terminal's foreground to the group; SIGTTOU is held back by the wait's signals, so
// this works from the background too.
void GiveForeground(pid_t group) {
  while (::tcsetpgrp(STDIN_FILENO, group) != 0 && errno == EINTR) {
  }
}

}  // namespace

bool ChildJob::Possible() {
  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  return foreground > 0 && foreground == ::getpgrp();
}

bool ChildJob::TerminalGone() {
  pollfd terminal{STDIN_FILENO, 0, 0};
  return ::poll(&terminal, 1, 0) > 0 && (terminal.revents & (POLLHUP | POLLERR | POLLNVAL));
}

int ChildJob::Wait(pid_t child, int* status) {
  terminal_signals::ChildWaitSignals signals;
  // The spawn has returned, so the child runs the new program: Ctrl+Z may stop it now. Set
  // from the background, as SIGTTOU is held back; no drain, which a child's output could
  // keep waiting.
  if (modes_) modes_->SetShellModes(TCSANOW);
  GiveForeground(child);  // the child has taken it itself; this only makes sure
  int error = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, status, WNOHANG | WUNTRACED);
    if (done == child && WIFSTOPPED(*status)) {
      Stopped(child, WSTOPSIG(*status));
      continue;
    }
    if (done == child) break;
    // Restricted, the orphans that the item leaves are this process's: none stays a zombie.
    if (restricted_) ReapEndedChildren(child);
    if (done < 0 && errno != EINTR) {
      error = errno;
      break;
    }
    if (terminal_signals::HungUp() || TerminalGone()) {
      hung_up_ = true;
      PassHangupOn(child, status);
      // A terminal that is still there (a SIGHUP sent by someone) is given back in order.
      if (!TerminalGone()) GiveForeground(::getpgrp());
      return 0;
    }
    // A stop request for this process alone stops the whole job, as Ctrl+Z would.
    if (terminal_signals::TakeStopRequest() && !restricted_) ::kill(-child, SIGTSTP);
    // Continued after a stop of this process alone: the child's terminal again.
    if (signals.TakeContinued() && Possible()) GiveForeground(child);
    signals.Pause(STDIN_FILENO);
  }
  GiveForeground(::getpgrp());
  return error;
}

void ChildJob::Stopped(pid_t child, int signal_number) {
  GiveForeground(::getpgrp());
  // Ctrl+Z, or a stop of the child's own: the job stops, this process with it, and a parent
  // shell has the terminal until fg. Where there is none (a login shell) the kernel drops
  // the stop at once. A child that read the terminal in the background (SIGTTIN, SIGTTOU)
  // only needs it back.
  const bool job_stop = signal_number != SIGTTIN && signal_number != SIGTTOU;
  if (!restricted_ && job_stop && ProcessStopped(child)) {
    terminal_signals::StopAsJob();
    if (terminal_signals::HungUp() || TerminalGone()) return;  // the wait passes it on
  }
  if (Possible()) GiveForeground(child);  // not when continued in the background (bg)
  ::kill(-child, SIGCONT);
}

void ChildJob::PassHangupOn(pid_t child, int* status) {
  ::kill(-child, SIGHUP);
  ::kill(-child, SIGCONT);  // a stopped job must run to see it
  *status = 0;
  // Restricted, the session's end gives the job its grace with everything else it started,
  // and then kills what is left: one grace, not two.
  const int grace_ms = restricted_ ? 0 : kHangupGraceMs;
  for (int waited = 0; waited < grace_ms; waited += 10) {
    int ended = 0;
    const pid_t done = ::waitpid(child, &ended, WNOHANG);
    if (done == child || (done < 0 && errno == ECHILD)) {
      *status = ended;
      return;
    }
    const timespec step{0, 10 * 1000 * 1000};
    ::nanosleep(&step, nullptr);
  }
}

bool TerminalModes::ReadShellModes() {
  have_shell_modes_ = ::tcgetattr(STDIN_FILENO, &shell_modes_) == 0;
  return have_shell_modes_;
}

void TerminalModes::SetProgramModes(int when) {
  program_modes_ = ProgramModes(shell_modes_);
  if (have_shell_modes_) SetModes(program_modes_, when);
}

void TerminalModes::SetShellModes(int when) {
  if (have_shell_modes_) SetModes(shell_modes_, when);
}

void TerminalModes::SetShellModesWithoutSuspendKey() {
  if (!have_shell_modes_) return;
  termios modes = shell_modes_;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  SetModes(modes, TCSADRAIN);
}

void ChildScreen::NoteRunEnd(const ScreenModel& screen) {
  KeepCopy(run_end_text_, screen);
  shown_is_run_end_ = true;
  output_row_ = screen.CursorRow() + 1;
  on_child_line_ = false;
  clears_at_run_ = screen.Clears();
}

void ChildScreen::AppendChanges(const ScreenModel& screen, Renderer& renderer,
                                const TerminalStrings& s, int columns, std::string& out) {
  const ScreenModel& shown = shown_is_run_end_ ? *run_end_text_ : *shown_text_;
  for (int row = 1; row <= kRows; ++row) {
    if (screen.RowText(row) == shown.RowText(row)) continue;
    if (row > output_row_)
      MoveOutputDownTo(row, s, columns, out);
    else
      out += s.line_start;
    out += s.reset_attributes;
    out += s.erase_line;
    renderer.AppendRowText(screen, row, out);
  }
  KeepCopy(shown_text_, screen);
  shown_is_run_end_ = false;
}

void ChildScreen::RestartAfterStop() {
  shown_is_run_end_ = true;
  output_row_ = run_end_text_->CursorRow();
  on_child_line_ = true;
}

void ChildScreen::MoveOutputDownTo(int row, const TerminalStrings& s, int columns,
                                   std::string& out) {
  if (on_child_line_ && output_row_ < row) {
    on_child_line_ = false;
    ++output_row_;
    EndChildLine(s, columns, out);
  }
  for (; output_row_ < row; ++output_row_) {
    out += s.line_start;
    out += s.next_line;
  }
}

void EndChildLine(const TerminalStrings& s, int columns, std::string& out) {
  // A line of blanks wraps onto a new line only from a line that holds something, and the
  // return then starts that one. Where the last column does not wrap, the line ends anyway.
  if (s.auto_margins) {
    out += s.reset_attributes;
    out.append(static_cast<std::size_t>(s.wraps_late ? columns : columns - 1), ' ');
    out += s.line_start;
    out += s.erase_line;
  } else {
    out += s.line_start;
    out += s.next_line;
  }
}

void AppendRegionReset(const TerminalStrings& s, int lines, std::string& out) {
  if (s.set_region.empty() || s.cursor_save.empty() || s.cursor_restore.empty()) return;
  out += s.cursor_save;
  out += s.format(s.set_region, 0, lines - 1);
  out += s.cursor_restore;
}

}  // namespace dorvalis
