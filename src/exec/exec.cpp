#include "exec/exec.h"

#include <algorithm>

#include "menudata/menudata.h"
#include "screen/screen.h"
#include "text/text.h"

namespace dorvalis {

namespace {

constexpr const char* kDefaultMessage = "Enter Parameter: ";
constexpr const char* kPauseMessage = "Application has finished.  Press <ESC> to return to menu.";

std::string_view SelectedCommand(const Program& program) {
  return program.menus.ItemCommand[program.CurrentMenu][program.CurrentItem];
}

// The empty slot of a menu without items (or past its last item) holds no item.
bool SelectedSlotHoldsItem(const Program& program) {
  return !program.menus.ItemTitle[program.CurrentMenu][program.CurrentItem].empty();
}

// The drive part "X:\" at the start: the drive becomes current with its root as directory.
void ChangeDrive(Console& console, std::string& text) {
  if (FindText(text, ":") != 2) return;
  std::string drive_part = FirstChars(text, 3);
  console.ChangeDirectory(drive_part);
  console.SelectDrive(drive_part);
  if (text.size() < 3)
    throw ConsoleFailure("the command line \"" + drive_part + "\" has no \"\\\" after its drive");
  text.erase(0, 3);
}

// "DIR\ " before the program: DIR becomes the current directory.
void ChangePath(Console& console, std::string& text) {
  int p = FindText(text, "\\ ");
  if (p == 0) return;
  console.ChangeDirectory(FirstChars(text, p - 1));
  text.erase(0, static_cast<std::size_t>(p));
}

// Cuts the text at the first "<"; true when there was one.
bool TakePauseMarker(std::string& text) {
  int p = FindText(text, "<");
  if (p == 0) return false;
  text.resize(static_cast<std::size_t>(p - 1));
  return true;
}

// Runs the command line, noting in the record how it ended or why it did not run.
void RunAndRecord(Console& console, const std::string& command_line, RunRecord& record) {
  try {
    record.end = console.RunCommand(command_line);
  } catch (const ConsoleFailure& failure) {
    record.failed = failure.what();
    console.RecordRun(record);
    throw;
  }
  console.RecordRun(record);
}

// Runs the text, asking first for the parameter that a ">Message" requests.
void RunItemProgram(Program& program, const std::string& text, RunRecord& record) {
  Console& console = program.console;
  int p = FindText(text, ">");
  if (p == 0) {
    console.ClearScreen();
    // An empty text would start the interpreter for interactive use: a shell.
    if (text.empty() && console.Restricted()) {
      record.refused = "an empty command line would start an interactive shell";
      console.RecordRun(record);
      return;
    }
    return RunAndRecord(console, text, record);
  }
  std::string program_text = FirstChars(text, p - 1);
  std::string message = text.substr(static_cast<std::size_t>(p));
  if (message.empty()) message = kDefaultMessage;
  ClearPromptLine(program);
  console.MoveCursor(kPromptRow, kPromptColumn);
  // Two writes: a message of up to 61 characters still fits on the prompt row.
  console.PutText(message);
  console.PutText(" ");
  std::string reply = console.ReadLine("");
  record.reply_given = true;
  record.reply_length = reply.size();
  console.ClearScreen();
  RunAndRecord(console, program_text + " " + (console.Restricted() ? ReplyAsWords(reply) : reply),
               record);
}

void PauseUntilEscape(Console& console) {
  console.NewLine();
  console.PutText(kPauseMessage);
  console.NewLine();
  while (console.WaitKey() != kEscape) {
  }
}

}  // namespace

void RunItemCommand(Program& program) {
  if (!SelectedSlotHoldsItem(program)) return;
  program.ReportInForce = FailureReport::kInvalidCommand;
  Console& console = program.console;
  std::string text(SelectedCommand(program));
  std::string keyword = UpperCase(text);
  if (keyword == "{COMMENT}") return;
  if (keyword == "{REREAD}") {
    console.ClearScreen();
    LoadMenuData(program);
    return;
  }
  ChangeDrive(console, text);
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  ChangePath(console, text);
  bool pause = TakePauseMarker(text);
  RunRecord record;
  record.menu_title = program.menus.MenuTitle[program.CurrentMenu];
  record.item_title = program.menus.ItemTitle[program.CurrentMenu][program.CurrentItem];
  record.command_line = SelectedCommand(program);
  RunItemProgram(program, text, record);
  if (pause) PauseUntilEscape(console);
  console.ClearScreen();
}

std::string ReplyAsWords(std::string_view reply) {
  std::string words;
  std::size_t at = 0;
  for (;;) {
    at = reply.find_first_not_of(' ', at);
    if (at == std::string_view::npos) return words;
    std::size_t end = std::min(reply.find(' ', at), reply.size());
    if (!words.empty()) words += ' ';
    words += '\'';
    for (char c : reply.substr(at, end - at)) {
      if (c == '\'')
        words += "'\\''";  // close the quote, a quoted quote, open again
      else
        words += c;
    }
    words += '\'';
    at = end;
  }
}

void InvalidCommandReport(Program& program) {
  Console& console = program.console;
  console.ClearScreen();
  for (const std::string& line :
       {std::string("Execution error. The following command line in DORVALIS.DAT is not valid:"),
        std::string(SelectedCommand(program)), std::string(),
        std::string("Please use the following format: []=optional"),
        std::string("{COMMENT}  Only this in the command line means its a comment."),
        std::string("[Drive:Path\\] Filename.Ext [Parameters] [>Message] [<]"),
        std::string("Ex. A:\\QPRO\\ QPRO.bat >Quattro Pro file to Load: <"), std::string()}) {
    console.PutText(line);
    console.NewLine();
  }
  console.EndProgram(1);
}

}  // namespace dorvalis
