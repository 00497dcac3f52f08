#pragma once
// What the system log keeps of each item that runs or is refused, and the log that keeps it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace dorvalis {

// How one run of the command interpreter ended, and when it ran.
struct RunEnd {
  int exit_status = 0;            // 0-255, when it exited
  int signal = 0;                 // the signal that ended it, else 0
  std::int64_t started_at = 0;    // seconds since the epoch
  std::int64_t milliseconds = 0;  // how long it ran
  bool operator==(const RunEnd&) const = default;
};

struct RunRecord {
  std::string menu_file;         // the menu file in force, from the root; empty when unknown
  std::string menu_title;        // code page 437, as the menu shows it
  std::string item_title;        // likewise
  std::string command_line;      // as the menu file has it
  bool reply_given = false;      // the item asked for a parameter; its text is never kept,
  std::size_t reply_length = 0;  // since a reply can be a password
  std::optional<RunEnd> end;     // none when nothing was run
  std::string refused;           // why the restricted mode did not run it
  std::string failed;            // why the command interpreter could not be started
  bool operator==(const RunRecord&) const = default;
};

// Where the records go. Writing one never waits and never fails the run.
class RunLog {
 public:
  virtual ~RunLog() = default;
  virtual void WriteSessionStart() = 0;
  virtual void WriteRun(const RunRecord& record) = 0;
  // The restricted mode did not read a menu file (path from the root): why.
  virtual void WriteFileRefused(const std::string& path, const std::string& why) = 0;
  // The session ends (the quit question's Y, idle, hung up, a failure report): why.
  virtual void WriteSessionEnd(const std::string& why) = 0;
};

}  // namespace dorvalis
