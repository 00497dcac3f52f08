// The main loop's chain of key tests, the redraw after every key, and the quit question.
#include <gtest/gtest.h>

#include "fixture.h"

namespace dorvalis {
namespace {

using namespace testing;

TEST(Dispatch, LettersActInEitherCase) {
  for (const char* p : {"p", "P"}) {
    Session session(MenuLines("Main", 5));
    session.Start();
    session.Press({p});
    EXPECT_EQ(session.console.print_jobs.size(), 1u) << p;
  }
  for (const char* s : {"s", "S"}) {
    Session session(MenuLines("Main", 5));
    session.Start();
    session.Press({s, "4", Enter});
    // Screen 0 is the one the S was read on, so screen 1 shows the prompt as the 4 is awaited.
    EXPECT_EQ(Row(session.console.screens_at_key.at(1), 23),
              std::string(19, ' ') + "Enter Search Parameter:")
        << s;
    EXPECT_EQ(session.program.CurrentItem, 4) << s;
  }
  Session session(MenuLines("Main", 5));
  session.Start();
  session.Press({"n", "N"});  // nothing searched yet: every title matches
  // Each of the two keys steps to the next match, from item 1 to 2 to 3; if one case were ignored,
  // this would be 2.
  EXPECT_EQ(session.program.CurrentItem, 3);
}

// The extended code of the Down arrow is the code of a P, so a test of that character alone would
// start a print job at each press.
TEST(Dispatch, TheDownArrowIsNotTheLetterP) {
  Session session(MenuLines("Main", 5));
  session.Start();
  session.Press({KeyDown, KeyDown});
  EXPECT_TRUE(session.console.print_jobs.empty());
  EXPECT_EQ(session.program.CurrentItem, 3);
}

// Spoils the screen, presses a key without a meaning and expects the earlier frame back. The
// selection is moved to item 2 first, so that a fall back to item 1 would be noticed as well.
TEST(Dispatch, AKeyThatMatchesNothingChangesNothingButTheFrameIsRedrawn) {
  const KeyString keys[] = {
      "x",          "7",        "\t",
      Backspace,    "\x84",     FunctionKey(1),
      kPageDownKey, kInsertKey, ExtendedKey('N')};  // an extended code that is a letter's code
  for (const KeyString& key : keys) {
    Session session(MenuLines("Main", 30) + MenuLines("Other", 3));
    session.Start();
    session.Press({KeyDown});
    ScreenModel before = session.Screen();
    // This text goes straight to the console, past the program, so the rows match again only if
    // the key brings a redraw.
    session.console.MoveCursor(1, 1);
    session.console.PutText("scribble over the title line and the first item rows.");
    session.console.MoveCursor(23, 5);
    session.console.PutText("and the help line");
    session.Press({key});
    SCOPED_TRACE(static_cast<int>(key.back()));
    for (int row = 1; row <= kRows; ++row) EXPECT_EQ(Row(session.Screen(), row), Row(before, row));
    // Items begin on row 7, so row 8 is item 2.
    EXPECT_EQ(session.Paint(8), kHighlightRow);
    EXPECT_EQ(session.program.CurrentMenu, 1);
    EXPECT_EQ(session.program.CurrentItem, 2);
    EXPECT_TRUE(session.console.runs.empty());
    EXPECT_TRUE(session.console.print_jobs.empty());
  }
}

TEST(QuitQuestion, YesEndsTheProgramWithAClearedScreen) {
  for (const char* yes : {"Y", "y"}) {
    ScriptedConsole console;
    console.files[MenuFileName] = MenuLines("Main", 5);
    EXPECT_EQ(RunWholeProgram(console, {KeyDown, Esc, yes}), 0) << yes;
    EXPECT_EQ(Row(console.screens_at_key.back(), 23), kQuitRow);
    for (int row = 1; row <= kRows; ++row) {
      EXPECT_EQ(Row(console.Screen(), row), "") << row;
      EXPECT_EQ(Paint(console.Screen(), row), std::string(80, 'n')) << row;
    }
  }
}

// The quit returns from the main loop rather than throwing: the static program's first
// exception would sort its whole unwind table first.
TEST(QuitQuestion, YesReturnsFromTheMainLoopWithoutReadingFurther) {
  Session session(MenuLines("Main", 5));
  session.Start();
  EXPECT_NO_THROW(session.Press({Esc, "y", KeyDown}));
  EXPECT_TRUE(session.program.quit_confirmed);
  EXPECT_EQ(session.console.screens_at_key.size(), 2u);  // the Down after it is left unread
  EXPECT_EQ(session.Row(23), "");
}

TEST(QuitQuestion, AnyOtherAnswerReturnsToTheSameSelection) {
  const KeyString answers[] = {"N", "n", Esc, Enter, " ", KeyDown, KeyRight, FunctionKey(1)};
  for (const KeyString& answer : answers) {
    ScriptedConsole console;
    console.files[MenuFileName] = MenuLines("Main", 20) + MenuLines("Other", 2);
    EXPECT_EQ(RunWholeProgram(console, {KeyDown, KeyDown, Esc, answer}), std::nullopt);
    const ScreenModel& screen = console.Screen();
    SCOPED_TRACE(static_cast<int>(answer.back()));
    EXPECT_EQ(Row(console.screens_at_key.back(), 23), kQuitRow);
    EXPECT_EQ(Row(screen, 23), kHelpRow);
    EXPECT_EQ(Row(screen, 6), "Main:");
    EXPECT_EQ(Paint(screen, 9), kHighlightRow);  // item 3, as before
    EXPECT_TRUE(console.runs.empty());
    EXPECT_TRUE(console.print_jobs.empty());  // the P of the Down arrow is not left behind
  }
}

TEST(QuitQuestion, TheKeyAfterAnExtendedAnswerIsTheNextOneTyped) {
  ScriptedConsole console;
  console.files[MenuFileName] = MenuLines("Main", 5);
  EXPECT_EQ(RunWholeProgram(console, {Esc, KeyDown, Esc, "y"}), 0);
}

}  // namespace
}  // namespace dorvalis
