// The moves and erases that the renderer formats itself, against the terminfo interpreter.
#include <gtest/gtest.h>

#include <string>

#include "terminal/terminfo.h"
#include "terminal_types.h"

// Last: its macros (lines, columns) would rewrite the names of the headers above.
#include <term.h>

namespace dorvalis {
namespace {

std::string Interpreted(const std::string& capability, int p1, int p2) {
  return tiparm(capability.c_str(), p1, p2);
}

TEST(Terminfo, ParameterisedCapabilitiesFormatAsTheInterpreterFormatsThem) {
  const int kValues[][2] = {{0, 0}, {1, 9}, {9, 10}, {24, 79}, {99, 299}, {54, 0}};
  for (const char* type : kTerminalTypesTried) {
    TerminalDescription description;
    std::string cause;
    ASSERT_TRUE(ReadTerminalDescription(type, -1, true, description, &cause)) << cause;
    const TerminalStrings& s = description.strings;
    for (const std::string* capability : {&s.move_to, &s.move_to_column, &s.move_right,
                                          &s.move_left, &s.erase_cells, &s.set_region}) {
      // Delays are the interpreter's and tputs's business; such strings go through both.
      if (capability->empty() || capability->find("$<") != std::string::npos) continue;
      for (const auto& [p1, p2] : kValues)
        EXPECT_EQ(s.format(*capability, p1, p2), Interpreted(*capability, p1, p2))
            << type << " " << *capability << " " << p1 << "," << p2;
    }
  }
}

// Forms beyond the plain decimal one go through the interpreter, and come out as it says.
TEST(Terminfo, OtherFormsAreLeftToTheInterpreter) {
  TerminalDescription description;
  std::string cause;
  ASSERT_TRUE(ReadTerminalDescription("xterm-256color", -1, true, description, &cause)) << cause;
  const TerminalStrings& s = description.strings;
  struct Case {
    const char* capability;
    int p1, p2;
    const char* expected;
  };
  const Case kCases[] = {
      {"\x1b[%p2%d;%p1%dR", 3, 5, "\x1b[5;3R"},           // the parameters the other way
      {"%%%p1%d%%", 7, 0, "%7%"},                         // a literal per cent
      {"\x1b[%i%p1%02d;%p2%03dH", 4, 7, "\x1b[05;008H"},  // widths
      {"\x1bY%p1%' '%+%c%p2%' '%+%c", 2, 3, "\x1bY\"#"},  // characters, as the VT52 has it
      {"\x1b[%p1%{1}%+%dG", 9, 0, "\x1b[10G"},            // arithmetic
      {"\x1b[%i%p1%d;%p2%dH$<5>", 0, 0, "\x1b[1;1H"},     // a delay, left out by tputs here
      {"\x1b[%i%i%p1%d;%p2%dH", 4, 7, "\x1b[5;8H"},       // %i counts once
      {"\x1b]%p1%s\a", 7, 0, ""},                         // a text, where numbers are given
      {"%p1%:-9l%d", 7, 0, ""},                           // its length, the same
      {"%{8]%p1%l%d", 7, 0, ""},                          // behind a constant without its }
  };
  for (const Case& c : kCases)
    EXPECT_EQ(s.format(c.capability, c.p1, c.p2), c.expected) << c.capability;
}

}  // namespace
}  // namespace dorvalis
