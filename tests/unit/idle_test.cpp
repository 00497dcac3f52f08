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
  session.program.settings.idle_seconds = 12;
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

}  // namespace
}  // namespace dorvalis
