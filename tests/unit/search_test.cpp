// Title search (S) and search-next (N).
#include <gtest/gtest.h>

#include "fixture.h"

namespace dorvalis {
namespace {

using namespace testing;

// Every title is followed by its command line. Menu 1 has 20 items, with "Disk check" first and
// "DISK repair" last; menu 2 has two, menu 3 none and menu 4 one. The empty menu still takes a
// number, so "Final disk" is at menu 4, item 1. The expected selections below depend on these
// positions.
std::string Tools() {
  std::vector<std::string> lines = {"-Tools", "Disk check", "c", "Editor", "e"};
  for (int i = 3; i <= 19; ++i) lines.insert(lines.end(), {"Item " + std::to_string(i), "i"});
  lines.insert(lines.end(), {"DISK repair", "r"});
  lines.insert(lines.end(), {"-Games", "Chess", "c", "Disk golf", "g"});
  lines.insert(lines.end(), {"-Empty", "-Last", "Final disk", "f"});
  return MenuFile(lines);
}

// Turns each char into a key of its own, so it suits only text of single-byte characters; the
// UTF-8 test builds its keys itself.
std::vector<KeyString> Typed(const std::string& text) {
  std::vector<KeyString> keys;
  for (char c : text) keys.push_back(CharacterKey(c));
  keys.push_back(Enter);
  return keys;
}

// S, the entry and Enter, then the keys that follow.
std::vector<KeyString> Search(const std::string& text, std::vector<KeyString> then = {}) {
  std::vector<KeyString> keys = Typed(text);
  keys.insert(keys.begin(), "s");
  keys.insert(keys.end(), then.begin(), then.end());
  return keys;
}

// All three count from 1. The page top is the first item of the page on show: item 20 of the first
// menu is on the page that starts at 16.
struct Selection {
  int menu, item, page_top;
  bool operator==(const Selection&) const = default;
};

// Lets a failed EXPECT_EQ print the selection in words.
std::ostream& operator<<(std::ostream& out, const Selection& s) {
  return out << "menu " << s.menu << " item " << s.item << " page top " << s.page_top;
}

Selection SelectionOf(const Session& s) {
  return {s.program.CurrentMenu, s.program.CurrentItem, s.program.PageTop};
}

// The mark ">" stands in column 30, so the text starts in column 31. This holds for a text of up
// to 50 characters, which ends in column 80 at the latest.
std::string NotFoundRow(const std::string& text) {
  return std::string(29, ' ') + ">" + text + "< not found.";
}

// The search starts after the selected item: "disk" at item 1 passes over "Disk check" and finds
// item 20. "item 1" finds item 10, the first title that contains it, because no title is "Item 1"
// and the match may be anywhere in the title.
TEST(Search, FindsTheNextTitleHoldingTheTextAfterTheSelection) {
  struct Case {
    const char* name;
    std::vector<KeyString> before;  // keys that set the selection first
    std::string entry;
    Selection found;
  } cases[] = {
      {"the selected item is skipped; a later page", {}, "disk", {1, 20, 16}},
      {"a later menu from its item 1", {KeyEnd}, "disk", {2, 2, 1}},
      {"upper case entry, mixed case title", {}, "EDITOR", {1, 2, 1}},
      {"a blank takes part", {}, "k r", {1, 20, 16}},
      {"digits match exactly", {}, "item 1", {1, 10, 1}},
      {"a menu without items is passed over", {KeyRight, KeyRight}, "DISK", {4, 1, 1}},
  };
  for (const Case& c : cases) {
    Session session(Tools());
    session.Start();
    // The session carries on between calls of Press, so the search starts from the selection these
    // keys leave; an empty list leaves item 1 of menu 1.
    session.Press(c.before);
    session.Press(Search(c.entry));
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SelectionOf(session), c.found);
    EXPECT_EQ(session.Row(23), kHelpRow);
  }
}

TEST(Search, TheFoundItemIsShownHighlightedOnItsPage) {
  Session session(Tools());
  session.Start();
  session.Press(Search("repair"));
  EXPECT_EQ(session.Row(6), "Tools:");
  EXPECT_EQ(session.Row(7), " 16 Item 16");
  // Row 7 shows the first item of the page, so item 20 is four rows below item 16.
  EXPECT_EQ(session.Row(11), " 20 DISK repair");
  EXPECT_EQ(session.Paint(11), kHighlightRow);
}

TEST(Search, NextVisitsEveryLaterMatchThenReportsNotFound) {
  Session session(Tools());
  session.Start();
  session.Press(Search("disk"));
  EXPECT_EQ(SelectionOf(session), (Selection{1, 20, 16}));
  session.Press({"n"});
  EXPECT_EQ(SelectionOf(session), (Selection{2, 2, 1}));
  // The small and the capital letter both search on, with the text kept from the S entry.
  session.Press({"N"});
  EXPECT_EQ(SelectionOf(session), (Selection{4, 1, 1}));
  session.Press({"N", "x"});  // nothing after the last menu: no wrap to menu 1
  EXPECT_EQ(SelectionOf(session), (Selection{4, 1, 1}));
  // The last screen recorded is the one on show when "x" was read, so it still holds the notice;
  // by the next line "x" has dismissed it and the help row is back.
  EXPECT_EQ(Row(session.console.screens_at_key.back(), 23), NotFoundRow("DISK"));
  EXPECT_EQ(session.Row(23), kHelpRow);
}

TEST(Search, NotFoundReportsTheUpperCasedTextAndLeavesTheSelection) {
  struct Case {
    std::string entry, shown;
  } cases[] = {
      {"chess", "CHESS"},  // only before the selection
      {"golf!", "GOLF!"},
  };
  for (const Case& c : cases) {
    Session session(Tools());
    session.Start();
    // Selects "Disk golf", item 2 of menu 2. "Chess" is then behind the selection and is not
    // found, though the file holds it.
    session.Press({KeyRight, KeyDown});
    session.Press(Search(c.entry, {"x"}));
    const ScreenModel& notice = session.console.screens_at_key.back();
    SCOPED_TRACE(c.entry);
    // The full row is compared here, trailing blanks included: 29 blanks, the two marks and " not
    // found." make 42 columns, and the rest up to 80 must be blank.
    EXPECT_EQ(notice.RowText(23),
              NotFoundRow(c.shown) + std::string(80 - 42 - c.shown.size(), ' '));
    EXPECT_EQ(Paint(notice, 23), std::string(80, 'n'));
    EXPECT_EQ(SelectionOf(session), (Selection{2, 2, 1}));
    EXPECT_EQ(session.program.SearchText, c.shown);
  }
}

// Case is folded for accented letters as well, but an accent is never dropped: "creme" does not
// find "crème".
TEST(Search, LettersOfEitherCaseInAUtf8File) {
  struct Case {
    const char* name;
    std::vector<KeyString> entry;  // as a UTF-8 keyboard types it
    int found;                     // the item selected, 0 when not found
  } cases[] = {
      {"a capital the cells lack", {"C", "R", "\u00c8", "M", "E"}, 3},
      {"a small letter finds the capital", {"\u00e9", "t", "\u00e9"}, 2},
      {"a capital finds the small letter", {"C", "A", "F", "\u00c9"}, 3},
      {"a letter is not its unaccented one", {"c", "r", "e", "m", "e"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(MenuFile(
        {"-Carte", "Entr\u00e9e", "e", "\u00c9T\u00c9", "t", "Caf\u00e9 cr\u00e8me", "c"}, "\n"));
    session.console.SetUtf8Keyboard(true);
    session.Start();
    std::vector<KeyString> keys = {"s"};
    keys.insert(keys.end(), c.entry.begin(), c.entry.end());
    keys.push_back(Enter);
    session.Press(keys);
    // The search starts with item 1 selected, so a failed one leaves 1; that is why no case may
    // expect item 1 as a find.
    EXPECT_EQ(session.program.CurrentItem, c.found ? c.found : 1);
    if (!c.found) {
      EXPECT_NE(Row(session.console.Screen(), 23).find("< not found."), std::string::npos);
    }
  }
}

TEST(Search, AnEmptyEntrySearchesNothing) {
  Session session(Tools());
  session.Start();
  session.Press({KeyDown});
  session.Press(Search(""));
  // The three reads are KeyDown, "s" and Enter.
  EXPECT_EQ(session.console.screens_at_key.size(), 3u);  // no notice waits for a key
  EXPECT_EQ(SelectionOf(session), (Selection{1, 2, 1}));
  EXPECT_EQ(session.program.SearchText, "");
  EXPECT_EQ(session.Row(23), kHelpRow);
}

// ESC on an empty entry leaves the prompt: no search, the last search text stays for N.
TEST(Search, EscapeOnAnEmptyEntryLeavesThePromptAndKeepsTheText) {
  Session session(Tools());
  session.Start();
  session.Press(Search("disk"));
  ASSERT_EQ(SelectionOf(session), (Selection{1, 20, 16}));
  session.Press({"s", "g", "o", Esc, Esc});
  EXPECT_EQ(session.program.SearchText, "DISK");
  EXPECT_EQ(SelectionOf(session), (Selection{1, 20, 16}));
  EXPECT_EQ(session.Row(23), kHelpRow);
  session.Press({"n"});
  EXPECT_EQ(SelectionOf(session), (Selection{2, 2, 1}));
}

// An empty text is contained in every title, so N moves on by one item, and from item 20 of the
// first menu to item 1 of the second. After the last item of the last menu it reports not found,
// with nothing between the marks.
TEST(Search, NextWithoutAnEntrySelectsTheNextItemWithATitle) {
  Session session(Tools());
  session.Start();
  session.Press({"n"});
  EXPECT_EQ(SelectionOf(session), (Selection{1, 2, 1}));
  session.Press({KeyEnd, "n"});
  EXPECT_EQ(SelectionOf(session), (Selection{2, 1, 1}));
  session.Press({KeyRight, KeyRight, KeyEnd, "n", "x"});  // menu Last, its last item
  EXPECT_EQ(SelectionOf(session), (Selection{4, 1, 1}));
  EXPECT_EQ(Row(session.console.screens_at_key.back(), 23), NotFoundRow(""));
}

TEST(Search, TitlesHoldAtMost74CharactersSoALongerTextNeverMatches) {
  std::string title(74, 'x');
  Session session(MenuFile({"-Main", "first", "f", title, "t"}));
  session.Start();
  session.Press(Search(title));
  EXPECT_EQ(session.program.CurrentItem, 2);
  // Back to item 1, so that the title of 74 characters lies ahead again and only the longer text
  // can make the second search fail.
  session.Press({KeyHome});
  session.Press(Search(title + "x", {"x"}));
  EXPECT_EQ(session.program.CurrentItem, 1);
}

// The text is one character too long for the 50 columns after the ">", so it moves down whole and
// leaves the mark alone on its row.
TEST(Search, ANotFoundTextOfMoreThan50CharactersStartsOnRow24) {
  std::string text(51, 'Q');
  Session session(Tools());
  session.Start();
  session.Press(Search(text, {"x"}));
  const ScreenModel& notice = session.console.screens_at_key.back();
  // The entry ran on to row 24 and Enter scrolled rows 1-24 up one row.
  EXPECT_EQ(Row(notice, 23), std::string(29, ' ') + ">");
  EXPECT_EQ(Row(notice, 24), text + "< not found.");
}

// The key that dismisses the notice may still act: N searches for "Z" again and brings up a second
// notice, and ESC leads to the quit question. The "s" in the fourth case opens no new entry, so
// "x" is read at the plain menu. No title holds a "z", so the selection never moves.
TEST(Search, TheAcknowledgingKeyTakesPartInTheTestsAfterTheSearch) {
  struct Case {
    const char* name;
    std::vector<KeyString> keys;
    std::string row23_at_last_key;
  } cases[] = {
      {"N after S searches again", {"s", "z", Enter, "n", "x"}, NotFoundRow("Z")},
      {"ESC after S asks the quit question", {"s", "z", Enter, Esc, "n"}, kQuitRow},
      {"ESC after N asks the quit question", {"s", "z", Enter, "x", "N", Esc, "n"}, kQuitRow},
      {"another key only returns", {"s", "z", Enter, "s", "x"}, kHelpRow},
      {"an arrow is code 0 alone and moves nothing", {"s", "z", Enter, KeyDown, "x"}, kHelpRow},
  };
  for (const Case& c : cases) {
    Session session(Tools());
    session.Start();
    session.Press(c.keys);
    SCOPED_TRACE(c.name);
    // One screen is recorded for each key read, so equal counts show that no key was left over.
    EXPECT_EQ(session.console.screens_at_key.size(), c.keys.size());
    EXPECT_EQ(Row(session.console.screens_at_key.back(), 23), c.row23_at_last_key);
    EXPECT_EQ(SelectionOf(session), (Selection{1, 1, 1}));
    EXPECT_TRUE(session.console.print_jobs.empty());
  }
}

}  // namespace
}  // namespace dorvalis
