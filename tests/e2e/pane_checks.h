#pragma once
// What the end-to-end tests share: the binary, the texts the program shows, checks of what
// the pane shows, and a shell in the pane to start the program from.
#include <pty.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../terminal/terminal_types.h"
#include "support/test_names.h"
#include "tmux_session.h"

namespace dorvalis::e2e {

// The program under test, as the build names it.
inline const std::string kBinary = DORVALIS_BINARY;

// How the program starts in a terminal of its own: its arguments, variables set (or, with
// an empty value, unset) after the usual ones, or an interactive shell ("$ " its prompt) in
// its place.
struct OwnTerminalStart {
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> env;
  bool shell = false;
};

// The program in a terminal of its own, as the session's leader in the foreground, so that
// Ctrl+C and Ctrl+\ typed there signal it and its children; the master side's descriptor.
inline pid_t StartInOwnTerminal(const TempDir& folder, int& master,
                                const OwnTerminalStart& start = {}) {
  winsize size{25, 80, 0, 0};
  pid_t program = ::forkpty(&master, nullptr, nullptr, &size);
  if (program == 0) {
    if (::chdir(folder.Path().c_str()) != 0) ::_exit(120);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("SHELL", "/bin/sh", 1);
    ::unsetenv("COMSPEC");
    for (const auto& [name, value] : start.env)
      value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
    if (start.shell) {
      ::setenv("PS1", "$ ", 1);
      ::unsetenv("ENV");
      ::execl("/bin/sh", "sh", "-i", static_cast<char*>(nullptr));
    } else {
      std::vector<char*> argv{const_cast<char*>(kBinary.c_str())};
      for (const std::string& argument : start.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execv(kBinary.c_str(), argv.data());
    }
    ::_exit(121);
  }
  return program;
}

// A moment in local time as strftime's format gives it, as the status line shows the date
// and the time.
inline std::string LocalClockText(std::time_t moment, const char* format) {
  std::tm local{};
  ::localtime_r(&moment, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

inline const std::vector<std::string> kTerminalTypes(std::begin(kTerminalTypesInTmux),
                                                     std::end(kTerminalTypesInTmux));

// A test's name for a terminal type: gtest's names take no hyphen.
inline std::string TypeName(const ::testing::TestParamInfo<std::string>& case_info) {
  return dorvalis::testing::TestNameOf(case_info.param);
}

// The help line of the menu screen, row 23.
inline const std::string kHelpLine =
    "    \u2191\u2193=Program  \u2190\u2192=Menu    P=PRINT  S=SEARCH  N=SEARCH NEXT  <ESC>=QUIT";
// The line under a finished item's output, waiting for ESC.
inline const std::string kPause = "Application has finished.  Press <ESC> to return to menu.";
// The question ESC opens on row 23.
inline const std::string kQuitQuestion =
    std::string(19, ' ') + "Are you finish with your meal? (Y/N)";

// Whether the menu screen is on show: the title rule on row 1, the help line's end on row 23.
inline bool MenuShown(const PaneImage& pane) {
  return pane.Row(23).find("<ESC>=QUIT") != std::string::npos &&
         pane.Row(1).find("DORVALIS") != std::string::npos;
}

// Rows 7-21 whose whole bar is shown as the highlight (blue on yellow).
inline std::vector<int> HighlightedItemRows(const PaneImage& pane) {
  std::vector<int> rows;
  for (int row = 7; row <= 21; ++row)
    if (pane.Coloured(row, 1, 78, colour::kBlue, colour::kYellow)) rows.push_back(row);
  return rows;
}

// Rows 7-21 whose number field is shown in the highlight. Only the written cells count: a
// terminal type with background colour erase lets the rest of the bar be cleared in its
// colour, and tmux does not capture cleared cells.
inline std::vector<int> HighlightedNumberRows(const PaneImage& pane) {
  std::vector<int> rows;
  for (int row = 7; row <= 21; ++row)
    if (pane.Coloured(row, 1, 4, colour::kBlue, colour::kYellow)) rows.push_back(row);
  return rows;
}

// The first of the rows of a whole highlighted bar, 0 when there is none.
inline int HighlightedItemRow(const PaneImage& pane) {
  const std::vector<int> rows = HighlightedItemRows(pane);
  return rows.empty() ? 0 : rows.front();
}

// The menu titles on rows 2-4 shown in the highlight.
inline std::string HighlightedTitle(const PaneImage& pane) {
  std::string title;
  for (int row = 2; row <= 4; ++row)
    for (int column = 1; column <= 80; ++column)
      if (pane.At(row, column).back == colour::kYellow) title += pane.At(row, column).glyph;
  return title;
}

// Waits for the file to exist; fails after the patience.
inline ::testing::AssertionResult WaitForFile(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline)
      return ::testing::AssertionFailure() << path << " never appeared";
    std::this_thread::sleep_for(10ms);
  }
  return ::testing::AssertionSuccess();
}

// An interactive shell with job control in the pane, prompt "$ ", core dumps off; after the
// program has ended the same terminal can be asked for its modes.
inline std::unique_ptr<TmuxSession> ShellInPane(const TempDir& folder) {
  WriteFile(folder / "shell-profile", "PS1='$ '\nulimit -c 0\n");
  auto tmux = std::make_unique<TmuxSession>(
      "exec sh -i", folder.Path(),
      std::vector<std::pair<std::string, std::string>>{{"ENV", folder / "shell-profile"},
                                                       {"HOME", folder.Path()}});
  EXPECT_TRUE(tmux->WaitForRow(1, "$"));
  return tmux;
}

// Types the command line into the pane's shell, which then reports its status as
// "ended with N".
inline void RunFromShell(TmuxSession& tmux, const std::string& command) {
  tmux.Type(command + "; echo \"ended with $?\"");
  tmux.Keys({"Enter"});
}

// The program started so that it writes its process id (also its process group's id when
// started from a job-control shell) into the file "pid" of the folder.
inline std::string WithPidFile(const std::string& before_exec = "") {
  return "sh -c " + ShellQuoted(before_exec + "echo $$ > pid; exec " + ShellQuoted(kBinary));
}

// The menu on show with the item of this row highlighted.
inline std::function<bool(const PaneImage&)> MenuWithHighlightOn(int row) {
  return
      [row](const PaneImage& pane) { return MenuShown(pane) && HighlightedItemRow(pane) == row; };
}

inline int RowContaining(const PaneImage& pane, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (pane.Row(row).find(text) != std::string::npos) return row;
  return 0;
}

inline std::function<bool(const PaneImage&)> Shows(const std::string& text) {
  return [text](const PaneImage& pane) { return RowContaining(pane, text) > 0; };
}

// The id written by WithPidFile, once it is there.
inline pid_t ReadPid(const TempDir& folder) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    std::optional<std::string> text = ReadFile(folder / "pid");
    if (text && !text->empty() && text->back() == '\n') return std::stoi(*text);
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

// The program started from the pane's shell, its menu on show; its process id.
inline pid_t StartFromShell(TmuxSession& tmux, const TempDir& folder) {
  RunFromShell(tmux, WithPidFile());
  EXPECT_TRUE(tmux.WaitFor("the menu", MenuShown));
  return ReadPid(folder);
}

// The pane's modes that a program may set, at the terminal's defaults: no mouse reports
// of any kind, origin mode off (unless allowed), autowrap on, insert mode off, the whole
// screen scrolling.
inline void ExpectNoModeLeftOn(TmuxSession& tmux, bool origin_mode_allowed = false) {
  EXPECT_EQ(tmux.Query("#{mouse_any_flag}#{mouse_all_flag}#{mouse_button_flag}"
                       "#{mouse_standard_flag}#{mouse_sgr_flag}#{mouse_utf8_flag}"),
            "000000")
      << "mouse reports left on";
  if (!origin_mode_allowed) {
    EXPECT_EQ(tmux.Query("#{origin_flag}"), "0") << "origin mode left on";
  }
  EXPECT_EQ(tmux.Query("#{wrap_flag}"), "1") << "autowrap left off";
  EXPECT_EQ(tmux.Query("#{insert_flag}"), "0") << "insert mode left on";
  EXPECT_EQ(tmux.Query("#{scroll_region_upper} #{scroll_region_lower}"), "0 24")
      << "a scroll region left set";
}

// Text pasted into the shell arrives as itself, not inside bracketed paste's markers.
inline void ExpectAPasteArrivesPlain(TmuxSession& tmux) {
  tmux.Type("echo ");
  tmux.Paste("pasted-text");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("the pasted line echoed", [](const PaneImage& pane) {
    for (int row = 1; row <= 25; ++row)
      if (pane.Row(row) == "pasted-text") return true;
    return false;
  }));
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(tmux.Last().Row(row).find("200~"), std::string::npos) << tmux.Last().Dump();
}

// The shell's terminal after the program: lines edited and echoed, signals on, the cursor
// shown, the normal screen, and plain text in the terminal's default colours.
inline void ExpectTheShellsTerminalWorks(TmuxSession& tmux, bool origin_mode_allowed = false) {
  EXPECT_EQ(tmux.Query("#{cursor_flag}"), "1") << "the cursor is hidden";
  EXPECT_EQ(tmux.Query("#{alternate_on}"), "0") << "still on the alternate screen";
  EXPECT_EQ(tmux.Query("#{keypad_flag}#{keypad_cursor_flag}"), "00") << "keypad mode left on";
  ExpectNoModeLeftOn(tmux, origin_mode_allowed);
  ExpectAPasteArrivesPlain(tmux);
  tmux.Type("stty -a; echo plain-text");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("the output of stty -a", [](const PaneImage& pane) {
    for (int row = 1; row <= 25; ++row)
      if (pane.Row(row) == "plain-text") return true;
    return false;
  }));
  std::vector<std::string> words;
  for (int row = 1; row <= 25; ++row) {
    std::stringstream in(tmux.Last().Row(row));
    for (std::string word; in >> word;) words.push_back(word);
  }
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"})
    EXPECT_NE(std::find(words.begin(), words.end(), mode), words.end()) << mode << " is off:\n"
                                                                        << tmux.Last().Dump();
  int row = 0;
  for (int r = 1; r <= 25; ++r)
    if (tmux.Last().Row(r) == "plain-text") row = r;
  EXPECT_TRUE(tmux.Last().Coloured(row, 1, 10, colour::kDefault, colour::kDefault))
      << "the shell's text is not in the default colours";
}

inline void QuitWithYes(TmuxSession& tmux) {
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitForRow(23, kQuitQuestion));
  tmux.Keys({"y"});
}

}  // namespace dorvalis::e2e
