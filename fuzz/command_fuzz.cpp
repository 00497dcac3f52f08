// Command-line processing on arbitrary command lines and replies: no crash, and every text
// handed to the interpreter or to a directory change is built only from pieces of the
// command line and the reply; in the restricted mode the reply follows as one argument that
// a POSIX shell reads back exactly, with nothing of it outside quotes, and no reply that
// begins with "-" and no blank program text is ever run.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "exec/exec.h"
#include "support/scripted_console.h"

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

// The words of text as a POSIX shell reads them, when it holds nothing but blanks,
// single-quoted parts and \' between them; nothing otherwise.
std::optional<std::vector<std::string>> QuotedWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\'') {
      word += '\'';
      in_word = true;
      ++i;
    } else if (text[i] == '\'') {
      std::size_t end = text.find('\'', i + 1);
      if (end == std::string::npos) return std::nullopt;
      word += text.substr(i + 1, end - i - 1);
      in_word = true;
      i = end;
    } else {
      return std::nullopt;  // a character the shell would act on or read unquoted
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// Restricted: a piece of the line that is not blank, a blank, and the reply quoted whole as
// one argument (nothing for an empty reply); never a reply that begins with "-".
bool BuiltFromPiecesAndOneArgument(const dorvalis::ScriptedConsole::Run& run,
                                   const std::string& line, const std::string& reply) {
  if (run.kind == dorvalis::ScriptedConsole::Run::kChangeDirectory)
    return BuiltFromPieces(run, line, reply);
  if (run.text.find_first_not_of(' ') == std::string::npos) return false;
  if (IsPieceOf(run.text, line)) return true;
  if (!reply.empty() && reply.front() == '-') return false;
  const std::vector<std::string> expected =
      reply.empty() ? std::vector<std::string>{} : std::vector<std::string>{reply};
  for (std::size_t blank = run.text.find(' '); blank != std::string::npos;
       blank = run.text.find(' ', blank + 1)) {
    if (IsPieceOf(run.text.substr(0, blank), line) &&
        QuotedWords(run.text.substr(blank + 1)) == expected)
      return true;
  }
  return false;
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
  console.Type({dorvalis::kEnterKey, dorvalis::kEscapeKey});

  const bool restricted = input.ConsumeBool();
  if (restricted) console.Restrict();

  dorvalis::Program program(console);
  program.menus.MenuCount = 1;
  program.menus.Set(program.menus.ItemTitle[1][1], "T");
  program.menus.Set(program.menus.ItemCommand[1][1], line);
  try {
    dorvalis::RunItemCommand(program);
  } catch (const dorvalis::ConsoleFailure&) {
  } catch (const dorvalis::ScriptExhausted&) {
  }
  for (const auto& run : console.runs) {
    if (run.kind == dorvalis::ScriptedConsole::Run::kSelectDrive) {
      if (!IsPieceOf(run.text, line)) std::abort();
    } else if (restricted ? !BuiltFromPiecesAndOneArgument(run, line, reply)
                          : !BuiltFromPieces(run, line, reply)) {
      std::abort();
    }
  }
  return 0;
}
