#pragma once
// Where the parts of the 80 x 25 menu screen stand, and the page rule of the item list. Rows
// and columns count from 1.

namespace dorvalis {

inline constexpr int kTitleRow = 1;
// The menu-title grid: four cells a row, from row 2, above the rule.
inline constexpr int kGridFirstRow = 2;
inline constexpr int kGridCellsPerRow = 4;
inline constexpr int kGridColumns[kGridCellsPerRow] = {1, 21, 41, 60};
inline constexpr int kGridRows = 3;                         // the twelve menus
inline constexpr int kRuleRow = kGridFirstRow + kGridRows;  // 5

// Where a menu's title (menu 1 to 12) starts in the grid.
struct GridCell {
  int row;
  int column;
};
constexpr GridCell GridCellOf(int menu) {
  return {kGridFirstRow + (menu - 1) / kGridCellsPerRow,
          kGridColumns[(menu - 1) % kGridCellsPerRow]};
}

inline constexpr int kPageSize = 15;  // items on one page of the list
inline constexpr int kListTitleRow = 6;
inline constexpr int kFirstItemRow = 7;
inline constexpr int kLastItemRow = kFirstItemRow + kPageSize - 1;  // 21
inline constexpr int kItemTitleColumn = 5;                          // after the number

// The status line: rule, date, rule, time (the clock), rule, free memory, rule.
inline constexpr int kStatusRow = 22;
inline constexpr int kStatusLeadRule = 10;  // rule characters before the date
inline constexpr int kStatusGapRule = 15;   // after the date and after the time
inline constexpr int kClockColumn = 36;
static_assert(kClockColumn == 1 + kStatusLeadRule + 10 + kStatusGapRule, "MM-DD-YYYY");

// The help line, which is also the prompt line.
inline constexpr int kPromptRow = 23;
inline constexpr int kHelpColumn = 5;
inline constexpr int kPromptColumn = 20;
inline constexpr int kNoticeColumn = 30;
// The frame's rows 22 and 23 end here and leave columns 79 and 80 alone.
inline constexpr int kLastFrameColumn = 78;

// The menu data file's report starts here; its line ends scroll it up the screen.
inline constexpr int kDataFileReportRow = 24;

// The first item of the page that holds the item: 1, 16, 31 or 46 (0 counts as on page 1).
constexpr int PageTopFor(int item) {
  return item <= 1 ? 1 : (item - 1) / kPageSize * kPageSize + 1;
}

}  // namespace dorvalis
