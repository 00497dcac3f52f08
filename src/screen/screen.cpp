#include "screen/screen.h"

#include <algorithm>

#include "screen/drawn.h"
#include "text/text.h"

namespace dorvalis {

namespace {

DrawnScreen& DrawnOf(Program& program) {
  if (!program.drawn) program.drawn = std::make_shared<DrawnScreen>();
  return *program.drawn;
}

std::string Rule(int length) {
  return std::string(static_cast<std::size_t>(length), kRuleChar);
}

// Pieces of rule and blanks cut from one text, so that a redraw allocates nothing.
const std::string kRules(kColumns, static_cast<char>(kRuleChar));
const std::string kBlanks(kColumns, ' ');
// A negative count (a free-memory figure too wide for the status line) is a console
// failure, met by the report in force like any other.
std::string_view Rules(int length) {
  if (length < 0) throw ConsoleFailure("negative count of rule characters");
  return std::string_view(kRules).substr(0, static_cast<std::size_t>(length));
}
std::string_view Blanks(int length) {
  return std::string_view(kBlanks).substr(0, static_cast<std::size_t>(std::max(length, 0)));
}

void DrawMenuGrid(Program& program) {
  Console& console = program.console;
  const MenuTables& menus = program.menus;
  for (int i = 1; i <= menus.MenuCount; ++i) {
    console.MoveCursor(GridCellOf(i).row, GridCellOf(i).column);
    if (i == program.CurrentMenu) {
      console.SetColours(program.BackColour, program.ForeColour);
      console.PutText(menus.MenuTitle[i]);
      console.NewLine();
      console.SetColours(program.ForeColour, program.BackColour);
    } else {
      console.PutText(menus.MenuTitle[i]);
      console.NewLine();
    }
  }
}

// The figures the status line shows, read once for a frame.
FrameFigures FiguresNow(Console& console) {
  return {console.DateText(), console.TimeText(), console.FreeMemoryBytes() / 1024};
}

// The screen-reader mode's figures, read with the whole frame alone: when the screen has been
// cleared since they were read (start-up, after an item, a reload, Ctrl+L). A key rewrites
// none of them, as a reader speaks every change it sees.
const FrameFigures& ReaderFigures(Program& program) {
  KeptFigures& kept = DrawnOf(program).status;
  const std::uint64_t clears = program.console.Screen().Clears();
  if (kept.clears != clears) {
    kept.figures = FiguresNow(program.console);
    kept.clears = clears;
  }
  return kept.figures;
}

// The screen-reader mode's status line, with each figure in its columns: a blank after the
// date and on each side of the time, so that a reader, which passes over a long rule, says the
// figures apart; blanks after the free memory. A reader speaks a short rule glyph by glyph,
// and one of 6 to 9 makes it drop or repeat the text around it, so every rule here is longer.
void DrawReaderStatusLine(Program& program, const FrameFigures& figures) {
  Console& console = program.console;
  console.MoveCursor(kStatusRow, 1);
  console.PutText(Rules(kStatusLeadRule));
  console.PutText(figures.date);
  console.PutText(" ");
  console.PutText(Rules(kStatusGapRule - 2));
  console.PutText(" ");
  console.PutText(figures.time);
  console.PutText(" ");
  // The number form's own blank stands before the figure.
  console.PutText(Rules(kStatusGapRule - 1));
  console.PutNumber(static_cast<long>(figures.free_kilobytes));
  console.PutText("K free");
  if (console.CursorColumn() > kLastFrameColumn + 1)
    throw ConsoleFailure("free-memory figure too wide for the status line");
  console.PutText(Blanks(kLastFrameColumn + 1 - console.CursorColumn()));
  console.NewLine();
}

void DrawStatusLine(Program& program, const FrameFigures& figures) {
  Console& console = program.console;
  if (program.settings.screen_reader) return DrawReaderStatusLine(program, figures);
  console.MoveCursor(kStatusRow, 1);
  console.PutText(Rules(kStatusLeadRule));
  console.PutText(figures.date);
  console.PutText(Rules(kStatusGapRule));
  console.PutText(figures.time);
  console.PutText(Rules(kStatusGapRule));
  console.PutNumber(static_cast<long>(figures.free_kilobytes));
  console.PutText("K free");
  console.PutText(Rules(kLastFrameColumn + 1 - console.CursorColumn()));
  console.NewLine();
}

// A title of the longest kind ends on the frame's last column.
static_assert(kItemTitleColumn + static_cast<int>(kMaxTitleLength) - 1 == kLastFrameColumn);

void WriteItemRow(Program& program, int item, std::string_view title) {
  Console& console = program.console;
  console.PutNumber(item);
  console.TabTo(kItemTitleColumn);
  console.PutText(title);
  console.PutText(Blanks(static_cast<int>(kMaxTitleLength - title.size())));
  console.NewLine();
}

// An item row; skipped, with the cursor where writing it would leave it, when the screen row
// still shows it exactly as it was last written. A title whose codes act (a line feed, a
// cursor move, a bell) is written every time, and so is every row after it: `whole` is set
// from then on, since where those rows land and what they cover follows from its writing.
void DrawItemRow(Program& program, int item, std::string_view title, bool highlighted,
                 bool& whole) {
  const ScreenModel& screen = program.console.Screen();
  const int row = screen.CursorRow();
  const bool list_row = screen.CursorColumn() == 1 && row >= kFirstItemRow && row <= kLastItemRow;
  DrawnItemRow* drawn = list_row ? &DrawnOf(program).item_rows[row - kFirstItemRow] : nullptr;
  // A row kept as drawn had a title that shows as glyphs: it is not looked through again.
  if (!whole && drawn && drawn->drawn && drawn->row_version == screen.RowVersion(row) &&
      drawn->item == item && drawn->highlighted == highlighted && drawn->title == title) {
    program.console.MoveCursor(row + 1, 1);  // as the new line after the row
    return;
  }
  if (!whole && !ShowsAsGlyphs(title)) whole = true;
  if (whole || !drawn) return WriteItemRow(program, item, title);
  WriteItemRow(program, item, title);
  drawn->drawn = true;
  drawn->row_version = screen.RowVersion(row);
  drawn->item = item;
  drawn->highlighted = highlighted;
  drawn->title = title;  // into the text it had: no allocation once titles have been seen
}

}  // namespace

const std::string TitleLine = Rule(33) + " DORVALIS   v1.2 " + Rule(29);
const std::string RuleLine = Rule(kColumns - 1);
const std::string ArrowHelpText =
    std::string{24, 25} + "=Program  " + std::string{27, 26} + "=Menu  ";
const std::string kKeyHelpText = "  P=PRINT  S=SEARCH  N=SEARCH NEXT  <ESC>=QUIT";
const std::string TitlePad(20, ' ');

namespace {

// The rows the frame writes: the title, the grid's three, the rule, the status and help lines.
constexpr int kFrameRows[] = {kTitleRow, kGridFirstRow, kGridFirstRow + 1, kGridFirstRow + 2,
                              kRuleRow,  kStatusRow,    kPromptRow};
static_assert(kGridRows == 3);

// Every menu title shows as glyphs and ends on its own row of the grid: the frame writes
// its own rows and does nothing else.
bool FrameKeepsToItsRows(const Program& program) {
  const MenuTables& menus = program.menus;
  for (int i = 1; i <= menus.MenuCount; ++i) {
    std::string_view title = menus.MenuTitle[i];
    int room = kColumns + 1 - GridCellOf(i).column;
    if (static_cast<int>(title.size()) > room || !ShowsAsGlyphs(title)) return false;
  }
  return true;
}

void WriteFrame(Program& program, const FrameFigures& figures) {
  Console& console = program.console;
  console.SetColours(program.AccentColour);
  console.MoveCursor(kTitleRow, 1);
  console.PutText(TitleLine);
  console.NewLine();
  console.MoveCursor(kRuleRow, 1);
  console.PutText(RuleLine);
  console.NewLine();
  console.SetColours(program.ForeColour);
  DrawMenuGrid(program);
  console.SetColours(program.AccentColour);
  DrawStatusLine(program, figures);
  console.SetColours(program.ForeColour);
  console.MoveCursor(kPromptRow, kHelpColumn);
  console.PutText(ArrowHelpText);
  console.PutText(kKeyHelpText);
  console.SetColours(program.ForeColour, program.BackColour);
}

// The frame as it would be drawn now: the same as last time, into rows that still hold it.
bool FrameStandsAsDrawn(const Program& program, const DrawnFrame& last, const DrawnFrame& now) {
  const ScreenModel& screen = program.console.Screen();
  if (!last.drawn || last.menu != now.menu || !(last.pen == now.pen) ||
      !(last.figures == now.figures))
    return false;
  for (int row : kFrameRows)
    if (last.row_versions[row - 1] != screen.RowVersion(row)) return false;
  return true;
}

}  // namespace

// Skipped, with the cursor and the colours where drawing it would leave them, when it would
// change nothing: a key costs the frame nothing unless it changes what the frame shows.
void DrawFrame(Program& program) {
  Console& console = program.console;
  DrawnFrame& last = DrawnOf(program).frame;
  DrawnFrame now;
  now.menu = program.CurrentMenu;
  now.pen = console.Screen().Pen();
  now.figures = program.settings.screen_reader ? ReaderFigures(program) : FiguresNow(console);
  if (FrameStandsAsDrawn(program, last, now)) {
    console.MoveCursor(last.cursor_row, last.cursor_column);
    console.SetColours(program.ForeColour, program.BackColour);
    return;
  }
  last.drawn = false;
  WriteFrame(program, now.figures);
  if (!FrameKeepsToItsRows(program)) return;
  const ScreenModel& screen = console.Screen();
  for (int row : kFrameRows) now.row_versions[row - 1] = screen.RowVersion(row);
  now.cursor_row = screen.CursorRow();
  now.cursor_column = screen.CursorColumn();
  now.drawn = true;
  last = std::move(now);
}

void RefreshClock(Program& program) {
  Console& console = program.console;
  console.SetColours(program.AccentColour);
  console.MoveCursor(kStatusRow, kClockColumn);
  // In the screen-reader mode the time the frame shows: it changes with the whole frame alone.
  if (program.settings.screen_reader)
    console.PutText(ReaderFigures(program).time);
  else
    console.PutText(console.TimeText());
  console.NewLine();
  console.SetColours(program.ForeColour);
}

void ClearPromptLine(Program& program) {
  Console& console = program.console;
  console.MoveCursor(kPromptRow, 1);
  console.PutText(std::string(kLastFrameColumn, ' '));
  console.MoveCursor(kPromptRow, 1);
}

void ClearLeftPrompt(Program& program) {
  Console& console = program.console;
  ClearPromptLine(program);
  console.MoveCursor(kPromptRow, kLastFrameColumn + 1);
  console.PutText(Blanks(kColumns - kLastFrameColumn));
  console.MoveCursor(kPromptRow, 1);
}

namespace {

// The screen-reader mode's rows of the page on show that show their item (ReaderPage).
std::bitset<kPageSize> ReaderRowsShown(Program& program) {
  ReaderPage& page = DrawnOf(program).reader_page;
  const std::uint64_t clears = program.console.Screen().Clears();
  if (page.clears != clears) {
    page.clears = clears;
    page.shown.set();
  } else if (page.menu != program.CurrentMenu || page.page_top != program.PageTop) {
    page.shown.reset();
  }
  page.menu = program.CurrentMenu;
  page.page_top = program.PageTop;
  const int slot = program.CurrentItem - program.PageTop;
  if (slot >= 0 && slot < kPageSize) page.shown.set(static_cast<std::size_t>(slot));
  return page.shown;
}

}  // namespace

void DrawItemList(Program& program) {
  Console& console = program.console;
  const MenuTables& menus = program.menus;
  const bool reader = program.settings.screen_reader;
  const std::bitset<kPageSize> shown = reader ? ReaderRowsShown(program) : std::bitset<kPageSize>();
  console.MoveCursor(kListTitleRow, 1);
  std::string_view header = menus.MenuTitle[program.CurrentMenu];
  bool whole = !ShowsAsGlyphs(header);
  console.PutText(header);
  console.PutText(":");
  console.PutText(TitlePad);
  console.NewLine();
  console.SetColours(program.ForeColour, program.BackColour);
  for (int item = program.PageTop; item < program.PageTop + kPageSize; ++item) {
    std::string_view title = menus.ItemTitle[program.CurrentMenu][item];
    if (item == program.CurrentItem) {
      console.SetColours(program.BackColour, program.ForeColour);
      DrawItemRow(program, item, title, true, whole);
      console.SetColours(program.ForeColour, program.BackColour);
    } else if (!title.empty() &&
               (!reader || shown[static_cast<std::size_t>(item - program.PageTop)])) {
      DrawItemRow(program, item, title, false, whole);
    } else {
      console.PutText(Blanks(kLastFrameColumn));
    }
  }
}

void PlaceReaderCursor(Program& program) {
  if (!program.settings.screen_reader) return;
  if (program.CurrentItem < program.PageTop) {
    program.console.MoveCursor(kListTitleRow, 1);  // no item selected: the menu's title
    return;
  }
  program.console.MoveCursor(kFirstItemRow + program.CurrentItem - program.PageTop,
                             kItemTitleColumn);
}

void ShowNotice(Program& program, const std::string& text) {
  Console& console = program.console;
  std::string shown = text.substr(0, kLastFrameColumn);
  ClearPromptLine(program);
  console.TabTo(std::min(kNoticeColumn, kLastFrameColumn + 1 - static_cast<int>(shown.size())));
  console.PutText(shown);
  console.WaitKey();
  // The help line that the redraw writes covers only columns 5-71 of the notice.
  ClearPromptLine(program);
}

void ShowNotDone(Program& program, std::string_view what, std::string_view why) {
  const std::string before = std::string(what) + ": ";
  const std::string after = ". Press a key.";
  ShowNotice(program,
             before + ElideMiddle(why, kLastFrameColumn - before.size() - after.size()) + after);
}

}  // namespace dorvalis
