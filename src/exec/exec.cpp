#include "exec/exec.h"

#include <optional>

#include "menudata/command_syntax.h"
#include "menudata/menudata.h"
#include "screen/screen.h"
#include "text/cp437.h"
#include "text/text.h"

namespace dorvalis {

namespace {

constexpr const char* kDefaultMessage = "Enter Parameter: ";
constexpr const char* kToMenu = "  Press <ESC> to return to menu.";

std::string_view SelectedCommand(const Program& program) {
  return program.menus.ItemCommand[program.CurrentMenu][program.CurrentItem];
}

// A text of the command line as the screen shows it: as the titles are shown.
std::string Shown(const Program& program, std::string_view text) {
  return program.menus.Utf8Command(program.CurrentMenu, program.CurrentItem) ? Utf8ToCells(text)
                                                                             : std::string(text);
}

// The empty slot of a menu without items (or past its last item) holds no item.
bool SelectedSlotHoldsItem(const Program& program) {
  return !program.menus.ItemTitle[program.CurrentMenu][program.CurrentItem].empty();
}

// The drive part "X:\" at the start: the drive becomes current with its root as directory.
void ChangeDrive(Console& console, const CommandPieces& pieces) {
  if (!pieces.drive_part) return;
  std::string drive_part(*pieces.drive_part);
  console.ChangeDirectory(drive_part);
  console.SelectDrive(drive_part);
  if (pieces.drive_too_short)
    throw ConsoleFailure("the command line \"" + drive_part + "\" has no \"\\\" after its drive");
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

// Runs nothing: the record and a notice on the menu screen say why.
void Refuse(Program& program, RunRecord& record, const std::string& why) {
  record.refused = why;
  program.console.RecordRun(record);
  ShowNotDone(program, "Not run", why);
}

// Asks for the parameter on the prompt line, the rest of the menu screen in view; none when
// the prompt was left, which leaves the prompt line blank for the menu.
std::optional<std::string> AskForReply(Program& program, std::string_view message) {
  Console& console = program.console;
  ClearPromptLine(program);
  console.MoveCursor(kPromptRow, kPromptColumn);
  // Two writes: a message of up to 61 characters still fits on the prompt row.
  console.PutText(message.empty() ? std::string(kDefaultMessage) : Shown(program, message));
  console.PutText(" ");
  std::optional<std::string> reply = console.ReadLine("");
  if (!reply) ClearLeftPrompt(program);
  return reply;
}

// Runs the program text, asking first for the parameter that a ">Message" requests. False
// when nothing runs: the prompt was left, or the restricted mode refused (a notice on the
// menu screen has said why).
bool RunItemProgram(Program& program, const CommandPieces& pieces, RunRecord& record) {
  Console& console = program.console;
  const bool restricted = console.Restricted();
  std::string program_text(pieces.program);
  // Without a program the reply would be the whole command, and an empty one a shell.
  if (restricted && ProgramTextIsBlank(program_text)) {
    Refuse(program, record, "the item names no program");
    return false;
  }
  if (!pieces.message) {
    console.ClearScreen();
    RunAndRecord(console, program_text, record);
    return true;
  }
  // Inside an open quote the reply's own quotes would end it and run what follows.
  if (restricted && ProgramTextLeavesQuoteOpen(program_text)) {
    Refuse(program, record, "the item leaves a quote open before its reply");
    return false;
  }
  std::optional<std::string> asked = AskForReply(program, *pieces.message);
  if (!asked) return false;
  const std::string& reply = *asked;
  record.reply_given = true;
  record.reply_length = reply.size();
  // An option can make a program run commands (find -exec, tar --checkpoint-action).
  if (restricted && reply.starts_with('-')) {
    Refuse(program, record, "a reply may not begin with \"-\"");
    return false;
  }
  console.ClearScreen();
  RunAndRecord(console, program_text + " " + (restricted ? ReplyAsArgument(reply) : reply), record);
  return true;
}

// A program that failed (a status other than 0, or a signal) must not vanish under the menu:
// its message stays until ESC, as after a pause marker.
bool Failed(const RunEnd& end) {
  return end.exit_status != 0 || end.signal != 0;
}

// The pause's message: how the program ended, and the key that goes on.
std::string PauseMessage(const RunEnd& end) {
  if (end.signal != 0)
    return "Application ended by signal " + std::to_string(end.signal) + "." + kToMenu;
  if (end.exit_status != 0)
    return "Application ended with status " + std::to_string(end.exit_status) + "." + kToMenu;
  return std::string("Application has finished.") + kToMenu;
}

void PauseUntilEscape(Console& console, const RunEnd& end) {
  console.NewLine();
  console.PutText(PauseMessage(end));
  console.NewLine();
  while (console.WaitKey() != kEscape) {
  }
}

void Reload(Program& program) {
  std::string refusal;
  if (!ReloadMenuData(program, &refusal)) ShowNotDone(program, "Not reloaded", refusal);
}

}  // namespace

void RunItemCommand(Program& program) {
  if (!SelectedSlotHoldsItem(program)) return;
  program.ReportInForce = FailureReport::kInvalidCommand;
  Console& console = program.console;
  const std::string line(SelectedCommand(program));
  const std::string keyword = UpperCase(line);
  if (keyword == "{COMMENT}") return;
  if (keyword == "{REREAD}") return Reload(program);
  const CommandPieces pieces = SplitCommandLine(line);
  ChangeDrive(console, pieces);
  if (pieces.directory) console.ChangeDirectory(std::string(*pieces.directory));
  RunRecord record;
  record.menu_title = program.menus.MenuTitle[program.CurrentMenu];
  record.item_title = program.menus.ItemTitle[program.CurrentMenu][program.CurrentItem];
  record.command_line = line;
  if (!RunItemProgram(program, pieces, record)) return;
  if (pieces.pause || Failed(*record.end)) PauseUntilEscape(console, *record.end);
  console.ClearScreen();
}

std::string ReplyAsArgument(std::string_view reply) {
  if (reply.empty()) return "";
  std::string quoted = "'";
  for (char c : reply) {
    if (c == '\'')
      quoted += "'\\''";  // close the quote, a quoted quote, open again
    else
      quoted += c;
  }
  return quoted + "'";
}

void InvalidCommandReport(Program& program) {
  Console& console = program.console;
  console.ClearScreen();
  for (const std::string& line :
       {std::string("Execution error. The following command line in DORVALIS.DAT is not valid:"),
        Shown(program, SelectedCommand(program)), std::string(),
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
