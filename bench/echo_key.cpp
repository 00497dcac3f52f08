// The trivial responder: raw mode, then one byte written back for every read of keys.
// Its latency is the floor of the pseudo-terminal round trip that the bench can measure.
#include <termios.h>
#include <unistd.h>

int main() {
  termios mode{};
  if (::tcgetattr(STDIN_FILENO, &mode) == 0) {
    ::cfmakeraw(&mode);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  }
  [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, "ready", 5);
  char keys[64];
  while (::read(STDIN_FILENO, keys, sizeof keys) > 0) {
    if (keys[0] == 'q') break;
    n = ::write(STDOUT_FILENO, ".", 1);
  }
  return 0;
}
