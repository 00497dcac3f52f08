// What those who deploy the menu set for it: the record of every run in the system log
// (caught by a log socket of the test's own), the idle end (TMOUT), the screen-reader mode,
// the colours and the mouse.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "pane_checks.h"
#include "tmux_session.h"

namespace dorvalis::e2e {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// A datagram socket bound where the program is told its log is (DORVALIS_LOG_SOCKET).
class LogCatcher {
 public:
  explicit LogCatcher(const TempDir& folder) : path_(folder / "log") {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~LogCatcher() { ::close(fd_); }
  const std::string& Path() const { return path_; }

  // The next record, waiting up to the patience; none when nothing came.
  std::optional<std::string> Next(std::chrono::milliseconds patience = kPatience) {
    pollfd in{fd_, POLLIN, 0};
    if (::poll(&in, 1, static_cast<int>(patience.count())) != 1) return std::nullopt;
    char buffer[4096];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n < 0 ? std::nullopt : std::optional<std::string>(std::string(buffer, n));
  }
  // Fills the socket's queue until no more is taken: a log that reads nothing.
  void Fill() {
    int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    const std::string filler(1000, 'x');
    while (::sendto(sender, filler.data(), filler.size(), MSG_DONTWAIT,
                    reinterpret_cast<sockaddr*>(&address), sizeof address) > 0) {
    }
    ::close(sender);
  }

 private:
  std::string path_;
  int fd_ = -1;
};

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ESC, then Y once the question is there; the program's exit status.
std::optional<int> Quit(TmuxSession& tmux) {
  QuitWithYes(tmux);
  return tmux.WaitForExit();
}

std::unique_ptr<TmuxSession> StartMenu(const TempDir& folder, const std::string& arguments,
                                       Env env = {}) {
  auto tmux = std::make_unique<TmuxSession>(ShellQuoted(kBinary) + " " + arguments, folder.Path(),
                                            std::move(env));
  EXPECT_TRUE(tmux->WaitFor("the menu", MenuShown));
  return tmux;
}

TEST(RunRecord, OnePerRunWithItsFieldsAndNeverTheReplysText) {
  TempDir folder;
  LogCatcher log(folder);
  WriteMenuFile(folder / "DORVALIS.DAT",
                {"-Tools", "Secret", "sh -c 'exit 3' >Password:", "Killed", "kill -TERM $$"});
  auto tmux = StartMenu(folder, "--log", {{"DORVALIS_LOG_SOCKET", log.Path()}});
  std::optional<std::string> record = log.Next();
  ASSERT_TRUE(record);
  EXPECT_TRUE(Holds(*record, "]: start user=")) << *record;
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitFor("the prompt", Shows("Password:")));
  tmux->Type("hunter2");
  tmux->Keys({"Enter"});
  record = log.Next();
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->starts_with("<86>")) << *record;  // authpriv.info
  for (const char* field : {"dorvalis[", "]: run user=", " tty=/dev/pts/", " menu=\"Tools\"",
                            " item=\"Secret\"", " command=\"sh -c 'exit 3' >Password:\"",
                            " reply=yes reply_length=7", " status=3 ", " started=", " seconds="})
    EXPECT_TRUE(Holds(*record, field)) << field << " in " << *record;
  EXPECT_FALSE(Holds(*record, "hunter2")) << *record;

  ASSERT_TRUE(tmux->WaitFor("the pause", Shows("Application ended with status 3.")));
  tmux->Keys({"Escape"});
  ASSERT_TRUE(tmux->WaitFor("the menu", MenuShown));
  tmux->Keys({"Down", "Enter"});
  record = log.Next();
  ASSERT_TRUE(record);
  EXPECT_TRUE(Holds(*record, " item=\"Killed\" command=\"kill -TERM $$\" reply=no signal=TERM "))
      << *record;
  ASSERT_TRUE(tmux->WaitFor("the pause", Shows("Application ended by signal 15.")));
  tmux->Keys({"Escape"});
  ASSERT_TRUE(tmux->WaitFor("the menu", MenuShown));
  EXPECT_EQ(Quit(*tmux), 0);
  record = log.Next();
  ASSERT_TRUE(record);
  EXPECT_TRUE(Holds(*record, "]: end user=") && record->ends_with(" reason=\"quit\"")) << *record;
  EXPECT_FALSE(log.Next(0ms)) << "one record per run";
}

// Records are kept only when asked for (or in the restricted mode).
TEST(RunRecord, NoneWithoutTheOption) {
  TempDir folder;
  LogCatcher log(folder);
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Tools", "Touch", "touch ran"});
  auto tmux = StartMenu(folder, "", {{"DORVALIS_LOG_SOCKET", log.Path()}});
  tmux->Keys({"Enter"});
  ASSERT_TRUE(WaitForFile(folder / "ran"));
  ASSERT_TRUE(tmux->WaitFor("the menu", MenuShown));
  EXPECT_FALSE(log.Next(200ms));
}

// No log at all, or one whose socket is full: the run goes on as without the log.
TEST(RunRecord, ALogThatIsAbsentOrFullNeverHoldsUpARun) {
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "a full log" : "no log");
    TempDir folder;
    std::optional<LogCatcher> log;
    if (full) {
      log.emplace(folder);
      log->Fill();
    }
    WriteMenuFile(folder / "DORVALIS.DAT", {"-Tools", "Touch", "touch ran"});
    auto tmux = StartMenu(folder, "--log", {{"DORVALIS_LOG_SOCKET", folder / "log"}});
    tmux->Keys({"Enter"});
    ASSERT_TRUE(WaitForFile(folder / "ran"));
    ASSERT_TRUE(tmux->WaitFor("the menu", MenuShown));
    EXPECT_EQ(Quit(*tmux), 0);
  }
}

// NO_COLOR: not one cell in a colour; the selection and the current menu in reverse video,
// the title line bold, and the reverse moves with the selection.
TEST(Colours, NoColorSendsNoColourAndShowsTheSelectionInReverse) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT",
                {"-Tools", "One", "true", "Two", "true", "-Games", "Chess", "true"});
  auto tmux = StartMenu(folder, "", {{"NO_COLOR", "1"}});
  auto reversed = [](const PaneImage& pane, int row, int first, int last) {
    for (int column = first; column <= last; ++column)
      if (!pane.At(row, column).reverse) return false;
    return true;
  };
  PaneImage pane = tmux->Capture();
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_TRUE(pane.At(row, column).fore == colour::kDefault &&
                  pane.At(row, column).back == colour::kDefault)
          << "row " << row << " column " << column << "\n"
          << pane.Dump();
  EXPECT_TRUE(reversed(pane, 7, 1, 78));
  EXPECT_FALSE(pane.At(8, 5).reverse);
  EXPECT_TRUE(reversed(pane, 2, 1, 5));  // "Tools"
  EXPECT_FALSE(pane.At(2, 21).reverse);  // "Games"
  EXPECT_TRUE(pane.At(1, 40).bold && pane.At(22, 1).bold);
  EXPECT_FALSE(pane.At(7, 5).bold || pane.At(23, 10).bold);
  tmux->Keys({"Down"});
  EXPECT_TRUE(tmux->WaitFor("the reverse on the second item", [&](const PaneImage& now) {
    return reversed(now, 8, 1, 78) && !now.At(7, 5).reverse;
  }));
}

// DORVALIS_COLORS: the three colours as given, here the two high-contrast choices that the
// README offers (PC colours, shown as tmux numbers the terminal's: PC 1 blue is 4, 11
// bright cyan 14, 14 yellow 11); a bad value named on standard error, and the usual colours.
TEST(Colours, ChosenColoursAndABadValue) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Tools", "One", "true", "Two", "true"});
  struct Choice {
    std::string colours;
    int fore, back, accent;
  } choices[] = {{"15,1,11", 15, colour::kBlue, 14}, {"15,0,14", 15, 0, colour::kBrightYellow}};
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.colours);
    auto tmux = StartMenu(folder, "", {{"DORVALIS_COLORS", c.colours}});
    const PaneImage& pane = tmux->Last();
    EXPECT_TRUE(pane.Coloured(1, 1, 79, c.accent, c.back)) << pane.Dump();  // accent
    EXPECT_TRUE(pane.Coloured(7, 1, 78, c.back, 7)) << pane.Dump();         // highlight on grey
    EXPECT_TRUE(pane.Coloured(8, 1, 78, c.fore, c.back)) << pane.Dump();    // normal
    EXPECT_TRUE(pane.Coloured(25, 1, 80, c.fore, c.back)) << pane.Dump();   // the cleared screen
  }
  auto tmux = StartMenu(folder, "2>errors", {{"DORVALIS_COLORS", "14,1"}});
  EXPECT_EQ(HighlightedItemRow(tmux->Last()), 7);
  EXPECT_TRUE(tmux->Last().Coloured(8, 1, 78, colour::kBrightYellow, colour::kBlue));
  EXPECT_EQ(Quit(*tmux), 0);
  EXPECT_EQ(ReadFile(folder / "errors"),
            "dorvalis: DORVALIS_COLORS=14,1 is not FORE,BACK,ACCENT in numbers 0-15; the "
            "defaults 14,1,12 are used\n");
}

const std::string kIdleWarning = "No key: the menu ends in ";

// TMOUT=2: the warning, then the end as after ESC and Y, with the record saying why (and
// that one alone: the end that follows counts no more).
TEST(IdleEndInTerminal, TmoutEndsAnIdleMenuAfterItsWarning) {
  TempDir folder;
  LogCatcher log(folder);
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Tools", "One", "true"});
  auto tmux = StartMenu(folder, "--log", {{"TMOUT", "2"}, {"DORVALIS_LOG_SOCKET", log.Path()}});
  EXPECT_TRUE(tmux->WaitFor("the warning", Shows(kIdleWarning)));
  EXPECT_EQ(tmux->WaitForExit(), 0);
  std::optional<std::string> record = log.Next();
  ASSERT_TRUE(record && Holds(*record, "]: start user="));
  record = log.Next();
  ASSERT_TRUE(record);
  EXPECT_TRUE(Holds(*record, "]: end user=")) << *record;
  EXPECT_TRUE(Holds(*record, " reason=\"no key for 2 seconds (TMOUT)\"")) << *record;
  EXPECT_FALSE(log.Next(0ms));
}

TEST(IdleEndInTerminal, AKeyCancelsTheWarning) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Tools", "One", "touch ran"});
  auto tmux = StartMenu(folder, "", {{"TMOUT", "2"}});
  ASSERT_TRUE(tmux->WaitFor("the warning", Shows(kIdleWarning)));
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitForRow(23, kHelpLine));
  EXPECT_FALSE(std::filesystem::exists(folder / "ran")) << "the key ran the item";
  // Another two seconds without a key end it after all.
  EXPECT_EQ(tmux->WaitForExit(), 0);
}

// The record of the session's end, after any records of runs.
std::optional<std::string> EndRecord(LogCatcher& log) {
  for (std::optional<std::string> record; (record = log.Next());)
    if (Holds(*record, "]: end ")) return record;
  return std::nullopt;
}

// Every wait for a key counts: at a prompt with a reply half typed, at the pause and at the
// quit question the session ends as at the menu, with its record, and the prompt's item
// never runs.
TEST(IdleEndInTerminal, TmoutEndsTheSessionAtEveryWait) {
  const struct {
    const char* name;
    std::vector<std::string> keys;
    std::string wait;   // what the wait shows
    std::string typed;  // then: a reply half typed, a key that keeps the pause
  } cases[] = {
      {"the parameter prompt", {"Enter"}, "Name:", "x"},
      {"the pause", {"Down", "Enter"}, kPause, "x"},
      {"the quit question", {"Escape"}, kQuitQuestion, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    LogCatcher log(folder);
    WriteMenuFile(folder / "DORVALIS.DAT",
                  {"-Tools", "Ask", "touch asked >Name:", "Show", "true <"});
    auto tmux = StartMenu(folder, "--log", {{"TMOUT", "2"}, {"DORVALIS_LOG_SOCKET", log.Path()}});
    tmux->Keys(c.keys);
    ASSERT_TRUE(tmux->WaitFor("the wait", Shows(c.wait)));
    if (!c.typed.empty()) tmux->Type(c.typed);
    EXPECT_TRUE(tmux->WaitFor("the warning", Shows(kIdleWarning)));
    EXPECT_EQ(tmux->WaitForExit(), 0);
    std::optional<std::string> record = EndRecord(log);
    ASSERT_TRUE(record);
    EXPECT_TRUE(Holds(*record, " reason=\"no key for 2 seconds (TMOUT)\"")) << *record;
    EXPECT_FALSE(std::filesystem::exists(folder / "asked"));
  }
}

// The time an item runs is not idle time: a child that runs longer than TMOUT is not cut; the
// count starts again when the menu is back.
TEST(IdleEndInTerminal, AChildThatRunsLongerIsNotCut) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Tools", "Slow", "sleep 3; touch done"});
  auto tmux = StartMenu(folder, "", {{"TMOUT", "2"}});
  tmux->Keys({"Enter"});
  ASSERT_TRUE(WaitForFile(folder / "done"));
  ASSERT_TRUE(tmux->WaitFor("the menu back", MenuShown));
  EXPECT_TRUE(tmux->WaitFor("the warning", Shows(kIdleWarning)));
  EXPECT_EQ(tmux->WaitForExit(), 0);
}

// Waits until the terminal's cursor stands at the row and column (from 1) and is shown.
::testing::AssertionResult CursorAt(TmuxSession& tmux, int row, int column) {
  const std::string wanted = std::to_string(column - 1) + " " + std::to_string(row - 1) + " 1";
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::string now;
  while (std::chrono::steady_clock::now() < deadline) {
    now = tmux.Query("#{cursor_x} #{cursor_y} #{cursor_flag}");
    if (now == wanted) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(10ms);
  }
  return ::testing::AssertionFailure() << "cursor x y shown: " << now << ", not " << wanted;
}

// --screen-reader: the terminal's cursor, shown, on the selected title after every movement,
// in the prompt where the next letter goes, and after the quit question.
TEST(ScreenReaderInTerminal, TheCursorFollowsTheSelection) {
  TempDir folder;
  std::vector<std::string> lines = {"-Tools"};
  for (int i = 1; i <= 20; ++i) lines.insert(lines.end(), {"Item " + std::to_string(i), "true"});
  lines.insert(lines.end(), {"-Games", "Chess", "true"});
  WriteMenuFile(folder / "DORVALIS.DAT", lines);
  auto tmux = StartMenu(folder, "--screen-reader");
  ASSERT_TRUE(CursorAt(*tmux, 7, 5));
  EXPECT_EQ(tmux->Last().Row(7), " 1  Item 1");
  const struct {
    const char* key;
    int row;
  } moves[] = {{"Down", 8}, {"Down", 9}, {"End", 11}, {"Up", 10}, {"Home", 7}, {"Right", 7}};
  for (const auto& move : moves) {
    tmux->Keys({move.key});
    EXPECT_TRUE(CursorAt(*tmux, move.row, 5)) << move.key;
  }
  ASSERT_TRUE(tmux->WaitFor("Games", Shows(" 1  Chess")));
  tmux->Keys({"Left", "S"});
  ASSERT_TRUE(tmux->WaitFor("the search prompt", [](const PaneImage& pane) {
    return pane.Row(23).find(':') != std::string::npos &&
           pane.Row(23).find("QUIT") == std::string::npos;
  }));
  tmux->Type("m 2");
  ASSERT_TRUE(tmux->WaitFor("the typing",
                            [](const PaneImage& pane) { return pane.Row(23).ends_with("m 2"); }));
  EXPECT_TRUE(CursorAt(*tmux, 23, static_cast<int>(tmux->Last().Row(23).size()) + 1));
  tmux->Keys({"Enter"});
  EXPECT_TRUE(CursorAt(*tmux, 8, 5));  // the search goes on from the selected item
  tmux->Keys({"Escape"});
  ASSERT_TRUE(tmux->WaitForRow(23, kQuitQuestion));
  EXPECT_TRUE(CursorAt(*tmux, 23, 56));
  tmux->Keys({"n"});
  EXPECT_TRUE(CursorAt(*tmux, 8, 5));
  EXPECT_EQ(Quit(*tmux), 0);
}

// --screen-reader: a new page shows its selected item alone, and Ctrl+L reaches the menu,
// which draws the whole page again.
TEST(ScreenReaderInTerminal, CtrlLDrawsTheWholePage) {
  TempDir folder;
  std::vector<std::string> lines = {"-Tools"};
  for (int i = 1; i <= 20; ++i) lines.insert(lines.end(), {"Item " + std::to_string(i), "true"});
  WriteMenuFile(folder / "DORVALIS.DAT", lines);
  auto tmux = StartMenu(folder, "--screen-reader");
  ASSERT_TRUE(CursorAt(*tmux, 7, 5));
  tmux->Keys({"End"});
  ASSERT_TRUE(CursorAt(*tmux, 11, 5));
  EXPECT_EQ(tmux->Capture().Row(11), " 20 Item 20");
  EXPECT_EQ(tmux->Last().Row(7), "");  // item 16, not reached yet
  tmux->Keys({"C-l"});
  EXPECT_TRUE(tmux->WaitForRow(7, " 16 Item 16"));
  EXPECT_TRUE(CursorAt(*tmux, 11, 5));
  EXPECT_EQ(Quit(*tmux), 0);
}

// The program in a terminal of its own whose every byte the test reads, as a recorder does.
class RecordedTerminal {
 public:
  RecordedTerminal(const TempDir& folder, const std::vector<std::string>& arguments, Env env = {}) {
    env.insert(env.begin(), {"TMOUT", ""});
    pid_ = StartInOwnTerminal(folder, master_, {.arguments = arguments, .env = std::move(env)});
  }
  ~RecordedTerminal() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  // Reads what the program writes until the output holds the text, up to the patience.
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (output_.find(text) == std::string::npos)
      if (ReadOnce(deadline) < 0) return false;
    return true;
  }
  // Waits until the program has written `writes` more times (a write a read, for writes
  // that come a second apart); false after the patience.
  bool WaitForWrites(int writes) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (int seen = 0; seen < writes;)
      if (long n = ReadOnce(deadline); n < 0)
        return false;
      else if (n > 0)
        ++seen;
    return true;
  }
  // The bytes written since the last call that are there now.
  std::size_t NewBytes() {
    while (ReadOnce(std::chrono::steady_clock::now()) > 0) {
    }
    return output_.size() - std::exchange(counted_, output_.size());
  }
  void Type(const std::string& bytes) {
    EXPECT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  // One read of what has come by the deadline: its length, or -1 when nothing came.
  long ReadOnce(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd in{master_, POLLIN, 0};
    if (::poll(&in, 1, static_cast<int>(std::max<long>(left.count(), 0))) != 1) return -1;
    char buffer[8192];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return -1;
    output_.append(buffer, static_cast<std::size_t>(n));
    return n;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
  std::size_t counted_ = 0;
};

// The quiet status line, of its own and in the screen-reader mode: not one byte is written
// while the menu waits, over seconds in which a ticking menu beside them rewrites its clock
// at every second; a key still brings its frame.
TEST(QuietStatusInTerminal, NothingIsWrittenWhileTheMenuWaits) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", {"-Tools", "One", "true", "Two", "true"});
  RecordedTerminal ticking(folder, {});
  RecordedTerminal reader(folder, {"--screen-reader"});
  RecordedTerminal quiet(folder, {}, {{"DORVALIS_QUIET_STATUS", "1"}});
  RecordedTerminal quiet_option(folder, {"--quiet-status"});
  RecordedTerminal* const quiet_ones[] = {&reader, &quiet, &quiet_option};
  for (RecordedTerminal* terminal : {&ticking, &reader, &quiet, &quiet_option})
    ASSERT_TRUE(terminal->WaitFor("K free"));
  // Two ticks of the ticking clock: every first frame is whole by then.
  ASSERT_TRUE(ticking.WaitForWrites(2));
  for (RecordedTerminal* terminal : quiet_ones) terminal->NewBytes();
  ASSERT_TRUE(ticking.WaitForWrites(3));
  for (RecordedTerminal* terminal : quiet_ones) EXPECT_EQ(terminal->NewBytes(), 0u);
  for (RecordedTerminal* terminal : quiet_ones) {
    terminal->Type("\x1b[B");  // Down
    EXPECT_TRUE(terminal->WaitForWrites(1));
    EXPECT_GT(terminal->NewBytes(), 0u);
  }
}

// The pane's mouse reporting, as tmux knows it: "1 1" with SGR reports of presses on.
std::string MouseFlags(TmuxSession& tmux) {
  return tmux.Query("#{mouse_standard_flag} #{mouse_sgr_flag}");
}

::testing::AssertionResult MouseFlagsBecome(TmuxSession& tmux, const std::string& wanted) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::string now;
  while (std::chrono::steady_clock::now() < deadline) {
    if ((now = MouseFlags(tmux)) == wanted) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(10ms);
  }
  return ::testing::AssertionFailure() << "mouse flags " << now << ", not " << wanted;
}

std::string SgrClick(int column, int row) {
  const std::string place = std::to_string(column) + ";" + std::to_string(row);
  return "\x1b[<0;" + place + "M\x1b[<0;" + place + "m";
}

const std::vector<std::string> kMouseMenu = {
    "-Tools", "One",   "true", "Two", "true", "Three", "touch three-ran <",
    "-Games", "Chess", "true"};

// --mouse: clicks and the wheel in the SGR form that the program asks for; the reports off
// while an item's output is on show and on again with the menu.
TEST(MouseInTerminal, ClicksAndTheWheel) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", kMouseMenu);
  auto tmux = StartMenu(folder, "--mouse");
  ASSERT_TRUE(MouseFlagsBecome(*tmux, "1 1"));
  tmux->Bytes(SgrClick(10, 9));  // Three
  ASSERT_TRUE(tmux->WaitFor("Three selected", MenuWithHighlightOn(9)));
  tmux->Bytes("\x1b[<64;10;15M");  // the wheel up: Two
  ASSERT_TRUE(tmux->WaitFor("Two selected", MenuWithHighlightOn(8)));
  tmux->Bytes("\x1b[<65;10;15M");
  ASSERT_TRUE(tmux->WaitFor("Three again", MenuWithHighlightOn(9)));
  tmux->Bytes(SgrClick(40, 23) + SgrClick(3, 5));  // the help line and the rule: nothing
  ASSERT_TRUE(tmux->WaitForInputRead());
  tmux->Bytes(SgrClick(10, 9));  // the selected item: it runs, and pauses
  ASSERT_TRUE(tmux->WaitFor("the pause", Shows(kPause)));
  EXPECT_TRUE(std::filesystem::exists(folder / "three-ran"));
  EXPECT_EQ(MouseFlags(*tmux), "0 0") << "mouse reports on over the item's output";
  tmux->Keys({"Escape"});
  ASSERT_TRUE(tmux->WaitFor("the menu", MenuWithHighlightOn(9)));
  EXPECT_TRUE(MouseFlagsBecome(*tmux, "1 1"));
  tmux->Bytes(SgrClick(22, 2));  // Games
  ASSERT_TRUE(tmux->WaitFor("Games", [](const PaneImage& pane) {
    return MenuShown(pane) && HighlightedTitle(pane) == "Games";
  }));
  // A question reads keys only: the wheel does not answer it.
  tmux->Keys({"Escape"});
  ASSERT_TRUE(tmux->WaitForRow(23, kQuitQuestion));
  tmux->Bytes("\x1b[<65;10;15M" + SgrClick(10, 7));
  ASSERT_TRUE(tmux->WaitForInputRead());
  EXPECT_EQ(tmux->Capture().Row(23), kQuitQuestion);
  tmux->Keys({"n"});
  ASSERT_TRUE(tmux->WaitForRow(23, kHelpLine));
  EXPECT_EQ(Quit(*tmux), 0);
  EXPECT_EQ(MouseFlags(*tmux), "0 0") << "mouse reports left on after ESC Y";
}

TEST(MouseInTerminal, OffAfterSigtermAndNeverOnWithoutTheOption) {
  TempDir folder;
  WriteMenuFile(folder / "DORVALIS.DAT", kMouseMenu);
  {
    auto tmux =
        std::make_unique<TmuxSession>(WithPidFile(), folder.Path(), Env{{"DORVALIS_MOUSE", "1"}});
    ASSERT_TRUE(tmux->WaitFor("the menu", MenuShown));
    ASSERT_TRUE(MouseFlagsBecome(*tmux, "1 1"));
    ::kill(ReadPid(folder), SIGTERM);
    EXPECT_EQ(tmux->WaitForExit(), 128 + SIGTERM);
    EXPECT_EQ(MouseFlags(*tmux), "0 0") << "mouse reports left on after SIGTERM";
  }
  auto tmux = StartMenu(folder, "");
  tmux->Bytes(SgrClick(10, 9));
  ASSERT_TRUE(tmux->WaitForInputRead());
  EXPECT_EQ(MouseFlags(*tmux), "0 0");
  EXPECT_EQ(HighlightedItemRow(tmux->Capture()), 7) << "a report taken without --mouse";
}

}  // namespace
}  // namespace dorvalis::e2e
