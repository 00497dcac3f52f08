#include "terminal/renderer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "text/cp437.h"
#include "text/utf8.h"

namespace dorvalis {

namespace {

// The accent colour of the screen, shown bold where there are no colours.
constexpr int kAccentWithoutColours = 12;

int Digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// Erasing a run costs its string and, mostly, a move afterwards: below these lengths
// writing blanks is as short.
constexpr int kShortestErasedRun = 9;
constexpr int kShortestErasedRest = 4;
// No row of any model has this version.
constexpr std::uint64_t kNoVersion = ~std::uint64_t{0};
// A row with this many changed cells is being rewritten: glyphs it shows already may be
// sent again where that is shorter than moving over them. In a row with fewer changes (the
// clock's digits) only the changed cells are sent, and blanks between them.
constexpr int kRewrittenRow = 16;
// Unchanged cells worth rewriting rather than moving over them: never more than this.
constexpr int kLongestBridge = 8;

struct LineDrawing {
  std::uint8_t glyph;
  char acs;       // its character in the VT100 line-drawing set
  char fallback;  // in plain ASCII, where the terminal has no such character
};
constexpr LineDrawing kLineDrawing[] = {
    {196, 'q', '-'}, {205, 'q', '-'},  {179, 'x', '|'}, {186, 'x', '|'}, {218, 'l', '+'},
    {201, 'l', '+'}, {191, 'k', '+'},  {187, 'k', '+'}, {192, 'm', '+'}, {200, 'm', '+'},
    {217, 'j', '+'}, {188, 'j', '+'},  {195, 't', '+'}, {180, 'u', '+'}, {194, 'w', '+'},
    {193, 'v', '+'}, {197, 'n', '+'},  {176, 'a', ':'}, {177, 'a', ':'}, {178, 'a', ':'},
    {219, '0', '#'}, {248, 'f', '\''}, {241, 'g', '#'}, {254, '~', 'o'}, {24, '-', '^'},
    {25, '.', 'v'},  {26, '+', '>'},   {27, ',', '<'},
};

}  // namespace

static_assert(std::has_unique_object_representations_v<Cell>, "rows are compared as bytes");

namespace {

// A cell as one word, its glyph the low byte: cells are compared as words in the row loop.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, glyph) == 0 &&
              std::endian::native == std::endian::little);
std::uint16_t Word(const Cell& cell) {
  return std::bit_cast<std::uint16_t>(cell);
}
std::uint16_t Colours(const Cell& cell) {
  return Word(cell) & 0xFF00;
}

// A cell that differs from the wanted one and looks unlike it too, whatever the terminal
// shows: what a row of unknown cells is taken to hold.
Cell Unlike(Cell wanted) {
  wanted.glyph ^= 1;  // never a blank where the wanted one is one, nor the other way round
  return wanted;
}

}  // namespace

Renderer::Renderer(const TerminalStrings& strings) : strings_(strings) {
  Forget();
}

// Made the first time the glyph is drawn: a menu shows a few dozen of the 256.
const Renderer::Glyph& Renderer::GlyphOf(std::uint8_t glyph) const {
  Glyph& bytes = glyphs_[glyph];
  if (bytes.length == 0) bytes = GlyphFor(strings_, glyph);
  return bytes;
}

Renderer::Glyph Renderer::GlyphFor(const TerminalStrings& strings, std::uint8_t glyph) {
  Glyph g{{' '}, 1, false};
  if (IsBlankGlyph(glyph)) return g;
  if (strings.utf8) {
    g.length = static_cast<std::uint8_t>(EncodeUtf8(Cp437ToUnicode(glyph), g.bytes));
    return g;
  }
  if (glyph >= 32 && glyph < 127) {
    g.bytes[0] = static_cast<char>(glyph);
    return g;
  }
  g.bytes[0] = '?';
  for (const LineDrawing& line : kLineDrawing) {
    if (line.glyph != glyph) continue;
    char own = strings.acs[static_cast<unsigned char>(line.acs)];
    bool usable = own != 0 && !strings.enter_acs.empty();
    g.bytes[0] = usable ? own : line.fallback;
    g.acs = usable;
  }
  return g;
}

void WithoutColours(TerminalStrings& strings) {
  strings.colours = 0;
  strings.fore = {};
  strings.back = {};
}

Renderer::Pen Renderer::PenFor(const Cell& cell) const {
  Pen pen;
  pen.blink = cell.blink;
  if (strings_.colours > 0) {
    pen.fore = cell.fore;
    pen.back = cell.back;
    pen.bold = strings_.colours < 16 && cell.fore > 7;
  } else {
    // Without colours the highlight (a background other than the screen's blue, or black
    // around a child) is reverse video, and the accent (bright red) bold: the current menu
    // and item, and the title and status lines, still stand out.
    pen.reverse = cell.back != 0 && cell.back != 1;
    pen.bold = cell.fore == kAccentWithoutColours;
  }
  return pen;
}

bool Renderer::LooksAlike(const Cell& shown, const Cell& wanted) const {
  Cell now = shown;
  if (IsBlankGlyph(now.glyph) && IsBlankGlyph(wanted.glyph)) now.glyph = wanted.glyph;
  if (strings_.colours == 0) {
    Pen was = PenFor(now), will = PenFor(wanted);
    if (IsBlankGlyph(wanted.glyph)) was.bold = will.bold;  // bold shows on no blank
    return now.glyph == wanted.glyph && was == will;
  }
  return now == wanted;
}

void Renderer::ResetPen(std::string& out) {
  out += strings_.reset_attributes;
  pen_ = Pen{};
  pen_known_ = true;
  pen_fits_colours_ = false;
  if (!strings_.exit_acs.empty() &&
      strings_.reset_attributes.find(strings_.exit_acs) != std::string::npos)
    acs_on_ = false;
}

void Renderer::SetPen(const Pen& pen, std::string& out) {
  if (pen_known_ && pen == pen_) return;
  pen_fits_colours_ = false;
  if (!pen_known_ || (pen_.bold && !pen.bold) || (pen_.blink && !pen.blink) ||
      (pen_.reverse && !pen.reverse) || (pen.fore < 0 && pen_.fore >= 0) ||
      (pen.back < 0 && pen_.back >= 0))
    ResetPen(out);
  if (pen.bold && !pen_.bold) out += strings_.bold;
  if (pen.blink && !pen_.blink) out += strings_.blink;
  if (pen.reverse && !pen_.reverse) out += strings_.reverse;
  if (pen.fore >= 0 && pen.fore != pen_.fore) out += strings_.fore[pen.fore];
  if (pen.back >= 0 && pen.back != pen_.back) out += strings_.back[pen.back];
  pen_ = pen;
}

void Renderer::MoveTo(int row, int column, std::string& out) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  const TerminalStrings& s = strings_;
  enum {
    kAddress,
    kRightOne,
    kRight,
    kLeft,
    kColumn,
    kReturn,
    kReturnRight,
    kNextLine
  } best = kAddress;
  // Costs are the lengths of the usual ANSI forms; only the one chosen is formatted.
  int cost = 4 + Digits(row) + Digits(column);
  auto consider = [&](bool possible, int c, auto way) {
    if (possible && c < cost) {
      cost = c;
      best = way;
    }
  };
  if (cursor_row_ == row && cursor_column_ > 0) {
    int distance = column - cursor_column_;
    consider(distance == 1 && !s.right_one.empty(), static_cast<int>(s.right_one.size()),
             kRightOne);
    consider(distance > 0 && !s.move_right.empty(), 3 + Digits(distance), kRight);
    consider(distance < 0 && !s.move_left.empty(), 3 + Digits(-distance), kLeft);
    consider(!s.move_to_column.empty(), 3 + Digits(column), kColumn);
    consider(column == 1, 1, kReturn);
    consider(column > 1 && !s.move_right.empty(), 4 + Digits(column - 1), kReturnRight);
  } else if (cursor_row_ > 0 && row == cursor_row_ + 1 && !s.line_down.empty()) {
    int right = column > 1 ? 3 + Digits(column - 1) : 0;
    consider(column == 1 || !s.move_right.empty(), 1 + static_cast<int>(s.line_down.size()) + right,
             kNextLine);
  }
  switch (best) {
    case kAddress:
      out += s.format(s.move_to, row - 1, column - 1);
      break;
    case kRightOne:
      out += s.right_one;
      break;
    case kRight:
      out += s.format(s.move_right, column - cursor_column_, 0);
      break;
    case kLeft:
      out += s.format(s.move_left, cursor_column_ - column, 0);
      break;
    case kColumn:
      out += s.format(s.move_to_column, column - 1, 0);
      break;
    case kReturn:
      out += s.line_start;
      break;
    case kReturnRight:
      out += s.line_start;
      out += s.format(s.move_right, column - 1, 0);
      break;
    case kNextLine:
      out += s.line_start;
      out += s.line_down;
      if (column > 1) out += s.format(s.move_right, column - 1, 0);
      break;
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

void Renderer::WriteCell(int row, int column, const Cell& cell, std::string& out) {
  // Where the last column moves the cursor on at once, the bottom-right cell would scroll
  // the screen: it is left out.
  if (column == columns_ && row == lines_ && strings_.auto_margins && !strings_.wraps_late) return;
  const Glyph& glyph = GlyphOf(cell.glyph);
  const std::uint16_t colours = Colours(cell);
  if (!pen_known_ || !pen_fits_colours_ || colours != pen_colours_) {
    SetPen(PenFor(cell), out);
    pen_fits_colours_ = true;
    pen_colours_ = colours;
  }
  if (!IsBlankGlyph(cell.glyph)) {
    // A blank is a blank in either character set.
    if (glyph.acs != acs_on_) {
      out += glyph.acs ? strings_.enter_acs : strings_.exit_acs;
      acs_on_ = glyph.acs;
    }
  }
  if (glyph.length == 1)
    out.push_back(glyph.bytes[0]);  // most glyphs: no call
  else
    out.append(glyph.bytes, glyph.length);
  At(row, column) = cell;
  if (column == kColumns) {
    cursor_row_ = cursor_column_ = 0;  // at the margin: where it stands depends on the terminal
  } else {
    ++cursor_column_;
  }
}

bool Renderer::EraseRun(const ScreenModel& screen, int row, int column, int count,
                        const Cell& blank, std::string& out) {
  // Shorter runs are written: the blanks between words.
  if (count < std::min(kShortestErasedRest, kShortestErasedRun)) return false;
  if (!strings_.back_colour_erase && strings_.colours > 0) return false;
  // Erased cells take the background only, never reverse video.
  Pen pen = PenFor(blank);
  if (pen.reverse) return false;
  // Erasing to the end of a wider terminal's line also erases outside the model: right
  // where the outside has the blank's colours already.
  bool to_end = column + count - 1 == kColumns &&
                (columns_ == kColumns || (outside_pen_known_ && pen == outside_pen_));
  const std::string* erase = nullptr;
  if (to_end && !strings_.erase_line.empty() && count >= kShortestErasedRest) {
    erase = &strings_.erase_line;
  } else if (!strings_.erase_cells.empty() && count >= kShortestErasedRun) {
    // Formatted once for each count: a key erases the same runs again and again.
    std::string& cells = erase_cells_[count];
    if (cells.empty()) cells = strings_.format(strings_.erase_cells, count, 0);
    erase = &cells;
  } else {
    return false;
  }
  GoTo(screen, row, column, out);
  SetPen(pen, out);
  out += *erase;
  std::fill_n(&At(row, column), count, blank);
  return true;
}

int Renderer::BridgeBytes(const ScreenModel& screen, int row, int from, int to) const {
  if (to - from > kLongestBridge || !pen_known_) return -1;
  int bytes = 0;
  for (int c = from; c < to; ++c) {
    const Cell& cell = screen.At(row, c);
    const Glyph& glyph = GlyphOf(cell.glyph);
    if (!(PenFor(cell) == pen_)) return -1;
    if (!IsBlankGlyph(cell.glyph) && (!RewritingRow(screen, row) || glyph.acs != acs_on_))
      return -1;
    bytes += glyph.length;
  }
  return bytes;
}

void Renderer::GoTo(const ScreenModel& screen, int row, int column, std::string& out) {
  if (cursor_row_ == row && cursor_column_ > 0 && cursor_column_ < column) {
    int bytes = BridgeBytes(screen, row, cursor_column_, column);
    if (bytes >= 0 && bytes <= 3 + Digits(column - cursor_column_)) {
      for (int c = cursor_column_; c < column; ++c) WriteCell(row, c, screen.At(row, c), out);
      return;
    }
  } else if (cursor_row_ > 0 && row == cursor_row_ + 1 && !strings_.line_down.empty()) {
    // The start of the next row, then over its unchanged first cells.
    int bytes = BridgeBytes(screen, row, 1, column);
    int cost = static_cast<int>(strings_.line_start.size() + strings_.line_down.size()) + bytes;
    if (bytes >= 0 && cost <= 4 + Digits(row) + Digits(column)) {
      out += strings_.line_start;
      out += strings_.line_down;
      cursor_row_ = row;
      cursor_column_ = 1;
      for (int c = 1; c < column; ++c) WriteCell(row, c, screen.At(row, c), out);
      return;
    }
  }
  MoveTo(row, column, out);
}

// Counted once per row, and only where a glyph might be sent again.
bool Renderer::RewritingRow(const ScreenModel& screen, int row) const {
  if (rewriting_row_ < 0) {
    int changed = 0;
    for (int c = 1; c <= kColumns; ++c)
      changed += !(shown_[(row - 1) * kColumns + c - 1] == screen.At(row, c));
    rewriting_row_ = changed >= kRewrittenRow;
  }
  return rewriting_row_ > 0;
}

void Renderer::UpdateRow(const ScreenModel& screen, int row, std::string& out) {
  rewriting_row_ = -1;
  const Cell* wanted_row = &screen.At(row, 1);
  int column = 1;
  int plain_until = 0;  // cells up to here are written, not erased
  while (column <= kColumns) {
    const Cell& wanted = wanted_row[column - 1];
    if (LooksSame(At(row, column), wanted)) {
      ++column;
      continue;
    }
    if (IsBlankGlyph(wanted.glyph) && column > plain_until) {
      int count = 1;
      while (column + count <= kColumns && LooksSame(wanted, wanted_row[column + count - 1]))
        ++count;
      if (count > 1 && EraseRun(screen, row, column, count, wanted, out)) {
        column += count;
        continue;
      }
      plain_until = column + count - 1;
    }
    if (cursor_row_ != row || cursor_column_ != column) GoTo(screen, row, column, out);
    WriteCell(row, column, wanted, out);
    column = WritePlainRun(wanted_row, row, column + 1, plain_until, out);
  }
}

int Renderer::WritePlainRun(const Cell* wanted_row, int row, int column, int plain_until,
                            std::string& out) {
  if (strings_.colours == 0 || !pen_known_ || !pen_fits_colours_ || cursor_row_ != row ||
      cursor_column_ != column)
    return column;
  // Where the terminal is as narrow as the model, its bottom-right cell is WriteCell's too.
  const int last = row == lines_ ? std::min(kColumns, columns_) - 1 : kColumns - 1;
  char bytes[kColumns];
  int count = 0;
  Cell* shown_row = &At(row, 1);
  for (; column <= last; ++column) {
    const Cell& wanted = wanted_row[column - 1];
    // Same cells are the loop's to pass by; so are cells in another pen.
    if (Word(wanted) == Word(shown_row[column - 1]) || Colours(wanted) != pen_colours_) break;
    const bool blank = IsBlankGlyph(wanted.glyph);
    // A blank that may start an erased run, or that looks as shown, is the loop's.
    if (blank && (column > plain_until || LooksAlike(shown_row[column - 1], wanted))) break;
    const Glyph& glyph = GlyphOf(wanted.glyph);
    if (glyph.length != 1 || (!blank && glyph.acs != acs_on_)) break;
    bytes[count++] = glyph.bytes[0];
    shown_row[column - 1] = wanted;
  }
  out.append(bytes, static_cast<std::size_t>(count));
  cursor_column_ = column;
  return column;
}

void Renderer::SetCursorVisible(bool visible, std::string& out) {
  if (cursor_visible_ == static_cast<int>(visible)) return;
  out += visible ? strings_.show_cursor : strings_.hide_cursor;
  cursor_visible_ = visible;
}

void Renderer::Update(const ScreenModel& screen, bool show_cursor, std::string& out) {
  // A row whose version the terminal shows already is not looked at: a key touches the
  // cells of the rows it changes and no others. Cells are plain bytes: a row unchanged
  // under a new version is found by one comparison.
  const int rows = std::min(kRows, lines_);
  for (int row = 1; row <= rows; ++row) {
    std::uint64_t version = screen.RowVersion(row);
    if (shown_versions_[row - 1] == version) continue;
    if (unknown_rows_[row - 1]) {
      // Every cell of it is written.
      for (int column = 1; column <= kColumns; ++column)
        At(row, column) = Unlike(screen.At(row, column));
      unknown_rows_[row - 1] = false;
    }
    if (std::memcmp(&At(row, 1), &screen.At(row, 1), kColumns * sizeof(Cell)) != 0)
      UpdateRow(screen, row, out);
    shown_versions_[row - 1] = version;
  }
  if (show_cursor && screen.CursorRow() <= rows) {
    MoveTo(screen.CursorRow(), screen.CursorColumn(), out);
    SetCursorVisible(true, out);
  } else {
    SetCursorVisible(false, out);
  }
}

void Renderer::Repaint(const ScreenModel& screen, int lines, int columns, std::string& out) {
  Forget();
  outside_pen_known_ = false;
  lines_ = lines;
  columns_ = columns;
  SetCursorVisible(false, out);
  ResetPen(out);
  if (acs_on_) {
    out += strings_.exit_acs;
    acs_on_ = false;
  }
  // With background colour erase one clear paints the whole terminal in the colours of the
  // model's bottom-left cell; without it the clear leaves the terminal's own colours, and
  // so does the area outside the model: painting it would cost blanks over the whole
  // terminal. The model's cells are all drawn by the next Update then.
  Cell blank = screen.At(kRows, 1);
  blank.glyph = ' ';
  blank.blink = false;
  Pen pen = PenFor(blank);
  pen.bold = pen.blink = false;
  const bool painted = strings_.back_colour_erase || strings_.colours == 0;
  if (painted && !pen.reverse) SetPen(pen, out);
  out += strings_.home_and_clear;
  cursor_row_ = cursor_column_ = 1;
  if (!painted) return;
  // Without colours a clear leaves plain blanks, never reverse video.
  if (pen.reverse) {
    blank = Cell{};
    pen = PenFor(blank);
  }
  shown_.fill(blank);
  unknown_rows_.reset();
  outside_pen_ = pen;
  outside_pen_known_ = true;
}

void Renderer::TooSmallNotice(int lines, int columns, std::string& out) {
  Forget();
  ResetPen(out);
  out += strings_.home_and_clear;
  char size[64];
  std::snprintf(size, sizeof size, "This one is %d x %d: please enlarge it.", columns, lines);
  out += "Dorvalis needs a terminal of at least 80 x 24.";
  out += strings_.format(strings_.move_to, 1, 0);
  out += size;
  SetCursorVisible(false, out);
  cursor_row_ = cursor_column_ = 0;
}

void Renderer::AppendRowText(const ScreenModel& screen, int row, std::string& out) {
  Forget();
  acs_on_ = false;  // the child's modes are undone before this is written
  int last = kColumns;
  while (last > 0 && IsBlankGlyph(screen.At(row, last).glyph)) --last;
  for (int column = 1; column <= last; ++column) {
    const Cell& cell = screen.At(row, column);
    const Glyph& glyph = GlyphOf(cell.glyph);
    SetPen(PenFor(cell), out);
    if (!IsBlankGlyph(cell.glyph) && glyph.acs != acs_on_) {
      out += glyph.acs ? strings_.enter_acs : strings_.exit_acs;
      acs_on_ = glyph.acs;
    }
    out.append(glyph.bytes, glyph.length);
  }
  if (acs_on_) out += strings_.exit_acs;
  acs_on_ = false;
  ResetPen(out);
  Forget();
}

void Renderer::Forget() {
  unknown_rows_.set();
  shown_versions_.fill(kNoVersion);
  pen_known_ = false;
  pen_fits_colours_ = false;
  cursor_row_ = cursor_column_ = 0;
  cursor_visible_ = -1;
}

}  // namespace dorvalis
