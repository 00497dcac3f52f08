#pragma once
// The records of a session in the system log. Where the systemd journal runs, each record
// goes to it in its native form, one datagram of fields that an auditor can filter on;
// elsewhere in the form syslog(3) sends (the authpriv facility, the ident "dorvalis"), which
// every syslog daemon takes. Both are sent here rather than by a library: syslog(3) waits
// while the log's socket is full, and the program stays static. A log that is absent, full
// or slow loses the record and never holds up a run; the next record that gets through
// says how many were lost before it.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/run_record.h"

namespace dorvalis {

inline constexpr const char* kSystemLogSocket = "/dev/log";
inline constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

// Priorities as syslog.h gives them.
inline constexpr int kLogAuthpriv = 10 << 3;
inline constexpr int kLogNotice = 5, kLogInfo = 6;

// Who runs the menu, and from where: the same for every record of a session.
struct SessionIdentity {
  std::string user;           // the login name of the real user id
  unsigned uid = 0;           // the real user id
  std::string terminal;       // standard input's terminal, "-" when none
  std::string ssh_client;     // the SSH client's address, empty when not over SSH
  std::string session_id;     // 32 hex digits, random, one for the session's records
  std::string audit_session;  // the kernel's audit session id, empty when it is not set
};

// What the environment says of the session (empty: unset).
struct SessionVariables {
  std::string user;        // LOGNAME, else USER: the name when the user id has none
  std::string ssh_client;  // the SSH client's address (of SSH_CONNECTION, else SSH_CLIENT)
};

// The identity of this process, read from the system and, where it is silent, the
// environment's variables.
SessionIdentity ThisSession(const SessionVariables& variables);

// The kinds of record, each with a MESSAGE_ID of its own in the journal.
enum class RecordKind { kRun, kRefusedRun, kRefusedFile, kSessionStart, kSessionEnd };

// The MESSAGE_ID of a kind: 32 hex digits, fixed for good, since queries name them.
std::string_view MessageId(RecordKind kind);

// One record as both forms send it.
struct LogRecord {
  RecordKind kind = RecordKind::kRun;
  int priority = kLogInfo;  // without the facility
  std::string text;         // the syslog form's message, and MESSAGE in the journal
  // The journal's fields of this record besides the session's, by name and raw value.
  std::vector<std::pair<std::string, std::string>> fields;
};

// The text of a record (what follows "dorvalis[PID]: "): fields as name=value, texts quoted
// with their control characters escaped, never the reply's text.
std::string RunRecordText(const RunRecord& record, const SessionIdentity& who);
std::string SessionEndText(std::string_view why, const SessionIdentity& who);

LogRecord RunLogRecord(const RunRecord& record, const SessionIdentity& who);
LogRecord FileRefusedRecord(std::string_view path, std::string_view why,
                            const SessionIdentity& who);
LogRecord SessionStartRecord(const SessionIdentity& who);
LogRecord SessionEndRecord(std::string_view why, const SessionIdentity& who);

// Why a session ended, from the program's exit status and the cause of a failure report.
std::string SessionEndReason(int status, std::string_view failure_cause);

// Notes in the record that this many records before it were lost (none: unchanged).
void NoteLostRecords(LogRecord& record, unsigned long lost);

// The journal's native form of a record: NAME=value lines, a value that holds a line end
// as the name, a line end, its length (64 bits, little-endian) and its bytes.
std::string JournalDatagram(const LogRecord& record, const SessionIdentity& who);

// Sends one message to the log's socket at path without waiting: a datagram, or on a
// stream socket the message and a NUL, as syslog(3) sends them. False when it was not sent.
bool SendToSystemLog(const std::string& path, int priority, std::string_view message);

// Sends one datagram to the journal's socket at path without waiting. False when it was
// not sent: no journal there, or a full one.
bool SendToJournal(const std::string& path, std::string_view datagram);

// Where the records go: the journal's socket (empty: the syslog form alone), and the
// syslog form's socket when the journal does not take a record.
struct LogSockets {
  std::string journal;
  std::string syslog;
};

// The log of the program.
std::unique_ptr<RunLog> SystemRunLog(LogSockets sockets, const SessionVariables& variables);

}  // namespace dorvalis
