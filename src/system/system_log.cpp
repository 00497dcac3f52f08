#include "system/system_log.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "text/cp437.h"
#include "text/utf8.h"

namespace dorvalis {

namespace {

void AppendCode(std::string& out, const char* form, unsigned code) {
  char text[16];
  std::snprintf(text, sizeof text, form, code);
  out += text;
}

// Whether a character would act on a terminal or a log viewer rather than show: C0, DEL,
// C1, and the line and paragraph separators, which some viewers take as line ends.
bool ActsRatherThanShows(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// A text as a record quotes it: characters that act as \xNN (a byte) or \uNNNN, and
// bytes that are not UTF-8 (a C1 byte, code page 437) as \xNN, so that the record is
// valid UTF-8 and one line, whatever the menu file holds.
std::string Escaped(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::optional<char32_t> c;
    const std::size_t length = DecodeUtf8(text, &c);
    if (!c) {
      for (char byte : text.substr(0, length))
        AppendCode(out, "\\x%02x", static_cast<unsigned char>(byte));
    } else if (*c == '"' || *c == '\\') {
      out += '\\';
      out += static_cast<char>(*c);
    } else if (ActsRatherThanShows(*c)) {
      AppendCode(out, *c < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(*c));
    } else {
      out += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string Quoted(std::string_view text) {
  return "\"" + Escaped(text) + "\"";
}

// A name or an address as it stands, quoted only when it holds more than such a word does.
std::string Word(std::string_view text) {
  // An empty value is written as two quotes, so that the field still shows one.
  if (text.empty()) return "\"\"";
  for (char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::strchr("._/:@+-", c) != nullptr;
    if (!plain) return Quoted(text);
  }
  return std::string(text);
}

std::string IdentityFields(const SessionIdentity& who) {
  std::string text =
      "user=" + Word(who.user) + " uid=" + std::to_string(who.uid) + " tty=" + Word(who.terminal);
  if (!who.ssh_client.empty()) text += " from=" + Word(who.ssh_client);
  return text;
}

// The length comes from strftime, which returns 0 when the result does not fit; the text is then
// empty.
std::string LocalTimeStamp(std::int64_t seconds, const char* format) {
  std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[64];
  return std::string(text, std::strftime(text, sizeof text, format, &local));
}

// The short name without "SIG", such as TERM for 15, or the number itself where the C library has
// no name for it.
std::string SignalName(int signal_number) {
  const char* name = ::sigabbrev_np(signal_number);
  return name ? name : std::to_string(signal_number);
}

std::string EndFields(const RunEnd& end) {
  std::string text = end.signal != 0 ? "signal=" + SignalName(end.signal)
                                     : "status=" + std::to_string(end.exit_status);
  char seconds[32];
  // The remainder is padded to three digits: 12050 milliseconds give 12.050, not 12.50.
  std::snprintf(seconds, sizeof seconds, "%lld.%03lld",
                static_cast<long long>(end.milliseconds / 1000),
                static_cast<long long>(end.milliseconds % 1000));
  return text + " started=" + LocalTimeStamp(end.started_at, "%Y-%m-%dT%H:%M:%S%z") +
         " seconds=" + seconds;
}

std::string ReplyFields(const RunRecord& record) {
  if (!record.reply_given) return " reply=no";
  if (record.reply_length == 0) return " reply=empty";
  return " reply=yes reply_length=" + std::to_string(record.reply_length);
}

// The login name of the user id in /etc/passwd: the program is linked statically, and
// getpwuid would load the name services' libraries at run time.
std::string PasswdName(unsigned uid) {
  std::FILE* file = std::fopen("/etc/passwd", "re");
  if (!file) return "";
  std::string found;
  char line[1024];
  while (found.empty() && std::fgets(line, sizeof line, file)) {
    char* name_end = std::strchr(line, ':');
    char* uid_at = name_end ? std::strchr(name_end + 1, ':') : nullptr;
    // A line without two colons has no user id field and is passed over.
    if (!uid_at) continue;
    char* uid_end = nullptr;
    unsigned long listed = std::strtoul(uid_at + 1, &uid_end, 10);
    // The id must have at least one digit and run right up to the next colon; in "ann:x:1000:" the
    // number read is 1000 and the name is the text before the first colon.
    if (uid_end != uid_at + 1 && *uid_end == ':' && listed == uid)
      found.assign(line, static_cast<std::size_t>(name_end - line));
  }
  std::fclose(file);
  return found;
}

// 128 random bits in hex, as the journal writes its ids; the clock and the process id when
// the kernel has no randomness to give yet (early boot), which still tells sessions apart.
std::string RandomSessionId() {
  unsigned char bits[16] = {};
  if (::getrandom(bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long long mix[2] = {static_cast<unsigned long long>(now.tv_sec) ^
                                           (static_cast<unsigned long long>(::getpid()) << 40),
                                       static_cast<unsigned long long>(now.tv_nsec)};
    std::memcpy(bits, mix, sizeof bits);
  }
  std::string hex;
  for (unsigned char b : bits) AppendCode(hex, "%02x", b);
  return hex;
}

// The kernel's audit session id, which login sets through pam_loginuid: empty when unset.
std::string AuditSession() {
  std::FILE* file = std::fopen("/proc/self/sessionid", "re");
  if (!file) return "";
  char text[32] = {};
  const bool read = std::fgets(text, sizeof text, file) != nullptr;
  std::fclose(file);
  if (!read) return "";
  std::string id(text, std::strspn(text, "0123456789"));
  return id == "4294967295" ? "" : id;  // (unsigned) -1: no audit session
}

bool SendDatagram(const sockaddr_un& address, std::string_view message, int* error) {
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  ssize_t sent = ::sendto(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr*>(&address), sizeof address);
  *error = errno;
  ::close(fd);
  return sent == static_cast<ssize_t>(message.size());
}

// A stream socket takes each message with a NUL after it, as syslog(3) sends it there.
bool SendOnStream(const sockaddr_un& address, std::string_view message) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  std::string framed(message);
  framed += '\0';
  // Connecting and sending do not wait either, and a message taken only in part counts as not
  // sent. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in this process.
  bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              ::send(fd, framed.data(), framed.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
                  static_cast<ssize_t>(framed.size());
  ::close(fd);
  return sent;
}

bool SocketAddress(const std::string& path, sockaddr_un* address) {
  *address = {};
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

void AppendJournalField(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  if (value.find('\n') == std::string_view::npos) {
    out += '=';
    out += value;
  } else {
    out += '\n';
    std::uint64_t size = value.size();
    for (int i = 0; i < 8; ++i) out += static_cast<char>((size >> (8 * i)) & 0xFF);
    out += value;
  }
  out += '\n';
}

class SocketRunLog : public RunLog {
 public:
  SocketRunLog(LogSockets sockets, const SessionVariables& variables)
      : sockets_(std::move(sockets)), who_(ThisSession(variables)) {}

  void WriteSessionStart() override { Send(SessionStartRecord(who_)); }
  void WriteRun(const RunRecord& record) override { Send(RunLogRecord(record, who_)); }
  void WriteFileRefused(const std::string& path, const std::string& why) override {
    Send(FileRefusedRecord(path, why, who_));
  }
  void WriteSessionEnd(const std::string& why) override { Send(SessionEndRecord(why, who_)); }

 private:
  void Send(LogRecord record) {
    NoteLostRecords(record, lost_);
    lost_ = Deliver(record) ? 0 : lost_ + 1;
  }

  // The journal's form where it runs; the syslog form where it does not, or when it took
  // nothing (full), since its other socket may still take the record.
  bool Deliver(const LogRecord& record) const {
    if (!sockets_.journal.empty() && SendToJournal(sockets_.journal, JournalDatagram(record, who_)))
      return true;
    return SendToSystemLog(sockets_.syslog, kLogAuthpriv | record.priority, record.text);
  }

  LogSockets sockets_;
  SessionIdentity who_;
  unsigned long lost_ = 0;  // records not sent since the last one that was
};

}  // namespace

SessionIdentity ThisSession(const SessionVariables& variables) {
  SessionIdentity who;
  who.uid = ::getuid();
  who.user = PasswdName(who.uid);
  if (who.user.empty()) who.user = variables.user.empty() ? "?" : variables.user;
  char terminal[256];
  who.terminal = ::ttyname_r(STDIN_FILENO, terminal, sizeof terminal) == 0 ? terminal : "-";
  who.ssh_client = variables.ssh_client;
  who.session_id = RandomSessionId();
  who.audit_session = AuditSession();
  return who;
}

std::string_view MessageId(RecordKind kind) {
  switch (kind) {
    case RecordKind::kRun:
      return "9738295966d046a48f3591b079d35cbc";
    case RecordKind::kRefusedRun:
      return "4721560e8a6c4d658f57b2c776c04f3d";
    case RecordKind::kRefusedFile:
      return "15bcaeaa424949f6a579b554b1373a53";
    case RecordKind::kSessionStart:
      return "f6acdb03fcb1402cb94d77f135905bae";
    case RecordKind::kSessionEnd:
      return "fcaaeb361600404aa704d5f798c87441";
  }
  return "";
}

std::string RunRecordText(const RunRecord& record, const SessionIdentity& who) {
  std::string text = (record.refused.empty() ? "run " : "refused ") + IdentityFields(who);
  text += " menu=" + Quoted(Cp437ToUtf8(record.menu_title));
  text += " item=" + Quoted(Cp437ToUtf8(record.item_title));
  text += " command=" + Quoted(record.command_line);
  text += ReplyFields(record);
  if (!record.refused.empty()) text += " reason=" + Quoted(record.refused);
  if (!record.failed.empty()) text += " failed=" + Quoted(record.failed);
  if (record.end) text += " " + EndFields(*record.end);
  return text;
}

std::string SessionEndText(std::string_view why, const SessionIdentity& who) {
  return "end " + IdentityFields(who) + " reason=" + Quoted(why);
}

LogRecord RunLogRecord(const RunRecord& record, const SessionIdentity& who) {
  const bool ran = record.refused.empty() && record.failed.empty();
  LogRecord log{.kind = record.refused.empty() ? RecordKind::kRun : RecordKind::kRefusedRun,
                .priority = ran ? kLogInfo : kLogNotice,
                .text = RunRecordText(record, who),
                .fields = {}};
  auto& fields = log.fields;
  if (!record.menu_file.empty()) fields.emplace_back("DORVALIS_MENU_FILE", record.menu_file);
  fields.emplace_back("DORVALIS_MENU", Cp437ToUtf8(record.menu_title));
  fields.emplace_back("DORVALIS_ITEM", Cp437ToUtf8(record.item_title));
  fields.emplace_back("DORVALIS_COMMAND", record.command_line);
  if (record.reply_given)
    fields.emplace_back("DORVALIS_REPLY_LENGTH", std::to_string(record.reply_length));
  if (!record.refused.empty()) fields.emplace_back("DORVALIS_REASON", record.refused);
  if (!record.failed.empty()) fields.emplace_back("DORVALIS_FAILED", record.failed);
  if (record.end) {
    if (record.end->signal != 0)
      fields.emplace_back("DORVALIS_SIGNAL", SignalName(record.end->signal));
    else
      fields.emplace_back("DORVALIS_STATUS", std::to_string(record.end->exit_status));
    fields.emplace_back("DORVALIS_DURATION_MS", std::to_string(record.end->milliseconds));
  }
  return log;
}

LogRecord FileRefusedRecord(std::string_view path, std::string_view why,
                            const SessionIdentity& who) {
  return {
      .kind = RecordKind::kRefusedFile,
      .priority = kLogNotice,
      .text = "refused " + IdentityFields(who) + " file=" + Quoted(path) + " reason=" + Quoted(why),
      .fields = {{"DORVALIS_MENU_FILE", std::string(path)}, {"DORVALIS_REASON", std::string(why)}}};
}

LogRecord SessionStartRecord(const SessionIdentity& who) {
  return {.kind = RecordKind::kSessionStart,
          .priority = kLogInfo,
          .text = "start " + IdentityFields(who),
          .fields = {}};
}

LogRecord SessionEndRecord(std::string_view why, const SessionIdentity& who) {
  return {.kind = RecordKind::kSessionEnd,
          .priority = kLogInfo,
          .text = SessionEndText(why, who),
          .fields = {{"DORVALIS_REASON", std::string(why)}}};
}

std::string SessionEndReason(int status, std::string_view failure_cause) {
  if (status == 0) return "quit";
  if (status > 128) return "signal " + SignalName(status - 128);
  if (!failure_cause.empty()) return "failure report: " + std::string(failure_cause);
  return "status " + std::to_string(status);
}

void NoteLostRecords(LogRecord& record, unsigned long lost) {
  if (lost == 0) return;
  record.text += " lost_before=" + std::to_string(lost);
  record.fields.emplace_back("DORVALIS_LOST_BEFORE", std::to_string(lost));
}

std::string JournalDatagram(const LogRecord& record, const SessionIdentity& who) {
  std::string out;
  AppendJournalField(out, "MESSAGE_ID", MessageId(record.kind));
  AppendJournalField(out, "MESSAGE", record.text);
  AppendJournalField(out, "PRIORITY", std::to_string(record.priority));
  AppendJournalField(out, "SYSLOG_FACILITY", std::to_string(kLogAuthpriv >> 3));
  AppendJournalField(out, "SYSLOG_IDENTIFIER", "dorvalis");
  AppendJournalField(out, "DORVALIS_USER", who.user);
  AppendJournalField(out, "DORVALIS_UID", std::to_string(who.uid));
  AppendJournalField(out, "DORVALIS_TTY", who.terminal);
  if (!who.ssh_client.empty()) AppendJournalField(out, "DORVALIS_SSH_CLIENT", who.ssh_client);
  AppendJournalField(out, "DORVALIS_SESSION", who.session_id);
  if (!who.audit_session.empty())
    AppendJournalField(out, "DORVALIS_AUDIT_SESSION", who.audit_session);
  for (const auto& [name, value] : record.fields) AppendJournalField(out, name, value);
  return out;
}

bool SendToSystemLog(const std::string& path, int priority, std::string_view message) {
  sockaddr_un address{};
  if (!SocketAddress(path, &address)) return false;
  // As syslog(3) writes it: <priority>Mmm dd hh:mm:ss ident[pid]: message
  std::string datagram = "<" + std::to_string(priority) + ">" +
                         LocalTimeStamp(std::time(nullptr), "%h %e %T") + " dorvalis[" +
                         std::to_string(::getpid()) + "]: ";
  datagram += message;
  int error = 0;
  if (SendDatagram(address, datagram, &error)) return true;
  return error == EPROTOTYPE && SendOnStream(address, datagram);
}

// A record is at most a few KiB (a line of 255 bytes, titles of 74 characters, paths), far
// below the largest datagram the socket takes, so it is never cut or passed in a memfd; one
// too large for the socket would not be sent, as with a full one.
bool SendToJournal(const std::string& path, std::string_view datagram) {
  sockaddr_un address{};
  int error = 0;
  return SocketAddress(path, &address) && SendDatagram(address, datagram, &error);
}

std::unique_ptr<RunLog> SystemRunLog(LogSockets sockets, const SessionVariables& variables) {
  return std::make_unique<SocketRunLog>(std::move(sockets), variables);
}

}  // namespace dorvalis
