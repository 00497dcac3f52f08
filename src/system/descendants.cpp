#include "system/descendants.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <optional>

namespace dorvalis {

namespace {

// The text of a small file of /proc, empty when it cannot be read (the process has gone).
std::string ReadProcFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

std::vector<pid_t> NumbersOf(const std::string& text) {
  std::vector<pid_t> numbers;
  const char* at = text.c_str();
  for (char* end = nullptr;; at = end) {
    const long number = std::strtol(at, &end, 10);
    if (end == at) break;
    numbers.push_back(static_cast<pid_t>(number));
  }
  return numbers;
}

// The state letter and the parent of a process from its stat line, after its name (which
// may hold blanks and parentheses).
struct StatFields {
  char state = '?';
  pid_t parent = 0;
};

std::optional<StatFields> ReadStat(pid_t pid) {
  const std::string text = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos || close + 4 > text.size()) return std::nullopt;
  StatFields fields;
  fields.state = text[close + 2];
  fields.parent = static_cast<pid_t>(std::strtol(text.c_str() + close + 3, nullptr, 10));
  return fields;
}

// The children of a process through /proc/PID/task/TID/children, every thread's; nullopt
// where the kernel has no such file.
std::optional<std::vector<pid_t>> ChildrenFiles(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (!dir) return std::vector<pid_t>{};  // gone meanwhile
  std::vector<pid_t> children;
  bool any_file = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = tasks + "/" + entry->d_name + "/children";
    if (::access(path.c_str(), R_OK) != 0) continue;
    any_file = true;
    for (pid_t child : NumbersOf(ReadProcFile(path))) children.push_back(child);
  }
  ::closedir(dir);
  if (!any_file) return std::nullopt;
  return children;
}

// Every process's parent, from /proc/*/stat: where the children files are missing.
std::multimap<pid_t, pid_t> ChildrenByParent() {
  std::multimap<pid_t, pid_t> children;
  DIR* dir = ::opendir("/proc");
  if (!dir) return children;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    if (std::optional<StatFields> stat = ReadStat(static_cast<pid_t>(pid)))
      children.emplace(stat->parent, static_cast<pid_t>(pid));
  }
  ::closedir(dir);
  return children;
}

void SignalAll(const std::vector<pid_t>& pids, int signal_number) {
  for (pid_t pid : pids) ::kill(pid, signal_number);
}

void Nap(int milliseconds) {
  const timespec step{0, milliseconds * 1000000L};
  ::nanosleep(&step, nullptr);
}

}  // namespace

bool AdoptOrphans(std::string* cause) {
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0) return true;
  *cause = std::string("prctl(PR_SET_CHILD_SUBREAPER): ") + std::strerror(errno);
  return false;
}

void ReapEndedChildren(pid_t keep) {
  for (;;) {
    siginfo_t info{};
    // Looked at first, not reaped: the one that someone waits for stays for its waiter.
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return;
    if (info.si_pid == keep) return;
    ::waitpid(info.si_pid, nullptr, WNOHANG);
  }
}

std::vector<pid_t> LiveDescendants() {
  std::vector<pid_t> found;
  std::multimap<pid_t, pid_t> by_parent;
  bool scanned = false;
  std::deque<pid_t> parents{::getpid()};
  while (!parents.empty()) {
    const pid_t parent = parents.front();
    parents.pop_front();
    std::optional<std::vector<pid_t>> children = scanned ? std::nullopt : ChildrenFiles(parent);
    if (!children) {
      if (!scanned) by_parent = ChildrenByParent();
      scanned = true;
      children.emplace();
      auto [first, last] = by_parent.equal_range(parent);
      for (auto it = first; it != last; ++it) children->push_back(it->second);
    }
    for (pid_t child : *children) {
      std::optional<StatFields> stat = ReadStat(child);
      if (!stat || stat->state == 'Z' || stat->state == 'X') continue;
      found.push_back(child);
      parents.push_back(child);
    }
  }
  return found;
}

void EndDescendants(int grace_ms) {
  ReapEndedChildren();
  std::vector<pid_t> left = LiveDescendants();
  if (left.empty()) return;
  SignalAll(left, SIGHUP);
  SignalAll(left, SIGCONT);
  constexpr int kStepMs = 5;
  for (int waited = 0; waited < grace_ms; waited += kStepMs) {
    Nap(kStepMs);
    ReapEndedChildren();
    if ((left = LiveDescendants()).empty()) return;
  }
  // One that forks as it is killed leaves a child: a few rounds take those too.
  for (int round = 0; round < 20 && !left.empty(); ++round) {
    SignalAll(left, SIGKILL);
    Nap(1);
    ReapEndedChildren();
    left = LiveDescendants();
  }
}

}  // namespace dorvalis
