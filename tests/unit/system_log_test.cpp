// The record of every run as the system log's socket receives it: a socket of the test's
// own stands in for /dev/log.
#include "system/system_log.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace dorvalis {
namespace {

namespace fs = std::filesystem;

// A temporary folder, removed with what it holds.
class TempFolder {
 public:
  TempFolder() {
    static int made = 0;
    path_ = fs::temp_directory_path() /
            ("dorvalis-log-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  return address;
}

// A log socket bound at a path (by default in a folder of its own), read by the test.
class LogSocket {
 public:
  explicit LogSocket(int type, const fs::path& path = {}) {
    path_ = path.empty() ? (folder_.emplace() / "log").string() : path.string();
    fd_ = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un address = AddressOf(path_);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (type == SOCK_STREAM) {
      EXPECT_EQ(::listen(fd_, 4), 0);
    }
  }
  ~LogSocket() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  const std::string& Path() const { return path_; }
  int Descriptor() const { return fd_; }

  // What the next datagram, or the next connection's bytes, held; none within the wait.
  std::optional<std::string> Receive(bool stream = false, int wait_ms = 1000) {
    pollfd in{fd_, POLLIN, 0};
    if (::poll(&in, 1, wait_ms) != 1) return std::nullopt;
    int from = stream ? ::accept(fd_, nullptr, nullptr) : fd_;
    char buffer[8192];
    ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    if (stream) ::close(from);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
  }
  // Fills the queue until it takes no more: a log that reads nothing.
  void Fill() {
    int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = AddressOf(path_);
    const std::string filler(1000, 'x');
    while (::sendto(sender, filler.data(), filler.size(), MSG_DONTWAIT,
                    reinterpret_cast<sockaddr*>(&address), sizeof address) > 0) {
    }
    ::close(sender);
  }
  void Drain() {
    char buffer[8192];
    while (::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) {
    }
  }

 private:
  std::optional<TempFolder> folder_;
  std::string path_;
  int fd_ = -1;
};

const SessionIdentity kWho{
    "alice", 1000, "/dev/pts/3", "192.0.2.7", "0123456789abcdef0123456789abcdef", "7"};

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
  RunRecord empty_reply = Record("ls >Folder:", exited);
  empty_reply.reply_given = true;
  struct Case {
    RunRecord record;
    std::string holds;
  } cases[] = {
      {Record("sleep 9", signalled), " command=\"sleep 9\" reply=no signal=TERM "},
      {refused, "refused user=alice"},
      {refused, " reason=\"no shell\""},
      {failed, " failed=\"/bin/nosh: No such"},
      {empty_reply, " command=\"ls >Folder:\" reply=empty status=3 "},
  };
  for (const Case& c : cases) {
    std::string line = RunRecordText(c.record, kWho);
    EXPECT_NE(line.find(c.holds), std::string::npos) << line;
  }
  SessionIdentity local{"bob smith", 1001, "-", "", "", ""};
  EXPECT_EQ(SessionEndText("idle for 2 seconds (TMOUT)", local),
            "end user=\"bob smith\" uid=1001 tty=- reason=\"idle for 2 seconds (TMOUT)\"");
}

// A command line's characters that would act on a terminal or a log viewer are escaped,
// C1 controls in UTF-8 and as lone bytes too; every other character stays as it is.
TEST(SystemLog, ControlCharactersOfEveryKindAreEscaped) {
  struct Case {
    std::string command;
    std::string quoted;
  } cases[] = {
      {"a\tb\x1b[2J", R"(a\x09b\x1b[2J)"},
      {"x\x7fy", R"(x\x7fy)"},
      {"nel\xc2\x85"
       "end",
       R"(nel\u0085end)"},
      {"csi\xc2\x9b"
       "1m",
       R"(csi\u009b1m)"},
      {"raw\x85 c1", R"(raw\x85 c1)"},
      {"line\xe2\x80\xa8sep\xe2\x80\xa9", R"(line\u2028sep\u2029)"},
      {"caf\xc3\xa9 \xe2\x94\x80 \xc2\xa0", "caf\xc3\xa9 \xe2\x94\x80 \xc2\xa0"},
      {"cp437 \x82t\x82", R"(cp437 \x82t\x82)"},
      {"cut \xe2\x94", R"(cut \xe2\x94)"},
      {"q\"b\\", R"(q\"b\\)"},
  };
  for (const Case& c : cases) {
    const std::string text = RunRecordText(Record(c.command), kWho);
    EXPECT_NE(text.find(" command=\"" + c.quoted + "\" reply=no"), std::string::npos) << text;
  }
}

// The journal's native form read back: NAME=value lines, or in the binary form a name, a
// line end, the value's length (64 bits, little-endian) and its bytes. A name twice fails.
std::map<std::string, std::string> JournalFields(std::string_view datagram) {
  std::map<std::string, std::string> fields;
  while (!datagram.empty()) {
    const std::size_t end = datagram.find_first_of("=\n");
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "a field without a value: " << datagram;
      break;
    }
    std::string name(datagram.substr(0, end));
    std::string value;
    if (datagram[end] == '=') {
      const std::size_t line_end = datagram.find('\n', end);
      value = datagram.substr(end + 1, line_end - end - 1);
      datagram.remove_prefix(line_end + 1);
    } else {
      std::uint64_t size = 0;
      for (int i = 7; i >= 0; --i)
        size = (size << 8) | static_cast<unsigned char>(datagram[end + 1 + i]);
      value = datagram.substr(end + 9, size);
      EXPECT_EQ(datagram[end + 9 + size], '\n');
      datagram.remove_prefix(end + 10 + size);
    }
    EXPECT_TRUE(fields.emplace(name, value).second) << name << " twice";
  }
  return fields;
}

bool IsHexId(const std::string& text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Where the journal runs, a record is one datagram of fields, a value with a line end in
// the binary form, and the syslog form is not sent as well.
TEST(SystemLog, WhereTheJournalRunsARecordIsItsFields) {
  LogSocket journal(SOCK_DGRAM), syslog(SOCK_DGRAM);
  auto log = SystemRunLog({.journal = journal.Path(), .syslog = syslog.Path()}, {});
  RunEnd exited;
  exited.milliseconds = 1250;
  RunRecord run = Record("du -sh \"$1\"\nls", exited);
  run.menu_file = "/etc/dorvalis/dorvalis.dat";
  run.reply_given = true;
  run.reply_length = 4;
  log->WriteRun(run);
  std::optional<std::string> got = journal.Receive();
  ASSERT_TRUE(got);
  EXPECT_NE(got->find("DORVALIS_COMMAND\n" + std::string("\x0e\0\0\0\0\0\0\0", 8)),
            std::string::npos);
  std::map<std::string, std::string> fields = JournalFields(*got);
  const std::map<std::string, std::string> expected = {
      {"MESSAGE_ID", std::string(MessageId(RecordKind::kRun))},
      {"PRIORITY", "6"},
      {"SYSLOG_FACILITY", "10"},
      {"SYSLOG_IDENTIFIER", "dorvalis"},
      {"DORVALIS_UID", std::to_string(::getuid())},
      {"DORVALIS_MENU_FILE", "/etc/dorvalis/dorvalis.dat"},
      {"DORVALIS_MENU", "Tools"},
      {"DORVALIS_ITEM", "Edit"},
      {"DORVALIS_COMMAND", "du -sh \"$1\"\nls"},
      {"DORVALIS_REPLY_LENGTH", "4"},
      {"DORVALIS_STATUS", "0"},
      {"DORVALIS_DURATION_MS", "1250"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(fields[name], value) << name;
  EXPECT_TRUE(fields["MESSAGE"].starts_with("run user=")) << fields["MESSAGE"];
  EXPECT_NE(fields["MESSAGE"].find(R"( command="du -sh \"$1\"\x0als" )"), std::string::npos);
  EXPECT_FALSE(fields.contains("DORVALIS_SIGNAL"));
  EXPECT_TRUE(IsHexId(fields["DORVALIS_SESSION"])) << fields["DORVALIS_SESSION"];
  EXPECT_FALSE(syslog.Receive(false, 0));

  // Every kind of record: its own MESSAGE_ID and priority, the session's id on each.
  RunEnd killed;
  killed.signal = 15;
  RunRecord refused = Record("");
  refused.refused = "the item names no program";
  log->WriteSessionStart();
  log->WriteRun(Record("sleep 9", killed));
  log->WriteRun(refused);
  log->WriteFileRefused("/home/k/dorvalis.dat", "owned by uid 1000");
  log->WriteSessionEnd("quit");
  struct Kind {
    RecordKind kind;
    const char* priority;
    std::string message_start;
    std::map<std::string, std::string> fields;
  } kinds[] = {
      {RecordKind::kSessionStart, "6", "start user=", {}},
      {RecordKind::kRun,
       "6",
       "run user=",
       {{"DORVALIS_SIGNAL", "TERM"}, {"DORVALIS_REPLY_LENGTH", ""}}},
      {RecordKind::kRefusedRun,
       "5",
       "refused user=",
       {{"DORVALIS_REASON", "the item names no program"}, {"DORVALIS_DURATION_MS", ""}}},
      {RecordKind::kRefusedFile,
       "5",
       "refused user=",
       {{"DORVALIS_MENU_FILE", "/home/k/dorvalis.dat"}, {"DORVALIS_REASON", "owned by uid 1000"}}},
      {RecordKind::kSessionEnd, "6", "end user=", {{"DORVALIS_REASON", "quit"}}},
  };
  std::set<std::string> ids;
  for (const Kind& k : kinds) {
    got = journal.Receive();
    ASSERT_TRUE(got);
    std::map<std::string, std::string> record = JournalFields(*got);
    EXPECT_EQ(record["MESSAGE_ID"], MessageId(k.kind));
    EXPECT_EQ(record["PRIORITY"], k.priority);
    EXPECT_TRUE(record["MESSAGE"].starts_with(k.message_start)) << record["MESSAGE"];
    EXPECT_EQ(record["DORVALIS_SESSION"], fields["DORVALIS_SESSION"]);
    for (const auto& [name, value] : k.fields) EXPECT_EQ(record[name], value) << name;
    ids.insert(record["MESSAGE_ID"]);
    EXPECT_TRUE(IsHexId(record["MESSAGE_ID"]));
  }
  EXPECT_EQ(ids.size(), std::size(kinds));
}

// No journal, or one that takes nothing: the record goes in the syslog form.
TEST(SystemLog, WithoutAJournalTheSyslogFormGoes) {
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "a full journal" : "no journal");
    TempFolder folder;
    std::optional<LogSocket> journal;
    if (full) journal.emplace(SOCK_DGRAM, folder / "journal");
    if (full) journal->Fill();
    LogSocket syslog(SOCK_DGRAM);
    auto log =
        SystemRunLog({.journal = (folder / "journal").string(), .syslog = syslog.Path()}, {});
    log->WriteSessionEnd("quit");
    std::optional<std::string> got = syslog.Receive();
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->starts_with("<86>")) << *got;
    EXPECT_NE(got->find("]: end user="), std::string::npos) << *got;
    EXPECT_TRUE(got->ends_with(" reason=\"quit\"")) << *got;
  }
}

// Records that could not be sent (no socket yet, a full one) are counted, and the next one
// that gets through says how many; the count then starts again.
TEST(SystemLog, TheNextRecordThatGetsThroughSaysHowManyWereLost) {
  for (bool journal_form : {false, true}) {
    for (bool full : {false, true}) {
      SCOPED_TRACE(std::string(journal_form ? "journal" : "syslog") +
                   (full ? ", full" : ", absent"));
      TempFolder folder;
      const fs::path where = folder / "log";
      std::optional<LogSocket> socket;
      if (full) {
        socket.emplace(SOCK_DGRAM, where);
        socket->Fill();
      }
      LogSockets sockets{.journal = "", .syslog = (folder / "no-syslog").string()};
      (journal_form ? sockets.journal : sockets.syslog) = where.string();
      auto log = SystemRunLog(sockets, {});
      for (int i = 0; i < 3; ++i) log->WriteRun(Record("ls"));
      if (full)
        socket->Drain();
      else
        socket.emplace(SOCK_DGRAM, where);
      log->WriteSessionEnd("quit");
      log->WriteSessionEnd("again");
      std::optional<std::string> first = socket->Receive(), second = socket->Receive();
      ASSERT_TRUE(first && second);
      if (journal_form) {
        EXPECT_EQ(JournalFields(*first)["DORVALIS_LOST_BEFORE"], "3");
        EXPECT_TRUE(JournalFields(*first)["MESSAGE"].ends_with(" lost_before=3"));
        EXPECT_FALSE(JournalFields(*second).contains("DORVALIS_LOST_BEFORE"));
      } else {
        EXPECT_TRUE(first->ends_with("reason=\"quit\" lost_before=3")) << *first;
        EXPECT_TRUE(second->ends_with("reason=\"again\"")) << *second;
      }
    }
  }
}

TEST(SystemLog, WhyASessionEnded) {
  struct Case {
    int status;
    std::string cause, reason;
  } cases[] = {
      {0, "", "quit"},
      {129, "", "signal HUP"},
      {143, "", "signal TERM"},
      {1, "no file named dorvalis.dat in /srv",
       "failure report: no file named dorvalis.dat in /srv"},
      {2, "", "status 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(SessionEndReason(c.status, c.cause), c.reason);
}

// Each session has an id of its own; the audit session only where the kernel set one.
TEST(SystemLog, TheSessionsIdsAreItsOwn) {
  const SessionIdentity one = ThisSession({}), two = ThisSession({});
  EXPECT_TRUE(IsHexId(one.session_id)) << one.session_id;
  EXPECT_NE(one.session_id, two.session_id);
  EXPECT_NE(one.audit_session, "4294967295");
  EXPECT_EQ(one.audit_session.find_first_not_of("0123456789"), std::string::npos);
}

// The environment's words are taken for the SSH client, and for the user only where the
// account has no name of its own.
TEST(SystemLog, TheSessionsUserAndClient) {
  const SessionIdentity who = ThisSession({.user = "someone-else", .ssh_client = "192.0.2.7"});
  EXPECT_EQ(who.ssh_client, "192.0.2.7");
  EXPECT_EQ(who.uid, ::getuid());
  if (const passwd* account = ::getpwuid(::getuid())) {
    EXPECT_EQ(who.user, account->pw_name);
  }
  EXPECT_EQ(ThisSession({}).ssh_client, "");
}

}  // namespace
}  // namespace dorvalis
