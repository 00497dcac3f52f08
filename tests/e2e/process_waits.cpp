#include "process_waits.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace dorvalis::e2e {
namespace {

std::string ProcText(pid_t pid, const char* file) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fields of /proc/PID/stat after the command's closing parenthesis, from field 3 on.
std::vector<std::string> StatFields(const std::string& stat) {
  std::vector<std::string> fields;
  const std::size_t end = stat.rfind(')');
  if (end == std::string::npos) return fields;
  std::istringstream rest(stat.substr(end + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

std::string CommandName(const std::string& stat) {
  const std::size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  return stat.substr(open + 1, close - open - 1);
}

// A pending mask of /proc/PID/status ("SigPnd:" or "ShdPnd:") that is not all zeros.
bool AnyPending(const std::string& status, const std::string& field) {
  const std::size_t at = status.find(field);
  if (at == std::string::npos) return false;
  return std::strtoull(status.c_str() + at + field.size(), nullptr, 16) != 0;
}

std::string Described(const std::optional<ProcessWait>& wait) {
  if (!wait) return "the process is gone";
  std::ostringstream text;
  text << "state " << wait->state << ", system call " << wait->call
       << (wait->signal_pending ? ", a signal pending" : "");
  return text.str();
}

template <typename Holds>
::testing::AssertionResult WaitUntil(pid_t pid, std::chrono::milliseconds patience,
                                     const std::string& what, Holds holds) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::optional<ProcessWait> wait;
  for (;;) {
    wait = WaitOf(pid);
    if (wait && holds(*wait)) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return ::testing::AssertionFailure()
         << "process " << pid << " never " << what << ": " << Described(wait);
}

}  // namespace

std::optional<ProcessWait> WaitOf(pid_t pid) {
  // The call first: a state read after it that still says asleep means it slept in that
  // call all along (a task that ran in between would show another state or call).
  const std::string call = ProcText(pid, "syscall");
  const std::vector<std::string> fields = StatFields(ProcText(pid, "stat"));
  const std::string status = ProcText(pid, "status");
  if (fields.empty() || call.empty()) return std::nullopt;
  ProcessWait wait;
  wait.state = fields[0][0];
  if (call.rfind("running", 0) != 0) {
    std::istringstream numbers(call);
    numbers >> wait.call;
    for (unsigned long long& argument : wait.arguments) numbers >> std::hex >> argument;
  }
  wait.signal_pending = AnyPending(status, "SigPnd:") || AnyPending(status, "ShdPnd:");
  return wait;
}

bool WaitsForKey(const ProcessWait& wait) {
  if (wait.state != 'S' || wait.signal_pending) return false;
  if (wait.call == SYS_read) return true;
  // poll's time limit is an int: -1 for ever, however the register shows its upper half.
  if (wait.call == SYS_poll) return (wait.arguments[2] & 0xffffffffu) == 0xffffffffu;
  if (wait.call == SYS_ppoll) return wait.arguments[2] == 0;  // no timespec: for ever
  return false;
}

::testing::AssertionResult WaitForKeyWait(pid_t pid, std::chrono::milliseconds patience) {
  return WaitUntil(pid, patience, "waited for a key", WaitsForKey);
}

::testing::AssertionResult WaitForAsleep(pid_t pid, std::chrono::milliseconds patience) {
  return WaitUntil(pid, patience, "slept with no signal pending", [](const ProcessWait& wait) {
    return wait.state == 'S' && !wait.signal_pending && wait.call >= 0;
  });
}

::testing::AssertionResult WaitForSleepIn(pid_t pid, long call,
                                          std::chrono::milliseconds patience) {
  return WaitUntil(pid, patience, "slept in system call " + std::to_string(call),
                   [call](const ProcessWait& wait) {
                     return wait.state == 'S' && !wait.signal_pending && wait.call == call;
                   });
}

pid_t ProcessOnTerminal(const std::string& tty, const std::string& name) {
  struct stat terminal {};
  if (::stat(tty.c_str(), &terminal) != 0) return 0;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  pid_t found = 0;
  while (dirent* entry = ::readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    const std::string stat = ProcText(pid, "stat");
    const std::vector<std::string> fields = StatFields(stat);
    // Fields from 3 on: state, ppid, pgrp, session, tty_nr.
    if (fields.size() < 5 || CommandName(stat) != name) continue;
    if (std::stoull(fields[4]) != terminal.st_rdev) continue;
    if (CommandName(ProcText(std::stoi(fields[1]), "stat")) == name) continue;
    found = pid;
    break;
  }
  ::closedir(proc);
  return found;
}

}  // namespace dorvalis::e2e
