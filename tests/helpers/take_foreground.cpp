// A program of an item that makes a process group of its own the terminal's foreground, as
// a job-control shell run from the menu does: a child of it in a new group takes the
// foreground, then
//   take_foreground end         ends at once, and this process after it;
//   take_foreground stay FILE   stays (FILE.taken tells when the foreground is taken); this
//                               process writes "hup" to FILE when SIGHUP comes and then
//                               ends, and the child with the hangup.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

namespace {

const char* hup_file = nullptr;

void NoteHangup(int) {
  int fd = ::open(hup_file, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd >= 0) {
    [[maybe_unused]] ssize_t n = ::write(fd, "hup\n", 4);
    ::close(fd);
  }
  ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const bool stay = std::strcmp(argv[1], "stay") == 0;
  if (stay && argc < 3) return 2;
  hup_file = stay ? argv[2] : nullptr;
  if (stay) std::signal(SIGHUP, NoteHangup);
  pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGHUP, SIG_DFL);
    std::signal(SIGTTOU, SIG_IGN);  // from the background, as a shell takes it
    ::setpgid(0, 0);
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    if (stay) {
      std::string taken = std::string(hup_file) + ".taken";
      ::close(::open(taken.c_str(), O_WRONLY | O_CREAT, 0644));
      ::sleep(30);
    }
    ::_exit(0);
  }
  int status = 0;
  if (!stay) return ::waitpid(child, &status, 0) == child ? 0 : 1;
  ::sleep(30);
  return 0;
}
