// TMOUT: the session ends after that long without a key, with a warning for its last ten
// seconds. On the scripted console every poll that finds no key is one second more.
#include <gtest/gtest.h>

#include "fixture.h"

namespace dorvalis {
namespace {

using namespace testing;

const std::string kWarning = std::string(19, ' ') + "No key: the menu ends in ";

TEST(IdleEnd, EndsAsQuittingDoesWithTheLastSecondsCountedDownAndARecord) {
  ScriptedConsole console;
  console.files[MenuFileName] = MenuFile({"-Main", "Item", "WP.EXE"});
  console.KeepRecords();
  Settings settings;
  settings.idle_seconds = 3;
  console.Type({"", "", ""});
  EXPECT_EQ(RunDorvalis(console, settings), 0);
  ASSERT_EQ(console.screens_at_key.size(), 3u);
  EXPECT_EQ(Row(console.screens_at_key[0], 23), kHelpRow);
  EXPECT_EQ(Row(console.screens_at_key[1], 23), kWarning + "2 seconds; any key stays.");
  EXPECT_EQ(Row(console.screens_at_key[2], 23), kWarning + "1 second; any key stays.");
  for (int row = 1; row <= kRows; ++row) EXPECT_EQ(Row(console.Screen(), row), "") << row;
  EXPECT_EQ(console.session_ends, std::vector<std::string>{"no key for 3 seconds (TMOUT)"});
  EXPECT_TRUE(console.runs.empty());
}

// The key that comes while the warning shows takes it away and does nothing else; the count
// starts again from it.
TEST(IdleEnd, AKeyAtTheWarningOnlyCancelsIt) {
  Session session(MenuFile({"-Main", "Item", "WP.EXE"}));
  session.program.settings.idle_seconds = 3;
  session.Start();
  session.Press({"", "", Enter});
  EXPECT_TRUE(session.console.runs.empty());
  EXPECT_EQ(session.Row(23), kHelpRow);
  // Now a key before the warning is a key as ever.
  session.console.EndWhenIdle(12, kPromptColumn);
  session.Press({"", Enter});
  EXPECT_EQ(session.console.RunTexts(), std::vector<std::string>{"WP.EXE"});
  EXPECT_EQ(session.Row(23), kHelpRow);
}

TEST(IdleEnd, NoWarningBeforeTheLastTenSecondsAndNoneWithoutTmout) {
  for (int seconds : {0, 30}) {
    Session session(MenuFile({"-Main", "Item", "WP.EXE"}));
    session.program.settings.idle_seconds = seconds;
    session.Start();
    session.Press(std::vector<KeyString>(19, ""));
    EXPECT_EQ(session.Row(23), kHelpRow) << seconds;
  }
}

// Every wait for a key counts as the menu does: the prompts (whose reply is dropped), the
// pause, the quit question and the notices. The warning stands on the wait's row, the end
// is the quit's with its record, and nothing more runs.
TEST(IdleEnd, EveryWaitForAKeyEndsWithTheSameCountdown) {
  struct Case {
    const char* name;
    std::vector<KeyString> keys;  // up to the wait
    int row;                      // where the wait stands
    std::vector<std::string> runs = {};
  } cases[] = {
      {"the parameter prompt", {Enter, "a"}, 23},      {"the search prompt", {"s", "a"}, 23},
      {"the pause", {KeyDown, Enter}, 3, {"SHOW "}},   {"the quit question", {Esc}, 23},
      {"the not-found notice", {"s", "z", Enter}, 23}, {"the printer's notice", {"p"}, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console;
    console.files["dorvalis.dat"] = MenuFile({"-Main", "Ask", "ASK >Name:", "Show", "SHOW <"});
    console.print_failure = "no printer";
    console.KeepRecords();
    Settings settings;
    settings.idle_seconds = 3;
    console.Type(c.keys);
    console.Type({"", "", ""});
    EXPECT_EQ(RunDorvalis(console, settings), 0);
    EXPECT_EQ(console.RunTexts(), c.runs);
    EXPECT_EQ(console.session_ends, std::vector<std::string>{"no key for 3 seconds (TMOUT)"});
    for (int row = 1; row <= kRows; ++row) EXPECT_EQ(Row(console.Screen(), row), "") << row;
    const std::vector<ScreenModel>& seen = console.screens_at_key;
    ASSERT_EQ(seen.size(), c.keys.size() + 3);
    EXPECT_EQ(Row(seen[seen.size() - 2], c.row), kWarning + "2 seconds; any key stays.");
    EXPECT_EQ(Row(seen.back(), c.row), kWarning + "1 second; any key stays.");
  }
}

// At a prompt the key that takes the warning away is not typed: the row is back as it was,
// with the reply so far and the cursor after it, and the count starts again.
TEST(IdleEnd, AKeyAtAPromptsWarningPutsThePromptBack) {
  Session session(MenuFile({"-Main", "Ask", "ASK >Name:"}));
  session.program.settings.idle_seconds = 3;
  session.Start();
  session.Press({Enter, "a", "", "", Enter, "b", Enter});
  const std::vector<ScreenModel>& seen = session.console.screens_at_key;
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(Row(seen[4], 23), kWarning + "1 second; any key stays.");
  EXPECT_EQ(Row(seen[5], 23), std::string(19, ' ') + "Name: a");
  EXPECT_EQ(seen[5].CursorColumn(), 27);
  EXPECT_EQ(Paint(seen[5], 23), std::string(80, 'n'));
  EXPECT_EQ(session.console.RunTexts(), std::vector<std::string>{"ASK  ab"});
}

}  // namespace
}  // namespace dorvalis
