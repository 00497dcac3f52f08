#include "system/accounts.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "system/child_signals.h"

namespace dorvalis {

namespace {

constexpr const char* kId = "/usr/bin/id";
constexpr const char* kGetent = "/usr/bin/getent";
// Names of each kind asked and remembered: past them a name is taken as known unasked, so
// that a file of any size costs a bounded time and memory.
constexpr std::size_t kRemembered = 256;

struct ToolRun {
  int status = -1;  // the exit status; -1 when it did not start or did not exit
  std::string output;
};

// Runs the tool with its standard output read here, its standard input and error on
// /dev/null, every signal at its default.
ToolRun RunTool(std::vector<std::string> arguments) {
  ToolRun run;
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return run;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  DefaultSignalsInChild defaults;
  posix_spawn_file_actions_t actions;
  int error = defaults.error;
  const bool have_actions = error == 0 && (error = posix_spawn_file_actions_init(&actions)) == 0;
  if (error == 0) error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  if (error == 0) error = posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  if (error == 0)
    error = posix_spawn(&child, argv[0], &actions, &defaults.attributes, argv.data(), environ);
  if (have_actions) posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (error == 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      run.output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  }
  ::close(pipe_ends[0]);
  return run;
}

// The words of a line of output.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(" \n", at)) != std::string::npos) {
    const std::size_t end = text.find_first_of(" \n", at);
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

bool Known(std::map<std::string, bool>& remembered, const std::string& name, const char* database) {
  if (auto found = remembered.find(name); found != remembered.end()) return found->second;
  if (remembered.size() == kRemembered) return true;
  // getent says 2 for a name it does not find; any other failure says nothing of the name.
  const bool known = RunTool({kGetent, database, "--", name}).status != 2;
  remembered.emplace(name, known);
  return known;
}

}  // namespace

bool LookUpViewer(const std::string& user, MenuViewer* viewer, std::string* cause) {
  const ToolRun name = RunTool({kId, "-nu", "--", user});
  const ToolRun groups = RunTool({kId, "-nG", "--", user});
  if (name.status != 0 || groups.status != 0) {
    *cause = name.status == 1 ? "no such account on this machine"
                              : std::string("its groups could not be looked up with ") + kId;
    return false;
  }
  const std::vector<std::string> names = Words(name.output);
  viewer->user = names.empty() ? user : names.front();
  viewer->groups = Words(groups.output);
  viewer->host = HostName();
  return true;
}

MenuViewer CurrentViewer() {
  MenuViewer viewer;
  std::string cause;
  const std::string id = std::to_string(::getuid());
  if (LookUpViewer(id, &viewer, &cause)) return viewer;
  // No account has the id: the groups that this process runs with.
  viewer.user.clear();
  const ToolRun groups = RunTool({kId, "-nG"});
  if (groups.status == 0) viewer.groups = Words(groups.output);
  viewer.host = HostName();
  return viewer;
}

bool NameServiceAccounts::KnowsUser(const std::string& name) {
  return Known(users_, name, "passwd");
}

bool NameServiceAccounts::KnowsGroup(const std::string& name) {
  return Known(groups_, name, "group");
}

}  // namespace dorvalis
