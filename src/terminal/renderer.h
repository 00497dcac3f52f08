#pragma once
// The screen model shown on a terminal: what the terminal can do, fetched once from its
// description, and a renderer that keeps what the terminal shows and turns a changed model
// into the bytes that change only the cells that differ.
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen_model.h"

namespace dorvalis {

// What a terminal can do. Strings are ready to send (padding applied), empty when the
// terminal lacks them; the parameterised ones are formatted by format.
struct TerminalStrings {
  std::string home_and_clear;    // clear the screen, cursor home
  std::string reset_attributes;  // all attributes and colours off
  std::string bold, blink, reverse;
  std::string hide_cursor, show_cursor;
  std::string enter_acs, exit_acs, enable_acs;  // the line-drawing set
  std::string enter_ca, exit_ca;                // the alternate screen
  std::string alternate_exit;         // exit_ca, or the usual one where a child may have set it
  std::string keypad_on, keypad_off;  // keypad transmit mode
  std::string line_start = "\r", line_down, beep = "\a";
  std::string right_one;                    // one cell to the right
  std::string next_line = "\n";             // down a line, scrolling at the bottom
  std::string cursor_save, cursor_restore;  // the cursor's place (and some modes)
  // Back to the terminal's defaults whatever a program set, without moving the cursor:
  // mouse reports, bracketed paste, focus reports, autowrap, insert mode, the character
  // sets, keypad mode, the cursor's visibility and shape, attributes.
  std::string mode_reset;
  // Mouse reports of presses and the wheel, in the SGR form (mode_reset turns them off).
  std::string mouse_on;
  // The same for origin mode; it moves the cursor, as setting the scroll region does.
  std::string origin_reset;
  // Colours of the PC palette (0-15 foreground, 0-7 background), empty without colours.
  std::array<std::string, 16> fore;
  std::array<std::string, 8> back;
  int colours = 0;  // 0, 8, 16 or more
  // Templates of the parameterised capabilities.
  std::string move_to, move_to_column, move_right, move_left, erase_cells, erase_line;
  std::string set_region;          // the scroll region, rows p1 to p2
  bool back_colour_erase = false;  // erasing fills with the current background
  bool auto_margins = true;        // writing the last column moves the cursor on
  bool wraps_late = false;         // ... only with the next character (no scroll)
  // The terminal's character for each character of the VT100 line-drawing set (acsc).
  std::array<char, 128> acs{};
  bool utf8 = false;  // glyphs as Unicode, else ASCII and the line-drawing set
  // Formats a template with one or two parameters (rows and columns from 0).
  std::string (*format)(const std::string& capability, int p1, int p2) = nullptr;
};

// A terminal's strings without its colours (NO_COLOR): the screen's colours are then shown
// as attributes, as on a terminal that has none.
void WithoutColours(TerminalStrings& strings);

// The fewest lines a terminal may have for the model: all its rows but the last, which the
// menu screen never writes, so that a terminal of 24 lines (most emulators open so) shows
// all of the menu. On such a terminal row 25 is simply not shown.
inline constexpr int kLeastLines = kRows - 1;

// A space, or code 0: both show as a blank.
inline bool IsBlankGlyph(std::uint8_t glyph) {
  return glyph == ' ' || glyph == 0;
}

class Renderer {
 public:
  explicit Renderer(const TerminalStrings& strings);

  // Clears a terminal of lines x columns (at least kLeastLines x kColumns): where the
  // terminal erases in the background colour, everything outside the model's 80 x 25 in the
  // colours of the model's bottom-left cell, else in the terminal's own; the model is drawn
  // in full by the next Update, the rows that the terminal has. Its bytes do not grow with
  // the terminal's size.
  void Repaint(const ScreenModel& screen, int lines, int columns, std::string& out);
  // Appends the bytes that make the terminal show the screen: changed cells only, as runs
  // per row, with the cursor left on the model's cursor and shown when show_cursor is set
  // (and the terminal has its row).
  void Update(const ScreenModel& screen, bool show_cursor, std::string& out);
  // The notice of a terminal too small for the model; the next Repaint draws it all again.
  void TooSmallNotice(int lines, int columns, std::string& out);
  // The terminal's picture is no longer known (someone else wrote on it).
  void Forget();
  // A row of the model where the terminal's cursor stands, in its colours, up to its last
  // glyph that is not a blank; the colours back to the terminal's after it. Knows nothing
  // of the terminal's picture: for writing after a child's output.
  void AppendRowText(const ScreenModel& screen, int row, std::string& out);

 private:
  struct Pen {
    int fore = -1;  // -1: the terminal's default
    int back = -1;
    bool bold = false, blink = false, reverse = false;
    bool operator==(const Pen&) const = default;
  };
  struct Glyph {
    char bytes[4];
    std::uint8_t length;
    bool acs;
  };

  static Glyph GlyphFor(const TerminalStrings& strings, std::uint8_t glyph);
  const Glyph& GlyphOf(std::uint8_t glyph) const;
  Pen PenFor(const Cell& cell) const;
  // Compared as words first: cells are plain bytes. With colours only two blanks may look
  // alike.
  bool LooksSame(const Cell& shown, const Cell& wanted) const {
    if (std::bit_cast<std::uint16_t>(shown) == std::bit_cast<std::uint16_t>(wanted)) return true;
    if (strings_.colours > 0 && !(IsBlankGlyph(shown.glyph) && IsBlankGlyph(wanted.glyph)))
      return false;
    return LooksAlike(shown, wanted);
  }
  // Different cells that the terminal shows alike (blanks, colours it does not have).
  bool LooksAlike(const Cell& shown, const Cell& wanted) const;
  // Whether most cells of the row being updated change (counted when first asked).
  bool RewritingRow(const ScreenModel& screen, int row) const;
  void SetPen(const Pen& pen, std::string& out);
  void ResetPen(std::string& out);
  void MoveTo(int row, int column, std::string& out);
  void WriteCell(int row, int column, const Cell& cell, std::string& out);
  // Erases count cells from the column in the blank's background; true when it could.
  bool EraseRun(const ScreenModel& screen, int row, int column, int count, const Cell& blank,
                std::string& out);
  void UpdateRow(const ScreenModel& screen, int row, std::string& out);
  // Goes on from WriteCell where the row's loop would write the next cells one by one, each
  // one byte in the pen and character set as they are: writes them at once, up to column 79
  // (the margin is the loop's). The column after them.
  int WritePlainRun(const Cell* wanted_row, int row, int column, int plain_until, std::string& out);
  // The bytes of writing the unchanged cells from..to-1 of the row again with the pen as it
  // is, or -1 when that would need another pen or too many bytes, or would send a glyph of a
  // row that is not being rewritten.
  int BridgeBytes(const ScreenModel& screen, int row, int from, int to) const;
  // The cursor to the cell: by writing unchanged cells again or starting the next row
  // where that is shorter than a cursor move.
  void GoTo(const ScreenModel& screen, int row, int column, std::string& out);
  void SetCursorVisible(bool visible, std::string& out);
  Cell& At(int row, int column) { return shown_[(row - 1) * kColumns + column - 1]; }

  const TerminalStrings& strings_;
  mutable std::array<Glyph, 256> glyphs_{};  // a length of 0: not made yet
  // What the terminal shows of the model, where its row is known.
  std::array<Cell, kRows * kColumns> shown_;
  // Rows whose cells are not known (someone else wrote there): the next Update takes each
  // to hold cells unlike the model's, so that it writes them all.
  std::bitset<kRows> unknown_rows_;
  // The version of the model's row that each row of the terminal shows, where it is known.
  std::array<std::uint64_t, kRows> shown_versions_;
  Pen pen_;
  bool pen_known_ = false;
  // The pen is PenFor of cells in these colours (a cell's bytes but its glyph): a run of
  // cells in one colour sets it once.
  bool pen_fits_colours_ = false;
  std::uint16_t pen_colours_ = 0;
  // The colours of the terminal outside the model, where the last Repaint painted them.
  Pen outside_pen_;
  bool outside_pen_known_ = false;
  bool acs_on_ = false;
  mutable int rewriting_row_ = -1;          // RewritingRow's answer for the row: -1 not counted yet
  int cursor_row_ = 0, cursor_column_ = 0;  // 1-based; 0 when not known
  int cursor_visible_ = -1;                 // -1 not known, else 0 or 1
  int lines_ = kRows, columns_ = kColumns;
  // erase_cells formatted for each count of cells, where it has been sent.
  std::array<std::string, kColumns + 1> erase_cells_;
};

}  // namespace dorvalis
