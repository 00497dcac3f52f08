#include "app/app.h"

#include "app/movement.h"
#include "exec/exec.h"
#include "listing/listing.h"
#include "menudata/menudata.h"
#include "screen/screen.h"
#include "search/search.h"
#include "text/text.h"

namespace dorvalis {

namespace {

void ShowReportInForce(Program& program) {
  if (program.ReportInForce == FailureReport::kDataFile) {
    DataFileReport(program);
  } else {
    InvalidCommandReport(program);
  }
}

}  // namespace

int RunDorvalis(Console& console, const Settings& settings) {
  Program program(console, settings);
  try {
    try {
      StartUp(program);
      RunMainLoop(program);
    } catch (const ConsoleFailure& failure) {
      console.NoteFailureCause(failure.what());
      ShowReportInForce(program);
    }
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return 0;
}

void StartUp(Program& program) {
  Console& console = program.console;
  program.CurrentMenu = program.CurrentItem = program.PageTop = 1;
  program.ForeColour = program.settings.colours.fore;
  program.BackColour = program.settings.colours.back;
  program.AccentColour = program.settings.colours.accent;
  console.SetColours(program.ForeColour, program.BackColour);
  console.ClearScreen();
  LoadMenuData(program);
  DrawFrame(program);
  DrawItemList(program);
}

void RunMainLoop(Program& program) {
  for (;;) {
    WaitForKey(program);
    DispatchKey(program);
    DrawFrame(program);
    DrawItemList(program);
  }
}

void WaitForKey(Program& program) {
  program.KeyPressed.clear();
  while (program.KeyPressed.empty()) {
    program.KeyPressed = program.console.PollKey();
    RefreshClock(program);
  }
}

void DispatchKey(Program& program) {
  // All eleven tests run for every key; only a failed search changes KeyPressed on the way.
  const KeyString& key = program.KeyPressed;
  if (key == KeyUp) MoveUp(program);
  if (key == KeyDown) MoveDown(program);
  if (key == kEnterKey) RunItemCommand(program);
  if (key == KeyRight) NextMenu(program);
  if (key == KeyLeft) PreviousMenu(program);
  if (key == KeyHome) GoFirstItem(program);
  if (key == KeyEnd) GoLastItem(program);
  if (UpperCase(key) == "P") PrintListing(program);
  if (UpperCase(key) == "S") StartSearch(program);
  if (UpperCase(key) == "N") SearchNext(program);
  if (key == kEscapeKey) ConfirmQuit(program);
}

void ConfirmQuit(Program& program) {
  Console& console = program.console;
  ClearPromptLine(program);
  console.TabTo(kPromptColumn);
  console.PutText("Are you finish with your meal? (Y/N)");
  char answer = UpperCase(std::string{program.console.WaitKey()}).front();
  if (answer != 'Y') return;
  console.ClearScreen();
  console.EndProgram(0);
}

}  // namespace dorvalis
