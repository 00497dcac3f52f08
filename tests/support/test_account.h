#pragma once
// A throw-away account for tests that need one other than root: made with useradd when the
// tests run as root, removed again when the test ends. Without root, or when useradd fails,
// it is not usable and says why, for GTEST_SKIP.
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

namespace dorvalis::testing {

class TestAccount {
 public:
  TestAccount() {
    if (::geteuid() != 0) {
      why_not_ = "the tests do not run as root, so no account can be made";
      return;
    }
    static std::atomic<int> made{0};
    name_ = "dorvalis-t" + std::to_string(::getpid()) + "-" + std::to_string(made++);
    // useradd waits for no lock of /etc/passwd: tests running side by side take turns.
    for (int attempt = 0; attempt < 50 && !made_; ++attempt) {
      made_ = Shell("useradd --system --no-create-home --user-group --shell /usr/sbin/nologin " +
                    name_);
      if (!made_) Nap();
    }
    const passwd* entry = made_ ? ::getpwnam(name_.c_str()) : nullptr;
    if (!entry) {
      why_not_ = "useradd could not make the account " + name_;
      return;
    }
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
  }
  ~TestAccount() {
    for (int attempt = 0; attempt < 50 && made_; ++attempt) {
      made_ = !Shell("userdel " + name_);
      if (made_) Nap();
    }
  }
  TestAccount(const TestAccount&) = delete;
  TestAccount& operator=(const TestAccount&) = delete;

  bool Usable() const { return why_not_.empty(); }
  const std::string& WhyNot() const { return why_not_; }
  const std::string& Name() const { return name_; }
  uid_t Uid() const { return uid_; }
  gid_t Gid() const { return gid_; }

  // What `work` returns when run in a child process as this account; "child failed: ..."
  // when the child could not become it or did not report.
  std::string RunAs(const std::function<std::string()>& work) const {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "child failed: pipe";
    pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_ends[0]);
      std::string result =
          ::setgroups(0, nullptr) == 0 && ::setgid(gid_) == 0 && ::setuid(uid_) == 0
              ? work()
              : "child failed: cannot become the account";
      [[maybe_unused]] ssize_t n = ::write(pipe_ends[1], result.data(), result.size());
      ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
      result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return "child failed: fork";
    return result;
  }

 private:
  static bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  static void Nap() {
    const timespec pause{0, 100 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }

  std::string name_;
  std::string why_not_;
  bool made_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

}  // namespace dorvalis::testing
