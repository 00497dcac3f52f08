// The floor of start-up: raw mode (any full-screen program needs it, and it keeps the
// bytes as they are), then the bytes of the file named by the argument in one write.
// Linked statically, so that start-up is only exec, one read and one write.
//
//   first_frame FRAME [--exit-on-key [EXIT_BYTES]]
//
// With --exit-on-key it is the floor of a quit: at a key, the bytes of the second file (the
// program's own at its end) in one write, the modes from before put back after the output
// has drained, and the end.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

static ssize_t ReadFile(const char* path, char* into, size_t size) {
  int fd = ::open(path, O_RDONLY);
  if (fd < 0) return -1;
  ssize_t n = ::read(fd, into, size);
  ::close(fd);
  return n;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  termios mode{}, shell{};
  const bool have_shell = ::tcgetattr(STDIN_FILENO, &shell) == 0;
  if (have_shell) {
    mode = shell;
    ::cfmakeraw(&mode);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  }
  static char frame[1 << 20], end[1 << 16];
  const ssize_t n = ReadFile(argv[1], frame, sizeof frame);
  if (n < 0) return 1;
  if (n > 0 && ::write(STDOUT_FILENO, frame, static_cast<size_t>(n)) != n) return 1;
  const ssize_t end_n = argc > 3 ? ReadFile(argv[3], end, sizeof end) : 0;
  if (end_n < 0) return 1;
  // Stays like a menu would, until the bench ends it; with --exit-on-key until a key, the
  // floor of a quit.
  const bool exit_on_key = argc > 2 && argv[2][0] == '-';
  char key;
  while (::read(STDIN_FILENO, &key, 1) > 0) {
    if (!exit_on_key) continue;
    if (end_n > 0 && ::write(STDOUT_FILENO, end, static_cast<size_t>(end_n)) != end_n) return 1;
    if (have_shell) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &shell);
    return 0;
  }
  return 0;
}
