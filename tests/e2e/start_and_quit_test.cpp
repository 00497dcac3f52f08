// Starting and leaving the program in a real terminal, and refusing to start without one.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "pane_checks.h"
#include "tmux_session.h"

namespace dorvalis::e2e {
namespace {

// The words of `stty -a` output.
std::vector<std::string> Words(const PaneImage& pane) {
  std::vector<std::string> words;
  for (int row = 1; row <= 25; ++row) {
    std::stringstream in(pane.Row(row));
    for (std::string word; in >> word;) words.push_back(word);
  }
  return words;
}

bool Has(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

TEST(StartAndQuit, MissingMenuFileLeavesTheReportAndEndsWithFailure) {
  TempDir folder;  // no menu file in it, nor in the home's configuration folder
  TmuxSession tmux(ShellQuoted(kBinary), folder.Path(), {{"HOME", folder.Path()}});
  std::optional<int> status = tmux.WaitForExit();
  ASSERT_TRUE(status.has_value()) << tmux.Last().Dump();
  EXPECT_NE(*status, 0);
  // What the program left on the terminal after it ended, and then the cause on standard
  // error where the report left the cursor.
  const PaneImage& pane = tmux.Last();
  // The cause names every folder looked in and the example to copy; its three rows have
  // scrolled the report up by two.
  EXPECT_EQ(pane.Row(18), "Error in DORVALIS.DAT.") << pane.Dump();
  EXPECT_EQ(pane.Row(19), "Make sure it is in the same directory as DORVALIS.EXE.");
  EXPECT_EQ(pane.Row(20), "Program terminated.");
  for (int row : {1, 2, 17, 21, 25}) EXPECT_EQ(pane.Row(row), "") << "row " << row;
  const std::string cause = "dorvalis: no file named dorvalis.dat in " +
                            std::filesystem::canonical(folder.Path()).string() + ", " +
                            folder.Path() +
                            "/.config/dorvalis or /etc/dorvalis; copy the example " +
                            DORVALIS_INSTALLED_EXAMPLE + " to one of them";
  EXPECT_EQ(pane.Row(22) + pane.Row(23) + pane.Row(24), cause);
}

int RowReading(const PaneImage& pane, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (pane.Row(row) == text) return row;
  return 0;
}

// The modes a shell expects back: lines edited and echoed, signals and CR to NL on input,
// output post-processing.
void ExpectNormalTerminalModes(TmuxSession& tmux) {
  tmux.Type("stty -a; echo stty-done");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("the output of stty -a", [](const PaneImage& pane) {
    return RowReading(pane, "stty-done") > 0;
  }));
  std::vector<std::string> words = Words(tmux.Last());
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"})
    EXPECT_TRUE(Has(words, mode)) << mode << " is off:\n" << tmux.Last().Dump();
}

TEST(StartAndQuit, QuestionAnsweredNoReturnsYesEndsWithTheTerminalRestored) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Only menu", "First item", "{COMMENT}"});
  auto tmux = ShellInPane(folder);
  RunFromShell(*tmux, ShellQuoted(kBinary));
  ASSERT_TRUE(tmux->WaitForRow(6, "Only menu:"));
  const std::string help = tmux->Last().Row(23);
  ASSERT_NE(help.find("<ESC>=QUIT"), std::string::npos) << tmux->Last().Dump();

  tmux->Keys({"Escape"});
  ASSERT_TRUE(tmux->WaitForRow(23, kQuitQuestion));
  tmux->Keys({"N"});
  ASSERT_TRUE(tmux->WaitForRow(23, help));
  EXPECT_EQ(tmux->Last().Row(7), " 1  First item");

  tmux->Keys({"Escape"});
  ASSERT_TRUE(tmux->WaitForRow(23, kQuitQuestion));
  tmux->Keys({"Y"});
  // The shell's screen as it was, the command line that started the program on it, and
  // nothing of the menu's screen.
  ASSERT_TRUE(tmux->WaitFor("the status", Shows("ended with 0")));
  ASSERT_TRUE(tmux->WaitFor("the prompt after it", [](const PaneImage& pane) {
    return pane.Row(RowContaining(pane, "ended with 0") + 1) == "$";
  }));
  EXPECT_EQ(tmux->Last().Row(1).rfind("$ ", 0), 0u) << tmux->Last().Dump();
  EXPECT_EQ(RowContaining(tmux->Last(), "<ESC>=QUIT"), 0) << tmux->Last().Dump();
  ExpectNormalTerminalModes(*tmux);
}

// After a child has had the terminal, every way out still gives it back in its normal modes.
enum class WayOut { kQuit, kFailureReport, kTerminationSignal };

const char* WayOutName(WayOut way) {
  switch (way) {
    case WayOut::kQuit:
      return "Quit";
    case WayOut::kFailureReport:
      return "FailureReport";
    case WayOut::kTerminationSignal:
      return "TerminationSignal";
  }
  return "";
}

void PrintTo(WayOut way, std::ostream* out) {
  *out << WayOutName(way);
}

class EndAfterAChildRan : public ::testing::TestWithParam<WayOut> {};

TEST_P(EndAfterAChildRan, LeavesTheTerminalInItsNormalModes) {
  TempDir folder;
  std::filesystem::create_directory(folder / "SUBDIR");  // holds no menu file
  WriteMenuFile(folder / "DORVALIS.DAT",
                {"-Menu", "Run", "SUBDIR\\ touch ran.txt", "Reload", "{REREAD}"});
  auto tmux = ShellInPane(folder);
  RunFromShell(*tmux, "sh -c " + ShellQuoted("echo $$ > pid; exec " + ShellQuoted(kBinary)));
  ASSERT_TRUE(tmux->WaitForRow(6, "Menu:"));
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitFor("the child to have run and the menu back", [&](const PaneImage& pane) {
    return std::filesystem::exists(folder / "SUBDIR/ran.txt") && pane.Row(6) == "Menu:" &&
           pane.Row(23).find("<ESC>=QUIT") != std::string::npos;
  }));

  switch (GetParam()) {
    case WayOut::kQuit:
      QuitWithYes(*tmux);
      ASSERT_TRUE(tmux->WaitForRow(1, "ended with 0"));
      break;
    case WayOut::kFailureReport:
      tmux->Keys({"Down"});
      tmux->Keys({"Enter"});  // the reload, in SUBDIR
      ASSERT_TRUE(tmux->WaitFor("the report and the status", [](const PaneImage& pane) {
        return RowReading(pane, "ended with 1") > 0;
      }));
      {
        // The shell's lines after the cause have scrolled the report up.
        const PaneImage& pane = tmux->Last();
        int report = RowReading(pane, "Error in DORVALIS.DAT.");
        ASSERT_GT(report, 0) << pane.Dump();
        EXPECT_EQ(pane.Row(report + 2), "Program terminated.");
        EXPECT_EQ(pane.Row(report + 4) + pane.Row(report + 5) + pane.Row(report + 6),
                  "dorvalis: no file named dorvalis.dat in " +
                      std::filesystem::canonical(folder / "SUBDIR").string() + ", " +
                      folder.Path() + "/.config/dorvalis or /etc/dorvalis; copy the example " +
                      DORVALIS_INSTALLED_EXAMPLE + " to one of them");
      }
      break;
    case WayOut::kTerminationSignal: {
      std::optional<std::string> pid = ReadFile(folder / "pid");
      ASSERT_TRUE(pid.has_value());
      ASSERT_EQ(::kill(std::stoi(*pid), SIGTERM), 0);
      ASSERT_TRUE(tmux->WaitFor("the status", [](const PaneImage& pane) {
        return RowReading(pane, "ended with 143") > 0;
      }));
      break;
    }
  }
  ExpectNormalTerminalModes(*tmux);
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, EndAfterAChildRan,
                         ::testing::Values(WayOut::kQuit, WayOut::kFailureReport,
                                           WayOut::kTerminationSignal),
                         [](const ::testing::TestParamInfo<WayOut>& case_info) {
                           return std::string(WayOutName(case_info.param));
                         });

// What the program writes to its standard error and its status, run without tmux with a
// pseudo-terminal or /dev/null and a pipe as its standard streams.
struct RefusedStart {
  const char* name;
  bool stdin_terminal;
  bool stdout_terminal;
  const char* term;  // null: unset
};

void PrintTo(const RefusedStart& start, std::ostream* out) {
  *out << start.name;
}

class RefusesToStart : public ::testing::TestWithParam<RefusedStart> {};

TEST_P(RefusesToStart, WithAMessageOnStandardErrorAndAFailureStatus) {
  const RefusedStart& start = GetParam();
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Menu", "Item", "{COMMENT}"});
  int master = -1, slave = -1;
  winsize size{25, 80, 0, 0};
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  int out[2], err[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(err), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(start.stdin_terminal ? slave : null, STDIN_FILENO);
    ::dup2(start.stdout_terminal ? slave : out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    if (::chdir(folder.Path().c_str()) != 0) ::_exit(120);
    if (start.term)
      ::setenv("TERM", start.term, 1);
    else
      ::unsetenv("TERM");
    ::setenv("LANG", "C.UTF-8", 1);
    ::execl(kBinary.c_str(), kBinary.c_str(), static_cast<char*>(nullptr));
    ::_exit(121);
  }
  ::close(slave);
  ::close(out[1]);
  ::close(err[1]);
  // Whatever reaches the terminal is drained so that the program cannot block on it.
  std::string terminal, output, error;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  int open_streams = 2;
  while (open_streams > 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {master, POLLIN, 0}};
    if (::poll(fds, 3, 50) <= 0) continue;
    std::string* sinks[3] = {&output, &error, &terminal};
    for (int i = 0; i < 3; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (i < 2 && fds[i].fd >= 0) {
        ::close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
        --open_streams;
      }
    }
  }
  int status = 0;
  pid_t done = ::waitpid(child, &status, WNOHANG);
  for (; done == 0 && std::chrono::steady_clock::now() < deadline;
       done = ::waitpid(child, &status, WNOHANG))
    std::this_thread::sleep_for(5ms);
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  for (int fd : {out[0], err[0], master})
    if (fd >= 0) ::close(fd);
  ASSERT_NE(done, 0) << "the program did not end";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(error.find("terminal"), std::string::npos) << "standard error: " << error;
  EXPECT_EQ(output, "");
  // Nothing of a menu was drawn.
  EXPECT_EQ(terminal.find("Menu"), std::string::npos) << terminal;
}

INSTANTIATE_TEST_SUITE_P(
    WithoutAUsableTerminal, RefusesToStart,
    ::testing::Values(RefusedStart{"InputFromDevNull", false, true, "xterm"},
                      RefusedStart{"OutputIntoAPipe", true, false, "xterm"},
                      RefusedStart{"NeitherATerminal", false, false, "xterm"},
                      RefusedStart{"TermUnset", true, true, nullptr},
                      RefusedStart{"TermEmpty", true, true, ""},
                      RefusedStart{"TermDumb", true, true, "dumb"},
                      RefusedStart{"TermUnknown", true, true, "no-such-terminal-type"}),
    [](const ::testing::TestParamInfo<RefusedStart>& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace dorvalis::e2e
