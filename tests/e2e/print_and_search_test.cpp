// Printing the listing through a private print scheduler, and searching item titles, in the
// real terminal.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "pane_checks.h"
#include "tmux_session.h"

namespace dorvalis::e2e {
namespace {

namespace fs = std::filesystem;
using namespace colour;

// The private scheduler script of the printing tests, beside the examples in the source tree.
const std::string kScheduler = std::string(DORVALIS_EXAMPLES) + "/../tests/print/private-cupsd";
// Far beyond the print system's own time limit: only a hang gets this far.
constexpr auto kPrintHangGuard = 30s;

// The menu on show, its whole help line in view, with this menu and the item of this row
// highlighted.
std::function<bool(const PaneImage&)> MenuWithSelection(const std::string& menu, int row) {
  return [menu, row](const PaneImage& pane) {
    return pane.Row(23) == kHelpLine && MenuShown(pane) && HighlightedTitle(pane) == menu &&
           HighlightedItemRows(pane) == std::vector<int>{row};
  };
}

// --- Printing ------------------------------------------------------------------------------

// Two menus; the first has items 1-9 and 10-11 and a title with a leading blank.
std::vector<std::string> PrintedMenuFile() {
  std::vector<std::string> lines{"-Applications"};
  const char* titles[] = {"Word processor", " Leading blank", "Spreadsheet", "Fourth",
                          "Fifth",          "Sixth",          "Seventh",     "Eighth",
                          "Ninth",          "Tenth item",     "Eleventh"};
  for (const char* title : titles) {
    lines.push_back(title);
    lines.push_back("true");
  }
  for (const char* line : {"-Utilities", "Disk check", "true", "Backup", "{COMMENT}"})
    lines.push_back(line);
  return lines;
}

const std::string kPrintedListing =
    "File listing from Dorvalis.\r\n"
    "\r\n"
    "\r\n"
    "Applications:\r\n"
    "  1 Word processor\r\n"
    "  2  Leading blank\r\n"
    "  3 Spreadsheet\r\n"
    "  4 Fourth\r\n"
    "  5 Fifth\r\n"
    "  6 Sixth\r\n"
    "  7 Seventh\r\n"
    "  8 Eighth\r\n"
    "  9 Ninth\r\n"
    " 10 Tenth item\r\n"
    " 11 Eleventh\r\n"
    "\r\n"
    "Utilities:\r\n"
    "  1 Disk check\r\n"
    "  2 Backup\r\n";

// The job files a queue has received (the backend writes each under a hidden name first).
std::vector<fs::path> Jobs(const fs::path& folder) {
  std::vector<fs::path> jobs;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().filename().string().rfind("job-", 0) == 0) jobs.push_back(entry.path());
  return jobs;
}

// A private scheduler with one queue, "capture", in a temporary folder, and the program
// started against it in tmux. The scheduler is resumed and stopped at the end whatever
// happened.
class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/sbin/cupsd"))
      GTEST_SKIP() << "/usr/sbin/cupsd is not installed (package cups-daemon)";
    fs::create_directory(root_ / "home");
    fs::create_directory(root_ / "menu");
    WriteMenuFile(root_ / "menu/DORVALIS.DAT", PrintedMenuFile());
  }

  void TearDown() override {
    tmux_.reset();
    if (started_) {
      Resume();
      EXPECT_EQ(RunToEnd({kScheduler, "stop", Dir()}).status, 0);
    }
  }

  std::string Dir() const { return root_ / "cups"; }
  std::string Queue() const { return root_ / "cups/out/capture"; }

  void StartScheduler() {
    started_ = true;
    ASSERT_EQ(RunToEnd({kScheduler, "start", Dir()}).status, 0) << Log();
  }

  void StopScheduler() { ASSERT_EQ(RunToEnd({kScheduler, "stop", Dir()}).status, 0); }

  pid_t SchedulerPid() const {
    std::ifstream in(root_ / "cups/cupsd.pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
  }
  void Pause() { ASSERT_EQ(::kill(SchedulerPid(), SIGSTOP), 0); }
  void Resume() {
    if (pid_t pid = SchedulerPid(); pid > 0) ::kill(pid, SIGCONT);
  }

  // A print system client command, with the same environment as the program.
  Finished Client(std::vector<std::string> argv) {
    argv.insert(argv.begin(),
                {"env", "-u", "LPDEST", "-u", "PRINTER", "CUPS_SERVER=" + Dir() + "/cups.sock",
                 "CUPS_SERVERROOT=" + Dir() + "/etc", "HOME=" + (root_ / "home")});
    return RunToEnd(argv);
  }

  std::string Log() const { return ReadFile(root_ / "cups/log/error_log").value_or("(no log)"); }

  void StartProgram() {
    tmux_ = std::make_unique<TmuxSession>(
        "exec env -u LPDEST -u PRINTER " + ShellQuoted(kBinary), root_ / "menu",
        std::vector<std::pair<std::string, std::string>>{{"CUPS_SERVER", Dir() + "/cups.sock"},
                                                         {"CUPS_SERVERROOT", Dir() + "/etc"},
                                                         {"HOME", root_ / "home"}});
    ASSERT_TRUE(tmux_->WaitFor("the menu", MenuWithSelection("Applications", 7)));
  }

  // Waits for the first job to land whole; the listing has gone out as that job.
  ::testing::AssertionResult WaitForFirstJob() {
    const auto deadline = std::chrono::steady_clock::now() + kPrintHangGuard;
    while (Jobs(Queue()).empty()) {
      if (std::chrono::steady_clock::now() > deadline)
        return ::testing::AssertionFailure() << "no job arrived; the log:\n" << Log();
      std::this_thread::sleep_for(10ms);
    }
    return ::testing::AssertionSuccess();
  }

  // Once the program has handed the listing over, every job it made is known to the
  // scheduler, completed or still queued: one job, and the only one.
  void ExpectExactlyOneJobWithTheListing() {
    ASSERT_TRUE(WaitForFirstJob());
    std::vector<fs::path> jobs = Jobs(Queue());
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(ReadFile(jobs[0].string()) == kPrintedListing)
        << "the job differs from the listing:\n"
        << ReadFile(jobs[0].string()).value_or("");
    Finished listed = Client({"lpstat", "-W", "all", "-o", "capture"});
    ASSERT_EQ(listed.status, 0);
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 1) << listed.out;
  }

  void ExpectMenuKeepsWorking() {
    ASSERT_TRUE(tmux_->WaitFor("the menu back", MenuWithSelection("Applications", 7)));
    tmux_->Keys({"Down"});
    ASSERT_TRUE(tmux_->WaitFor("item 2 selected", MenuWithSelection("Applications", 8)));
    tmux_->Keys({"Up"});
    ASSERT_TRUE(tmux_->WaitFor("item 1 selected", MenuWithSelection("Applications", 7)));
  }

  TempDir root_;
  bool started_ = false;
  std::unique_ptr<TmuxSession> tmux_;
};

// Keys are handled in turn, so once the Down after P shows, the listing has been handed over.
void PrintThenMoveDown(TmuxSession& tmux) {
  tmux.Keys({"p", "Down"});
  ASSERT_TRUE(tmux.WaitFor("the menu back after printing, item 2 selected",
                           MenuWithSelection("Applications", 8), kPrintHangGuard));
}

TEST_F(PrintTest, ListingArrivesAsOneJobByteForByteAndTheMenuGoesOn) {
  ASSERT_NO_FATAL_FAILURE(StartScheduler());
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(PrintThenMoveDown(*tmux_));
  EXPECT_EQ(tmux_->Last().Row(24), "");
  ASSERT_NO_FATAL_FAILURE(ExpectExactlyOneJobWithTheListing());
  tmux_->Keys({"Up"});
  ASSERT_TRUE(tmux_->WaitFor("item 1 selected", MenuWithSelection("Applications", 7)));
}

// How the print system fails, and what the notice must show of the cause.
enum class Fault { kNotRunning, kRejectingJobs, kNeverAnswering };
struct FailureCase {
  const char* name;
  Fault fault;
  std::string cause;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class PrintFailure : public PrintTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  void Break(Fault fault) {
    switch (fault) {
      case Fault::kNotRunning:
        return StopScheduler();
      case Fault::kRejectingJobs:
        ASSERT_EQ(Client({"/usr/sbin/cupsreject", "capture"}).status, 0);
        return;
      case Fault::kNeverAnswering:
        return Pause();
    }
  }
  // Puts the fault right; false when the scheduler is gone for good.
  bool Repair(Fault fault) {
    switch (fault) {
      case Fault::kNotRunning:
        return false;
      case Fault::kRejectingJobs:
        EXPECT_EQ(Client({"/usr/sbin/cupsaccept", "capture"}).status, 0);
        return true;
      case Fault::kNeverAnswering:
        Resume();
        return true;
    }
    return false;
  }
};

TEST_P(PrintFailure, NoticeNamesTheCauseAndAKeyReturnsToTheMenu) {
  const FailureCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartScheduler());
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_NO_FATAL_FAILURE(Break(c.fault));
  tmux_->Keys({"p"});
  if (c.fault == Fault::kNeverAnswering) {
    // The print system waits for an answer a while: the notice stands meanwhile.
    ASSERT_TRUE(tmux_->WaitForRow(23, std::string(29, ' ') + "PRINTING..."));
  }
  ASSERT_TRUE(tmux_->WaitFor(
      "the failure notice",
      [](const PaneImage& pane) { return pane.Row(23).find("Not printed: ") != std::string::npos; },
      kPrintHangGuard));
  // Look again once the program waits for a key: the notice must still stand.
  ASSERT_TRUE(tmux_->WaitForKeyWait());
  const PaneImage notice = tmux_->Capture();
  const std::string text = notice.Row(23).substr(notice.Row(23).find_first_not_of(' '));
  RecordProperty("notice", text);
  EXPECT_EQ(text.rfind("Not printed: ", 0), 0u) << notice.Dump();
  EXPECT_NE(text.find(c.cause), std::string::npos) << notice.Dump();
  ASSERT_GE(text.size(), 12u);
  EXPECT_EQ(text.substr(text.size() - 12), "Press a key.") << notice.Dump();
  EXPECT_EQ(notice.Row(23).size(), std::min<std::size_t>(29 + text.size(), 78)) << notice.Dump();
  EXPECT_EQ(notice.Text(23, 79, 2), "  ");
  EXPECT_EQ(notice.Row(24), "");

  tmux_->Keys({"x"});  // a key that does nothing in the menu
  ASSERT_NO_FATAL_FAILURE(ExpectMenuKeepsWorking());
  EXPECT_TRUE(Jobs(Queue()).empty());

  if (Repair(c.fault)) {
    ASSERT_NO_FATAL_FAILURE(PrintThenMoveDown(*tmux_));
    ASSERT_NO_FATAL_FAILURE(ExpectExactlyOneJobWithTheListing());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PrintFailure,
    ::testing::Values(FailureCase{"SchedulerNotRunning", Fault::kNotRunning,
                                  "no print scheduler: no such file or directory"},
                      FailureCase{"QueueRejectingJobs", Fault::kRejectingJobs,
                                  "Destination \"capture\" is not accepting jobs."},
                      FailureCase{"SchedulerNeverAnswering", Fault::kNeverAnswering,
                                  "did not answer"}),
    [](const ::testing::TestParamInfo<FailureCase>& param_info) { return param_info.param.name; });

// --- Searching -----------------------------------------------------------------------------

// "disk" is in the selected item, in a menu title and in two items of the last menu.
const std::vector<std::string> kSearchedMenuFile{
    "-Tools", "Disk manager",     "true",      "Editor",    "true",       "-Disks", "Games",
    "true",   "-System",          "Format",    "true",      "Check DISK", "true",   "Network",
    "true",   "Clean disk space", "{COMMENT}", "Last item", "true"};

const std::string kSearchPrompt = std::string(19, ' ') + "Enter Search Parameter: ";

std::unique_ptr<TmuxSession> StartSearchable(const TempDir& folder) {
  WriteMenuFile(folder / "DORVALIS.DAT", kSearchedMenuFile);
  auto tmux = std::make_unique<TmuxSession>(ShellQuoted(kBinary), folder.Path());
  EXPECT_TRUE(tmux->WaitFor("the menu", MenuWithSelection("Tools", 7)));
  return tmux;
}

// Types S, the text and Enter, checking the prompt and the echo on the way.
::testing::AssertionResult Search(TmuxSession& tmux, const std::string& text) {
  tmux.Keys({"s"});
  if (auto shown = tmux.WaitFor("the search prompt from column 20",
                                [](const PaneImage& pane) {
                                  return pane.Text(23, 1, 43) == kSearchPrompt &&
                                         pane.Row(24) == "";
                                });
      !shown)
    return shown;
  tmux.Type(text);
  if (auto echoed = tmux.WaitForRow(23, kSearchPrompt + text); !echoed) return echoed;
  tmux.Keys({"Enter"});
  return ::testing::AssertionSuccess();
}

std::string NotFound(const std::string& text) {
  return std::string(29, ' ') + ">" + text + "< not found.";
}

TEST(Search, FindsLaterItemsOnlyAndNStepsToTheNextMatch) {
  TempDir folder;
  auto tmux = StartSearchable(folder);
  ASSERT_TRUE(Search(*tmux, "disk"));
  // The selected item and the menu title "Disks" hold the text too, but are not searched.
  ASSERT_TRUE(tmux->WaitFor("item 2 of System selected", MenuWithSelection("System", 8)));
  EXPECT_EQ(tmux->Last().Row(6), "System:");
  EXPECT_EQ(tmux->Last().Row(8), " 2  Check DISK");

  tmux->Keys({"n"});
  ASSERT_TRUE(tmux->WaitFor("item 4 of System selected", MenuWithSelection("System", 10)));
  EXPECT_EQ(tmux->Last().Row(10), " 4  Clean disk space");

  // No match after the last: the notice waits for a key, and the selection stays.
  tmux->Keys({"N"});
  ASSERT_TRUE(tmux->WaitForRow(23, NotFound("DISK")));
  tmux->Keys({"x"});
  ASSERT_TRUE(
      tmux->WaitFor("the menu back, item 4 still selected", MenuWithSelection("System", 10)));
  tmux->Keys({"Down"});
  ASSERT_TRUE(tmux->WaitFor("item 5 selected", MenuWithSelection("System", 11)));
}

TEST(Search, EscapeAcknowledgingNotFoundOpensTheQuitQuestion) {
  TempDir folder;
  auto tmux = StartSearchable(folder);
  tmux->Keys({"Down"});
  ASSERT_TRUE(tmux->WaitFor("item 2 selected", MenuWithSelection("Tools", 8)));
  ASSERT_TRUE(Search(*tmux, "no such title"));
  ASSERT_TRUE(tmux->WaitForRow(23, NotFound("NO SUCH TITLE")));
  EXPECT_EQ(HighlightedItemRows(tmux->Last()), std::vector<int>{8});
  QuitWithYes(*tmux);
  EXPECT_EQ(tmux->WaitForExit(), 0);
}

}  // namespace
}  // namespace dorvalis::e2e
