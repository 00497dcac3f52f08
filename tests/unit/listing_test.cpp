// The printed listing: the header, then every menu's title and its numbered items.
#include <gtest/gtest.h>

#include "fixture.h"

namespace dorvalis {
namespace {

using namespace testing;

// Ends with one empty line. Each menu then brings an empty line of its own before its title, so
// two stand between the header and the first menu.
const std::string kHeader = "File listing from Dorvalis.\r\n\r\n";

// The one job that P prints for this menu data file.
std::string Printed(const std::string& file) {
  // Runs the whole program path, from loading the file to the key P, so the layout is checked on
  // the job as it is handed to the console.
  Session session(file);
  session.Start();
  session.Press({"P"});
  EXPECT_EQ(session.console.print_jobs.size(), 1u);
  // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value, so a
  // missing job must be caught here before it is indexed.
  return session.console.print_jobs.empty() ? "" : session.console.print_jobs[0];
}

// Written out in full instead of from kHeader, so that the layout can be read as a whole. Only
// titles are printed: the items' commands, such as the CHKDSK line, do not appear.
TEST(Listing, TwoMenus) {
  EXPECT_EQ(Printed(MenuFile({"-Applications", "Word processor", "WP.EXE", "Spreadsheet",
                              "{COMMENT}", "-Utilities", "Disk check", "CHKDSK >Drive: <"})),
            "File listing from Dorvalis.\r\n"
            "\r\n"
            "\r\n"
            "Applications:\r\n"
            "  1 Word processor\r\n"
            "  2 Spreadsheet\r\n"
            "\r\n"
            "Utilities:\r\n"
            "  1 Disk check\r\n");
}

TEST(Listing, LayoutRules) {
  std::string sixty;
  // The number is set to the right in three columns and followed by a blank: "  9 Item 9", but "
  // 10 Item 10".
  for (int i = 1; i <= 60; ++i)
    sixty += (i < 10 ? "  " : " ") + std::to_string(i) + " Item " + std::to_string(i) + "\r\n";
  // With its colon this title makes a line of exactly 80 characters.
  std::string title79(79, 't');
  // 84 characters here, 85 with the colon. Printing breaks the line after the 80 u's and leaves
  // "vwxy:" for the next one.
  std::string title85 = std::string(80, 'u') + "vwxy";
  struct Case {
    const char* name;
    std::string file;
    std::string job;
  } cases[] = {
      {"items 1-9 with two blanks, 10-60 with one", MenuLines("Full", 60) + MenuLines("Next", 1),
       kHeader + "\r\nFull:\r\n" + sixty + "\r\nNext:\r\n  1 Item 1\r\n"},
      {"a menu without items", MenuFile({"-Empty", "-Next", "A", "a"}),
       kHeader + "\r\nEmpty:\r\n\r\nNext:\r\n  1 A\r\n"},
      {"no menus: the items before every menu line are not printed", MenuFile({"Early", "e"}),
       kHeader},
      {"menu 0 is never printed", MenuFile({"Early", "e", "-Main", "A", "a"}),
       kHeader + "\r\nMain:\r\n  1 A\r\n"},
      {"leading blanks kept", MenuFile({"- Spaced", "  two blanks", "x"}),
       kHeader + "\r\n Spaced:\r\n  1   two blanks\r\n"},
      {"a title line of exactly 80 is followed by an empty line",
       MenuFile({"-" + title79, "A", "a"}), kHeader + "\r\n" + title79 + ":\r\n\r\n  1 A\r\n"},
      {"a title line over 80 is preceded by an empty line and broken after 80",
       MenuFile({"-" + title85, "A", "a"}),
       kHeader + "\r\n\r\n" + std::string(80, 'u') + "\r\nvwxy:\r\n  1 A\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Printed(c.file), c.job);
  }
}

// End selects item 20, whose page starts at item 16. Both letter cases print, and the second job
// equals the first, so printing neither depends on the selection nor changes it.
TEST(Listing, EachPPrintsTheWholeListingAndLeavesTheSelection) {
  Session session(MenuLines("Main", 20));
  session.Start();
  session.Press({KeyEnd, "p", "P"});
  // ASSERT, because the next line indexes both jobs.
  ASSERT_EQ(session.console.print_jobs.size(), 2u);
  EXPECT_EQ(session.console.print_jobs[0], session.console.print_jobs[1]);
  EXPECT_EQ(session.program.CurrentItem, 20);
  EXPECT_EQ(session.program.PageTop, 16);
  EXPECT_EQ(session.Row(23), kHelpRow);
}

TEST(Listing, ARefusedJobShowsItsCauseWaitsForAKeyAndTheProgramGoesOn) {
  struct Case {
    std::string cause;
    std::size_t column;  // where the notice begins on row 23
  } cases[] = {
      {"no default destination", 30},
      {std::string(50, 'c'), 0},  // 0: moved left so that it ends by column 78
  };
  for (const Case& c : cases) {
    Session session(MenuLines("Main", 3));
    session.console.print_failure = c.cause;
    session.Start();
    session.Press({"p", "x", KeyDown});
    SCOPED_TRACE(c.cause);
    // One screen is kept for each key read: the first as p is read, the second, with the notice,
    // as x is read, and the third as Down is read.
    const std::vector<ScreenModel>& seen = session.console.screens_at_key;
    ASSERT_EQ(seen.size(), 3u);  // the notice waited for x
    std::string notice = Row(seen[1], 23);
    // Columns count from 1 and string positions from 0, hence the difference of one. With 50 c's
    // the full notice has 13 + 50 + 13 = 76 characters, which would run far past column 78 from
    // column 30.
    if (c.column) {
      EXPECT_EQ(notice.find_first_not_of(' '), c.column - 1);
    }
    EXPECT_NE(notice.find(c.cause), std::string::npos);
    EXPECT_LE(notice.size(), 78u);
    EXPECT_EQ(Row(seen[1], 24), "");
    EXPECT_TRUE(session.console.print_jobs.empty());
    EXPECT_EQ(session.Row(23), kHelpRow);
    EXPECT_EQ(session.program.CurrentItem, 2);  // x did nothing; Down moved as usual
  }
}

TEST(Listing, TheNoticeShortensItsOwnWordsBeforeTheCause) {
  const std::string c60(60, 'c'), c70(70, 'c');
  const std::pair<std::string, std::string> cases[] = {
      {"libcups.so.2 is not installed", "Not printed: libcups.so.2 is not installed. Press a key."},
      {"no print scheduler: connection refused",
       "Not printed: no print scheduler: connection refused. Press a key."},
      {"No default destination.", "Not printed: No default destination. Press a key."},
      {c60, "Not printed: " + c60},
      {c70, c70},
  };
  for (const auto& [cause, shown] : cases) {
    SCOPED_TRACE(cause);
    Session session(MenuLines("Main", 3));
    session.console.print_failure = cause;
    session.Start();
    session.Press({"p", "x"});
    std::string notice = Row(session.console.screens_at_key[1], 23);
    EXPECT_EQ(notice.substr(notice.find_first_not_of(' ')), shown);
    EXPECT_LE(notice.size(), 78u);
  }
}

TEST(Listing, ACauseTooLongForTheLineKeepsItsFirstAndLastWords) {
  Session session(MenuLines("Main", 3));
  session.console.print_failure =
      "cannot connect to the print system at /run/cups/cups.sock: " + std::string(40, 'x') +
      " No such file or directory";
  session.Start();
  session.Press({"p", "x"});
  std::string notice = Row(session.console.screens_at_key[1], 23);
  EXPECT_EQ(notice,
            "Not printed: cannot connect to the ... No such file or directory. Press a key.");
}

}  // namespace
}  // namespace dorvalis
