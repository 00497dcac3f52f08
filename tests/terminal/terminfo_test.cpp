// The moves and erases that the renderer formats itself, against the terminfo interpreter.
#include <gtest/gtest.h>

#include <algorithm>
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

// What the library gives for a capability's name, "" when absent or cancelled.
std::string Named(const char* name) {
  const char* text = tigetstr(name);
  return text && text != reinterpret_cast<const char*>(-1) ? text : "";
}

// Each capability read is the one that its name gives through the library's own lookup,
// the standard ones and the extended ones (the cursor's shape, the xterm flag).
TEST(Terminfo, EachCapabilityIsTheOneItsNameGives) {
  using S = TerminalStrings;
  const std::pair<const char*, std::string S::*> kStrings[] = {
      {"clear", &S::home_and_clear}, {"sgr0", &S::reset_attributes}, {"bold", &S::bold},
      {"blink", &S::blink},          {"rev", &S::reverse},           {"civis", &S::hide_cursor},
      {"cnorm", &S::show_cursor},    {"smacs", &S::enter_acs},       {"rmacs", &S::exit_acs},
      {"enacs", &S::enable_acs},     {"smcup", &S::enter_ca},        {"rmcup", &S::exit_ca},
      {"smkx", &S::keypad_on},       {"rmkx", &S::keypad_off},       {"cud1", &S::line_down},
      {"cuf1", &S::right_one},       {"sc", &S::cursor_save},        {"rc", &S::cursor_restore},
      {"cup", &S::move_to},          {"hpa", &S::move_to_column},    {"cuf", &S::move_right},
      {"cub", &S::move_left},        {"ech", &S::erase_cells},       {"el", &S::erase_line},
      {"csr", &S::set_region}};
  const std::pair<const char*, KeyString> kKeys[] = {
      {"kcuu1", KeyUp},      {"kcub1", KeyLeft},      {"knp", kPageDownKey},
      {"kdch1", kDeleteKey}, {"kf1", FunctionKey(1)}, {"kf12", FunctionKey(12)}};
  for (const char* type : kTerminalTypesTried) {
    SCOPED_TRACE(type);
    TerminalDescription description;
    std::string cause;
    ASSERT_TRUE(ReadTerminalDescription(type, -1, true, description, &cause)) << cause;
    const S& s = description.strings;
    int error = 0;
    ASSERT_EQ(setupterm(type, -1, &error), 0);
    for (const auto& [name, field] : kStrings) {
      // Delays are tputs's to turn into padding or nothing.
      if (Named(name).find("$<") != std::string::npos) continue;
      EXPECT_EQ(s.*field, Named(name)) << name;
    }
    EXPECT_EQ(s.back_colour_erase, tigetflag("bce") > 0);
    EXPECT_EQ(s.auto_margins, tigetflag("am") > 0);
    EXPECT_EQ(s.wraps_late, tigetflag("xenl") > 0);
    EXPECT_EQ(s.colours >= 16, tigetnum("colors") >= 16);
    for (const auto& [name, key] : kKeys) {
      const bool read = std::find(description.keys.begin(), description.keys.end(),
                                  KeySequence(Named(name), key)) != description.keys.end();
      EXPECT_EQ(read, !Named(name).empty()) << name;
    }
    const std::string shape = !Named("Se").empty()  ? Named("Se")
                              : tigetflag("XT") > 0 ? "\x1b[0 q"
                                                    : "";
    if (!shape.empty()) {
      EXPECT_NE(s.mode_reset.find(shape), std::string::npos);
    }
    del_curterm(cur_term);
  }
}

}  // namespace
}  // namespace dorvalis
