// dorvalis-print: hands the job on standard input to the print system for the statically
// linked program, which cannot load libcups itself (the protocol: console/print_helper.h).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "printer/cups_printer.h"

namespace {

// One line, whatever the print system's words hold.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

int NotPrinted(const std::string& cause) {
  std::string line = OneLine(cause) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  return std::fflush(stdout) == 0 ? 1 : 2;
}

}  // namespace

int main(int argc, char**) {
  if (argc > 1) {
    std::fprintf(stderr, "usage: dorvalis-print < job\n");
    return 2;
  }
  std::string job;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      job.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return NotPrinted(std::string("cannot read the listing: ") + std::strerror(errno));
    }
  }
  const dorvalis::PrintOutcome outcome = dorvalis::SubmitToPrintSystem(job);
  return outcome.printed ? 0 : NotPrinted(outcome.cause);
}
