// The record of every run as the system log's socket receives it: a socket of the test's
// own stands in for /dev/log.
#include "system/system_log.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <optional>

namespace dorvalis {
namespace {

namespace fs = std::filesystem;

// A log socket bound in a temporary folder, read by the test.
class LogSocket {
 public:
  explicit LogSocket(int type) {
    folder_ = fs::temp_directory_path() / ("dorvalis-log-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    path_ = (folder_ / "log").string();
    fd_ = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (type == SOCK_STREAM) {
      EXPECT_EQ(::listen(fd_, 4), 0);
    }
  }
  ~LogSocket() {
    ::close(fd_);
    fs::remove_all(folder_);
  }
  const std::string& Path() const { return path_; }
  int Descriptor() const { return fd_; }

  // What the next datagram, or the next connection's bytes, held; none within a second.
  std::optional<std::string> Receive(bool stream = false) {
    pollfd in{fd_, POLLIN, 0};
    if (::poll(&in, 1, 1000) != 1) return std::nullopt;
    int from = stream ? ::accept(fd_, nullptr, nullptr) : fd_;
    char buffer[4096];
    ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    if (stream) ::close(from);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
  }

 private:
  fs::path folder_;
  std::string path_;
  int fd_ = -1;
};

const SessionIdentity kWho{"alice", 1000, "/dev/pts/3", "192.0.2.7"};

TEST(SystemLog, ADatagramInTheFormOfSyslogWithTheAuthprivFacility) {
  LogSocket log(SOCK_DGRAM);
  ASSERT_TRUE(SendToSystemLog(log.Path(), kLogAuthpriv | kLogInfo, "run user=alice"));
  std::optional<std::string> got = log.Receive();
  ASSERT_TRUE(got);
  // <86> is authpriv.info; then the time stamp as syslog(3) writes it, "Dec 25 09:05:01".
  const std::string tail = " dorvalis[" + std::to_string(::getpid()) + "]: run user=alice";
  EXPECT_TRUE(got->starts_with("<86>")) << *got;
  EXPECT_TRUE(got->ends_with(tail)) << *got;
  ASSERT_EQ(got->size(), 4 + 15 + tail.size()) << *got;
  const std::string stamp = got->substr(4, 15);
  EXPECT_TRUE(std::isupper(stamp[0]) && stamp[3] == ' ' && stamp[6] == ' ' && stamp[9] == ':' &&
              stamp[12] == ':')
      << stamp;
}

TEST(SystemLog, AStreamSocketGetsTheMessageEndedByANul) {
  LogSocket log(SOCK_STREAM);
  ASSERT_TRUE(SendToSystemLog(log.Path(), kLogAuthpriv | kLogNotice, "end"));
  std::optional<std::string> got = log.Receive(true);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->starts_with("<85>"));
  EXPECT_TRUE(got->ends_with("]: end" + std::string(1, '\0')));
}

// Nothing listens, or the log is full: the record is lost at once, and nothing waits.
TEST(SystemLog, AnAbsentOrFullLogLosesTheRecordWithoutWaiting) {
  EXPECT_FALSE(SendToSystemLog("/nonexistent/dorvalis-log", kLogAuthpriv | kLogInfo, "run"));
  LogSocket log(SOCK_DGRAM);
  int small = 1;
  ::setsockopt(log.Descriptor(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const std::string filler(2000, 'x');
  int sent = 0;
  while (SendToSystemLog(log.Path(), kLogAuthpriv | kLogInfo, filler) && sent < 100000) ++sent;
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, 100000);  // the socket filled up
  EXPECT_FALSE(SendToSystemLog(log.Path(), kLogAuthpriv | kLogInfo, "run"));
}

// A record with the fields of a run; the rest as given.
RunRecord Record(std::string command_line, std::optional<RunEnd> end = std::nullopt) {
  RunRecord record;
  record.menu_title = "Tools";
  record.item_title = "Edit";
  record.command_line = std::move(command_line);
  record.end = end;
  return record;
}

TEST(SystemLog, TheRecordOfARunNamesWhoWhatAndHowItEnded) {
  RunEnd exited;
  exited.exit_status = 3;
  exited.milliseconds = 1250;
  RunRecord run = Record("vi\t>File: <", exited);
  run.menu_title = "Tools \x81";  // code page 437: u with diaeresis
  run.item_title = "Edit \"notes\"";
  run.reply_given = true;
  run.reply_length = 7;
  std::string text = RunRecordText(run, kWho);
  EXPECT_TRUE(text.starts_with(
      "run user=alice uid=1000 tty=/dev/pts/3 from=192.0.2.7 menu=\"Tools \u00fc\" "
      "item=\"Edit \\\"notes\\\"\" command=\"vi\\x09>File: <\" reply=yes reply_length=7 "
      "status=3 started="))
      << text;
  EXPECT_TRUE(text.ends_with(" seconds=1.250")) << text;

  RunEnd signalled;
  signalled.signal = 15;
  RunRecord refused = Record("");
  refused.refused = "no shell";
  RunRecord failed = Record("x");
  failed.failed = "/bin/nosh: No such file";
  struct Case {
    RunRecord record;
    std::string holds;
  } cases[] = {
      {Record("sleep 9", signalled), " command=\"sleep 9\" reply=no signal=TERM "},
      {refused, "refused user=alice"},
      {refused, " reason=\"no shell\""},
      {failed, " failed=\"/bin/nosh: No such"},
  };
  for (const Case& c : cases) {
    std::string line = RunRecordText(c.record, kWho);
    EXPECT_NE(line.find(c.holds), std::string::npos) << line;
  }
  SessionIdentity local{"bob smith", 1001, "-", ""};
  EXPECT_EQ(SessionEndText("idle for 2 seconds (TMOUT)", local),
            "end user=\"bob smith\" uid=1001 tty=- reason=\"idle for 2 seconds (TMOUT)\"");
}

}  // namespace
}  // namespace dorvalis
