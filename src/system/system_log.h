#pragma once
// The record of every run in the system log, in the form syslog(3) sends (the authpriv
// facility, the ident "dorvalis"), which journald and every syslog daemon take. The
// datagram is sent here rather than by syslog(3), which waits while the log's socket is
// full: a log that is absent, full or slow loses the record and never holds up a run.
#include <memory>
#include <string>
#include <string_view>

#include "console/run_record.h"

namespace dorvalis {

inline constexpr const char* kSystemLogSocket = "/dev/log";

// Priorities as syslog.h gives them.
inline constexpr int kLogAuthpriv = 10 << 3;
inline constexpr int kLogNotice = 5, kLogInfo = 6;

// Who runs the menu, and from where: the same for every record of a session.
struct SessionIdentity {
  std::string user;        // the login name of the real user id
  unsigned uid = 0;        // the real user id
  std::string terminal;    // standard input's terminal, "-" when none
  std::string ssh_client;  // the SSH client's address, empty when not over SSH
};

// The identity of this process, read from the system and the environment.
SessionIdentity ThisSession();

// The text of a record (what follows "dorvalis[PID]: "): fields as name=value, texts quoted
// with their control characters escaped, never the reply's text.
std::string RunRecordText(const RunRecord& record, const SessionIdentity& who);
std::string SessionEndText(std::string_view why, const SessionIdentity& who);

// Sends one message to the log's socket at path without waiting: a datagram, or on a
// stream socket the message and a NUL, as syslog(3) sends them. False when it was not sent.
bool SendToSystemLog(const std::string& path, int priority, std::string_view message);

// The log of the program: records sent to the socket at path (DORVALIS_LOG_SOCKET, else
// /dev/log).
std::unique_ptr<RunLog> SystemRunLog(std::string path);

}  // namespace dorvalis
