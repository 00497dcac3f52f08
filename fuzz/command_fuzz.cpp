// Command-line processing on arbitrary command lines and replies: no crash, and every text
// handed to the interpreter or to a directory change is built only from pieces of the
// command line and the reply.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/scripted_console.h"
#include "exec/exec.h"

namespace {

bool IsPieceOf(const std::string& piece, const std::string& whole) {
  return whole.find(piece) != std::string::npos;
}

// A program run is a piece of the line, or a piece, a blank and the reply.
bool BuiltFromPieces(const dorvalis::ScriptedConsole::Run& run, const std::string& line,
                     const std::string& reply) {
  using Run = dorvalis::ScriptedConsole::Run;
  if (run.kind == Run::kChangeDirectory)
    return run.text.rfind("cd ", 0) == 0 && IsPieceOf(run.text.substr(3), line);
  if (IsPieceOf(run.text, line)) return true;
  std::string tail = " " + reply;
  return run.text.size() >= tail.size() &&
         run.text.compare(run.text.size() - tail.size(), tail.size(), tail) == 0 &&
         IsPieceOf(run.text.substr(0, run.text.size() - tail.size()), line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::string line = input.ConsumeRandomLengthString(255);
  std::string typed = input.ConsumeRandomLengthString(300);

  dorvalis::ScriptedConsole console;
  console.files["dorvalis.dat"] = "-M\rT\r" + line + "\r";
  // The reply as the line editor keeps it: printable characters, then Enter and ESC.
  std::string reply;
  for (char c : typed) {
    if (c >= 32 && c <= 126 && reply.size() < 255) reply += c;
    if (c >= 32 && c <= 126) console.TypeText(std::string(1, c));
  }
  console.Type({std::string{dorvalis::kEnter}, std::string{dorvalis::kEscape}});

  dorvalis::Program program(console);
  program.menus.MenuCount = 1;
  program.menus.ItemTitle[1][1] = "T";
  program.menus.ItemCommand[1][1] = line;
  try {
    dorvalis::RunItemCommand(program);
  } catch (const dorvalis::ConsoleFailure&) {
  } catch (const dorvalis::ScriptExhausted&) {
  }
  for (const auto& run : console.runs) {
    if (run.kind == dorvalis::ScriptedConsole::Run::kSelectDrive) {
      if (!IsPieceOf(run.text, line)) std::abort();
    } else if (!BuiltFromPieces(run, line, reply)) {
      std::abort();
    }
  }
  return 0;
}
