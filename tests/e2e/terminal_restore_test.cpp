// The terminal given back whole: whatever a child set, every way out of the program, signal
// keys around a child, keys typed for a child, text from the menu file written directly,
// Ctrl+L, and the clock against the real one.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "pane_checks.h"
#include "process_waits.h"
#include "support/test_names.h"
#include "tmux_session.h"

namespace dorvalis::e2e {
namespace {

using dorvalis::testing::TestNameOf;

// The item of this row highlighted, under every terminal type: tmux leaves out of its
// capture the blanks that a terminal erased in a colour, so only the item's number counts.
std::function<bool(const PaneImage&)> HighlightOn(int row) {
  return [row](const PaneImage& pane) {
    return MenuShown(pane) && HighlightedNumberRows(pane) == std::vector<int>{row};
  };
}

// The program started from the pane's shell under a terminal type; its process id.
pid_t StartUnder(TmuxSession& tmux, const TempDir& folder, const std::string& term) {
  RunFromShell(tmux, "TERM=" + term + " " + WithPidFile());
  EXPECT_TRUE(tmux.WaitFor("the menu", MenuShown));
  return ReadPid(folder);
}

// --- Children that leave modes on ------------------------------------------------------

struct ChildModes {
  const char* name;
  std::string modes;    // printf's text
  int message_row = 2;  // the pause's row: the child's line is row 1
  // Origin mode stays on through the pause and comes back with the normal screen after the
  // menu: turning it off there moves the cursor, whose place is not asked. The whole screen
  // is its region then, so it changes nothing.
  bool origin_kept = false;
  std::string term = "xterm-256color";
};

const std::string kEveryMode =
    "\\033[?1000h\\033[?1002h\\033[?1003h\\033[?1005h\\033[?1006h\\033[?2004h\\033[?1004h"
    "\\033[?7l\\033[4h\\033(0\\033)0\\016\\033[?1h\\033=\\033[?25l\\033[5 q\\033[1;5;7;41m"
    "\\033[?1049h";

void PrintTo(const ChildModes& child, std::ostream* out) {
  *out << child.name << " under " << child.term;
}

class ChildLeavesModesOn : public ::testing::TestWithParam<ChildModes> {};

// At the pause, at the menu and in the shell afterwards the modes are the terminal's
// defaults, and the pause stands readable right after the child's line, in the normal
// colours.
TEST_P(ChildLeavesModesOn, TheyAreUndoneBeforeThePauseTheMenuAndTheShell) {
  const ChildModes& child = GetParam();
  TempDir folder;
  WriteMenuFile(
      folder / "DORVALIS.DAT",
      {"-Menu", "Child", "echo child-line; printf '" + child.modes + "' <", "Second", "{COMMENT}"});
  auto tmux = ShellInPane(folder);
  ASSERT_GT(StartUnder(*tmux, folder, child.term), 0);
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitFor("the pause", Shows(kPause)));
  const PaneImage paused = tmux->Last();
  EXPECT_EQ(paused.Row(1), "child-line") << paused.Dump();
  EXPECT_EQ(paused.Row(child.message_row), kPause) << paused.Dump();
  // In the normal colours, blue behind it under every type (yellow is bold on 8 colours).
  for (int column = 1; column <= 57; ++column)
    EXPECT_EQ(paused.At(child.message_row, column).back, colour::kBlue) << "column " << column;
  EXPECT_EQ(tmux->Query("#{alternate_on}#{cursor_flag}"), "01") << "at the pause";
  ExpectNoModeLeftOn(*tmux, child.origin_kept);

  tmux->Keys({"Escape"});
  ASSERT_TRUE(tmux->WaitFor("the menu back", HighlightOn(7)));
  ExpectNoModeLeftOn(*tmux);
  tmux->Keys({"Down"});
  ASSERT_TRUE(tmux->WaitFor("item 2 selected", HighlightOn(8)));
  QuitWithYes(*tmux);
  ASSERT_TRUE(tmux->WaitFor("the status", Shows("ended with 0")));
  ExpectTheShellsTerminalWorks(*tmux, child.origin_kept);
}

std::vector<ChildModes> ChildModeCases() {
  std::vector<ChildModes> cases{
      {.name = "MouseReports",
       .modes = "\\033[?9h\\033[?1000h\\033[?1002h\\033[?1003h\\033[?1005h\\033[?1006h"},
      {.name = "BracketedPaste", .modes = "\\033[?2004h"},
      {.name = "FocusReports", .modes = "\\033[?1004h"},
      // Setting a scroll region and origin mode moves the cursor home, to row 1 and to the
      // region's first row; the child goes on at row 2.
      {.name = "ScrollRegion", .modes = "\\033[3;10r\\033[2H"},
      {.name = "OriginMode", .modes = "\\033[?6h\\033[2H", .origin_kept = true},
      {.name = "AutowrapOff", .modes = "\\033[?7l"},
      {.name = "InsertMode", .modes = "\\033[4h"},
      {.name = "LineDrawingSet", .modes = "\\033(0"},
      {.name = "ShiftedToLineDrawing", .modes = "\\033)0\\016"},
      {.name = "KeypadMode", .modes = "\\033[?1h\\033="},
      {.name = "HiddenCursor", .modes = "\\033[?25l"},
      {.name = "CursorShape", .modes = "\\033[5 q"},
      {.name = "Attributes", .modes = "\\033[1;5;7;41m"},
      {.name = "AlternateScreen", .modes = "\\033[?1049h"},
  };
  for (const std::string& term : kTerminalTypes)
    cases.push_back({.name = "Every", .modes = kEveryMode, .term = term});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Children, ChildLeavesModesOn, ::testing::ValuesIn(ChildModeCases()),
                         [](const ::testing::TestParamInfo<ChildModes>& case_info) {
                           const ChildModes& c = case_info.param;
                           return std::string(c.name) + (std::string(c.name) == "Every"
                                                             ? "Under_" + TestNameOf(c.term)
                                                             : "");
                         });

// --- Every signal at every wait ---------------------------------------------------------

struct Place {
  const char* name;
  std::vector<std::string> keys;  // from the menu
  std::string shown;              // what the wait shows
};

const Place kPlaces[] = {
    {"Menu", {}, "<ESC>=QUIT"},
    {"SearchPrompt", {"S"}, "Enter Search Parameter:"},
    {"ParameterPrompt", {"Down", "Enter"}, "Word:"},
    {"QuitQuestion", {"Escape"}, "Are you finish with your meal? (Y/N)"},
    {"Pause", {"Down", "Down", "Enter"}, kPause},
    {"FullScreenChild", {"End", "Enter"}, "full-screen child"},
};

struct SignalCase {
  const char* name;
  int number;
};

const SignalCase kSignals[] = {
    {"TERM", SIGTERM}, {"HUP", SIGHUP},   {"INT", SIGINT},       {"QUIT", SIGQUIT},
    {"USR1", SIGUSR1}, {"USR2", SIGUSR2}, {"ALRM", SIGALRM},     {"PIPE", SIGPIPE},
    {"XCPU", SIGXCPU}, {"XFSZ", SIGXFSZ}, {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF},
    {"SEGV", SIGSEGV}, {"BUS", SIGBUS},   {"FPE", SIGFPE},       {"ILL", SIGILL},
    {"ABRT", SIGABRT}, {"TRAP", SIGTRAP}, {"SYS", SIGSYS},
};

void PrintTo(const Place& place, std::ostream* out) {
  *out << place.name;
}
void PrintTo(const SignalCase& signal_case, std::ostream* out) {
  *out << "SIG" << signal_case.name;
}

class SignalAtAWait : public ::testing::TestWithParam<std::tuple<Place, SignalCase>> {};

// The program ends with 128 + n and the shell has its terminal whole. While a child runs
// the program waits for it first (not for a hangup, which it passes on to the child);
// Ctrl+C's and Ctrl+\'s signals are the child's then, as with system(), and the program
// goes on.
TEST_P(SignalAtAWait, EndsWith128PlusItAndTheTerminalWhole) {
  const auto& [place, signal_case] = GetParam();
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT",
                {"-Menu", "Find me", "{COMMENT}", "Ask", "true >Word:", "Pause",
                 "echo paused-output <", "Full screen",
                 "printf '\\033[?1049h\\033[?1000h\\033[?1006h\\033[?2004h\\033[?25l'; "
                 "echo full-screen child; while [ ! -e go ]; do sleep 0.02; done"});
  auto tmux = ShellInPane(folder);
  const pid_t pid = StartFromShell(*tmux, folder);
  ASSERT_GT(pid, 0);
  tmux->Keys(place.keys);
  ASSERT_TRUE(tmux->WaitFor(place.shown, Shows(place.shown)));
  const bool child = std::string(place.name) == "FullScreenChild";
  // The wait the program is in beside its child, before the signal.
  long wait_with_child = -1;
  if (child) {
    ASSERT_TRUE(WaitForAsleep(pid));
    wait_with_child = WaitOf(pid).value_or(ProcessWait{}).call;
  }
  ASSERT_EQ(::kill(pid, signal_case.number), 0);
  // A hangup is passed on to the child, and the program ends without waiting for it.
  if (child && signal_case.number != SIGHUP) {
    // Handled, and back in the same wait: had it gone, it would not be there again.
    EXPECT_TRUE(WaitForSleepIn(pid, wait_with_child)) << "the program went before its child";
    WriteFile(folder / "go", "");
  }
  if (child && (signal_case.number == SIGINT || signal_case.number == SIGQUIT)) {
    ASSERT_TRUE(tmux->WaitFor("the menu back", MenuWithHighlightOn(10)));
    QuitWithYes(*tmux);
    ASSERT_TRUE(tmux->WaitFor("the status", Shows("ended with 0")));
  } else {
    ASSERT_TRUE(tmux->WaitFor("the status",
                              Shows("ended with " + std::to_string(128 + signal_case.number))));
  }
  ExpectTheShellsTerminalWorks(*tmux);
}

INSTANTIATE_TEST_SUITE_P(
    Everywhere, SignalAtAWait,
    ::testing::Combine(::testing::ValuesIn(kPlaces), ::testing::ValuesIn(kSignals)),
    [](const ::testing::TestParamInfo<std::tuple<Place, SignalCase>>& case_info) {
      return std::string(std::get<0>(case_info.param).name) + "_" +
             std::get<1>(case_info.param).name;
    });

// --- Signal keys around a child -------------------------------------------------------

// Reads what the program wrote until the text is there or the time is up; true if it is.
bool ReadUntil(int master, std::string& written, const std::string& text,
               std::chrono::milliseconds patience = kPatience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (written.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    written.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// Whether the last of what the program wrote is the pause rather than the menu.
bool AtThePause(const std::string& written) {
  const std::size_t pause = written.rfind("to return to menu.");
  const std::size_t menu = written.rfind("QUIT");
  return pause != std::string::npos && (menu == std::string::npos || pause > menu);
}

// Ctrl+C and Ctrl+\ typed 1000 times a second for 2 s while items start and end every
// 20 ms: they reach only the children. An item that they end pauses; ESC ends the pause,
// with no key for longer than the escape delay after it.
TEST(SignalKeys, AStormAroundItemRunsLeavesTheProgramRunning) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "Quick", "true"});
  int master = -1;
  const pid_t program = StartInOwnTerminal(folder, master);
  ASSERT_GT(program, 0);
  std::string written;
  ASSERT_TRUE(ReadUntil(master, written, "QUIT"));
  const auto started = std::chrono::steady_clock::now();
  int status = 0;
  pid_t ended = 0;
  int escape_at = -100;
  for (int ms = 0; ms < 2000 && ended == 0; ++ms) {
    const char* key = ms % 2 ? "\x03" : "\x1c";
    if (ms - escape_at < 40) {
      key = nullptr;
    } else if (ms % 20 == 0 && AtThePause(written)) {
      key = "\x1b";
      escape_at = ms;
    } else if (ms % 20 == 0) {
      key = "\r";
    }
    if (key) {
      EXPECT_EQ(::write(master, key, 1), 1);
    }
    char buffer[4096];
    pollfd fd{master, POLLIN, 0};
    for (ssize_t n = 0; ::poll(&fd, 1, 0) > 0 && (n = ::read(master, buffer, sizeof buffer)) > 0;)
      written.append(buffer, static_cast<std::size_t>(n));
    if (written.size() > 8192) written.erase(0, written.size() - 4096);
    std::this_thread::sleep_until(started + (ms + 1) * 1ms);
    ended = ::waitpid(program, &status, WNOHANG);
  }
  EXPECT_EQ(ended, 0) << "the program ended: "
                      << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                              : "status " + std::to_string(WEXITSTATUS(status)));
  if (ended == 0) {
    // Still answering: ESC opens the question (after ending a pause), y ends it in order.
    // Once it waits for a key, all it wrote is there to read.
    ASSERT_TRUE(WaitForKeyWait(program));
    char buffer[4096];
    pollfd fd{master, POLLIN, 0};
    for (ssize_t n = 0; ::poll(&fd, 1, 0) > 0 && (n = ::read(master, buffer, sizeof buffer)) > 0;)
      written.append(buffer, static_cast<std::size_t>(n));
    if (AtThePause(written)) {
      ASSERT_EQ(::write(master, "\x1b", 1), 1);
      written.clear();
      ASSERT_TRUE(ReadUntil(master, written, "QUIT"));
      ASSERT_TRUE(WaitForKeyWait(program));
    }
    written.clear();
    ASSERT_EQ(::write(master, "\x1b", 1), 1);
    ASSERT_TRUE(ReadUntil(master, written, "Are you finish with your meal?"));
    ASSERT_EQ(::write(master, "y", 1), 1);
    while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ::close(master);
}

// --- Keys typed for a child -------------------------------------------------------------

TEST(KeysTypedDuringAChild, AreNotActedOnAfterIt) {
  TempDir folder;
  WriteFile(folder / "sleeper.sh", "#!/bin/sh\necho ran >> runs\nsleep 1\n", true);
  WriteMenuFile(folder / "DORVALIS.DAT",
                {"-Menu", "Sleeper", "./sleeper.sh", "Second", "{COMMENT}"});
  TmuxSession tmux(WithPidFile(), folder.Path());
  ASSERT_TRUE(tmux.WaitFor("the menu", MenuShown));
  tmux.Keys({"Enter"});
  ASSERT_TRUE(WaitForFile(folder / "runs"));
  // Would move, run the item again, open the question and answer it.
  tmux.Keys({"Down", "Enter", "Enter", "Escape"});
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitFor("the menu back", MenuShown));
  // Once it waits for a key again, it has done all it will do with what it read.
  ASSERT_TRUE(tmux.WaitForKeyWait());
  EXPECT_EQ(HighlightedItemRow(tmux.Capture()), 7) << tmux.Last().Dump();
  EXPECT_NE(tmux.Last().Row(23), kQuitQuestion);
  EXPECT_EQ(ReadFile(folder / "runs"), "ran\n");
  // The keys typed now count.
  tmux.Keys({"Down"});
  ASSERT_TRUE(tmux.WaitFor("item 2 selected", MenuWithHighlightOn(8)));
  QuitWithYes(tmux);
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

// --- A terminal left non-blocking --------------------------------------------------------

// The terminal's non-blocking flag belongs to everyone who has it open; a child may leave it
// set. The pause and the menu still wait for keys, and waiting costs nothing.
TEST(TerminalLeftNonBlocking, ThePauseAndTheMenuWaitWithoutSpinning) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT",
                {"-Menu", "Non-blocking",
                 "perl -MFcntl -e 'fcntl(STDIN, F_SETFL, fcntl(STDIN, F_GETFL, 0) | O_NONBLOCK)' <",
                 "Second", "{COMMENT}"});
  TmuxSession tmux(WithPidFile(), folder.Path());
  ASSERT_TRUE(tmux.WaitFor("the menu", MenuShown));
  const pid_t program = ReadPid(folder);
  ASSERT_GT(program, 0);
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("the pause", Shows(kPause)));
  // Asleep until a key comes, in a wait with no time limit: a wait that spins never sleeps
  // there.
  EXPECT_TRUE(WaitForKeyWait(program)) << "at the pause";
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("the menu back", MenuWithHighlightOn(7)));
  EXPECT_TRUE(WaitForKeyWait(program)) << "at the menu";
  tmux.Keys({"Down"});
  ASSERT_TRUE(tmux.WaitFor("item 2 selected", MenuWithHighlightOn(8)));
  QuitWithYes(tmux);
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

// --- Text of the menu file written directly -------------------------------------------

// Everything the program writes to a terminal of its own, until the text is seen; keys
// typed once the first frame is there.
std::string RecordTerminal(const TempDir& folder, const std::string& keys,
                           const std::string& until) {
  int master = -1;
  const pid_t program = StartInOwnTerminal(folder, master);
  if (program < 0) return "";
  std::string written;
  if (ReadUntil(master, written, "QUIT") &&
      ::write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size()))
    ReadUntil(master, written, until);
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  ::close(master);
  return written;
}

// Back from a child the program asks the terminal nothing (a question would cost a round
// trip, and a wait where the terminal does not answer, as this one does not), with a pause
// and without one.
TEST(BackFromAChild, NoCursorPositionIsAsked) {
  for (const bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "with a pause" : "without a pause");
    TempDir folder;
    WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "Item", pause ? "seq 2 <" : "seq 2"});
    int master = -1;
    const pid_t program = StartInOwnTerminal(folder, master);
    ASSERT_GT(program, 0);
    std::string written;
    ASSERT_TRUE(ReadUntil(master, written, "QUIT"));
    written.clear();
    ASSERT_EQ(::write(master, "\r", 1), 1);
    if (pause) {
      ASSERT_TRUE(ReadUntil(master, written, kPause));
      ASSERT_EQ(::write(master, "\x1b", 1), 1);
    }
    EXPECT_TRUE(ReadUntil(master, written, "QUIT")) << "the menu back";
    EXPECT_EQ(written.find("\x1b[6n"), std::string::npos) << written;
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    ::close(master);
  }
}

struct HostileDirectory {
  const char* name;
  std::string directory;  // raw bytes in the menu file
  std::string visible;    // how the error shows it
};

void PrintTo(const HostileDirectory& hostile, std::ostream* out) {
  *out << hostile.name;
}

class ControlsInADirectoryStep : public ::testing::TestWithParam<HostileDirectory> {};

TEST_P(ControlsInADirectoryStep, ReachTheTerminalAsVisibleTextOnly) {
  const HostileDirectory& hostile = GetParam();
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "Hostile", hostile.directory + "\\ true <"});
  const std::string written = RecordTerminal(folder, "\r", kPause);
  ASSERT_NE(written.find(kPause), std::string::npos) << "no pause";
  EXPECT_EQ(written.find(hostile.directory), std::string::npos) << "the raw bytes were written";
  EXPECT_NE(written.find("cd: " + hostile.visible + ": No such file or directory"),
            std::string::npos)
      << written;
}

INSTANTIATE_TEST_SUITE_P(Sequences, ControlsInADirectoryStep,
                         ::testing::Values(HostileDirectory{.name = "ClipboardWrite",
                                                            .directory = "\x1b]52;c;aGVsbG8=\x07",
                                                            .visible = "^[]52;c;aGVsbG8=^G"},
                                           HostileDirectory{.name = "WindowTitle",
                                                            .directory = "\x1b]0;owned\x07",
                                                            .visible = "^[]0;owned^G"},
                                           HostileDirectory{.name = "ScreenClear",
                                                            .directory = "x\x1b[2J\x1b[H",
                                                            .visible = "x^[[2J^[[H"},
                                           HostileDirectory{.name = "C1Csi",
                                                            .directory = "y\xc2\x9b"
                                                                         "2J",
                                                            .visible = "yM-BM-^[2J"}),
                         [](const ::testing::TestParamInfo<HostileDirectory>& case_info) {
                           return case_info.param.name;
                         });

// --- Ctrl+L -----------------------------------------------------------------------------

class RepaintKey : public ::testing::TestWithParam<std::string> {};

TEST_P(RepaintKey, BringsBackTheScreenOverTextFromOutside) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT",
                {"-Menu", "First", "{COMMENT}", "Second", "{COMMENT}", "Third", "{COMMENT}"});
  TmuxSession tmux("TERM=" + GetParam() + " " + ShellQuoted(kBinary), folder.Path());
  ASSERT_TRUE(tmux.WaitFor("the menu", MenuShown));
  tmux.Keys({"Down"});
  ASSERT_TRUE(tmux.WaitFor("item 2 selected", HighlightOn(8)));
  const PaneImage before = tmux.Last();
  // A background job or wall writes over the menu.
  WriteFile(tmux.Query("#{pane_tty}"), "\x1b[10;5H\x1b[41mSCRAWLED OVER THE MENU\x1b[m\r\nmore");
  ASSERT_TRUE(tmux.WaitFor("the scrawl", Shows("SCRAWLED")));
  tmux.Keys({"C-l"});
  ASSERT_TRUE(tmux.WaitFor("the menu repainted", [](const PaneImage& pane) {
    return RowContaining(pane, "SCRAWLED") == 0 && RowContaining(pane, "more") == 0;
  }));
  const PaneImage after = tmux.Last();
  for (int row = 1; row <= 25; ++row) {
    if (row == 22) continue;  // the clock
    for (int column = 1; column <= 80; ++column) {
      const Cell &was = before.At(row, column), &is = after.At(row, column);
      // A blank's foreground shows nothing.
      const bool blank = was.glyph == " ";
      EXPECT_TRUE(was.glyph == is.glyph && was.back == is.back &&
                  (blank || (was.fore == is.fore && was.bold == is.bold)))
          << "row " << row << ", column " << column << "\n"
          << after.Dump();
    }
  }
  // Nothing else changed: the next key acts from the same selection.
  tmux.Keys({"Down"});
  ASSERT_TRUE(tmux.WaitFor("item 3 selected", HighlightOn(9)));
  QuitWithYes(tmux);
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Types, RepaintKey, ::testing::ValuesIn(kTerminalTypes),
                         [](const ::testing::TestParamInfo<std::string>& case_info) {
                           return TestNameOf(case_info.param);
                         });

// --- The clock --------------------------------------------------------------------------

std::string WallClockText(std::time_t second) {
  return LocalClockText(second, "%H:%M:%S");
}

// 50 ms into each of several seconds, the status line shows that second.
TEST(StatusClock, ShowsTheCurrentSecondWithin50MsOfItsStart) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "Item", "{COMMENT}"});
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  TmuxSession tmux(ShellQuoted(kBinary), folder.Path(), {{"TZ", "UTC"}});
  ASSERT_TRUE(tmux.WaitFor("the menu", MenuShown));
  const std::regex time_of_day("[0-9]{2}:[0-9]{2}:[0-9]{2}");
  for (int n = 0; n < 5; ++n) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::time_t second = now.tv_sec + 1;
    const timespec at{second, 50'000'000};
    while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    const std::string row = tmux.Capture().Row(22);
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(row, shown, time_of_day)) << row;
    EXPECT_EQ(shown.str(), WallClockText(second)) << "second " << n;
  }
}

}  // namespace
}  // namespace dorvalis::e2e
