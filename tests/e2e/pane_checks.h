#pragma once
// What the end-to-end tests share: the binary, the texts the program shows, checks of what
// the pane shows, and a shell in the pane to start the program from.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tmux_session.h"

namespace dorvalis::e2e {

// The program under test, as the build names it.
inline const std::string kBinary = DORVALIS_BINARY;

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

// The first of those rows, 0 when there is none.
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
      std::vector<std::pair<std::string, std::string>>{{"ENV", folder / "shell-profile"}});
  EXPECT_TRUE(tmux->WaitForRow(1, "$"));
  return tmux;
}

// Types the command line into the pane's shell, which then reports its status as
// "ended with N".
inline void RunFromShell(TmuxSession& tmux, const std::string& command) {
  tmux.Type(command + "; echo \"ended with $?\"");
  tmux.Keys({"Enter"});
}

}  // namespace dorvalis::e2e
