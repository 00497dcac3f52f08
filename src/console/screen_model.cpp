#include "console/screen_model.h"

#include "text/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

namespace dorvalis {

namespace {
void Require(bool ok, const char* what) {
  if (!ok) throw ConsoleFailure(what);
}
}  // namespace

ScreenModel::ScreenModel() {
  cells_.fill(Blank());
}

// Counted over every model: a row of one model that shows the same version as a row of
// another (a copy, say) holds the same cells.
std::uint64_t ScreenModel::NewVersion() {
  static std::uint64_t last_version = 0;
  return version_ = ++last_version;
}

Cell ScreenModel::Blank() const {
  return pen_;
}

void ScreenModel::ClearScreen() {
  cells_.fill(Blank());
  row_ = 1;
  column_ = 1;
  NewVersion();
  for (std::uint64_t& row : row_versions_) row = version_;
  ++clears_;
}

void ScreenModel::MoveCursor(std::optional<int> row, std::optional<int> column) {
  Require(!row || (*row >= 1 && *row <= kRows), "cursor row out of range");
  Require(!column || (*column >= 1 && *column <= kColumns), "cursor column out of range");
  if (row) row_ = *row;
  if (column) column_ = *column;
}

void ScreenModel::SetColours(int fore, std::optional<int> back) {
  Require(fore >= 0 && fore <= 31, "text colour out of range");
  Require(!back || (*back >= 0 && *back <= 15), "background colour out of range");
  pen_.fore = static_cast<std::uint8_t>(fore & 15);
  pen_.blink = fore > 15;
  if (back) pen_.back = static_cast<std::uint8_t>(*back & 7);
}

namespace {
// The control codes that act instead of showing as glyphs.
constexpr bool Acts(std::uint8_t c) {
  return c == 7 || (c >= 9 && c <= 13) || (c >= 28 && c <= 31);
}
constexpr std::array<bool, 256> kActs = [] {
  std::array<bool, 256> acts{};
  for (int c = 0; c < 256; ++c) acts[c] = Acts(static_cast<std::uint8_t>(c));
  return acts;
}();
// A cell as one word, for the comparison in the hot loop; its glyph is the low byte.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, glyph) == 0 &&
              std::endian::native == std::endian::little);
std::uint16_t Word(const Cell& cell) {
  return std::bit_cast<std::uint16_t>(cell);
}
}  // namespace

bool ShowsAsGlyphs(std::string_view text) {
  for (char c : text)
    if (kActs[static_cast<std::uint8_t>(c)]) return false;
  return true;
}

void ScreenModel::PutText(std::string_view text) {
  if (static_cast<int>(text.size()) > kColumns + 1 - column_) NewLine();
  const std::uint16_t pen = Word(Blank());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    // Glyphs left of column 80 go straight into the row: the common case, and the hot one.
    // Locals only in the loop: the cells are bytes and would alias every member.
    Cell* cell = &cells_[Index(row_, column_)];
    const std::size_t room = static_cast<std::size_t>(kColumns - column_);
    const std::size_t end = i + std::min(room, text.size() - i);
    const std::size_t start = i;
    unsigned changed = 0;
    for (; i < end && !kActs[bytes[i]]; ++i, ++cell) {
      // The glyph is the cell's first byte.
      const auto next = static_cast<std::uint16_t>((pen & 0xFF00) | bytes[i]);
      changed |= Word(*cell) ^ next;
      *cell = std::bit_cast<Cell>(next);
    }
    column_ += static_cast<int>(i - start);
    if (changed) row_versions_[row_ - 1] = NewVersion();
    if (i < text.size()) PutCharacter(bytes[i++]);
  }
}

void ScreenModel::PutNumber(long number) {
  PutText(NumberText(number) + ' ');
}

void ScreenModel::NewLine() {
  column_ = 1;
  if (row_ < kRows - 1) {
    ++row_;
    return;
  }
  // Rows 1-24 scroll; row 25 stays as it is.
  std::copy(cells_.begin() + kColumns, cells_.begin() + (kRows - 1) * kColumns, cells_.begin());
  std::fill(cells_.begin() + (kRows - 2) * kColumns, cells_.begin() + (kRows - 1) * kColumns,
            Blank());
  row_ = kRows - 1;
  NewVersion();
  for (int row = 0; row < kRows - 1; ++row) row_versions_[row] = version_;
}

void ScreenModel::TabTo(int column) {
  Require(column >= 1 && column <= kColumns, "tab column out of range");
  if (column_ > column) NewLine();
  // The blanks end left of column 80, so they never move the cursor past the row.
  const Cell blank = Blank();
  Cell* row = &cells_[Index(row_, 1)];
  for (; column_ < column; ++column_) {
    if (!(row[column_ - 1] == blank)) row_versions_[row_ - 1] = NewVersion();
    row[column_ - 1] = blank;
  }
}

void ScreenModel::PutCharacter(std::uint8_t c) {
  switch (c) {
    case 7:
      ++beeps_;
      break;
    case 9:
      Tab();
      break;
    case 10:
    case 13:
      NewLine();
      break;
    case 11:
      row_ = 1, column_ = 1;
      break;
    case 12:
      ClearScreen();
      break;
    case 28:
      column_ = std::min(column_ + 1, kColumns);
      break;
    case 29:
      column_ = std::max(column_ - 1, 1);
      break;
    case 30:
      row_ = std::max(row_ - 1, 1);
      break;
    case 31:
      row_ = std::min(row_ + 1, kRows);
      break;
    default:
      ShowGlyph(c);
  }
}

void ScreenModel::Tab() {
  // Counted, not compared with the column: a tab that ends a bottom row scrolls, and the
  // cursor then stands on the same row number again.
  int stop = ((column_ - 1) / 8 + 1) * 8 + 1;
  for (int blanks = stop - column_; blanks > 0; --blanks) ShowGlyph(' ');
}

void ScreenModel::ShowGlyph(std::uint8_t c) {
  Cell& cell = cells_[Index(row_, column_)];
  Cell next = pen_;
  next.glyph = c;
  if (!(cell == next)) {
    cell = next;
    row_versions_[row_ - 1] = NewVersion();
  }
  if (column_ == kColumns)
    NewLine();
  else
    ++column_;
}

void ScreenModel::EraseBack() {
  if (column_ > 1)
    --column_;
  else if (row_ > 1)
    --row_, column_ = kColumns;
  cells_[Index(row_, column_)] = Blank();
  row_versions_[row_ - 1] = NewVersion();
}

ScreenModel::SavedRow ScreenModel::SaveRow(int row) const {
  Require(row >= 1 && row <= kRows, "row out of range");
  SavedRow saved{.row = row, .cursor_row = row_, .cursor_column = column_, .pen = Blank()};
  std::copy_n(cells_.begin() + Index(row, 1), kColumns, saved.cells.begin());
  return saved;
}

void ScreenModel::RestoreRow(const SavedRow& saved) {
  Cell* row = &cells_[Index(saved.row, 1)];
  if (!std::equal(saved.cells.begin(), saved.cells.end(), row)) {
    std::copy(saved.cells.begin(), saved.cells.end(), row);
    row_versions_[saved.row - 1] = NewVersion();
  }
  row_ = saved.cursor_row;
  column_ = saved.cursor_column;
  pen_ = saved.pen;
}

std::string ScreenModel::RowText(int row) const {
  std::string text(kColumns, ' ');
  for (int c = 1; c <= kColumns; ++c) text[c - 1] = static_cast<char>(At(row, c).glyph);
  return text;
}

int ScreenModel::TakeBeeps() {
  return std::exchange(beeps_, 0);
}

}  // namespace dorvalis
