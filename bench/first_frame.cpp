// The floor of start-up: raw mode (any full-screen program needs it, and it keeps the
// bytes as they are), then the bytes of the file named by the argument in one write.
// Linked statically, so that start-up is only exec, one read and one write.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  termios mode{};
  if (::tcgetattr(STDIN_FILENO, &mode) == 0) {
    ::cfmakeraw(&mode);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  }
  static char frame[1 << 20];
  int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  ssize_t n = ::read(fd, frame, sizeof frame);
  ::close(fd);
  if (n > 0 && ::write(STDOUT_FILENO, frame, static_cast<size_t>(n)) != n) return 1;
  // Stays like a menu would, until the bench ends it; with --exit-on-key until a key, the
  // floor of a quit.
  const bool exit_on_key = argc > 2 && argv[2][0] == '-';
  char key;
  while (::read(STDIN_FILENO, &key, 1) > 0) {
    if (exit_on_key) return 0;
  }
  return 0;
}
