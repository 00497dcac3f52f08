// The print system against a private scheduler (tests/print/private-cupsd) whose queues copy
// every job's bytes to files.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "printer/cups_printer.h"
#include "printer/print_helper.h"

namespace dorvalis {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kScript = DORVALIS_PRIVATE_CUPSD;
constexpr const char* kHelper = DORVALIS_PRINT_HELPER;
// Far beyond any timeout given to the print system: only a hang gets this far.
constexpr auto kHangGuard = 20s;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<fs::path> JobFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
      files.push_back(entry.path());
    }
  }
  return files;
}

// A listing as the console collects it: 80-column lines ended by CR LF, a blank line,
// 8-bit characters, more than one write buffer's worth.
std::string SampleListing() {
  std::string listing;
  for (int line = 1; line <= 400; ++line) {
    std::string text = "Line " + std::to_string(line) + " of the listing  \xB3 \xC4\xC4 \xDB";
    text.resize(80, line % 2 == 0 ? '.' : ' ');
    listing += text + "\r\n";
    if (line == 200) listing += "\r\n";
  }
  return listing;
}

// A socket bound to an address, listening or not, closed on destruction. One that does not
// listen refuses every connection; one that listens and never accepts never answers.
class Socket {
 public:
  explicit Socket(int family) : fd_(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }

  // A local TCP port of its own; the server name is 127.0.0.1:PORT.
  static std::unique_ptr<Socket> OnLocalPort() {
    auto bound = std::make_unique<Socket>(AF_INET);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(bound->fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(bound->fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return nullptr;
    bound->server_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    return bound;
  }
  // A socket file at `path`; the server name is the path.
  static std::unique_ptr<Socket> AtPath(const fs::path& path) {
    auto bound = std::make_unique<Socket>(AF_UNIX);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::bind(bound->fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      return nullptr;
    bound->server_ = path;
    return bound;
  }

  bool Listen() { return ::listen(fd_, 16) == 0; }
  const std::string& server() const { return server_; }

 private:
  int fd_;
  std::string server_;
};

// libcups reads CUPS_SERVER, CUPS_SERVERROOT and HOME once per process, so all the tests of
// one process share one scheduler folder, set up afresh for each test.
class PrintSystemTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Under /tmp rather than TMPDIR: the socket's path must stay short.
    char pattern[] = "/tmp/dorvalis-print-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    dir_ = root_ / "cups";
    home_ = root_ / "home";
    fs::create_directories(home_);
    setenv("CUPS_SERVER", (dir_ / "cups.sock").c_str(), 1);
    setenv("CUPS_SERVERROOT", (dir_ / "etc").c_str(), 1);
    setenv("HOME", home_.c_str(), 1);
  }

  static void TearDownTestSuite() {
    std::error_code error;
    if (!root_.empty()) fs::remove_all(root_, error);
  }

  void SetUp() override {
    if (!fs::exists(kCupsd)) GTEST_SKIP() << kCupsd << " is not installed (package cups-daemon)";
    unsetenv("LPDEST");
    unsetenv("PRINTER");
  }

  void TearDown() override {
    if (started_) {
      EXPECT_EQ(RunShell(Quoted(kScript) + " stop " + Quoted(dir_)), 0);
    }
    std::error_code error;
    fs::remove_all(dir_, error);
    fs::remove_all(home_ / ".cups", error);
    unsetenv("LPDEST");
    unsetenv("PRINTER");
  }

  void StartScheduler(const std::string& queues = "capture") {
    started_ = true;
    ASSERT_EQ(RunShell(Quoted(kScript) + " start " + Quoted(dir_) + " " + queues), 0)
        << SchedulerLog();
  }

  pid_t SchedulerPid() const {
    std::ifstream in(dir_ / "cupsd.pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
  }

  std::string SchedulerLog() const { return ReadAll(dir_ / "log" / "error_log"); }

  // Runs the submission beside a guard: should it hang, the test fails and the scheduler is
  // resumed so that the call can come back.
  PrintOutcome Submit(const std::string& job, double timeout_seconds = 5.0) {
    return Guarded([&job, timeout_seconds] { return SubmitToPrintSystem(job, timeout_seconds); });
  }
  // The same through the helper program, dorvalis-print.
  PrintOutcome SubmitThroughHelper(const std::string& job) {
    return Guarded([&job] { return SubmitThroughPrintHelper(kHelper, job); });
  }

  template <typename Submission>
  PrintOutcome Guarded(Submission submission) {
    auto outcome = std::async(std::launch::async, submission);
    if (outcome.wait_for(kHangGuard) != std::future_status::ready) {
      ADD_FAILURE() << "the print system was still waiting after " << kHangGuard.count() << " s";
      if (started_) kill(SchedulerPid(), SIGCONT);
    }
    return outcome.get();
  }

  // The bytes of the first job to reach `queue`, once its file is complete.
  std::optional<std::string> WaitForJob(const std::string& queue) const {
    const auto give_up = std::chrono::steady_clock::now() + kHangGuard;
    while (std::chrono::steady_clock::now() < give_up) {
      const auto files = JobFiles(dir_ / "out" / queue);
      if (!files.empty()) return ReadAll(files.front());
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

  void WriteLpoptions(const std::string& text) const {
    fs::create_directories(home_ / ".cups");
    std::ofstream(home_ / ".cups" / "lpoptions") << text;
  }

  static inline fs::path root_, dir_, home_;
  bool started_ = false;
};

// --- The job reaches the destination -------------------------------------------------------

TEST_F(PrintSystemTest, ListingArrivesByteForByteAsOneJob) {
  StartScheduler();
  const std::string listing = SampleListing();

  const PrintOutcome outcome = Submit(listing);

  ASSERT_TRUE(outcome.printed) << outcome.cause;
  EXPECT_EQ(outcome.cause, "");
  const auto received = WaitForJob("capture");
  ASSERT_TRUE(received.has_value()) << "no job reached the queue\n" << SchedulerLog();
  EXPECT_EQ(received->size(), listing.size());
  EXPECT_TRUE(*received == listing) << "the bytes differ";
  EXPECT_EQ(JobFiles(dir_ / "out" / "capture").size(), 1u);
}

TEST_F(PrintSystemTest, DestinationFollowsPrinterVariable) {
  StartScheduler("capture other");
  setenv("PRINTER", "other", 1);

  const PrintOutcome outcome = Submit("to the other queue\r\n");

  ASSERT_TRUE(outcome.printed) << outcome.cause;
  EXPECT_EQ(WaitForJob("other"), "to the other queue\r\n");
  EXPECT_TRUE(JobFiles(dir_ / "out" / "capture").empty());
}

TEST_F(PrintSystemTest, DestinationFollowsUsersLpoptions) {
  StartScheduler("capture other");
  WriteLpoptions("Default other\n");

  const PrintOutcome outcome = Submit("chosen in lpoptions\r\n");

  ASSERT_TRUE(outcome.printed) << outcome.cause;
  EXPECT_EQ(WaitForJob("other"), "chosen in lpoptions\r\n");
  EXPECT_TRUE(JobFiles(dir_ / "out" / "capture").empty());
}

// --- The job does not get through: not printed, with the cause ----------------------------

TEST_F(PrintSystemTest, NoSchedulerRunningIsReportedInWordsThatFitTheNotice) {
  const PrintOutcome outcome = Submit("nobody listens\r\n");

  EXPECT_FALSE(outcome.printed);
  EXPECT_EQ(outcome.cause, "no print scheduler: no such file or directory");
}

TEST_F(PrintSystemTest, PrintsOnceTheSchedulerIsBack) {
  ASSERT_FALSE(Submit("too early\r\n").printed);
  StartScheduler();

  const PrintOutcome outcome = Submit("in time\r\n");

  ASSERT_TRUE(outcome.printed) << outcome.cause;
  EXPECT_EQ(WaitForJob("capture"), "in time\r\n");
}

TEST_F(PrintSystemTest, UnknownDestinationIsReported) {
  StartScheduler();
  setenv("PRINTER", "nowhere", 1);

  const PrintOutcome outcome = Submit("lost\r\n");

  EXPECT_FALSE(outcome.printed);
  EXPECT_NE(outcome.cause.find("PRINTER"), std::string::npos) << outcome.cause;
  EXPECT_TRUE(JobFiles(dir_ / "out" / "capture").empty());
}

TEST_F(PrintSystemTest, QueueRejectingJobsIsReportedByName) {
  StartScheduler();
  ASSERT_EQ(RunShell("cupsreject -r 'out of paper' capture"), 0);

  const PrintOutcome outcome = Submit("refused\r\n");

  EXPECT_FALSE(outcome.printed);
  EXPECT_NE(outcome.cause.find("capture"), std::string::npos) << outcome.cause;
  EXPECT_NE(outcome.cause.find("not accepting"), std::string::npos) << outcome.cause;
}

// --- Through the helper program --------------------------------------------------------------

TEST_F(PrintSystemTest, HelperHandsOnTheListingByteForByte) {
  StartScheduler("capture other");
  setenv("PRINTER", "other", 1);  // the helper has the program's environment
  const std::string listing = SampleListing();

  const PrintOutcome outcome = SubmitThroughHelper(listing);

  ASSERT_TRUE(outcome.printed) << outcome.cause;
  EXPECT_EQ(outcome.cause, "");
  const auto received = WaitForJob("other");
  ASSERT_TRUE(received.has_value()) << "no job reached the queue\n" << SchedulerLog();
  EXPECT_TRUE(*received == listing) << "the bytes differ";
  EXPECT_TRUE(JobFiles(dir_ / "out" / "capture").empty());
}

TEST_F(PrintSystemTest, HelperGivesTheCausesOfTheSubmissionInThisProcess) {
  const PrintOutcome nobody = SubmitThroughHelper("nobody listens\r\n");
  EXPECT_FALSE(nobody.printed);
  EXPECT_EQ(nobody.cause, Submit("nobody listens\r\n").cause);
  EXPECT_EQ(nobody.cause, "no print scheduler: no such file or directory");

  StartScheduler();
  setenv("PRINTER", "nowhere", 1);
  const PrintOutcome unknown = SubmitThroughHelper("lost\r\n");
  EXPECT_FALSE(unknown.printed);
  EXPECT_EQ(unknown.cause, Submit("lost\r\n").cause);
  EXPECT_NE(unknown.cause.find("PRINTER"), std::string::npos) << unknown.cause;

  unsetenv("PRINTER");
  ASSERT_EQ(RunShell("cupsreject -r 'out of paper' capture"), 0);
  const PrintOutcome refused = SubmitThroughHelper("refused\r\n");
  EXPECT_FALSE(refused.printed);
  EXPECT_EQ(refused.cause, Submit("refused\r\n").cause);
  EXPECT_NE(refused.cause.find("not accepting"), std::string::npos) << refused.cause;
  EXPECT_TRUE(JobFiles(dir_ / "out" / "capture").empty());
}

// A scheduler that takes the connection and never answers: a socket in its place that listens
// and never accepts, so that nothing else (a scheduler starting up, a signal arriving) plays a
// part however busy the machine is.
TEST_F(PrintSystemTest, SchedulerThatNeverAnswersIsGivenUpOn) {
  fs::create_directories(dir_);
  const auto silent = Socket::AtPath(dir_ / "cups.sock");
  ASSERT_TRUE(silent != nullptr && silent->Listen()) << std::strerror(errno);

  const PrintOutcome outcome = Submit("into the void\r\n", 2.0);

  EXPECT_FALSE(outcome.printed);
  EXPECT_EQ(outcome.cause, "the print scheduler did not answer within 2 s");
}

// A server that refuses the connection is named with the refusal. The helper is a process of
// its own, so it can be given another server.
TEST_F(PrintSystemTest, RefusedConnectionIsNamed) {
  fs::create_directories(dir_);
  std::unique_ptr<Socket> refusing[] = {Socket::OnLocalPort(), Socket::AtPath(dir_ / "stale.sock")};
  for (const auto& socket : refusing) {
    ASSERT_TRUE(socket != nullptr) << std::strerror(errno);
    SCOPED_TRACE(socket->server());
    const std::string server = std::getenv("CUPS_SERVER");
    setenv("CUPS_SERVER", socket->server().c_str(), 1);
    const PrintOutcome outcome = SubmitThroughHelper("refused\r\n");
    setenv("CUPS_SERVER", server.c_str(), 1);

    EXPECT_FALSE(outcome.printed);
    EXPECT_EQ(outcome.cause, "no print scheduler: connection refused");
  }
}

// --- What each kind of queue gets ----------------------------------------------------------

// A raw queue hands the bytes to the device, as the PC printer port did; a queue with a
// driver converts text, and gets the glyphs the screen shows, in UTF-8.
TEST_F(PrintSystemTest, RawQueueGetsTheStoredBytesAConvertingQueueGetsUtf8) {
  StartScheduler("capture driven:driver");
  ASSERT_EQ(RunShell("lpadmin -p made-raw -v capture:/made-raw -m raw -E 2>/dev/null"), 0);
  // Box characters, an accent, a control code's glyph and a lone LF kept in a title.
  const std::string listing =
      "File listing from Dorvalis.\r\n\r\n\r\nCaf\x82 \xB3\xC4\xDB:\r\n  1 \x01 smile\n ok\r\n";
  const std::string in_utf8 =
      "File listing from Dorvalis.\r\n\r\n\r\nCaf\u00e9 \u2502\u2500\u2588:\r\n"
      "  1 \u263a smile\u25d9 ok\r\n";
  struct Case {
    const char* queue;
    std::string received;
  } cases[] = {
      {.queue = "capture", .received = listing},   // set up without a driver
      {.queue = "made-raw", .received = listing},  // lpadmin -m raw
      {.queue = "driven", .received = in_utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue);
    setenv("PRINTER", c.queue, 1);

    const PrintOutcome outcome = SubmitThroughHelper(listing);

    ASSERT_TRUE(outcome.printed) << outcome.cause;
    const auto received = WaitForJob(c.queue);
    ASSERT_TRUE(received.has_value()) << "no job reached the queue\n" << SchedulerLog();
    EXPECT_TRUE(*received == c.received) << *received;
  }
}

}  // namespace
}  // namespace dorvalis
