#pragma once
// The 80 x 25 text screen as plain cells. All drawing goes here; the terminal only shows it.
//
// Writing rules (rows 1-25, columns 1-80):
// - Put: a text longer than the room left on the row (81 - column) starts with a new line,
//   even at column 1. Each character goes to the cursor in the current colours; once a
//   character lands in column 80 the cursor moves on as by a new line.
// - New line: column 1 of the next row; from row 24 or 25 rows 1-24 scroll up one row,
//   row 24 is blanked and the cursor stands on row 24. Row 25 never scrolls.
// - Control codes act instead of showing: 7 beep, 9 blanks to the next of columns 9, 17,
//   25 ..., 10 and 13 new line, 11 home, 12 clear, 28-31 cursor right, left, up, down.
//   Every other byte shows as its code page 437 glyph.
// - Colours: text 0-31 (16-31 blink as 0-15), background 0-15 kept modulo 8.
// Out-of-range arguments raise ConsoleFailure.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/failure.h"

namespace dorvalis {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// Two bytes: the glyph, then the colours, so that the screen's two copies (this model and
// the renderer's picture of the terminal) take 4,000 bytes each.
struct Cell {
  std::uint8_t glyph = ' ';   // code page 437 byte
  std::uint8_t fore : 4 = 7;  // 0-15
  std::uint8_t back : 3 = 0;  // 0-7
  bool blink : 1 = false;
  bool operator==(const Cell&) const = default;
};

// True when every byte of the text shows as a glyph: none of the control codes that act.
bool ShowsAsGlyphs(std::string_view text);

class ScreenModel {
 public:
  ScreenModel();

  void ClearScreen();
  void MoveCursor(std::optional<int> row, std::optional<int> column);
  void SetColours(int fore, std::optional<int> back = std::nullopt);
  void PutText(std::string_view text);
  void PutNumber(long number);
  void NewLine();
  void TabTo(int column);

  // A blank in the colours that text is written in now.
  Cell Pen() const { return Blank(); }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }
  // The glyph bytes of one row, 80 characters.
  std::string RowText(int row) const;
  // Beeps asked for since the last call (code 7).
  int TakeBeeps();
  // Grows on every change, so a renderer can skip an unchanged screen.
  std::uint64_t Version() const { return version_; }
  // Changes when a cell of the row (1-25) changes: a row that shows the same version as
  // before, in this model or any other, holds what it held then.
  std::uint64_t RowVersion(int row) const { return row_versions_[row - 1]; }
  // Incremented by every ClearScreen.
  std::uint64_t Clears() const { return clears_; }

  // Line editing: steps back one cell (the previous column, or column 80 of the row above)
  // and blanks it, leaving the cursor there.
  void EraseBack();

  // A row as it stands, with the cursor and the colours: what a passing message covers and
  // puts back when it goes.
  struct SavedRow {
    int row = 1;
    std::array<Cell, kColumns> cells{};
    int cursor_row = 1, cursor_column = 1;
    Cell pen;
  };
  SavedRow SaveRow(int row) const;
  void RestoreRow(const SavedRow& saved);

 private:
  static int Index(int row, int column) { return (row - 1) * kColumns + (column - 1); }
  void PutCharacter(std::uint8_t c);
  void ShowGlyph(std::uint8_t c);
  void Tab();
  Cell Blank() const;
  std::uint64_t NewVersion();

  std::array<Cell, kRows * kColumns> cells_;
  int row_ = 1;     // cursor row, 1-25
  int column_ = 1;  // cursor column, 1-80
  Cell pen_;        // a blank in the colours that text is written in
  int beeps_ = 0;
  std::uint64_t version_ = 0;
  std::array<std::uint64_t, kRows> row_versions_{};
  std::uint64_t clears_ = 0;
};

}  // namespace dorvalis
