// The floor of reading a menu file: the file named by the argument in blocks of 64 KiB, its
// lines counted with memchr, which finds one byte where the reader looks for three. Linked
// statically, like the program.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  static char block[1 << 16];
  int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  long lines = 0;
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) {
    const char* end = block + n;
    for (const char* at = block; (at = static_cast<const char*>(std::memchr(at, '\n', end - at)));
         ++at)
      ++lines;
  }
  ::close(fd);
  std::printf("%ld\n", lines);
  return 0;
}
