// Items as jobs, and the terminal closed under the program, tried in a real terminal. Each
// item runs in a process group of its own with the terminal's foreground: one that stops or
// takes the foreground for itself never leaves the menu without its terminal, and a hangup
// at any moment ends the program at once and reaches the item that runs.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "pane_checks.h"
#include "tmux_session.h"

namespace dorvalis::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kTakeForeground = DORVALIS_TAKE_FOREGROUND;

// How long the program may take to end after the terminal has closed, and the item to get
// the hangup.
constexpr auto kHangupPatience = 2s;

// Restricted menus read only root's menu files: a test that is not root cannot make one.
bool CannotRestrict(bool restricted) {
  return restricted && ::geteuid() != 0;
}

// Whether the process has ended: gone, or a zombie that nobody has reaped yet.
bool Ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::optional<std::string> stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  return !stat || stat->substr(stat->rfind(')') + 2, 1) == "Z";
}

::testing::AssertionResult Within(std::chrono::milliseconds patience,
                                  const std::function<bool()>& holds, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline)
      return ::testing::AssertionFailure() << what << " not within " << patience.count() << " ms";
    std::this_thread::sleep_for(10ms);
  }
  return ::testing::AssertionSuccess();
}

std::string ModeArgument(bool restricted) {
  return restricted ? " -r" : "";
}

// The program started from a job-control shell in the pane; its id is in the file "pid".
void StartFromTheShell(TmuxSession& pane, bool restricted) {
  RunFromShell(pane, "sh -c " + ShellQuoted("echo $$ > pid; exec " + ShellQuoted(kBinary) +
                                            ModeArgument(restricted)));
}

// --- Items as jobs -------------------------------------------------------------------------

class ItemJob : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (CannotRestrict(GetParam())) GTEST_SKIP() << "the restricted mode needs root's menu file";
  }
  std::unique_ptr<TmuxSession> Start(const std::vector<std::string>& menu) {
    WriteMenuFile(folder_ / "DORVALIS.DAT", menu);
    auto pane = ShellInPane(folder_);
    StartFromTheShell(*pane, GetParam());
    EXPECT_TRUE(pane->WaitFor("the menu", MenuShown));
    return pane;
  }
  // The menu answers keys again and ends in order.
  static void QuitInOrder(TmuxSession& pane) {
    QuitWithYes(pane);
    ASSERT_TRUE(pane.WaitFor("the status", Shows("ended with 0")));
  }
  TempDir folder_;
};

// A child that stops its whole process group: restricted, it goes on at once; in the normal
// mode the menu stops with it, the shell has the terminal, and fg brings both back.
TEST_P(ItemJob, AChildThatStopsItsGroup) {
  const bool restricted = GetParam();
  auto pane = Start({"-Jobs", "Suspend", "bash -c 'suspend -f; echo resumed' <"});
  pane->Keys({"Enter"});
  if (!restricted) {
    ASSERT_TRUE(pane->WaitFor("the shell's report", Shows("Stopped")));
    RunFromShell(*pane, "fg");
  }
  ASSERT_TRUE(pane->WaitFor("the child going on", Shows("resumed")));
  ASSERT_TRUE(pane->WaitFor("the pause", Shows(kPause)));
  pane->Keys({"Escape"});
  ASSERT_TRUE(pane->WaitFor("the menu back", MenuShown));
  QuitInOrder(*pane);
}

// A child whose own child makes a new process group the foreground and ends: the menu takes
// the terminal back and goes on (it used to end with 129, reading as a background job).
TEST_P(ItemJob, AChildThatTakesTheForegroundAndEnds) {
  auto pane =
      Start({"-Jobs", "Take", ShellQuoted(kTakeForeground) + " end", "Second", "{COMMENT}"});
  pane->Keys({"Enter"});
  ASSERT_TRUE(pane->WaitFor("the menu back", MenuShown));
  pane->Keys({"Down"});
  ASSERT_TRUE(pane->WaitFor("item 2 selected", MenuWithHighlightOn(8)));
  QuitInOrder(*pane);
}

// A stop request for the menu alone while a child runs (kill -TSTP): in the normal mode the
// whole job stops and fg brings it back, the child with its terminal; restricted, nothing
// stops. Either way the child reads the keys that follow.
TEST_P(ItemJob, AStopRequestForTheMenuAloneWhileAChildRuns) {
  const bool restricted = GetParam();
  auto pane = Start({"-Jobs", "Cat", "cat"});
  const pid_t pid = ReadPid(folder_);
  ASSERT_GT(pid, 0);
  pane->Keys({"Enter"});
  pane->Type("hello");
  pane->Keys({"Enter"});
  ASSERT_TRUE(pane->WaitForRow(2, "hello"));
  ASSERT_EQ(::kill(pid, SIGTSTP), 0);
  if (!restricted) {
    ASSERT_TRUE(pane->WaitFor("the shell's report", Shows("Stopped")));
    RunFromShell(*pane, "fg");
    ASSERT_TRUE(pane->WaitForInputRead());
  }
  pane->Type("world");
  pane->Keys({"Enter"});
  ASSERT_TRUE(pane->WaitFor("world copied by cat", [](const PaneImage& image) {
    for (int row = 1; row < 25; ++row)
      if (image.Row(row).ends_with("world") && image.Row(row + 1) == "world") return true;
    return false;
  }));
  pane->Keys({"C-d"});
  ASSERT_TRUE(pane->WaitFor("the menu back", MenuShown));
  QuitInOrder(*pane);
}

INSTANTIATE_TEST_SUITE_P(Modes, ItemJob, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                           return std::string(mode.param ? "Restricted" : "Normal");
                         });

// --- Ctrl+Z as an item starts ----------------------------------------------------------------

// How the program meets Ctrl+Z: as a login shell (the session's leader, no parent shell to
// stop for), in either mode, or as a job of a job-control shell.
struct Start {
  const char* name;
  bool restricted;
  bool under_shell;
};

void PrintTo(const Start& start, std::ostream* out) {
  *out << start.name;
}

// The program, or the shell that starts it, as the leader of a terminal of its own; killed
// with the test if it is still there.
struct InOwnTerminal {
  InOwnTerminal(const TempDir& folder, const Start& start) {
    OwnTerminalStart how;
    how.shell = start.under_shell;
    if (start.restricted) how.arguments.push_back("-r");
    pid = StartInOwnTerminal(folder, master, how);
  }
  ~InOwnTerminal() {
    if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (master >= 0) ::close(master);
  }
  InOwnTerminal(const InOwnTerminal&) = delete;
  InOwnTerminal& operator=(const InOwnTerminal&) = delete;

  pid_t pid = -1;
  int master = -1;
};

// Reads the master side until what it has brought since the call holds one of the texts;
// which one in *found.
::testing::AssertionResult ReadUntil(int master, const std::vector<std::string>& texts,
                                     std::size_t* found = nullptr) {
  std::string shown;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (shown.find(texts[i]) == std::string::npos) continue;
      if (found) *found = i;
      return ::testing::AssertionSuccess();
    }
    if (std::chrono::steady_clock::now() > deadline)
      return ::testing::AssertionFailure() << "no \"" << texts[0] << "\" within the patience";
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, 20) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return ::testing::AssertionFailure() << "the terminal closed";
    shown.append(buffer, static_cast<std::size_t>(n));
  }
}

class CtrlZAtTheStart : public ::testing::TestWithParam<Start> {};

// Ctrl+Z typed 0 to 5 ms after Enter lands at every step of an item's start, the spawn of
// the interpreter included: the menu is back each time, or under a job-control shell the
// job has stopped and fg brings the menu back; at the end it answers the quit question.
TEST_P(CtrlZAtTheStart, NeverFreezesTheMenu) {
  const Start& start = GetParam();
  if (CannotRestrict(start.restricted))
    GTEST_SKIP() << "the restricted mode needs root's menu file";
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Start", "True", "true"});
  InOwnTerminal terminal(folder, start);
  ASSERT_GT(terminal.pid, 0);
  const int master = terminal.master;
  if (start.under_shell) {
    ASSERT_TRUE(ReadUntil(master, {"$ "}));
    const std::string command = ShellQuoted(kBinary) + "\r";
    ASSERT_EQ(::write(master, command.data(), command.size()),
              static_cast<ssize_t>(command.size()));
  }
  ASSERT_TRUE(ReadUntil(master, {"QUIT"}));
  constexpr int kAttempts = 200;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const auto delay = std::chrono::microseconds(attempt * 5000 / (kAttempts - 1));
    ASSERT_EQ(::write(master, "\r", 1), 1);
    std::this_thread::sleep_for(delay);
    ASSERT_EQ(::write(master, "\x1a", 1), 1);
    std::size_t found = 0;
    ASSERT_TRUE(ReadUntil(master, {"QUIT", "Stopped"}, &found))
        << "attempt " << attempt << ", Ctrl+Z after " << delay.count() << " us";
    if (found == 0) continue;
    ASSERT_TRUE(start.under_shell) << "stopped without a parent shell";
    ASSERT_EQ(::write(master, "fg\r", 3), 3);
    ASSERT_TRUE(ReadUntil(master, {"QUIT"})) << "fg after attempt " << attempt;
  }
  ASSERT_EQ(::write(master, "\x1b", 1), 1);
  ASSERT_TRUE(ReadUntil(master, {"(Y/N)"}));
  ASSERT_EQ(::write(master, "y", 1), 1);
  if (start.under_shell) {
    EXPECT_TRUE(ReadUntil(master, {"$ "})) << "the shell's prompt after the end";
    return;
  }
  int status = -1;
  EXPECT_TRUE(Within(
      kPatience, [&] { return ::waitpid(terminal.pid, &status, WNOHANG) == terminal.pid; },
      "the program's end"));
  terminal.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(Starts, CtrlZAtTheStart,
                         ::testing::Values(Start{"LoginNormal", false, false},
                                           Start{"LoginRestricted", true, false},
                                           Start{"JobOfAShell", false, true}),
                         [](const ::testing::TestParamInfo<Start>& start_info) {
                           return std::string(start_info.param.name);
                         });

// --- What items leave behind ---------------------------------------------------------------

// An item that leaves processes behind in every way a shell can: one in a session of its
// own (setsid -f), one whose parent has gone (a double fork), one that ignores the hangup,
// and an orphan that ends by itself a moment later. Each writes its id into a file.
const std::string kLeaveBehind =
    "#!/bin/sh\n"
    "setsid -f sh -c 'echo $$ > setsid.tmp; mv setsid.tmp setsid.pid; exec sleep 300'\n"
    "( sh -c 'echo $$ > double.tmp; mv double.tmp double.pid; exec sleep 300' & )\n"
    "sh -c 'trap \"\" HUP; echo $$ > ignoring.tmp; mv ignoring.tmp ignoring.pid;"
    " while :; do sleep 1; done' &\n"
    "( sleep 0.3 & echo $! > orphan.tmp; mv orphan.tmp orphan.pid )\n";

const char* const kLeftBehind[] = {"setsid.pid", "double.pid", "ignoring.pid"};

// The id in the file, once it is there; 0 after the patience.
pid_t PidIn(const std::string& path) {
  if (!WaitForFile(path)) return 0;
  std::optional<std::string> text = ReadFile(path);
  return text && !text->empty() ? std::stoi(*text) : 0;
}

// Whether the process has gone whole: not even a zombie is left of it.
bool Gone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// How a session ends: the quit question's Y, the terminal closed at the menu, or closed
// while the item still runs (its own process then among those left).
enum class End { kQuitWithY, kHangupAtTheMenu, kHangupInTheItem };

class LeftBehind : public ::testing::TestWithParam<std::tuple<bool, End>> {};

// Restricted, nothing that an item started outlives the session, however it left its
// parent, and an orphan that ends while the menu waits is reaped at once. In the normal
// mode what an item put in a session of its own goes on, as after a shell.
TEST_P(LeftBehind, OnlyOutsideTheRestrictedMode) {
  const auto& [restricted, end] = GetParam();
  if (CannotRestrict(restricted)) GTEST_SKIP() << "the restricted mode needs root's menu file";
  const bool in_item = end == End::kHangupInTheItem;
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Leave", "Leave", in_item ? "./stay.sh" : "./leave.sh"});
  WriteFile(folder / "leave.sh", kLeaveBehind, true);
  WriteFile(folder / "stay.sh",
            "#!/bin/sh\n./leave.sh\ntrap '' HUP\necho $$ > item.tmp; mv item.tmp item.pid\n"
            "exec sleep 300\n",
            true);
  std::vector<pid_t> left;
  {
    TmuxSession pane("sh -c " + ShellQuoted("echo $$ > pid; exec " + ShellQuoted(kBinary) +
                                            ModeArgument(restricted)),
                     folder.Path());
    ASSERT_TRUE(pane.WaitFor("the menu", MenuShown));
    const pid_t program = ReadPid(folder);
    ASSERT_GT(program, 0);
    pane.Keys({"Enter"});
    for (const char* name : kLeftBehind) left.push_back(PidIn(folder / name));
    for (pid_t pid : left) ASSERT_GT(pid, 0);
    const pid_t orphan = PidIn(folder / "orphan.pid");
    if (in_item) {
      left.push_back(PidIn(folder / "item.pid"));
      ASSERT_GT(left.back(), 0);
    } else {
      ASSERT_TRUE(pane.WaitFor("the menu back", MenuShown));
    }
    if (restricted) {
      ASSERT_GT(orphan, 0);
      EXPECT_TRUE(Within(
          kPatience, [&] { return Gone(orphan); }, "the ended orphan reaped"));
      for (pid_t pid : left) EXPECT_FALSE(Ended(pid)) << "while the session runs";
    }
    if (end == End::kQuitWithY) {
      QuitWithYes(pane);
      EXPECT_EQ(pane.WaitForExit(), 0);
    } else {
      pane.KillServer();
    }
    EXPECT_TRUE(Within(
        kPatience, [&] { return Ended(program); }, "the program's end"));
  }
  if (restricted) {
    EXPECT_TRUE(Within(
        1s, [&] { return std::all_of(left.begin(), left.end(), Ended); },
        "every process the item left ended"));
  } else {
    EXPECT_FALSE(Ended(left[0])) << "the process in a session of its own goes on";
  }
  for (pid_t pid : left)
    if (!Ended(pid)) ::kill(pid, SIGKILL);
}

std::string EndName(const ::testing::TestParamInfo<std::tuple<bool, End>>& end_info) {
  const char* const ends[] = {"_QuitWithY", "_HangupAtTheMenu", "_HangupInTheItem"};
  return std::string(std::get<0>(end_info.param) ? "Restricted" : "Normal") +
         ends[static_cast<int>(std::get<1>(end_info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Ends, LeftBehind,
    ::testing::Combine(::testing::Bool(), ::testing::Values(End::kQuitWithY, End::kHangupAtTheMenu,
                                                            End::kHangupInTheItem)),
    EndName);

// --- The terminal closed under the program ---------------------------------------------------

// Where the program is when the terminal closes.
struct Moment {
  const char* name;
  std::vector<std::string> keys;
  std::string awaited;  // on the screen, or "file:NAME" in the folder
  bool child;           // an item runs, which must get the hangup
  bool needs_parent_shell = false;
};

const Moment kMoments[] = {
    {"Menu", {}, "<ESC>=QUIT", false},
    {"Prompt", {"Enter"}, "Word:", false},
    {"Pause", {"Down", "Enter"}, "Application has finished.", false},
    {"QuitQuestion", {"Escape"}, "Are you finish with your meal?", false},
    {"ItemRunning", {"Down", "Down", "Enter"}, "file:started", true},
    {"ItemIgnoringTheHangup", {"Down", "Down", "Down", "Enter"}, "file:started", true},
    {"ItemThatTookTheForeground",
     {"Down", "Down", "Down", "Down", "Enter"},
     "file:hup.taken",
     true},
    {"ItemStopped", {"Down", "Down", "Enter", "file:started", "C-z"}, "Stopped", true, true},
};

void PrintTo(const Moment& moment, std::ostream* out) {
  *out << moment.name;
}

const std::vector<std::string> kHangupMenu = {"-Hangup",
                                              "Ask",
                                              "true >Word:",
                                              "Pause",
                                              "echo paused <",
                                              "Run",
                                              "./child.sh",
                                              "Ignore",
                                              "./ignoring.sh",
                                              "Take",
                                              ShellQuoted(kTakeForeground) + " stay hup"};

// The moment, the mode, and whether the program is the session's leader (a login shell)
// or runs from a job-control shell.
class Hangup : public ::testing::TestWithParam<std::tuple<Moment, bool, bool>> {};

TEST_P(Hangup, EndsTheProgramAndReachesTheItem) {
  const auto& [moment, restricted, leader] = GetParam();
  if (CannotRestrict(restricted)) GTEST_SKIP() << "the restricted mode needs root's menu file";
  // Only root may take the pane's terminal for a session of its own (setsid -c).
  if (leader && ::geteuid() != 0) GTEST_SKIP() << "a session leader in the pane needs root";
  if (moment.needs_parent_shell && (leader || restricted))
    GTEST_SKIP() << "an item stays stopped only in the normal mode under a job-control shell";
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", kHangupMenu);
  const std::string loop = "echo $$ > child; : > started; while :; do sleep 0.05; done\n";
  WriteFile(folder / "child.sh", "#!/bin/sh\ntrap 'echo hup >> hup; exit 0' HUP\n" + loop, true);
  WriteFile(folder / "ignoring.sh", "#!/bin/sh\ntrap 'echo hup >> hup' HUP\n" + loop, true);
  std::unique_ptr<TmuxSession> pane;
  if (leader) {
    pane = std::make_unique<TmuxSession>(
        "echo $$ > pid; exec setsid -c " + ShellQuoted(kBinary) + ModeArgument(restricted),
        folder.Path());
  } else {
    pane = ShellInPane(folder);
    StartFromTheShell(*pane, restricted);
  }
  ASSERT_TRUE(pane->WaitFor("the menu", MenuShown));
  const pid_t pid = ReadPid(folder);
  ASSERT_GT(pid, 0);
  for (const std::string& key : moment.keys) {
    if (key.starts_with("file:"))
      ASSERT_TRUE(WaitForFile(folder / key.substr(5)));
    else
      pane->Keys({key});
  }
  if (moment.awaited.starts_with("file:"))
    ASSERT_TRUE(WaitForFile(folder / moment.awaited.substr(5)));
  else
    ASSERT_TRUE(pane->WaitFor(moment.awaited, Shows(moment.awaited)));

  pane->KillServer();
  EXPECT_TRUE(Within(
      kHangupPatience, [&] { return Ended(pid); }, "the program's end"));
  if (moment.child) {
    EXPECT_TRUE(Within(
        kHangupPatience, [&] { return fs::exists(folder / "hup"); }, "the item's SIGHUP"));
  }
  // What the item left running (one that ignores the hangup) goes with the test.
  if (std::optional<std::string> child = ReadFile(folder / "child"); child && !child->empty()) {
    const pid_t group = ::getpgid(std::stoi(*child));
    if (group > 0) ::kill(-group, SIGKILL);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, Hangup,
    ::testing::Combine(::testing::ValuesIn(kMoments), ::testing::Bool(), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<Moment, bool, bool>>& moment_info) {
      return std::string(std::get<0>(moment_info.param).name) +
             (std::get<1>(moment_info.param) ? "_Restricted" : "_Normal") +
             (std::get<2>(moment_info.param) ? "_SessionLeader" : "_FromAShell");
    });

// The program as the session's leader of a terminal whose master side is closed while an
// item runs that traps the hangup and goes on: the program ends with 128 + SIGHUP at once,
// and the item got the signal.
TEST(HangupOfAPty, WhileAnItemRunsTheProgramEndsWith129) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "Run", "./ignoring.sh"});
  WriteFile(folder / "ignoring.sh",
            "#!/bin/sh\ntrap 'echo hup >> hup' HUP\necho $$ > child; : > started\n"
            "while :; do sleep 0.05; done\n",
            true);
  int master = -1;
  const pid_t program = StartInOwnTerminal(folder, master);
  ASSERT_GE(program, 0);
  // The first frame, Enter, and the item running; then the master side closed.
  std::string shown;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  bool entered = false;
  while (!fs::exists(folder / "started") && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, 20) > 0) {
      char buffer[4096];
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, static_cast<std::size_t>(n));
    }
    if (!entered && shown.find("QUIT") != std::string::npos)
      entered = ::write(master, "\r", 1) == 1;
  }
  ASSERT_TRUE(fs::exists(folder / "started")) << "the item never ran";
  ::close(master);
  int status = 0;
  pid_t done = 0;
  EXPECT_TRUE(Within(
      kHangupPatience, [&] { return (done = ::waitpid(program, &status, WNOHANG)) != 0; },
      "the program's end"));
  if (done == 0) {
    ::kill(program, SIGKILL);
    ::waitpid(program, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGHUP) << status;
  EXPECT_TRUE(Within(
      kHangupPatience, [&] { return fs::exists(folder / "hup"); }, "the item's SIGHUP"));
  if (std::optional<std::string> child = ReadFile(folder / "child"); child && !child->empty()) {
    const pid_t group = ::getpgid(std::stoi(*child));
    if (group > 0) ::kill(-group, SIGKILL);
  }
}

}  // namespace
}  // namespace dorvalis::e2e
