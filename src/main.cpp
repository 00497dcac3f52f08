// Dorvalis: a full-screen menu shell for the terminal.
#include <cstdio>
#include <exception>

#include "app/app.h"
#include "console/terminal_console.h"

int main() {
  std::string why;
  auto console = dorvalis::TerminalConsole::Open(why);
  if (!console) {
    std::fprintf(stderr, "dorvalis: %s\n", why.c_str());
    return 2;
  }
  int status = 1;
  try {
    status = dorvalis::RunDorvalis(*console);
  } catch (const std::exception& e) {
    console->Close(status);
    std::fprintf(stderr, "dorvalis: %s\n", e.what());
    return status;
  }
  console->Close(status);
  return status;
}
