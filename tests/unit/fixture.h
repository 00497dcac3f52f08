#pragma once
// Helpers shared by the unit tests: menu files, a program on a scripted console, and the
// screen read back as text and as colours.
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/movement.h"
#include "menudata/menudata.h"
#include "screen/screen.h"
#include "support/scripted_console.h"

namespace dorvalis::testing {

inline const KeyString& Enter = kEnterKey;
inline const KeyString& Esc = kEscapeKey;
inline const KeyString& Backspace = kBackspaceKey;

// Row 23 as the menu shows it, and with the quit question on it.
inline const std::string kHelpRow =
    "    \u2191\u2193=Program  \u2190\u2192=Menu    P=PRINT  S=SEARCH  N=SEARCH NEXT  <ESC>=QUIT";
inline const std::string kQuitRow = std::string(19, ' ') + "Are you finish with your meal? (Y/N)";

// The colours of an item row in the highlight: the bar to column 78 (see Paint).
inline const std::string kHighlightRow = std::string(78, 'h') + "nn";

// A menu data file: the lines, each followed by the line end.
inline std::string MenuFile(const std::vector<std::string>& lines,
                            std::string_view line_end = "\r\n") {
  std::string file;
  for (const std::string& line : lines) (file += line) += line_end;
  return file;
}

// One menu titled `title` with `count` items "Item 1", "Item 2", ... whose command lines
// are "CMD1", "CMD2", ...
inline std::string MenuLines(std::string_view title, int count) {
  std::string lines = "-" + std::string(title) + "\r\n";
  for (int i = 1; i <= count; ++i)
    lines += "Item " + std::to_string(i) + "\r\nCMD" + std::to_string(i) + "\r\n";
  return lines;
}

// A row as it looks: the glyphs of the rule and the arrows as their pictures, other
// control glyphs as «NN», trailing blanks left off.
inline std::string Row(const ScreenModel& screen, int row) {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    unsigned char c = screen.At(row, column).glyph;
    switch (c) {
      case 196:
        text += "─";
        break;
      case 24:
        text += "↑";
        break;
      case 25:
        text += "↓";
        break;
      case 26:
        text += "→";
        break;
      case 27:
        text += "←";
        break;
      default:
        if (c >= 32 && c < 127)
          text += static_cast<char>(c);
        else
          text += "«" + std::to_string(c) + "»";
    }
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The colours of a row, one letter per column: n normal (14 on 1), h highlight (1 on 6),
// a accent (12 on 1), d the console's default (7 on 0), ? anything else.
inline std::string Paint(const ScreenModel& screen, int row) {
  std::string paint;
  for (int column = 1; column <= kColumns; ++column) {
    const Cell& cell = screen.At(row, column);
    char letter = '?';
    if (cell.blink)
      letter = '?';
    else if (cell.fore == 14 && cell.back == 1)
      letter = 'n';
    else if (cell.fore == 1 && cell.back == 6)
      letter = 'h';
    else if (cell.fore == 12 && cell.back == 1)
      letter = 'a';
    else if (cell.fore == 7 && cell.back == 0)
      letter = 'd';
    paint += letter;
  }
  return paint;
}

// The menus as "N Title: item|command, ..." lines, menu 0 only when it holds items.
inline std::string MenusAsLines(const MenuTables& menus) {
  std::string dump;
  for (int m = 0; m <= menus.MenuCount; ++m) {
    std::string items;
    for (int i = 1; i <= MaxItems && !menus.ItemTitle[m][i].empty(); ++i)
      items += std::string(items.empty() ? " " : ", ") + std::string(menus.ItemTitle[m][i]) + "|" +
               std::string(menus.ItemCommand[m][i]);
    if (m == 0 && items.empty()) continue;
    dump += std::to_string(m) + " " + std::string(menus.MenuTitle[m]) + ":" + items + "\n";
  }
  return dump;
}

// The finding lines (errors and warnings) of a check's report, in their order.
inline std::vector<std::string> FindingLines(const std::string& report) {
  std::vector<std::string> findings;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);)
    if (line.find(": error: ") != std::string::npos ||
        line.find(": warning: ") != std::string::npos)
      findings.push_back(line);
  return findings;
}

inline std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The program on a scripted console, driven step by step so that its state can be read.
struct Session {
  explicit Session(std::string file) { console.files[MenuFileName] = std::move(file); }

  // Start-up: loads the menu data file and draws the first screen.
  void Start() { StartUp(program); }
  // Runs the main loop on these keys until they run out.
  void Press(const std::vector<KeyString>& keys) {
    console.Type(keys);
    try {
      RunMainLoop(program);
    } catch (const ScriptExhausted&) {
    }
  }
  const ScreenModel& Screen() const { return console.Screen(); }
  std::string Row(int row) const { return testing::Row(Screen(), row); }
  std::string Paint(int row) const { return testing::Paint(Screen(), row); }

  ScriptedConsole console;
  Program program{console};
};

// Runs the whole program from start-up; the exit status, or nothing when the keys ran out.
inline std::optional<int> RunWholeProgram(ScriptedConsole& console,
                                          const std::vector<KeyString>& keys) {
  console.Type(keys);
  try {
    return RunDorvalis(console);
  } catch (const ScriptExhausted&) {
    return std::nullopt;
  }
}

}  // namespace dorvalis::testing
