// Items with real command lines run through the command interpreter from the terminal.
#include <filesystem>
#include <memory>
#include <ostream>
#include <thread>
#include <tuple>

#include "pane_checks.h"
#include "tmux_session.h"

namespace dorvalis::e2e {
namespace {

namespace fs = std::filesystem;
using namespace colour;

// Starts the program on the menu in `folder` and waits for its first screen.
std::unique_ptr<TmuxSession> StartOn(const TempDir& folder,
                                     std::vector<std::pair<std::string, std::string>> env = {}) {
  auto tmux = std::make_unique<TmuxSession>(ShellQuoted(kBinary), folder.Path(), std::move(env));
  EXPECT_TRUE(tmux->WaitFor("the menu", MenuShown));
  return tmux;
}

// What a paused item leaves on the screen: its output as it wrote it, then the message on
// the line right after it (an unfinished last line ended first), as a shell would go on; a
// long output scrolls up.
struct PausedOutput {
  const char* name;
  std::string command;                            // the item's command line, with the pause marker
  std::vector<std::pair<int, std::string>> rows;  // every row that is not empty
};

std::vector<std::pair<int, std::string>> CountingRows(int first, int last, int from_row) {
  std::vector<std::pair<int, std::string>> rows;
  for (int n = first; n <= last; ++n) rows.emplace_back(from_row++, std::to_string(n));
  return rows;
}

std::vector<std::pair<int, std::string>> Then(std::vector<std::pair<int, std::string>> rows,
                                              int row, const std::string& text) {
  rows.emplace_back(row, text);
  return rows;
}

void PrintTo(const PausedOutput& output, std::ostream* out) {
  *out << output.name;
}

class PauseAfterOutput : public ::testing::TestWithParam<PausedOutput> {};

TEST_P(PauseAfterOutput, KeepsAllOfItReadableAboveTheMessageUntilEscape) {
  const PausedOutput& output = GetParam();
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "Output", output.command, "Other", "{COMMENT}"});
  auto tmux = StartOn(folder);
  tmux->Keys({"Enter"});
  const std::string& message = output.rows.back().second;
  ASSERT_TRUE(tmux->WaitFor("the message", [&message](const PaneImage& pane) {
    for (int row = 1; row <= 25; ++row)
      if (pane.Row(row) == message) return true;
    return false;
  }));
  const PaneImage paused = tmux->Last();
  std::vector<std::string> expected(26);
  for (const auto& [row, text] : output.rows) expected[static_cast<std::size_t>(row)] = text;
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(paused.Row(row), expected[static_cast<std::size_t>(row)]) << "row " << row << "\n"
                                                                        << paused.Dump();
  const int message_row = output.rows.back().first;
  EXPECT_TRUE(
      paused.Coloured(message_row, 1, static_cast<int>(message.size()), kBrightYellow, kBlue))
      << "the normal colours";

  // Enter must not end the pause: had it done so, the ESC after it would open the quit
  // question, which would swallow the Down. Ended by ESC alone, the Down moves to item 2.
  tmux->Keys({"Enter"});
  tmux->Keys({"Escape"});
  // Past the escape delay, so that ESC and the Down are not read as Alt+Down.
  ASSERT_TRUE(tmux->WaitForInputRead());
  ASSERT_TRUE(tmux->WaitForKeyWait());
  tmux->Keys({"Down"});
  ASSERT_TRUE(tmux->WaitFor("the menu back with item 2 selected", MenuWithHighlightOn(8)));
  EXPECT_EQ(tmux->Last().Row(7), " 1  Output");
  EXPECT_EQ(tmux->Last().Row(24), "") << "nothing of the output is left";
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PauseAfterOutput,
    ::testing::Values(PausedOutput{.name = "OneLine",
                                   .command = "seq 1 <",
                                   .rows = Then(CountingRows(1, 1, 1), 2, kPause)},
                      PausedOutput{.name = "ThreeLines",
                                   .command = "seq 3 <",
                                   .rows = Then(CountingRows(1, 3, 1), 4, kPause)},
                      PausedOutput{.name = "TwentyThreeLines",
                                   .command = "seq 23 <",
                                   .rows = Then(CountingRows(1, 23, 1), 24, kPause)},
                      // 24 lines fill the rows above the last, where the message goes.
                      PausedOutput{.name = "TwentyFourLines",
                                   .command = "seq 24 <",
                                   .rows = Then(CountingRows(1, 24, 1), 25, kPause)},
                      // 40 lines scroll the first 16 away; the message takes the last row.
                      PausedOutput{.name = "FortyLines",
                                   .command = "seq 40 <",
                                   .rows = Then(CountingRows(17, 40, 1), 25, kPause)},
                      PausedOutput{.name = "FailedDirectoryStep",
                                   .command = "NOSUCH\\ seq 2 <",
                                   .rows = {{1, "cd: NOSUCH: No such file or directory"},
                                            {2, "1"},
                                            {3, "2"},
                                            {4, kPause}}},
                      PausedOutput{.name = "NoLineEnd",
                                   .command = "printf 'no line end' <",
                                   .rows = {{1, "no line end"}, {2, kPause}}},
                      PausedOutput{.name = "CursorLeftMidScreen",
                                   .command = "printf '\\033[10;5Hmiddle' <",
                                   .rows = {{10, "    middle"}, {11, kPause}}},
                      // A program that fails keeps its message on the screen, with or
                      // without the pause marker.
                      PausedOutput{.name = "FailedWithoutMarker",
                                   .command = "ls no-such-file",
                                   .rows = {{1,
                                             "ls: cannot access 'no-such-file': No such file "
                                             "or directory"},
                                            {2,
                                             "Application ended with status 2.  Press <ESC> "
                                             "to return to menu."}}},
                      PausedOutput{.name = "KilledWithoutMarker",
                                   .command = "echo going; kill -KILL $$",
                                   .rows = {{1, "going"},
                                            {2,
                                             "Application ended by signal 9.  Press <ESC> to "
                                             "return to menu."}}},
                      PausedOutput{.name = "FailedWithMarker",
                                   .command = "seq 2; exit 1 <",
                                   .rows = {{1, "1"},
                                            {2, "2"},
                                            {3,
                                             "Application ended with status 1.  Press <ESC> "
                                             "to return to menu."}}}),
    [](const ::testing::TestParamInfo<PausedOutput>& case_info) { return case_info.param.name; });

// An output whose last line fills the width keeps all of it at the pause, and the message
// goes on the next line: 79, 80 and 81 characters, under a terminal type that wraps late, at
// both window heights.
class FullLastLine : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(FullLastLine, KeepsItsLastCharacterAtThePause) {
  const auto& [term, rows] = GetParam();
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "79", "printf '%079d' 0 <", "80",
                                          "printf '%080d' 0 <", "81", "printf '%081d' 0 <"});
  TmuxSession tmux("TERM=" + ShellQuoted(term) + " exec " + ShellQuoted(kBinary), folder.Path());
  ASSERT_TRUE(tmux.WaitFor("the menu", MenuShown));
  tmux.Resize(80, rows);
  ASSERT_EQ(tmux.Query("#{pane_height}"), std::to_string(rows));
  const std::string zeros(80, '0');
  const std::vector<std::vector<std::string>> expected = {
      {std::string(79, '0'), kPause}, {zeros, kPause}, {zeros, "0", kPause}};
  for (std::size_t item = 0; item < expected.size(); ++item) {
    SCOPED_TRACE("item " + std::to_string(item + 1));
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("the pause", Shows(kPause)));
    for (std::size_t row = 0; row < expected[item].size(); ++row)
      EXPECT_EQ(tmux.Last().Row(static_cast<int>(row) + 1), expected[item][row])
          << tmux.Last().Dump();
    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitFor("the menu back", MenuShown));
    if (item + 1 == expected.size()) break;
    tmux.Keys({"Down"});
    ASSERT_TRUE(tmux.WaitForInputRead());
  }
}

INSTANTIATE_TEST_SUITE_P(
    TypesAndHeights, FullLastLine,
    ::testing::Combine(::testing::Values("tmux-256color", "xterm-256color"),
                       ::testing::Values(25, 24)),
    [](const ::testing::TestParamInfo<std::tuple<std::string, int>>& case_info) {
      std::string name =
          std::get<0>(case_info.param) + "_" + std::to_string(std::get<1>(case_info.param));
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

TEST(RunItems, ReplyToThePromptReachesTheProgram) {
  TempDir folder;
  WriteFile(folder / "record.sh", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > arguments.txt\n", true);
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "Record", "./record.sh fixed >Name:"});
  auto tmux = StartOn(folder);
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitForRow(23, std::string(19, ' ') + "Name:"));
  EXPECT_NE(tmux->Last().Row(1).find("DORVALIS"), std::string::npos)
      << "the menu stays in view behind the prompt";
  tmux->Type("two words");
  ASSERT_TRUE(tmux->WaitForRow(23, std::string(19, ' ') + "Name: two words"));
  tmux->Keys({"Enter"});
  ASSERT_TRUE(WaitForFile(folder / "arguments.txt"));
  ASSERT_TRUE(tmux->WaitFor("the menu back", MenuShown));
  EXPECT_EQ(ReadFile(folder / "arguments.txt"), "[fixed]\n[two]\n[words]\n");
}

TEST(RunItems, DirectoryOfAPathStepStaysCurrentForLaterItems) {
  TempDir folder;
  fs::create_directory(folder / "SUBDIR");
  WriteMenuFile(folder / "DORVALIS.DAT",
                {"-Menu", "Go down", "SUBDIR\\ touch here.txt", "Stay", "touch second.txt"});
  auto tmux = StartOn(folder);
  tmux->Keys({"Enter"});
  ASSERT_TRUE(WaitForFile(folder / "SUBDIR/here.txt"));
  ASSERT_TRUE(tmux->WaitFor("the menu back", MenuShown));
  tmux->Keys({"Down"});
  ASSERT_TRUE(tmux->WaitFor("item 2 selected", MenuWithHighlightOn(8)));
  tmux->Keys({"Enter"});
  ASSERT_TRUE(WaitForFile(folder / "SUBDIR/second.txt"));
  ASSERT_TRUE(tmux->WaitFor("the menu back", MenuShown));
  EXPECT_FALSE(fs::exists(folder / "second.txt"));
  EXPECT_FALSE(fs::exists(folder / "here.txt"));
}

// A reload after a path step reads the menu file of the new directory, or fails there.
class ReloadAfterPathStep : public ::testing::TestWithParam<bool> {};

TEST_P(ReloadAfterPathStep, ReadsTheMenuFileOfTheNewDirectory) {
  const bool lower_has_menu = GetParam();
  TempDir folder;
  fs::create_directory(folder / "LOWER");
  WriteMenuFile(folder / "DORVALIS.DAT",
                {"-Upper menu", "Go down", "LOWER\\ touch ran", "Reload", "{REREAD}"});
  if (lower_has_menu)
    WriteMenuFile(folder / "LOWER/dorvalis.dat", {"-Lower menu", "Lower item", "{COMMENT}"});
  auto tmux = StartOn(folder);
  EXPECT_EQ(tmux->Last().Row(6), "Upper menu:");
  tmux->Keys({"Enter"});
  // Keys typed while the item runs are dropped: Down only once it has run and the menu is
  // back.
  ASSERT_TRUE(WaitForFile(folder / "LOWER/ran"));
  ASSERT_TRUE(tmux->WaitFor("the menu back", MenuShown));
  tmux->Keys({"Down"});
  ASSERT_TRUE(tmux->WaitFor("item 2 selected", MenuWithHighlightOn(8)));
  tmux->Keys({"Enter"});
  if (lower_has_menu) {
    ASSERT_TRUE(tmux->WaitForRow(6, "Lower menu:"));
    EXPECT_EQ(tmux->Last().Row(2), "Lower menu");
    EXPECT_EQ(tmux->Last().Row(7), " 1  Lower item");
    EXPECT_EQ(HighlightedItemRow(tmux->Last()), 7);
  } else {
    std::optional<int> status = tmux->WaitForExit();
    ASSERT_TRUE(status.has_value()) << tmux->Last().Dump();
    EXPECT_NE(*status, 0);
    // The cause on standard error, three rows long, has scrolled the report up by two.
    EXPECT_EQ(tmux->Last().Row(18), "Error in DORVALIS.DAT.") << tmux->Last().Dump();
    EXPECT_EQ(tmux->Last().Row(20), "Program terminated.");
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAMenuFile, ReloadAfterPathStep, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& case_info) {
                           return case_info.param ? "MenuFileThere" : "NoMenuFileThere";
                         });

TEST(RunItems, MissingCommandInterpreterEndsWithTheExecutionReport) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "Anything", "true <"});
  auto tmux = StartOn(folder, {{"COMSPEC", folder / "no-such-interpreter"}});
  tmux->Keys({"Enter"});
  std::optional<int> status = tmux->WaitForExit();
  ASSERT_TRUE(status.has_value()) << tmux->Last().Dump();
  EXPECT_NE(*status, 0);
  const PaneImage& pane = tmux->Last();
  EXPECT_EQ(pane.Row(1),
            "Execution error. The following command line in DORVALIS.DAT is not valid:")
      << pane.Dump();
  EXPECT_EQ(pane.Row(2), "true <");
  EXPECT_EQ(pane.Row(3), "");
  EXPECT_EQ(pane.Row(4), "Please use the following format: []=optional");
  EXPECT_EQ(pane.Row(7), "Ex. A:\\QPRO\\ QPRO.bat >Quattro Pro file to Load: <");
  EXPECT_EQ(pane.Row(8), "");
}

TEST(RunItems, ChildReadsALineInTheTerminalsNormalMode) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT",
                {"-Menu", "Ask", "sh -c 'read x; echo; echo got:$x' <", "Second", "{COMMENT}"});
  auto tmux = StartOn(folder);
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitFor("the cleared screen", [](const PaneImage& pane) {
    for (int row = 1; row <= 25; ++row)
      if (pane.Row(row) != "") return false;
    return true;
  }));
  // Echoed as typed, and edited by the terminal's line discipline.
  tmux->Type("abX");
  ASSERT_TRUE(tmux->WaitForRow(1, "abX"));
  tmux->Keys({"BSpace"});
  tmux->Type("c");
  ASSERT_TRUE(tmux->WaitForRow(1, "abc"));
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitForRow(4, kPause));
  EXPECT_EQ(tmux->Last().Row(3), "got:abc") << tmux->Last().Dump();

  tmux->Keys({"Escape"});
  ASSERT_TRUE(tmux->WaitFor("the menu back", MenuShown));
  tmux->Keys({"Down"});
  ASSERT_TRUE(tmux->WaitFor("item 2 selected", MenuWithHighlightOn(8)));
  QuitWithYes(*tmux);
  EXPECT_EQ(tmux->WaitForExit(), 0);
}

}  // namespace
}  // namespace dorvalis::e2e
