// The floor of an item's run: raw mode, then for every read of keys the bytes Dorvalis
// wrote before its child (the first file), the interpreter started with -c and the command
// line and waited for, then the bytes Dorvalis wrote after its child (the second file),
// each in one write. The same child, the same interpreter's start and exit, the same
// bytes: what is left to the program is its handover of the terminal.
//
//   run_child BEFORE AFTER INTERPRETER COMMAND
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

long ReadFile(const char* path, char* into, long size) {
  int fd = ::open(path, O_RDONLY);
  if (fd < 0) return -1;
  ssize_t n = ::read(fd, into, static_cast<size_t>(size));
  ::close(fd);
  return n;
}

bool WriteAll(const char* bytes, long n) {
  return n <= 0 || ::write(STDOUT_FILENO, bytes, static_cast<size_t>(n)) == n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  static char before[1 << 16], after[1 << 20];
  const long before_n = ReadFile(argv[1], before, sizeof before);
  const long after_n = ReadFile(argv[2], after, sizeof after);
  if (before_n < 0 || after_n <= 0) return 1;
  termios mode{};
  if (::tcgetattr(STDIN_FILENO, &mode) == 0) {
    ::cfmakeraw(&mode);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  }
  if (::write(STDOUT_FILENO, "ready", 5) != 5) return 1;
  char* child_argv[] = {argv[3], const_cast<char*>("-c"), argv[4], nullptr};
  char keys[4096];
  while (::read(STDIN_FILENO, keys, sizeof keys) > 0) {
    if (!WriteAll(before, before_n)) return 1;
    // posix_spawn: the cheapest start of a process that the C library has.
    pid_t child = 0;
    if (::posix_spawn(&child, argv[3], nullptr, nullptr, child_argv, environ) != 0) return 1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WriteAll(after, after_n)) return 1;
  }
  return 0;
}
