// The records in a real systemd journal: a systemd-journald of the test's own, started in a
// mount namespace of its own with tmpfs over /run/systemd, /run/log and /var/log/journal, so
// that the machine's own logging is untouched; read back with journalctl -D.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "pane_checks.h"
#include "tmux_session.h"

namespace dorvalis::e2e {
namespace {

namespace fs = std::filesystem;

const char* const kJournaldPaths[] = {"/lib/systemd/systemd-journald",
                                      "/usr/lib/systemd/systemd-journald"};
const std::string kRuntimeJournal = "/run/log/journal";

std::string Journald() {
  for (const char* path : kJournaldPaths)
    if (::access(path, X_OK) == 0) return path;
  return "";
}

// A journald in a mount namespace that this process enters, and leaves again at the end.
class PrivateJournal {
 public:
  // Empty when it runs, else why it cannot.
  std::string Start(const TempDir& folder) {
    if (::geteuid() != 0) return "a mount namespace and journald need root";
    const std::string journald = Journald();
    if (journald.empty()) return "no systemd-journald (Debian's systemd package)";
    if (::access("/usr/bin/journalctl", X_OK) != 0) return "no journalctl";
    own_namespace_ = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (own_namespace_ < 0 || ::unshare(CLONE_NEWNS) != 0)
      return std::string("no mount namespace of its own: ") + std::strerror(errno);
    entered_ = true;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("mounts not made private: ") + std::strerror(errno);
    // /run/systemd and /run/log are made when the machine has none (in a tmpfs over /run, so
    // that nothing is made on the machine); /var/log/journal only hidden where it is.
    if (!fs::is_directory("/run/systemd") || !fs::is_directory("/run/log")) {
      if (!Tmpfs("/run")) return std::string("no tmpfs over /run: ") + std::strerror(errno);
      fs::create_directories("/run/systemd");
      fs::create_directories("/run/log");
    }
    for (const char* place : {"/run/systemd", "/run/log", "/var/log/journal"})
      if (fs::is_directory(place) && !Tmpfs(place))
        return std::string("no tmpfs over ") + place + ": " + std::strerror(errno);
    journald_ = ::fork();
    if (journald_ == 0) {
      int out = ::open((folder / "journald.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execl(journald.c_str(), journald.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!fs::exists("/run/systemd/journal/socket")) {
      if (std::chrono::steady_clock::now() > deadline) return "journald made no socket";
      std::this_thread::sleep_for(5ms);
    }
    return "";
  }

  ~PrivateJournal() {
    if (journald_ > 0) {
      ::kill(journald_, SIGTERM);
      ::waitpid(journald_, nullptr, 0);
    }
    // Back in the machine's namespace; the tmpfs mounts go with the last process of ours.
    if (entered_) {
      EXPECT_EQ(::setns(own_namespace_, CLONE_NEWNS), 0) << std::strerror(errno);
    }
    if (own_namespace_ >= 0) ::close(own_namespace_);
  }

  // journalctl's JSON lines for the matches, once there are at least `count` of them.
  std::vector<std::string> Entries(const std::vector<std::string>& matches, std::size_t count) {
    std::vector<std::string> argv{"journalctl", "-D", kRuntimeJournal, "-o", "json", "--no-pager"};
    argv.insert(argv.end(), matches.begin(), matches.end());
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    do {
      lines.clear();
      std::istringstream out(RunToEnd(argv).out);
      for (std::string line; std::getline(out, line);)
        if (line.starts_with("{")) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return lines;
  }

 private:
  static bool Tmpfs(const char* place) {
    return ::mount("tmpfs", place, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0;
  }

  int own_namespace_ = -1;
  bool entered_ = false;
  pid_t journald_ = -1;
};

// The text value of a field in one of journalctl's JSON lines; empty when absent.
std::string Field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size();
  return line.substr(start, line.find('"', start) - start);
}

TEST(Journal, EachRecordAsFieldsThatJournalctlFinds) {
  TempDir folder;
  PrivateJournal journal;
  if (std::string why = journal.Start(folder); !why.empty()) GTEST_SKIP() << why;
  WriteMenuFile(folder / "DORVALIS.DAT",
                {"-Tools", "Disk usage", "du -s .", "Greet", "true >Your name:"});
  {
    TmuxSession tmux(ShellQuoted(kBinary) + " --log", folder.Path());
    ASSERT_TRUE(tmux.WaitFor("the menu", MenuShown));
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("the menu", MenuShown));
    tmux.Keys({"Down", "Enter"});
    ASSERT_TRUE(tmux.WaitFor("the prompt", Shows("Your name:")));
    tmux.Type("ann");
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("the menu", MenuShown));
    QuitWithYes(tmux);
    ASSERT_EQ(tmux.WaitForExit(), 0);
  }

  std::vector<std::string> runs = journal.Entries({"DORVALIS_ITEM=Disk usage"}, 1);
  ASSERT_EQ(runs.size(), 1u);
  const std::string& run = runs[0];
  const std::pair<const char*, std::string> expected[] = {
      {"MESSAGE_ID", "9738295966d046a48f3591b079d35cbc"},
      {"SYSLOG_IDENTIFIER", "dorvalis"},
      {"SYSLOG_FACILITY", "10"},
      {"PRIORITY", "6"},
      {"_TRANSPORT", "journal"},
      {"DORVALIS_MENU_FILE", folder / "DORVALIS.DAT"},
      {"DORVALIS_MENU", "Tools"},
      {"DORVALIS_COMMAND", "du -s ."},
      {"DORVALIS_STATUS", "0"},
      {"DORVALIS_UID", "0"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(Field(run, name), value) << name << run;
  EXPECT_TRUE(Field(run, "DORVALIS_TTY").starts_with("/dev/pts/")) << run;
  EXPECT_FALSE(Field(run, "DORVALIS_DURATION_MS").empty()) << run;
  EXPECT_TRUE(Field(run, "MESSAGE").starts_with("run user=")) << run;

  // The session's start, its two runs and its end, one session id on each.
  std::vector<std::string> all = journal.Entries({"SYSLOG_IDENTIFIER=dorvalis"}, 4);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(Field(all[0], "MESSAGE_ID"), "f6acdb03fcb1402cb94d77f135905bae");  // start
  EXPECT_EQ(Field(all[2], "DORVALIS_REPLY_LENGTH"), "3");
  EXPECT_EQ(all[2].find("ann"), std::string::npos) << all[2];
  EXPECT_EQ(Field(all[3], "MESSAGE_ID"), "fcaaeb361600404aa704d5f798c87441");  // end
  EXPECT_EQ(Field(all[3], "DORVALIS_REASON"), "quit");
  std::set<std::string> sessions;
  for (const std::string& line : all) sessions.insert(Field(line, "DORVALIS_SESSION"));
  EXPECT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions.begin()->size(), 32u);
}

}  // namespace
}  // namespace dorvalis::e2e
