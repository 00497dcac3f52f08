/*
 * Turns run records and session ends into one-line texts of name=value fields and sends them to a
 * Unix socket as syslog messages. SocketRunLog takes the session's identity once, when it is made,
 * and hands it to the text builders with each record. SendToSystemLog then puts the priority,
 * local time and process id in front, tries a datagram first and turns to a stream only when the
 * socket's type calls for one. Each attempt opens and closes its own socket, so no connection is
 * kept between records. The log's methods drop the result of the send, so their caller does not
 * learn of a lost record.
 */
#include "system/system_log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "text/cp437.h"

namespace dorvalis {

namespace {

// Keeps a record on one line and its quotes unambiguous: a newline becomes \x0a, and a quote or
// backslash gets a backslash before it. Bytes from 128 up pass unchanged, which leaves UTF-8
// sequences whole.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 32 || byte == 127) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", byte);
      out += code;
    } else {
      out += c;
    }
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

// Null, as getenv gives for an unset variable, yields empty text; text without a space is taken
// whole.
std::string FirstWord(const char* text) {
  if (!text) return "";
  std::string_view view(text);
  return std::string(view.substr(0, view.find(' ')));
}

// *error is set only once a socket was made, and is read before close, which may change errno. It
// has meaning only when the result is false.
bool SendDatagram(const sockaddr_un& address, std::string_view message, int* error) {
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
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

class SocketRunLog : public RunLog {
 public:
  explicit SocketRunLog(std::string path) : path_(std::move(path)), who_(ThisSession()) {}

  void WriteRun(const RunRecord& record) override {
    bool ran = record.refused.empty() && record.failed.empty();
    // The priority is facility and severity in one number: 80 | 6 is 86 for a run that went ahead,
    // 80 | 5 is 85 for one refused or failed.
    SendToSystemLog(path_, kLogAuthpriv | (ran ? kLogInfo : kLogNotice),
                    RunRecordText(record, who_));
  }
  void WriteSessionEnd(const std::string& why) override {
    SendToSystemLog(path_, kLogAuthpriv | kLogInfo, SessionEndText(why, who_));
  }

 private:
  std::string path_;
  SessionIdentity who_;
};

}  // namespace

SessionIdentity ThisSession() {
  SessionIdentity who;
  who.uid = ::getuid();
  who.user = PasswdName(who.uid);
  // A user id that /etc/passwd does not list falls back on the environment, then on "?", so the
  // name is not left empty.
  if (who.user.empty()) {
    const char* name = std::getenv("LOGNAME");
    if (!name || !*name) name = std::getenv("USER");
    who.user = name && *name ? name : "?";
  }
  char terminal[256];
  who.terminal = ::ttyname_r(STDIN_FILENO, terminal, sizeof terminal) == 0 ? terminal : "-";
  who.ssh_client = FirstWord(std::getenv("SSH_CONNECTION"));
  if (who.ssh_client.empty()) who.ssh_client = FirstWord(std::getenv("SSH_CLIENT"));
  return who;
}

std::string RunRecordText(const RunRecord& record, const SessionIdentity& who) {
  std::string text = (record.refused.empty() ? "run " : "refused ") + IdentityFields(who);
  // The titles are converted from code page 437 to UTF-8; the command line goes in without that
  // conversion.
  text += " menu=" + Quoted(Cp437ToUtf8(record.menu_title));
  text += " item=" + Quoted(Cp437ToUtf8(record.item_title));
  text += " command=" + Quoted(record.command_line);
  text += record.reply_given ? " reply=yes reply_length=" + std::to_string(record.reply_length)
                             : " reply=no";
  if (!record.refused.empty()) text += " reason=" + Quoted(record.refused);
  if (!record.failed.empty()) text += " failed=" + Quoted(record.failed);
  if (record.end) text += " " + EndFields(*record.end);
  return text;
}

std::string SessionEndText(std::string_view why, const SessionIdentity& who) {
  return "end " + IdentityFields(who) + " reason=" + Quoted(why);
}

bool SendToSystemLog(const std::string& path, int priority, std::string_view message) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for its closing NUL, which the copy below includes.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // As syslog(3) writes it: <priority>Mmm dd hh:mm:ss ident[pid]: message
  std::string datagram = "<" + std::to_string(priority) + ">" +
                         LocalTimeStamp(std::time(nullptr), "%h %e %T") + " dorvalis[" +
                         std::to_string(::getpid()) + "]: ";
  datagram += message;
  int error = 0;
  if (SendDatagram(address, datagram, &error)) return true;
  // EPROTOTYPE means that the socket at path is of another type than datagram. Other errors end
  // the attempt here, and so does a failure to make the socket, which leaves error at 0.
  return error == EPROTOTYPE && SendOnStream(address, datagram);
}

std::unique_ptr<RunLog> SystemRunLog(std::string path) {
  return std::make_unique<SocketRunLog>(std::move(path));
}

}  // namespace dorvalis
