// The floor of a key's reply: raw mode, then for every read of keys the bytes of the file
// named by the argument, in one write. Given the bytes Dorvalis sent for a kind of key, its
// latency is what the pseudo-terminal costs for a reply of that size.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  static char reply[1 << 20];
  int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  ssize_t n = ::read(fd, reply, sizeof reply);
  ::close(fd);
  if (n <= 0) return 1;
  termios mode{};
  if (::tcgetattr(STDIN_FILENO, &mode) == 0) {
    ::cfmakeraw(&mode);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  }
  // The bench sends keys only after this, when raw mode is on.
  if (::write(STDOUT_FILENO, "ready", 5) != 5) return 1;
  char keys[4096];
  while (::read(STDIN_FILENO, keys, sizeof keys) > 0)
    if (::write(STDOUT_FILENO, reply, static_cast<size_t>(n)) != n) return 1;
  return 0;
}
