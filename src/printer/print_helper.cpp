/*
 * Runs another program as a child with a pipe on each of its standard streams, and turns what it
 * wrote and how it ended into a PrintOutcome. SubmitThroughPrintHelper opens the pipes, spawns the
 * child and closes the child's ends here. Exchange then moves the data, and only after it returns
 * is the child waited for and its status judged by Outcome. Waiting first could hang, with the
 * child blocked on a full pipe. A descriptor of -1 means closed throughout.
 */
#include "printer/print_helper.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "system/child_signals.h"

extern char** environ;

namespace dorvalis {

namespace {

// More than any cause or diagnostic worth showing; the rest is read and dropped.
constexpr std::size_t kAnswerLimit = 4096;

// The helper's name rather than its path, so that the notice can show the cause whole.
std::string HelperCause(const std::string& what) {
  return std::string(kPrintHelperName) + " " + what;
}

std::string CannotRun(int error) {
  return std::string("cannot run ") + kPrintHelperName + ": " + std::strerror(error);
}

PrintOutcome NotPrinted(std::string cause) {
  return PrintOutcome{false, std::move(cause)};
}

// Resetting to -1 makes a second call harmless: Exchange closes ends early, and the Pipe
// destructor later cannot close a number that has since been reused.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    CloseFd(read);
    CloseFd(write);
  }
  bool Open() {
    int fds[2];
    // Close-on-exec leaves the child just its dup2 copies. If it inherited the write end of its
    // own input, it would never see the end of the job.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
};

// Reads what is there into `text` (up to the limit); false at the end or on an error.
bool ReadSome(int fd, std::string& text) {
  char buffer[4096];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  // With 4000 bytes held and 500 read, room is 96, so 404 are dropped. Reading goes on past the
  // limit so that the child never blocks on a full pipe.
  std::size_t room = kAnswerLimit - std::min(kAnswerLimit, text.size());
  text.append(buffer, std::min(room, static_cast<std::size_t>(n)));
  return true;
}

// Writes the job while reading both answers, so that a helper that writes before it has
// read everything cannot leave both sides waiting on each other. Returns once the job is
// written or refused and both answers have ended.
void Exchange(int& job_fd, std::string_view job, int& out_fd, std::string& out, int& err_fd,
              std::string& err) {
  ::fcntl(job_fd, F_SETFL, O_NONBLOCK);
  if (job.empty()) CloseFd(job_fd);
  while (job_fd >= 0 || out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    nfds_t count = 0;
    for (int fd : {job_fd, out_fd, err_fd}) {
      if (fd >= 0)
        fds[count++] = pollfd{fd, static_cast<short>(fd == job_fd ? POLLOUT : POLLIN), 0};
    }
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      // poll also reports hang-ups and errors unasked; the read or write below then meets the end
      // or the error and closes that descriptor.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == job_fd) {
        // The write may be partial: if 65536 of 100000 bytes are taken, 34464 stay for the next
        // round.
        ssize_t n = ::write(job_fd, job.data(), job.size());
        if (n > 0) job.remove_prefix(static_cast<std::size_t>(n));
        // EPIPE: the helper wants no more of it; its answer says why.
        if (job.empty() || (n < 0 && errno != EINTR && errno != EAGAIN)) CloseFd(job_fd);
      } else if (fds[i].fd == out_fd) {
        if (!ReadSome(out_fd, out)) CloseFd(out_fd);
      } else if (!ReadSome(err_fd, err)) {
        CloseFd(err_fd);
      }
    }
  }
  CloseFd(job_fd);
  CloseFd(out_fd);
  CloseFd(err_fd);
}

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Exit status 1 without a cause on standard output counts as the helper's own failure. Status 2
// with a usage line on standard error gives "dorvalis-print ended with status 2: usage: ...".
PrintOutcome Outcome(int status, const std::string& out, const std::string& err) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return PrintOutcome{true, {}};
  std::string cause = FirstLine(out);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1 && !cause.empty()) return NotPrinted(cause);
  if (WIFSIGNALED(status)) {
    const int signal_number = WTERMSIG(status);
    cause = HelperCause("was ended by signal " + std::to_string(signal_number) + " (" +
                        ::strsignal(signal_number) + ")");
  } else {
    cause = HelperCause("ended with status " + std::to_string(WEXITSTATUS(status)));
  }
  if (std::string why = FirstLine(err); !why.empty()) cause += ": " + why;
  return NotPrinted(cause);
}

}  // namespace

std::string PrintHelperPath() {
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
  // readlink adds no terminator and cuts silently, so a result that fills the buffer is not used.
  if (n > 0 && static_cast<std::size_t>(n) < sizeof self) {
    std::string beside(self, static_cast<std::size_t>(n));
    beside.erase(beside.rfind('/') + 1);
    beside += kPrintHelperName;
    if (::access(beside.c_str(), F_OK) == 0) return beside;
  }
  return DORVALIS_INSTALLED_PRINT_HELPER;
}

PrintOutcome SubmitThroughPrintHelper(const std::string& helper, const std::string& job) {
  Pipe job_pipe, out_pipe, err_pipe;
  if (!job_pipe.Open() || !out_pipe.Open() || !err_pipe.Open()) return NotPrinted(CannotRun(errno));

  posix_spawn_file_actions_t actions;
  int error = posix_spawn_file_actions_init(&actions);
  if (error != 0) return NotPrinted(CannotRun(error));
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, job_pipe.read, STDIN_FILENO);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, out_pipe.write, STDOUT_FILENO);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, err_pipe.write, STDERR_FILENO);
  DefaultSignalsInChild defaults;
  if (error == 0) error = defaults.error;

  // Held to the end of the function, so that a write in Exchange to a child that has gone fails
  // with EPIPE instead of raising a fatal signal.
  SigpipeBlock no_sigpipe;
  std::string program = helper;
  char* argv[] = {program.data(), nullptr};
  pid_t child = 0;
  if (error == 0) {
    error = posix_spawn(&child, helper.c_str(), &actions, &defaults.attributes, argv, environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return NotPrinted(CannotRun(error));
  // While this process held a write end of the answers, Exchange would never see them end.
  CloseFd(job_pipe.read);
  CloseFd(out_pipe.write);
  CloseFd(err_pipe.write);

  std::string out, err;
  Exchange(job_pipe.write, job, out_pipe.read, out, err_pipe.read, err);

  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(child, &status, 0);
  } while (done < 0 && errno == EINTR);
  if (done != child) return NotPrinted(HelperCause("was lost: ") + std::strerror(errno));
  return Outcome(status, out, err);
}

}  // namespace dorvalis
