// The floor of an idle session: raw mode, the program's first frame in one write (the file
// named by the argument), then at each turn of the wall clock's second one wake-up and one
// write of as many bytes as the program's clock update (the cursor back one cell, a digit),
// with no signal and no timer: a wait for the terminal that times out. What is left of an
// idle session's CPU above it is the program's own.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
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
  char digit = '0';
  for (;;) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Just after the turn, as the program's tick.
    timespec wait{0, 1000000000L - now.tv_nsec + 1000000L};
    if (wait.tv_nsec >= 1000000000L) {
      wait.tv_sec = 1;
      wait.tv_nsec -= 1000000000L;
    }
    pollfd terminal{STDIN_FILENO, POLLIN, 0};
    if (::ppoll(&terminal, 1, &wait, nullptr) > 0) {
      char keys[4096];
      if (::read(STDIN_FILENO, keys, sizeof keys) <= 0) return 0;
      continue;
    }
    digit = digit == '9' ? '0' : static_cast<char>(digit + 1);
    const char update[] = {'\x1b', '[', '1', 'D', digit};
    if (::write(STDOUT_FILENO, update, sizeof update) != static_cast<ssize_t>(sizeof update))
      return 1;
  }
}
