// The console's side of the print helper, against shell scripts that stand in for it.
#include "printer/print_helper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace dorvalis {
namespace {

namespace fs = std::filesystem;

// Several pipe buffers of CR LF lines with 8-bit characters.
std::string LargeJob() {
  std::string job;
  // The line numbers make a lost, repeated or reordered piece show up in the comparison.
  for (int line = 1; job.size() < 300000; ++line)
    job += "Line " + std::to_string(line) + " \xB3\xC4\xDB of the listing\r\n";
  return job;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // A file that is missing or empty gives an empty string, not an error.
  bytes << in.rdbuf();
  return bytes.str();
}

class PrintHelperTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("dorvalis-helper-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A stand-in helper running `body` in the shell; what it reads can be kept in Kept().
  std::string Helper(const std::string& body) {
    const fs::path path = folder_ / kPrintHelperName;
    // The temporary stream closes the file at the end of this statement. Linux refuses to execute
    // a file that is still open for writing, so the script must be closed before it is submitted.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  fs::path Kept() const { return folder_ / "kept"; }
  std::string KeepInput() const { return "cat > '" + Kept().string() + "'"; }

  fs::path folder_;
};

TEST_F(PrintHelperTest, JobArrivesWholeOnStandardInputAndExitZeroMeansPrinted) {
  const std::string job = LargeJob();
  const PrintOutcome outcome = SubmitThroughPrintHelper(Helper(KeepInput()), job);

  EXPECT_TRUE(outcome.printed);
  EXPECT_EQ(outcome.cause, "");
  // Compared inside EXPECT_TRUE so that a failure doesn't print two texts of 300,000 bytes.
  EXPECT_TRUE(ReadAll(Kept()) == job) << "the helper read other bytes than the job's";
}

TEST_F(PrintHelperTest, ExitOneMeansNotPrintedWithTheFirstLineAsTheCause) {
  const std::string helper = Helper(KeepInput() +
                                    "\necho 'Destination \"capture\" is not accepting jobs.'"
                                    "\necho 'a second line'\nexit 1");
  const PrintOutcome outcome = SubmitThroughPrintHelper(helper, "one line\r\n");

  EXPECT_FALSE(outcome.printed);
  EXPECT_EQ(outcome.cause, "Destination \"capture\" is not accepting jobs.");
  EXPECT_EQ(ReadAll(Kept()), "one line\r\n");
}

TEST_F(PrintHelperTest, HelperEndingBeforeItReadsTheJobDoesNotEndTheProgram) {
  // Were SIGPIPE not kept off, writing the rest of the job would kill this test.
  const PrintOutcome outcome =
      SubmitThroughPrintHelper(Helper("echo 'no paper'; exit 1"), LargeJob());

  EXPECT_FALSE(outcome.printed);
  EXPECT_EQ(outcome.cause, "no paper");
  // A write to a pipe without a reader raises SIGPIPE. If the signal was merely blocked during the
  // write, it would stay pending and strike once unblocked, so surviving the call isn't proof
  // enough.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "a SIGPIPE was left pending";
}

TEST_F(PrintHelperTest, HelperWritingBeforeItReadsIsNotLeftWaiting) {
  // More on standard error than a pipe holds, before a byte of the job is read.
  const std::string job = LargeJob();
  // The script can't reach its cat until someone drains the 200,000 bytes from standard error. A
  // caller that wrote the whole job first would block on a full input pipe while the helper
  // blocked on its output, and neither would go on.
  const std::string helper = Helper("head -c 200000 /dev/zero | tr '\\0' e >&2\n" + KeepInput());
  const PrintOutcome outcome = SubmitThroughPrintHelper(helper, job);

  EXPECT_TRUE(outcome.printed) << outcome.cause;
  EXPECT_TRUE(ReadAll(Kept()) == job);
}

TEST_F(PrintHelperTest, HelperThatCannotBeRunIsNamedWithTheReason) {
  // The folder is new for this test and Helper() hasn't been called, so nothing exists at this
  // path yet.
  const std::string missing = (folder_ / kPrintHelperName).string();
  EXPECT_EQ(SubmitThroughPrintHelper(missing, "x\r\n").cause,
            "cannot run dorvalis-print: No such file or directory");

  // Without any execute bit the file is refused even to root, so the result doesn't depend on the
  // account that runs the tests.
  std::ofstream(missing) << "#!/bin/sh\nexit 0\n";  // not executable
  const PrintOutcome outcome = SubmitThroughPrintHelper(missing, "x\r\n");
  EXPECT_FALSE(outcome.printed);
  EXPECT_EQ(outcome.cause, "cannot run dorvalis-print: Permission denied");
}

TEST_F(PrintHelperTest, HelperFailingItselfIsReportedWithWhatItSaidOnStandardError) {
  struct Case {
    std::string body, cause;
  };
  // Standard output serves as the cause only together with exit status 1: the text printed before
  // status 3 is left out. Standard error is added to the status when there is some. In the last
  // case $$ is the script's own shell, so the helper itself dies by the signal.
  const Case cases[] = {
      {"echo 'dorvalis-print: error while loading shared libraries' >&2; exit 127",
       "dorvalis-print ended with status 127: dorvalis-print: error while loading shared "
       "libraries"},
      {"exit 1", "dorvalis-print ended with status 1"},  // not printed, but no cause given
      {"echo 'printed after all'; exit 3", "dorvalis-print ended with status 3"},
      {"kill -SEGV $$", "dorvalis-print was ended by signal 11 (Segmentation fault)"},
  };
  for (const Case& c : cases) {
    const PrintOutcome outcome = SubmitThroughPrintHelper(Helper(c.body), "x\r\n");
    EXPECT_FALSE(outcome.printed) << c.body;
    EXPECT_EQ(outcome.cause, c.cause) << c.body;
  }
}

TEST_F(PrintHelperTest, HelperStartsWithNoSignalBlockedOrIgnored) {
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // Blocked and ignored signals are inherited through fork and exec. Setting some here means that
  // the helper sees clean masks only if the submitting code resets them.
  sigprocmask(SIG_BLOCK, &usr1, &old_mask);
  struct sigaction ignore {
  }, old_usr2{}, old_int{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR2, &ignore, &old_usr2);
  sigaction(SIGINT, &ignore, &old_int);

  // The script reads the masks of its own shell from /proc and prints them as its first line. Exit
  // 1 makes that line the cause, which carries them back to the test.
  const PrintOutcome outcome =
      SubmitThroughPrintHelper(Helper("status=/proc/$$/status\n"
                                      "echo \"blocked $(sed -n 's/^SigBlk:\\t*//p' $status)"
                                      " ignored $(sed -n 's/^SigIgn:\\t*//p' $status)\"\nexit 1"),
                               "x\r\n");

  // These settings belong to the whole process, so they are restored before the ASSERT below,
  // which leaves the test at once when it fails.
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGUSR2, &old_usr2, nullptr);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  unsigned long long blocked = ~0ull, ignored = ~0ull;
  ASSERT_EQ(std::sscanf(outcome.cause.c_str(), "blocked %llx ignored %llx", &blocked, &ignored), 2)
      << outcome.cause;
  // In these hexadecimal masks signal n is bit n - 1. With the usual Linux numbers, an inherited
  // SIGUSR1 (10) would show as blocked 200, and SIGINT (2) with SIGUSR2 (12) as ignored 802.
  EXPECT_EQ(blocked, 0u) << outcome.cause;
  // Signals 1-31; glibc's spawn leaves its own internal signals (32 and 33) ignored.
  EXPECT_EQ(ignored & 0x7fffffffu, 0u) << outcome.cause;
}

}  // namespace
}  // namespace dorvalis
