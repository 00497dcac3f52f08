// Odd terminals, signals, unruly children and bad menu files: the program keeps working or
// ends with a clear message, and the user's terminal works afterwards.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "pane_checks.h"
#include "process_waits.h"
#include "tmux_session.h"

namespace dorvalis::e2e {
namespace {

namespace fs = std::filesystem;
using namespace colour;

const std::string kTooSmall = "Dorvalis needs a terminal of at least 80 x 24.";

// --- Terminals too small, and resized at every kind of wait ---------------------------

struct Size {
  int columns, rows;
};

void PrintTo(const Size& size, std::ostream* out) {
  *out << size.columns << "x" << size.rows;
}

class TooSmallTerminal : public ::testing::TestWithParam<Size> {};

TEST_P(TooSmallTerminal, ShowsTheNoticeIgnoresKeysThenTheMenuOnceEnlarged) {
  const Size size = GetParam();
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "First", "{COMMENT}", "Second", "{COMMENT}"});
  // The program starts only once the window has its small size.
  TmuxSession tmux("while [ ! -e go ]; do sleep 0.02; done; exec " + ShellQuoted(kBinary),
                   folder.Path());
  tmux.Resize(size.columns, size.rows);
  WriteFile(folder / "go", "");
  ASSERT_TRUE(tmux.WaitForRow(1, kTooSmall));
  EXPECT_EQ(tmux.Last().Row(2), "This one is " + std::to_string(size.columns) + " x " +
                                    std::to_string(size.rows) + ": please enlarge it.");
  tmux.Keys({"Down"});  // not for a screen nobody can see
  tmux.Resize(80, 25);
  ASSERT_TRUE(tmux.WaitFor("the menu, item 1 selected", MenuWithHighlightOn(7)));
  tmux.Keys({"Down"});
  ASSERT_TRUE(tmux.WaitFor("item 2 selected", MenuWithHighlightOn(8)));
  QuitWithYes(tmux);
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TooSmallTerminal,
                         ::testing::Values(Size{79, 25}, Size{80, 23}, Size{79, 24}, Size{50, 12}),
                         [](const ::testing::TestParamInfo<Size>& case_info) {
                           return std::to_string(case_info.param.columns) + "x" +
                                  std::to_string(case_info.param.rows);
                         });

// A wait for input, opened from the menu, shrunk and enlarged, then finished.
struct ResizedWait {
  const char* name;
  std::vector<std::string> open;  // keys from the menu
  int shown_row;                  // what the wait shows, and where
  std::string shown;
  bool notice_when_small;  // the notice replaces it, else it stays in view
  std::string reply;       // typed before the finishing key
  std::string finish;      // the key that ends the wait
  int highlight_after;     // the item row highlighted afterwards
};

void PrintTo(const ResizedWait& wait, std::ostream* out) {
  *out << wait.name;
}

class ResizeDuringAWait : public ::testing::TestWithParam<ResizedWait> {};

TEST_P(ResizeDuringAWait, SurvivesAndEndsConsistent) {
  const ResizedWait& wait = GetParam();
  TempDir folder;
  WriteFile(folder / "record.sh", "#!/bin/sh\nprintf '%s' \"$*\" > reply.txt\n", true);
  WriteMenuFile(folder / "DORVALIS.DAT",
                {"-Menu", "Find me", "{COMMENT}", "Ask", "./record.sh >Word:", "Pause",
                 "printf 'child output\\n' <"});
  TmuxSession tmux(ShellQuoted(kBinary), folder.Path());
  ASSERT_TRUE(tmux.WaitFor("the menu", MenuShown));
  tmux.Keys(wait.open);
  ASSERT_TRUE(tmux.WaitForRow(wait.shown_row, wait.shown));
  const PaneImage before = tmux.Last();

  tmux.Resize(60, 20);
  if (wait.notice_when_small) {
    ASSERT_TRUE(tmux.WaitForRow(1, kTooSmall));
  } else {
    // The child's output and the pause line stay; the menu is not painted over them.
    ASSERT_TRUE(tmux.WaitForKeyWait());
    ASSERT_TRUE(tmux.WaitForRow(wait.shown_row, wait.shown));
    EXPECT_EQ(tmux.Last().Row(1), before.Row(1)) << tmux.Last().Dump();
  }
  tmux.Resize(80, 25);
  ASSERT_TRUE(tmux.WaitForRow(wait.shown_row, wait.shown));
  for (int row = 1; row <= 25; ++row) {
    if (row == 22) continue;  // the clock
    EXPECT_EQ(tmux.Last().Row(row), before.Row(row)) << "row " << row;
  }

  if (!wait.reply.empty()) tmux.Type(wait.reply);
  tmux.Keys({wait.finish});
  ASSERT_TRUE(tmux.WaitFor("the menu back", MenuWithHighlightOn(wait.highlight_after)));
  if (std::string(wait.name) == "ParameterPrompt") {
    ASSERT_TRUE(WaitForFile(folder / "reply.txt"));
    EXPECT_EQ(ReadFile(folder / "reply.txt"), "hello");
  }
  QuitWithYes(tmux);
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, ResizeDuringAWait,
    ::testing::Values(ResizedWait{"SearchPrompt",
                                  {"S"},
                                  23,
                                  std::string(19, ' ') + "Enter Search Parameter:",
                                  true,
                                  "ask",
                                  "Enter",
                                  8},
                      ResizedWait{"ParameterPrompt",
                                  {"Down", "Enter"},
                                  23,
                                  std::string(19, ' ') + "Word:",
                                  true,
                                  "hello",
                                  "Enter",
                                  8},
                      ResizedWait{
                          "Pause", {"Down", "Down", "Enter"}, 2, kPause, false, "", "Escape", 9}),
    [](const ::testing::TestParamInfo<ResizedWait>& case_info) { return case_info.param.name; });

// --- Signals -----------------------------------------------------------------------------

struct SignalCase {
  const char* name;
  int signal_number;
};

void PrintTo(const SignalCase& signal_case, std::ostream* out) {
  *out << signal_case.name;
}

std::string SignalName(const ::testing::TestParamInfo<SignalCase>& case_info) {
  return case_info.param.name;
}

// Ending signals end it in order (status 128 + n); crash signals give the terminal back
// before the program dies of them (the shell reports 128 + n as well).
class SignalWhileIdle : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalWhileIdle, EndsWithItsStatusAndTheTerminalRestored) {
  const SignalCase& signal_case = GetParam();
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "Item", "{COMMENT}"});
  auto tmux = ShellInPane(folder);
  pid_t pid = StartFromShell(*tmux, folder);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, signal_case.signal_number), 0);
  ASSERT_TRUE(tmux->WaitFor(
      "the status", Shows("ended with " + std::to_string(128 + signal_case.signal_number))));
  ExpectTheShellsTerminalWorks(*tmux);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalWhileIdle,
    ::testing::Values(SignalCase{"Hangup", SIGHUP}, SignalCase{"Interrupt", SIGINT},
                      SignalCase{"Terminate", SIGTERM}, SignalCase{"Quit", SIGQUIT},
                      SignalCase{"SegmentationFault", SIGSEGV}, SignalCase{"Abort", SIGABRT}),
    SignalName);

// The foreground process group of the process's terminal (tpgid of /proc/PID/stat).
pid_t ForegroundGroupOf(pid_t pid) {
  std::optional<std::string> stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return 0;
  std::istringstream fields(stat->substr(stat->rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 8 && fields >> field; ++i) {
  }
  return static_cast<pid_t>(std::stol(field));
}

// A signal sent to the program's group and to the child's job (as a shutdown sends it to
// every process) reaches the child, whose own handling stays its own: here it traps the
// signal and goes on. The program waits for the child, as system() does; then SIGTERM ends
// it at once (no pause, no menu) with 128 + n, while SIGINT, which belongs to the child
// while it runs, is ignored and the program carries on. (A hangup ends the program without
// waiting: see the hangup tests.)
class SignalWhileAChildRuns : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalWhileAChildRuns, TheChildFinishesThenTheProgramActs) {
  const SignalCase& signal_case = GetParam();
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT",
                {"-Menu", "Trapper",
                 "sh -c 'trap \"echo trapped\" TERM HUP INT; echo started; "
                 "while [ ! -e go ]; do sleep 0.02; done; echo child-done' <"});
  auto tmux = ShellInPane(folder);
  pid_t pid = StartFromShell(*tmux, folder);
  ASSERT_GT(pid, 0);
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitForRow(1, "started"));
  const pid_t job = ForegroundGroupOf(pid);
  ASSERT_GT(job, 0);
  EXPECT_NE(job, pid) << "the child runs as a job of its own, with the terminal";
  ASSERT_EQ(::kill(-pid, signal_case.signal_number), 0);
  ASSERT_EQ(::kill(-job, signal_case.signal_number), 0);
  ASSERT_TRUE(tmux->WaitFor("the child's trap", Shows("trapped")));
  WriteFile(folder / "go", "");
  if (signal_case.signal_number == SIGINT) {
    ASSERT_TRUE(tmux->WaitFor("the pause", Shows(kPause)));
    tmux->Keys({"Escape"});
    ASSERT_TRUE(tmux->WaitFor("the menu back", MenuWithHighlightOn(7)));
    QuitWithYes(*tmux);
    ASSERT_TRUE(tmux->WaitFor("the status", Shows("ended with 0")));
  } else {
    ASSERT_TRUE(tmux->WaitFor(
        "the status", Shows("ended with " + std::to_string(128 + signal_case.signal_number))));
    EXPECT_GT(RowContaining(tmux->Last(), "child-done"), 0) << tmux->Last().Dump();
    EXPECT_EQ(RowContaining(tmux->Last(), kPause), 0) << "no pause after the signal";
  }
  ExpectTheShellsTerminalWorks(*tmux);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileAChildRuns,
                         ::testing::Values(SignalCase{"Terminate", SIGTERM},
                                           SignalCase{"Interrupt", SIGINT}),
                         SignalName);

// --- Job control -------------------------------------------------------------------------

TEST(JobControl, StoppedFromOutsideTheShellWorksThenForegroundRedraws) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "First", "{COMMENT}", "Second", "{COMMENT}"});
  auto tmux = ShellInPane(folder);
  pid_t pid = StartFromShell(*tmux, folder);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(tmux->WaitFor("the shell's report", Shows("Stopped")));
  // While the program is stopped the shell has a working terminal.
  ExpectTheShellsTerminalWorks(*tmux);
  // The command line's status came with the stop; fg reports the program's own.
  RunFromShell(*tmux, "fg");
  ASSERT_TRUE(tmux->WaitFor("the menu redrawn", MenuWithHighlightOn(7)));
  tmux->Keys({"Down"});
  ASSERT_TRUE(tmux->WaitFor("item 2 selected", MenuWithHighlightOn(8)));
  QuitWithYes(*tmux);
  ASSERT_TRUE(tmux->WaitFor("the status", Shows("ended with 0")));
  ExpectTheShellsTerminalWorks(*tmux);
}

// Without a job-control shell the kernel drops the stop; the program must not stay stopped
// or lose its modes.
TEST(JobControl, StopAndContinueWithoutAJobControlShellKeepTheMenuWorking) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "First", "{COMMENT}", "Second", "{COMMENT}"});
  TmuxSession tmux(WithPidFile(), folder.Path());
  ASSERT_TRUE(tmux.WaitFor("the menu", MenuShown));
  pid_t pid = ReadPid(folder);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  tmux.Keys({"Down"});
  ASSERT_TRUE(tmux.WaitFor("item 2 selected", MenuWithHighlightOn(8)));
  QuitWithYes(tmux);
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

// Ctrl+Z while a child has the terminal stops the child and the program together; fg
// continues both, and the child has its terminal as it was, with no menu painted over it.
TEST(JobControl, CtrlZWhileAChildRunsStopsBothAndForegroundGivesTheChildItsTerminal) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "Cat", "cat", "Second", "{COMMENT}"});
  auto tmux = ShellInPane(folder);
  ASSERT_GT(StartFromShell(*tmux, folder), 0);
  tmux->Keys({"Enter"});
  tmux->Type("hello");
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitForRow(2, "hello"));  // echoed by the terminal, then by cat
  tmux->Keys({"C-z"});
  ASSERT_TRUE(tmux->WaitFor("the shell's report", Shows("Stopped")));
  RunFromShell(*tmux, "fg");
  ASSERT_TRUE(tmux->WaitForKeyWait("cat"));
  tmux->Type("world");
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitFor("world echoed and copied", [](const PaneImage& pane) {
    int first = RowContaining(pane, "world");
    return first > 0 && pane.Row(first + 1) == "world";
  }));
  EXPECT_FALSE(MenuShown(tmux->Last())) << tmux->Last().Dump();
  tmux->Keys({"C-d"});
  ASSERT_TRUE(tmux->WaitFor("the menu back", MenuWithHighlightOn(7)));
  tmux->Keys({"Down"});
  ASSERT_TRUE(tmux->WaitFor("item 2 selected", MenuWithHighlightOn(8)));
  QuitWithYes(*tmux);
  ASSERT_TRUE(tmux->WaitFor("the status", Shows("ended with 0")));
  ExpectTheShellsTerminalWorks(*tmux);
}

// A child that stops itself alone would leave nobody reading the terminal: under a
// job-control shell the program stops with it (fg continues both); without one the child
// is continued at once.
class ChildStopsItself : public ::testing::TestWithParam<bool> {};

TEST_P(ChildStopsItself, TheProgramStopsWithItOrContinuesIt) {
  const bool job_control = GetParam();
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT",
                {"-Menu", "Stopper", "sh -c 'kill -STOP $$; echo resumed' <"});
  std::unique_ptr<TmuxSession> tmux;
  if (job_control) {
    tmux = ShellInPane(folder);
    ASSERT_GT(StartFromShell(*tmux, folder), 0);
  } else {
    tmux = std::make_unique<TmuxSession>(ShellQuoted(kBinary), folder.Path());
    ASSERT_TRUE(tmux->WaitFor("the menu", MenuShown));
  }
  tmux->Keys({"Enter"});
  if (job_control) {
    ASSERT_TRUE(tmux->WaitFor("the shell's report", Shows("Stopped")));
    RunFromShell(*tmux, "fg");
  }
  ASSERT_TRUE(tmux->WaitFor("the child continued and the pause", [](const PaneImage& pane) {
    return RowContaining(pane, "resumed") > 0 && RowContaining(pane, kPause) > 0;
  }));
  tmux->Keys({"Escape"});
  ASSERT_TRUE(tmux->WaitFor("the menu back", MenuWithHighlightOn(7)));
  QuitWithYes(*tmux);
  if (job_control) {
    ASSERT_TRUE(tmux->WaitFor("the status", Shows("ended with 0")));
    ExpectTheShellsTerminalWorks(*tmux);
  } else {
    EXPECT_EQ(tmux->WaitForExit(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutJobControl, ChildStopsItself, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& case_info) {
                           return case_info.param ? "JobControlShell" : "NoJobControl";
                         });

// --- Children that die or leave the terminal in a mess ----------------------------------

struct UnrulyChild {
  const char* name;
  const char* command;
  bool fails = false;  // ends other than with 0, so that the pause follows
};

void PrintTo(const UnrulyChild& child, std::ostream* out) {
  *out << child.name;
}

class UnrulyChildren : public ::testing::TestWithParam<UnrulyChild> {};

TEST_P(UnrulyChildren, TheMenuComesBackWorkingAndTheShellGetsItsTerminalBack) {
  TempDir folder;
  WriteMenuFile(
      folder / "DORVALIS.DAT",
      {"-Menu", "Child", std::string("touch ran; ") + GetParam().command, "Second", "{COMMENT}"});
  auto tmux = ShellInPane(folder);
  ASSERT_GT(StartFromShell(*tmux, folder), 0);
  tmux->Keys({"Enter"});
  ASSERT_TRUE(WaitForFile(folder / "ran"));
  if (GetParam().fails) {
    ASSERT_TRUE(tmux->WaitFor("the pause", Shows("Application ended by signal 9.")));
    tmux->Keys({"Escape"});
  }
  ASSERT_TRUE(tmux->WaitFor("the menu back", MenuWithHighlightOn(7)));
  EXPECT_TRUE(tmux->Last().Coloured(8, 1, 78, kBrightYellow, kBlue)) << "the menu's colours";
  EXPECT_TRUE(tmux->Last().Coloured(1, 1, 79, kBrightRed, kBlue));
  // Keys are read one by one, unechoed: the program's own modes are back.
  tmux->Keys({"Down"});
  ASSERT_TRUE(tmux->WaitFor("item 2 selected", MenuWithHighlightOn(8)));
  QuitWithYes(*tmux);
  ASSERT_TRUE(tmux->WaitFor("the status", Shows("ended with 0")));
  ExpectTheShellsTerminalWorks(*tmux);
}

INSTANTIATE_TEST_SUITE_P(
    Children, UnrulyChildren,
    ::testing::Values(UnrulyChild{"KilledBySignal", "sh -c 'kill -9 $$'", true},
                      UnrulyChild{"RawNoEcho", "stty raw -echo"},
                      UnrulyChild{"AlternateScreen", "printf '\\033[?1049h'"},
                      UnrulyChild{"HiddenCursor", "printf '\\033[?25l'"},
                      UnrulyChild{"RedBackground", "printf '\\033[41mred'"}),
    [](const ::testing::TestParamInfo<UnrulyChild>& case_info) { return case_info.param.name; });

// The terminal hangs up while the program waits for a key, and no SIGHUP comes (the
// session's leader outlives the terminal and ignores the signal): the program must end,
// not spin on a terminal that reads as always ready.
TEST(TerminalGoesAway, WhileWaitingForAKeyTheProgramEnds) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "Item", "{COMMENT}"});
  int master = -1;
  winsize size{25, 80, 0, 0};
  pid_t leader = ::forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(leader, 0);
  if (leader == 0) {
    ::signal(SIGHUP, SIG_IGN);
    pid_t program = ::fork();
    if (program == 0) {
      ::signal(SIGHUP, SIG_DFL);
      if (::chdir(folder.Path().c_str()) != 0) ::_exit(120);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LANG", "C.UTF-8", 1);
      ::execl(kBinary.c_str(), kBinary.c_str(), static_cast<char*>(nullptr));
      ::_exit(121);
    }
    int status = 0;
    while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
  }
  // The first frame, then the master side closed.
  std::string shown;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (shown.find("QUIT") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(leader, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline + kPatience)
    std::this_thread::sleep_for(10ms);
  if (done == 0) {
    ::kill(-leader, SIGKILL);
    ::waitpid(leader, &status, 0);
  }
  ASSERT_NE(shown.find("QUIT"), std::string::npos) << "no first frame";
  ASSERT_NE(done, 0) << "the program did not end after the hangup";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
}

// --- Bad menu files ----------------------------------------------------------------------

// Bytes of a fast generator (xorshift64*), seeded for repeatable runs.
std::string RandomBytes(std::size_t count, std::uint64_t seed) {
  std::string bytes(count, '\0');
  std::uint64_t state = seed;
  for (std::size_t i = 0; i < count; i += 8) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    std::uint64_t word = state * 0x2545F4914F6CDD1DULL;
    for (std::size_t j = 0; j < 8 && i + j < count; ++j)
      bytes[i + j] = static_cast<char>(word >> (8 * j));
  }
  return bytes;
}

constexpr std::size_t kHundredMegabytes = 100u << 20;

enum class Outcome { kReport, kMenuOrReport, kMenu };

struct BadFile {
  const char* name;
  std::function<void(const TempDir&)> make;  // puts DORVALIS.DAT into the folder
  Outcome outcome;
};

long StatusField(pid_t pid, const std::string& field) {  // in kB
  std::optional<std::string> status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  if (!status) return -1;
  std::size_t at = status->find(field + ":");
  return at == std::string::npos ? -1 : std::stol(status->substr(at + field.size() + 1));
}

long BytesRead(pid_t pid) {
  std::optional<std::string> io = ReadFile("/proc/" + std::to_string(pid) + "/io");
  if (!io) return -1;
  std::size_t at = io->find("rchar:");
  return at == std::string::npos ? -1 : std::stol(io->substr(at + 6));
}

void PrintTo(const BadFile& file, std::ostream* out) {
  *out << file.name;
}

class BadMenuFile : public ::testing::TestWithParam<BadFile> {};

// Within the patience (no hang), the report or a menu; the memory stays small however
// large the file.
TEST_P(BadMenuFile, EndsWithTheReportOrLoadsAMenuInBoundedMemory) {
  const BadFile& bad = GetParam();
  TempDir folder;
  bad.make(folder);
  if (IsSkipped() || HasFatalFailure()) return;
  const auto started = std::chrono::steady_clock::now();
  TmuxSession tmux(WithPidFile(), folder.Path());
  pid_t pid = ReadPid(folder);
  ASSERT_GT(pid, 0);
  if (bad.outcome == Outcome::kMenu) {
    // The whole file has been read once the program waits for a key with the menu.
    const std::uintmax_t size = fs::file_size(folder / "DORVALIS.DAT");
    ASSERT_TRUE(tmux.WaitFor("the whole file read", [&](const PaneImage&) {
      return BytesRead(pid) >= static_cast<long>(size);
    }));
    ASSERT_TRUE(WaitForKeyWait(pid));  // the first frame drawn
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const long peak_kb = StatusField(pid, "VmHWM");
    std::printf("[ figures  ] %s: %ju bytes read in %.2f s, peak resident %ld kB\n", bad.name, size,
                seconds, peak_kb);
    EXPECT_GT(peak_kb, 0);
    EXPECT_LT(peak_kb, 64 * 1024);
  }
  if (bad.outcome != Outcome::kReport) {
    // ESC and Y as two keys: within the escape delay they would be Alt+Y. Titles of random
    // bytes may scroll the menu away, but the question stands on row 23.
    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitFor("the quit question or the report", [](const PaneImage& pane) {
      return pane.Row(23) == kQuitQuestion || pane.Row(20) == "Error in DORVALIS.DAT.";
    }));
    if (tmux.Last().Row(23) == kQuitQuestion) tmux.Keys({"y"});
  }
  std::optional<int> status = tmux.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "no end: " << tmux.Last().Dump();
  if (bad.outcome == Outcome::kMenu || *status == 0) {
    EXPECT_NE(bad.outcome, Outcome::kReport);
    EXPECT_EQ(*status, 0);
  } else {
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(tmux.Last().Row(20), "Error in DORVALIS.DAT.") << tmux.Last().Dump();
    EXPECT_EQ(tmux.Last().Row(22), "Program terminated.");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadMenuFile,
    ::testing::Values(
        BadFile{"Directory",
                [](const TempDir& folder) { fs::create_directory(folder / "DORVALIS.DAT"); },
                Outcome::kReport},
        BadFile{"Unreadable",
                [](const TempDir& folder) {
                  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
                  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "Item", "{COMMENT}"});
                  ::chmod((folder / "DORVALIS.DAT").c_str(), 0);
                },
                Outcome::kReport},
        // Opened for reading, a FIFO without a writer would block; read, it would end early.
        BadFile{"FifoWithoutAWriter",
                [](const TempDir& folder) {
                  ASSERT_EQ(::mkfifo((folder / "DORVALIS.DAT").c_str(), 0600), 0);
                },
                Outcome::kReport},
        BadFile{
            "EndlessDevice",
            [](const TempDir& folder) { fs::create_symlink("/dev/zero", folder / "dorvalis.dat"); },
            Outcome::kReport},
        // Its first code 26 ends the data early: the report or a menu of noise.
        BadFile{"RandomBytes",
                [](const TempDir& folder) {
                  WriteFile(folder / "DORVALIS.DAT", RandomBytes(kHundredMegabytes, 1));
                },
                Outcome::kMenuOrReport},
        // Read to its end: random lines without an end mark or a menu line after the first.
        BadFile{"MenuThenRandomLines",
                [](const TempDir& folder) {
                  std::string bytes = RandomBytes(kHundredMegabytes, 2);
                  for (char& c : bytes)
                    if (c == 26 || c == '-') c = 'x';
                  WriteFile(folder / "DORVALIS.DAT", "-Menu\r\n" + bytes);
                },
                Outcome::kMenu}),
    [](const ::testing::TestParamInfo<BadFile>& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace dorvalis::e2e
