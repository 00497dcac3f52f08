// Dorvalis: a full-screen menu shell for the terminal.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/command_line.h"
#include "menudata/menu_check.h"
#include "menudata/menudata.h"
#include "system/accounts.h"
#include "system/descendants.h"
#include "system/real_world.h"
#include "system/system_log.h"
#include "terminal/terminal_console.h"
#include "text/text.h"
#include "version.h"

namespace {

// A message on standard error, which is the terminal too: a cause may hold names from the
// menu file (a folder, a command line), so its control characters are shown, not sent.
void Complain(const dorvalis::CommandLine& line, const std::string& text) {
  std::fprintf(stderr, "dorvalis: %s\n", dorvalis::VisibleText(text, line.utf8).c_str());
}

// The journal where it runs, else /dev/log; or the syslog form alone to the socket named.
dorvalis::LogSockets LogSocketsOf(const dorvalis::CommandLine& line) {
  if (!line.log_socket.empty()) return {.journal = "", .syslog = line.log_socket};
  return {.journal = dorvalis::kJournalSocket, .syslog = dorvalis::kSystemLogSocket};
}

// Settings that were not taken (a bad DORVALIS_COLORS).
void ComplainOfSettings(const dorvalis::CommandLine& line) {
  for (const std::string& warning : line.warnings) Complain(line, warning);
}

// Where the menu file is looked for when none is named.
std::vector<std::string> MenuFolders(const dorvalis::CommandLine& line) {
  return dorvalis::MenuFileFolders(line.config_home.c_str(), line.home.c_str(),
                                   dorvalis::kSystemMenuFolder);
}

// The terminal is back and every message written: the console's memory and descriptors are
// left to the exit, which releases them at once, rather than freed piece by piece.
[[noreturn]] void EndNow(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

int RunMenu(const dorvalis::CommandLine& line, dorvalis::MenuFileLookup lookup) {
  std::string why;
  // Restricted, nothing that an item starts may outlive the session: this process adopts
  // what its items leave behind, and ends it all with the session.
  if (line.restricted && !dorvalis::AdoptOrphans(&why)) {
    Complain(line, "the restricted mode cannot hold what its items start: " + why);
    return 2;
  }
  auto console = dorvalis::TerminalConsole::Open(&why, dorvalis::TerminalOptionsOf(line));
  if (!console) {
    ComplainOfSettings(line);
    Complain(line, why);
    return 2;
  }
  if (line.restricted) {
    console->Restrict();
    if (!console->ReapOrphans(&why)) {
      console->Close(2);
      Complain(line, why);
      return 2;
    }
  }
  console->ShowMenusTo(dorvalis::MenuViewerLookup(dorvalis::CurrentViewer));
  console->LookForMenuFile(std::move(lookup));
  if (line.log)
    console->KeepRunRecords(dorvalis::SystemRunLog(
        LogSocketsOf(line), {.user = line.login_name, .ssh_client = line.ssh_client}));
  console->RecordSessionStart();
  int status = 1;
  std::optional<std::string> escaped;  // a failure that no report met
  try {
    status = dorvalis::RunDorvalis(*console, line.settings);
  } catch (const std::exception& e) {
    escaped = e.what();
  }
  console->RecordSessionEnd(
      dorvalis::SessionEndReason(status, escaped ? *escaped : console->FailureCause()));
  console->Close(status);
  if (line.restricted) dorvalis::EndDescendants();
  // Once the terminal is back, where it stays: what the menu could not show.
  ComplainOfSettings(line);
  if (escaped)
    Complain(line, *escaped);
  else if (!console->FailureCause().empty())
    Complain(line, console->FailureCause());
  EndNow(status);
}

// --check: the terminal is not touched. Restricted, by the restricted mode's rules too. The
// menus as this account sees them, or as the one named with --for. With --as, the file
// given judged in the place of the one at that path.
int CheckMenuFile(const dorvalis::CommandLine& line) {
  std::string why;
  dorvalis::MenuViewerLookup viewer(dorvalis::CurrentViewer);
  if (line.check_for) {
    dorvalis::MenuViewer named;
    if (!dorvalis::LookUpViewer(*line.check_for, &named, &why)) {
      Complain(line, "--for " + *line.check_for + ": " + why);
      return 2;
    }
    viewer = dorvalis::MenuViewerLookup(std::move(named));
  }
  dorvalis::NameServiceAccounts names;
  dorvalis::MapLargeBlocksEachTime();
  const dorvalis::MenuFileCheck check = dorvalis::CheckMenuFiles(
      dorvalis::OpenMenuFilesToCheck(line.check_file, line.check_as, MenuFolders(line),
                                     dorvalis::MenuFileName, line.restricted),
      line.restricted, {.viewer = &viewer, .names = &names, .named = line.check_for.has_value()});
  std::fputs(check.report.c_str(), stdout);
  return check.status;
}

}  // namespace

int main(int argc, char** argv) {
  using dorvalis::StartAction;
  const dorvalis::CommandLine line = dorvalis::ReadCommandLine(
      {argv, argv + argc}, [](const char* name) { return std::getenv(name); });
  switch (line.action) {
    case StartAction::kShowHelp:
      std::fputs(dorvalis::UsageText(dorvalis::kSystemMenuFolder).c_str(), stdout);
      return 0;
    case StartAction::kShowVersion:
      std::printf("dorvalis %s\n", dorvalis::kVersion);
      return 0;
    case StartAction::kBadUsage:
      std::fprintf(stderr, "dorvalis: %s\n%s", line.problem.c_str(),
                   dorvalis::UsageText(dorvalis::kSystemMenuFolder).c_str());
      return 2;
    case StartAction::kRefuseCommand:
      std::fputs("dorvalis: this is a menu; it runs no command given to it with -c\n", stderr);
      return 1;
    case StartAction::kCheckMenuFile:
      return CheckMenuFile(line);
    case StartAction::kRunMenu:
      break;
  }
  dorvalis::MenuFileLookup lookup{
      .named_file = "", .folders = MenuFolders(line), .current_folder = ""};
  if (line.start_place) {
    std::string cause;
    if (!dorvalis::EnterStartPlace(*line.start_place, &lookup, &cause)) {
      std::fprintf(stderr, "dorvalis: %s: %s\n", line.start_place->c_str(), cause.c_str());
      return 2;
    }
  }
  return RunMenu(line, std::move(lookup));
}
