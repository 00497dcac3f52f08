#pragma once
// Where the parts of the 80 x 25 menu screen stand, and the page rule of the item list.

namespace dorvalis {

inline constexpr int kPageSize = 15;  // items on one page of the list
inline constexpr int kListTitleRow = 6;
inline constexpr int kFirstItemRow = 7;
inline constexpr int kLastItemRow = kFirstItemRow + kPageSize - 1;  // 21
inline constexpr int kStatusRow = 22;
inline constexpr int kClockColumn = 36;
inline constexpr int PromptRow = 23;  // the help line, which is also the prompt line
inline constexpr int PromptColumn = 20;
inline constexpr int NoticeColumn = 30;
// The frame's rows 22 and 23 end here and leave columns 79 and 80 alone.
inline constexpr int kLastFrameColumn = 78;

// The first item of the page that holds the item: 1, 16, 31 or 46 (0 counts as on page 1).
constexpr int PageTopFor(int item) {
  return item <= 1 ? 1 : (item - 1) / kPageSize * kPageSize + 1;
}

}  // namespace dorvalis
