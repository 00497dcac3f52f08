#pragma once
// What the frame and the item list last wrote, so that a redraw writes only what changed:
// a key costs the rows it changes. The screen's own memory; the program state holds it.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "console/screen_model.h"
#include "state/layout.h"

namespace dorvalis {

// What the item list last wrote on one of its rows.
struct DrawnItemRow {
  bool drawn = false;
  std::uint64_t row_version = 0;  // the screen row's version right after
  int item = 0;
  bool highlighted = false;
  std::string title;
};

// The status line's figures, read once for a frame.
struct FrameFigures {
  std::string date, time;
  std::uint64_t free_kilobytes = 0;
  bool operator==(const FrameFigures&) const = default;
};

// What the frame (title, menu titles, rules, status line, help line) was last drawn from,
// and what its rows and the cursor were right after.
struct DrawnFrame {
  bool drawn = false;
  int menu = 0;
  Cell pen;  // the colours it began in
  FrameFigures figures;
  std::array<std::uint64_t, kRows> row_versions{};
  int cursor_row = 0, cursor_column = 0;
};

// The status line's figures in the screen-reader mode, as read for the screen's last clear.
struct KeptFigures {
  std::uint64_t clears = ~std::uint64_t{0};  // the screen's count of clears then
  FrameFigures figures;
};

// The screen-reader mode's page on show: the rows that show their item. A page that comes into
// view on a cleared screen shows them all; one that a key brings shows the selected item
// alone, and each other row from when the selection reaches it, so that the key changes no
// row's text but the selected one's and a reader says that one alone.
struct ReaderPage {
  std::uint64_t clears = ~std::uint64_t{0};
  int menu = -1, page_top = 0;
  std::bitset<kPageSize> shown;
};

struct DrawnScreen {
  std::array<DrawnItemRow, kPageSize> item_rows;  // rows 7-21
  DrawnFrame frame;
  KeptFigures status;
  ReaderPage reader_page;
};

}  // namespace dorvalis
