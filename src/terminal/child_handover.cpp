#include "terminal/child_handover.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "text/cp437.h"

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

}  // namespace

bool TerminalModes::ReadShellModes() {
  have_shell_modes_ = ::tcgetattr(STDIN_FILENO, &shell_modes_) == 0;
  return have_shell_modes_;
}

void TerminalModes::SetProgramModes(int when) {
  program_modes_ = ProgramModes(shell_modes_);
  if (have_shell_modes_) SetModes(program_modes_, when);
}

void TerminalModes::SetShellModes() {
  if (have_shell_modes_) SetModes(shell_modes_, TCSADRAIN);
}

void ChildScreen::NoteRunEnd(const ScreenModel& screen) {
  KeepCopy(run_end_text_, screen);
  KeepCopy(shown_text_, screen);
  output_row_ = screen.CursorRow();
  clears_at_run_ = screen.Clears();
}

void ChildScreen::AppendChanges(const ScreenModel& screen, const TerminalStrings& s,
                                std::string& out) {
  for (int row = 1; row <= kRows; ++row) {
    std::string text = screen.RowText(row);
    if (text != shown_text_->RowText(row)) AppendOutputLine(row, text, s, out);
  }
  MoveOutputDownTo(screen.CursorRow(), s, out);
  *shown_text_ = screen;
}

void ChildScreen::RestartAfterStop() {
  *shown_text_ = *run_end_text_;
  output_row_ = run_end_text_->CursorRow();
}

void ChildScreen::MoveOutputDownTo(int row, const TerminalStrings& s, std::string& out) {
  for (; output_row_ < row; ++output_row_) {
    out += s.line_start;
    out += s.next_line;
  }
}

void ChildScreen::AppendOutputLine(int row, const std::string& text, const TerminalStrings& s,
                                   std::string& out) {
  if (row > output_row_)
    MoveOutputDownTo(row, s, out);
  else
    out += s.line_start;
  out += s.erase_line;
  std::size_t end = text.find_last_not_of(' ');
  if (end != std::string::npos) out += Cp437ToUtf8(std::string_view(text).substr(0, end + 1));
}

void AppendRegionReset(const TerminalStrings& s, const std::optional<CursorPlace>& place, int lines,
                       int columns, std::string& out) {
  std::string region = s.set_region.empty() ? "" : s.format(s.set_region, 0, lines - 1);
  if (place) {
    out += s.origin_reset;
    out += region;
    int row = std::min(place->row, lines), column = std::min(place->column, columns);
    out += s.format(s.move_to, row - 1, column - 1);
  } else if (!s.cursor_save.empty() && !s.cursor_restore.empty()) {
    // Restoring the cursor restores origin mode too; a child's origin mode stays then.
    out += s.cursor_save;
    out += region;
    out += s.cursor_restore;
  }
}

}  // namespace dorvalis
