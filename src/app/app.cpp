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

// TMOUT at the menu: the warning on the prompt line, which the redraw after the next key
// takes away. A key that comes while the warning shows only takes it away: a key pressed to
// stay must not also run an item.
void WatchIdleTime(Program& program, bool& warned) {
  Console& console = program.console;
  if (!program.KeyPressed.empty()) {
    if (warned) program.KeyPressed = kUnknownKey;
    return;
  }
  const long left = console.IdleCountdown();
  if (left == 0) return;
  ClearPromptLine(program);
  console.TabTo(kPromptColumn);
  console.PutText(IdleWarningText(left));
  warned = true;
}

// The menu of the grid cell at the place whose title is shown there, else 0.
int MenuTitleAt(const Program& program, int row, int column) {
  // The rightmost cell of the row that starts at or before the column.
  for (int menu = MaxMenus; menu >= 1; --menu) {
    const GridCell cell = GridCellOf(menu);
    if (row != cell.row || column < cell.column) continue;
    if (menu > program.menus.MenuCount) return 0;
    int length = static_cast<int>(program.menus.MenuTitle[menu].size());
    return column < cell.column + length ? menu : 0;
  }
  return 0;
}

// A click: on an item it selects it, on the selected item it runs it as Enter does, on a
// menu's title it opens that menu; anywhere else it does nothing.
void Click(Program& program, int row, int column) {
  if (row >= kFirstItemRow && row <= kLastItemRow && column <= kLastFrameColumn) {
    int item = program.PageTop + row - kFirstItemRow;
    if (program.menus.ItemTitle[program.CurrentMenu][item].empty()) return;
    if (item == program.CurrentItem)
      program.KeyPressed = kEnterKey;
    else
      program.CurrentItem = item;  // on the page on show, so PageTop stays
    return;
  }
  if (int menu = MenuTitleAt(program, row, column); menu > 0) {
    program.CurrentMenu = menu;
    program.CurrentItem = program.PageTop = 1;
  }
}

// A mouse report as what it does; the key it leaves matches no command unless it stands for
// one (the wheel for Up and Down, a click on the selected item for Enter).
void TakeMouseReport(Program& program) {
  std::optional<MouseReport> mouse = MouseReportOf(program.KeyPressed);
  if (!mouse) return;
  program.KeyPressed = kUnknownKey;
  switch (mouse->action) {
    case MouseAction::kWheelUp:
      program.KeyPressed = KeyUp;
      break;
    case MouseAction::kWheelDown:
      program.KeyPressed = KeyDown;
      break;
    case MouseAction::kClick:
      Click(program, mouse->row, mouse->column);
      break;
    case MouseAction::kOther:
      break;
  }
}

// The letter's key in either case; a longer key (a cursor key) is no letter, and costs no
// upper-case copy.
bool IsLetterKey(const KeyString& key, std::string_view upper) {
  return key.size() == 1 && UpperCase(key) == upper;
}

// The frame and the item list over the old picture, and the time once more: a list that
// runs on to the status line (a long menu title, a code 12) has blanked it, and the wait may
// last until the next second before its own refresh.
void Redraw(Program& program) {
  DrawFrame(program);
  DrawItemList(program);
  RefreshClock(program);
}

// Ctrl+L, and a resize, in the screen-reader mode: the frame drawn on a cleared screen, as
// after an item, so that the status line's figures are read anew and the whole page shows.
void ClearForWholeFrame(Program& program) {
  program.console.SetColours(program.ForeColour, program.BackColour);
  program.console.ClearScreen();
}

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
  console.EndWhenIdle(program.settings.idle_seconds, kPromptColumn);
  LoadMenuData(program);
  Redraw(program);
}

void RunMainLoop(Program& program) {
  for (;;) {
    WaitForKey(program);
    TakeMouseReport(program);
    DispatchKey(program);
    if (program.quit_confirmed) return;  // on the cleared screen
    if (program.KeyPressed == kRepaintKey) ClearForWholeFrame(program);
    Redraw(program);
  }
}

void WaitForKey(Program& program) {
  program.KeyPressed.clear();
  bool warned = false;
  PlaceReaderCursor(program);
  const bool clock_runs = !StatusLineIsQuiet(program.settings);
  while (program.KeyPressed.empty()) {
    program.KeyPressed = program.console.PollKey();
    if (clock_runs) RefreshClock(program);
    if (program.console.EndsWhenIdle()) WatchIdleTime(program, warned);
    PlaceReaderCursor(program);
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
  if (IsLetterKey(key, "P")) PrintListing(program);
  if (IsLetterKey(key, "S")) StartSearch(program);
  if (IsLetterKey(key, "N")) SearchNext(program);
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
  program.quit_confirmed = true;
}

}  // namespace dorvalis
