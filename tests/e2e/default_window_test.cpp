// A window of 80 x 24, the size most terminal emulators open at: every state of the program
// shows there as rows 1 to 24 of the same program in 80 x 25, under terminal types with and
// without an alternate screen and background-colour erase. And the quit gives the user's own
// screen back.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pane_checks.h"
#include "tmux_session.h"

namespace dorvalis::e2e {
namespace {

const std::vector<std::string> kTypes{"xterm-256color", "linux"};

// The status line from the clock on, wherever a scroll has moved it: the two panes may
// show different seconds and free memory.
constexpr int kClockFirst = 36;

bool IsStatusLine(const PaneImage& pane, int row) {
  return pane.Row(row).find(" K free") != std::string::npos;
}

std::vector<std::string> MenuLines() {
  return {"-Menu",
          "Find me",
          "{COMMENT}",
          "Ask",
          "./record.sh >Word:",
          "Pause",
          "printf 'child output\\n' <"};
}

// The program under the terminal type in a window of columns x rows, started once the
// window has that size.
std::unique_ptr<TmuxSession> StartAtSize(
    const std::string& term, const TempDir& folder, int columns, int rows,
    std::vector<std::pair<std::string, std::string>> env = {}) {
  WriteFile(folder / "record.sh", "#!/bin/sh\nprintf '%s' \"$*\" > reply.txt\n", true);
  auto tmux = std::make_unique<TmuxSession>("while [ ! -e go ]; do sleep 0.02; done; TERM=" +
                                                ShellQuoted(term) + " exec " + ShellQuoted(kBinary),
                                            folder.Path(), std::move(env));
  tmux->Resize(columns, rows);
  EXPECT_EQ(tmux->Query("#{pane_width}x#{pane_height}"),
            std::to_string(columns) + "x" + std::to_string(rows));
  WriteFile(folder / "go", "");
  return tmux;
}

// Rows 1 to 24 cell for cell, colours included, but the clock.
::testing::AssertionResult SameFirst24Rows(const PaneImage& small, const PaneImage& full) {
  for (int row = 1; row <= 24; ++row) {
    const bool status = IsStatusLine(small, row) && IsStatusLine(full, row);
    for (int column = 1; column <= 80; ++column) {
      if (status && column >= kClockFirst) continue;
      const Cell &a = small.At(row, column), &b = full.At(row, column);
      if (a.glyph != b.glyph || a.fore != b.fore || a.back != b.back || a.bold != b.bold)
        return ::testing::AssertionFailure()
               << "row " << row << " column " << column << " differs; at 80 x 24:\n"
               << small.Dump() << "at 80 x 25:\n"
               << full.Dump();
    }
  }
  return ::testing::AssertionSuccess();
}

// One step of the walk through the states: what is typed, and what shows that it was taken.
struct Step {
  const char* name;
  std::vector<std::string> keys;  // tmux key names
  std::string text;               // then typed literally
  int row;                        // the row that then contains shown; 0: any row
  std::string shown;
};

// The same program in 80 x 24 and in 80 x 25, walked through the same steps.
class DefaultWindow : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    WriteMenuFile(small_folder_ / "DORVALIS.DAT", MenuLines());
    WriteMenuFile(full_folder_ / "DORVALIS.DAT", MenuLines());
    small_ = StartAtSize(GetParam(), small_folder_, 80, 24);
    full_ = StartAtSize(GetParam(), full_folder_, 80, 25);
  }
  ::testing::AssertionResult Take(const Step& step) {
    for (TmuxSession* tmux : {small_.get(), full_.get()}) {
      if (!step.keys.empty()) tmux->Keys(step.keys);
      if (!step.text.empty()) tmux->Type(step.text);
      const int row = step.row;
      const std::string shown = step.shown;
      auto result = tmux->WaitFor(step.name, [row, shown](const PaneImage& pane) {
        return row == 0 ? RowContaining(pane, shown) > 0
                        : pane.Row(row).find(shown) != std::string::npos;
      });
      if (!result) return result;
    }
    return SameFirst24Rows(small_->Capture(), full_->Capture());
  }

  TempDir small_folder_, full_folder_;
  std::unique_ptr<TmuxSession> small_, full_;
};

TEST_P(DefaultWindow, ShowsEveryStateAsRowsOneTo24OfTheFullScreen) {
  // 70 digits from column 27 and 60 letters from column 44 run onto row 24.
  std::string reply, search;
  for (int i = 0; i < 70; ++i) reply += static_cast<char>('0' + i % 10);
  for (int i = 0; i < 60; ++i) search += static_cast<char>('A' + i % 26);
  const std::vector<Step> steps{
      {"the menu", {}, "", 23, "<ESC>=QUIT"},
      {"the quit question", {"Escape"}, "", 23, "Are you finish with your meal? (Y/N)"},
      {"the menu again", {"N"}, "", 23, "<ESC>=QUIT"},
      {"the parameter prompt", {"Down", "Enter"}, "", 23, "Word:"},
      {"a reply onto row 24", {}, reply, 24, reply.substr(reply.size() - 10)},
      {"the menu after the run", {"Enter"}, "", 23, "<ESC>=QUIT"},
      {"the search prompt", {"S"}, "", 23, "Enter Search Parameter:"},
      {"a search text onto row 24", {}, search, 24, search.substr(search.size() - 10)},
      {"the not-found notice", {"Enter"}, "", 24, "< not found."},
      {"the menu after the notice", {"x"}, "", 23, "<ESC>=QUIT"},
      {"the pause", {"Down", "Enter"}, "", 0, kPause},
      {"the menu after the pause", {"Escape"}, "", 23, "<ESC>=QUIT"},
      {"the quit question again", {"Escape"}, "", 23, "Are you finish with your meal? (Y/N)"},
  };
  for (const Step& step : steps) ASSERT_TRUE(Take(step)) << step.name;
  ASSERT_TRUE(WaitForFile(small_folder_ / "reply.txt"));
  EXPECT_EQ(ReadFile(small_folder_ / "reply.txt"), reply);
  small_->Keys({"Y"});
  EXPECT_EQ(small_->WaitForExit(), 0);
}

// Both failure reports stay on the terminal after the program has ended, as at 80 x 25.
TEST_P(DefaultWindow, LeavesBothReportsReadable) {
  TempDir small_run, full_run;
  for (const TempDir* folder : {&small_run, &full_run})
    WriteMenuFile(*folder / "DORVALIS.DAT", {"-Menu", "Anything", "true <"});
  const std::vector<std::pair<std::string, std::string>> no_interpreter{
      {"COMSPEC", "/nonexistent/interpreter"}};
  auto small_exec = StartAtSize(GetParam(), small_run, 80, 24, no_interpreter);
  auto full_exec = StartAtSize(GetParam(), full_run, 80, 25, no_interpreter);
  TempDir small_empty, full_empty;  // no menu file
  auto small_data = StartAtSize(GetParam(), small_empty, 80, 24);
  auto full_data = StartAtSize(GetParam(), full_empty, 80, 25);
  for (TmuxSession* tmux : {small_exec.get(), full_exec.get()}) {
    ASSERT_TRUE(tmux->WaitFor("the menu", MenuShown));
    tmux->Keys({"Enter"});
  }
  for (TmuxSession* tmux : {small_exec.get(), full_exec.get(), small_data.get(), full_data.get()})
    EXPECT_EQ(tmux->WaitForExit(), 1) << tmux->Last().Dump();
  EXPECT_EQ(small_exec->Last().Row(1),
            "Execution error. The following command line in DORVALIS.DAT is not valid:")
      << small_exec->Last().Dump();
  EXPECT_TRUE(SameFirst24Rows(small_exec->Last(), full_exec->Last()));
  // The cause on standard error follows the report two rows below it; at 80 x 24 its line
  // end scrolls the report up.
  const PaneImage& data = small_data->Last();
  const int report = RowContaining(data, "Error in DORVALIS.DAT.");
  ASSERT_GT(report, 0) << data.Dump();
  EXPECT_EQ(data.Row(report + 1), "Make sure it is in the same directory as DORVALIS.EXE.");
  EXPECT_EQ(data.Row(report + 2), "Program terminated.");
  const std::string cause = "dorvalis: no file named dorvalis.dat in " +
                            std::filesystem::canonical(small_empty.Path()).string();
  EXPECT_EQ(data.Row(report + 4).rfind(cause, 0), 0u) << data.Dump();
}

INSTANTIATE_TEST_SUITE_P(Types, DefaultWindow, ::testing::ValuesIn(kTypes), TypeName);

// --- The user's screen back at the quit -------------------------------------------------

class QuitUnder : public ::testing::TestWithParam<std::string> {};

TEST_P(QuitUnder, GivesBackWhatTheShellHadPrintedBefore) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "First", "{COMMENT}"});
  auto tmux = ShellInPane(folder);
  tmux->Type("echo printed-before; echo by-the-shell");
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitForRow(3, "by-the-shell"));
  RunFromShell(*tmux, "TERM=" + GetParam() + " " + ShellQuoted(kBinary));
  ASSERT_TRUE(tmux->WaitFor("the menu", MenuShown));
  EXPECT_EQ(tmux->Query("#{alternate_on}"), "1");
  tmux->Keys({"Escape"});
  ASSERT_TRUE(tmux->WaitForRow(23, kQuitQuestion));
  tmux->Keys({"Y"});
  ASSERT_TRUE(tmux->WaitFor("the shell's status line", Shows("ended with 0")));
  const PaneImage& pane = tmux->Last();
  EXPECT_EQ(pane.Row(2), "printed-before") << pane.Dump();
  EXPECT_EQ(pane.Row(3), "by-the-shell");
  EXPECT_EQ(pane.Row(4).rfind("$ TERM=", 0), 0u);
  // Nothing of the menu's screen, which was the alternate one.
  const int end = RowContaining(pane, "ended with 0");
  EXPECT_GT(end, 4);
  for (int row = end + 2; row <= 25; ++row) EXPECT_EQ(pane.Row(row), "") << pane.Dump();
  EXPECT_EQ(tmux->Query("#{alternate_on}"), "0");
}

INSTANTIATE_TEST_SUITE_P(Types, QuitUnder,
                         ::testing::Values("xterm-256color", "screen-256color", "putty"), TypeName);

// A terminal without an alternate screen has one screen: the quit clears it, as before.
TEST(QuitWithoutAlternateScreen, ClearsTheOneScreen) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "First", "{COMMENT}"});
  auto tmux = ShellInPane(folder);
  tmux->Type("echo printed-before");
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitForRow(2, "printed-before"));
  RunFromShell(*tmux, "TERM=linux " + ShellQuoted(kBinary));
  ASSERT_TRUE(tmux->WaitFor("the menu", MenuShown));
  tmux->Keys({"Escape"});
  ASSERT_TRUE(tmux->WaitForRow(23, kQuitQuestion));
  tmux->Keys({"Y"});
  ASSERT_TRUE(tmux->WaitForRow(1, "ended with 0"));
  EXPECT_EQ(RowContaining(tmux->Last(), "printed-before"), 0) << tmux->Last().Dump();
}

}  // namespace
}  // namespace dorvalis::e2e
