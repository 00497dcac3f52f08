#include "menudata/menudata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "exec/exec.h"
#include "fixture.h"
#include "menudata/menu_check.h"
#include "support/scripted_console.h"

namespace dorvalis {
namespace {

using namespace testing;

// Shows a text with its line feeds and returns visible.
std::string Visible(std::string_view text) {
  // Written as a backslash and a letter, a line feed inside a title cannot be taken for the end of
  // a line of the dump.
  std::string shown;
  for (char c : text) shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string{c};
  return shown;
}

// The loaded tables as text: the menu count, then every menu with a title or items, each
// with its non-empty item slots as "number title|command".
std::string Dump(const MenuTables& menus) {
  std::string dump = "count " + std::to_string(menus.MenuCount) + "\n";
  for (int m = 0; m <= MaxMenus; ++m) {
    std::string items;
    // Begins at 0 although items are numbered from 1, so a text stored in slot 0 by mistake would
    // show.
    for (int i = 0; i <= MaxItems; ++i) {
      // A slot with one of its two texts is still shown, as "1 A|" for an item with an empty
      // command line.
      if (menus.ItemTitle[m][i].empty() && menus.ItemCommand[m][i].empty()) continue;
      items += "  " + std::to_string(i) + " " + Visible(menus.ItemTitle[m][i]) + "|" +
               Visible(menus.ItemCommand[m][i]) + "\n";
    }
    // Menus up to MenuCount are shown even when empty, and so is menu 0, hence the "0 -" in the
    // expected texts. Beyond the count a menu is left out if it holds nothing, so leftovers are
    // seen.
    if (m > menus.MenuCount && items.empty() && menus.MenuTitle[m].empty()) continue;
    dump += std::to_string(m) + " -" + Visible(menus.MenuTitle[m]) + "\n" + items;
  }
  return dump;
}

// The findings of the menu file check, one line each.
std::vector<std::string> CheckFindings(const std::string& file) {
  return FindingLines(CheckMenuFile(std::make_unique<StringSource>(file), "menu.dat").report);
}

// Each call has its own session, so nothing remains of an earlier file. A ConsoleFailure passes
// through to the caller. The dump is a string of its own and outlives the session.
std::string Loaded(const std::string& file) {
  Session session(file);
  LoadMenuData(session.program);
  return Dump(session.program.menus);
}

// What the lines of the next test must give, whatever their line ends. Command lines are stored as
// written: the loader leaves the braces, the directory step and the prompt between ">" and "<" in
// place.
const char* const kTwoMenus =
    "count 2\n"
    "0 -\n"
    "1 -Applications\n"
    "  1 Word processor|C:\\WP\\ WP.EXE\n"
    "  2 Notes on this menu|{COMMENT}\n"
    "2 -Tools\n"
    "  1 Disk check|CHKDSK >Drive to check: <\n"
    "  2 Reload the menus|{REREAD}\n";

TEST(LoadMenuData, LinesBecomeMenusAndItems) {
  std::vector<std::string> lines = {"-Applications",
                                    "Word processor",
                                    "C:\\WP\\ WP.EXE",
                                    "Notes on this menu",
                                    "{COMMENT}",
                                    "",
                                    "-Tools",
                                    "Disk check",
                                    "CHKDSK >Drive to check: <",
                                    "Reload the menus",
                                    "{REREAD}"};
  // CR LF LF has one line feed too many. It must not count as an empty line, which after a title
  // would be taken for its command line, nor become the first character of the next line.
  for (const char* line_end : {"\r\n", "\r", "\n", "\r\n\n"}) {
    for (const char* mark : {"", "\xEF\xBB\xBF"}) {
      SCOPED_TRACE(Visible(line_end) + (*mark ? " with a byte-order mark" : ""));
      std::string file = mark + MenuFile(lines, line_end);
      EXPECT_EQ(Loaded(file), kTwoMenus);
      // The cut is as long as the line end of this round, 1 to 3 bytes. The last command line must
      // count all the same, so the tables stay equal.
      file.resize(file.size() - std::strlen(line_end));  // a last command line without its end
      EXPECT_EQ(Loaded(file), kTwoMenus);
    }
  }
}

TEST(LoadMenuData, UTF8TitlesBecomeCellsAndCommandLinesStayBytes) {
  const std::string e_acute = "\xC3\xA9";  // é
  std::string accents74;
  // 37 pairs make 74 characters but 111 bytes, as é has two. A cut after 74 bytes would leave 49
  // characters, so the expected title tells the two ways of counting apart.
  for (int i = 0; i < 37; ++i) accents74 += e_acute + "u";
  // The same title as the tables hold it: one byte for each cell, with é as 82 hex, its place in
  // code page 437.
  std::string cells74 = Repeat("\x82u", 37);
  // Holds an é, an arrow and a star, and must come out with the bytes it went in with. In a title
  // the same star becomes "?".
  const std::string command = "echo Caf" + e_acute + " \xE2\x86\x92 \xE2\x98\x85";
  // UTF-8 must be recognised from the text itself: only one case has a byte-order mark, and CR LF
  // files are converted like those with LF.
  struct Case {
    const char* name;
    std::string mark;
    std::string line_end;
  } cases[] = {
      {.name = "CR LF", .mark = "", .line_end = "\r\n"},
      {.name = "LF", .mark = "", .line_end = "\n"},
      {.name = "LF with a mark", .mark = "\xEF\xBB\xBF", .line_end = "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(c.mark + MenuFile({"-Men\xC3\xBC \xE2\x86\x92 \xE2\x98\x85", accents74, command,
                                       accents74 + "x", "cmd"},
                                      c.line_end));
    LoadMenuData(session.program);
    const MenuTables& menus = session.program.menus;
    EXPECT_EQ(menus.MenuTitle[1], "Men\x81 \x1A ?");  // ü, the arrow, no glyph for the star
    EXPECT_EQ(menus.ItemTitle[1][1], cells74);        // 74 characters, 111 bytes
    EXPECT_EQ(menus.ItemCommand[1][1], command);
    EXPECT_EQ(menus.ItemTitle[1][2], cells74);  // 75 characters cut to 74
  }
}

TEST(LoadMenuData, ACodePage437FileStaysBytes) {
  // Box characters and accents of code page 437: not UTF-8, so every byte is a cell.
  const std::string box = "\xDA\xC4\xC4\xBF \x82t\x82";
  std::string title80 = box + std::string(80 - box.size(), 'x');
  Session session(MenuFile({"-" + box, title80, "echo " + box}));
  LoadMenuData(session.program);
  const MenuTables& menus = session.program.menus;
  EXPECT_EQ(menus.MenuTitle[1], box);
  EXPECT_EQ(menus.ItemTitle[1][1], title80.substr(0, 74));
  EXPECT_EQ(menus.ItemCommand[1][1], "echo " + box);
  // A title that is UTF-8, in a file that a later byte makes code page 437: its bytes.
  const std::string accents = Repeat("\xC3\xA9", 80);
  Session later(MenuFile({"-M", accents, "a", "B", "echo \xFF"}, "\n"));
  LoadMenuData(later.program);
  EXPECT_EQ(later.program.menus.ItemTitle[1][1], accents.substr(0, 74));
}

TEST(LoadMenuData, FormatRules) {
  // The digits show where the cut falls: 70 letters and "0123" make 74.
  std::string title80 = std::string(70, 't') + "0123456789";
  std::string command80 = std::string(80, 'c');
  // The place of a line decides what it is. Where a title may stand, an empty line is skipped and
  // "-" opens a menu, even with no title after it. Right after a title the next line is the
  // command line, be it empty or "-x". The 300 letters become a line of 255, cut to a title of 74,
  // and a line of 45, its command line, so "B" is a title again.
  struct Case {
    const char* name;
    std::string file;
    // In the last case the first line end is a CR alone, after which only CR ends a line. The line
    // feed right behind a CR is passed over, but the one inside "A\nB" belongs to the title.
    std::string dump;
  } cases[] = {
      {.name = "title of 80 characters cut to 74, its command line whole",
       .file = MenuFile({"-M", title80, command80}),
       .dump = "count 1\n0 -\n1 -M\n  1 " + std::string(70, 't') + "0123|" + command80 + "\n"},
      {.name = "a line of 300 characters is read as 255 and the rest",
       .file = MenuFile({"-M", std::string(300, 'x'), "B", "cb"}),
       .dump = "count 1\n0 -\n1 -M\n  1 " + std::string(74, 'x') + "|" + std::string(45, 'x') +
               "\n  2 B|cb\n"},
      {.name = "blanks are a title",
       .file = MenuFile({"-M", "   ", "run", "B", "cb"}),
       .dump = "count 1\n0 -\n1 -M\n  1    |run\n  2 B|cb\n"},
      {.name = "empty command line",
       .file = MenuFile({"-M", "A", "", "B", "cb"}),
       .dump = "count 1\n0 -\n1 -M\n  1 A|\n  2 B|cb\n"},
      {.name = "command line beginning with -",
       .file = MenuFile({"-M", "A", "-x", "B", "cb"}),
       .dump = "count 1\n0 -\n1 -M\n  1 A|-x\n  2 B|cb\n"},
      {.name = "menu titles kept whole with their blanks",
       .file = MenuFile({"- Left and right ", "-"}),
       .dump = "count 2\n0 -\n1 - Left and right \n2 -\n"},
      {.name = "items before the first menu line go to menu 0",
       .file = MenuFile({"Early", "e", "-M", "A", "a"}),
       .dump = "count 1\n0 -\n  1 Early|e\n1 -M\n  1 A|a\n"},
      {.name = "no menu lines",
       .file = MenuFile({"Early", "e"}),
       .dump = "count 0\n0 -\n  1 Early|e\n"},
      {.name = "empty lines only", .file = MenuFile({"", "", ""}), .dump = "count 0\n0 -\n"},
      {.name = "end mark in the middle",
       .file = MenuFile({"-M", "A", "a", "\x1a-N", "B", "b"}),
       .dump = "count 1\n0 -\n1 -M\n  1 A|a\n"},
      {.name = "line feeds after the first CR are text",
       .file = "-M\r" + MenuFile({"A\nB", "a\nb"}, "\r\n"),
       .dump = "count 1\n0 -\n1 -M\n  1 A\\nB|a\\nb\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Loaded(c.file), c.dump);
  }
}

// "#" lines: comments in a Linux file wherever a menu line, a title or a command line could
// stand; item titles in a DOS file, where the check warns of them.
TEST(LoadMenuData, HashLinesAreCommentsOnlyInLinuxFiles) {
  const std::string long_comment = "#" + std::string(299, 'c');
  struct Case {
    const char* name;
    std::string file;
    std::string dump;  // or the cause of the failure
    std::vector<std::string> findings = {};
  } cases[] = {
      {.name = "LF: a first line of comment",
       .file = MenuFile({"# my menus", "-Files", "List", "ls"}, "\n"),
       .dump = "count 1\n0 -\n1 -Files\n  1 List|ls\n"},
      {.name = "LF: comments between menus, titles and their command lines",
       .file = MenuFile({"-M", "#", "A", "# runs a", "#-not a menu", "a", "#B", "-N"}, "\n"),
       .dump = "count 2\n0 -\n1 -M\n  1 A|a\n2 -N\n"},
      {.name = "LF: a comment where the command line stands, then an empty command line",
       .file = MenuFile({"-M", "A", "# shell", "", "B", "b"}, "\n"),
       .dump = "count 1\n0 -\n1 -M\n  1 A|\n  2 B|b\n",
       .findings = {"menu.dat:2: warning: the item title \"A\" has an empty command line after "
                    "it: it starts an interactive shell"}},
      {.name = "LF: only a line beginning with # is one",
       .file = MenuFile({"-M", " # title", "a#"}, "\n"),
       .dump = "count 1\n0 -\n1 -M\n  1  # title|a#\n"},
      {.name = "LF: a long comment is passed over whole",
       .file = MenuFile({"-M", long_comment, "A", "a"}, "\n"),
       .dump = "count 1\n0 -\n1 -M\n  1 A|a\n"},
      {.name = "LF: a title with only comments after it",
       .file = MenuFile({"-M", "A", "# none"}, "\n"),
       .dump = "dorvalis.dat:2: the item title \"A\" is the last line, with no command line "
               "after it",
       .findings = {"menu.dat:2: error: the item title \"A\" has no command line after it: the "
                    "program ends with \"Error in DORVALIS.DAT.\""}},
      {.name = "CR LF: a first line of # is a title, and every line shifts",
       .file = MenuFile({"# my menus", "-Files", "List", "ls"}),
       .dump = "count 0\n0 -\n  1 # my menus|-Files\n  2 List|ls\n",
       .findings = {"menu.dat:1: warning: there is no menu line: the 2 items are shown only "
                    "after Left, from the empty menu 1",
                    "menu.dat:1: warning: the item title \"# my menus\" begins with \"#\": read "
                    "as an item title; comments need LF line ends"}},
      {.name = "CR: a # title and a # command line",
       .file = MenuFile({"-M", "#A", "#a"}, "\r"),
       .dump = "count 1\n0 -\n1 -M\n  1 #A|#a\n",
       .findings = {"menu.dat:2: warning: the item title \"#A\" begins with \"#\": read as an "
                    "item title; comments need LF line ends"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string loaded;
    try {
      loaded = Loaded(c.file);
    } catch (const ConsoleFailure& failure) {
      loaded = failure.what();
    }
    EXPECT_EQ(loaded, c.dump);
    EXPECT_EQ(CheckFindings(c.file), c.findings);
  }
}

TEST(LoadMenuData, Past60ItemsTheLinesAreDroppedUpToTheNextMenuLine) {
  // What Dump gives for the first 60 items of MenuLines, whose titles and commands are numbered
  // from 1.
  std::string sixty;
  for (int i = 1; i <= 60; ++i)
    sixty +=
        "  " + std::to_string(i) + " Item " + std::to_string(i) + "|CMD" + std::to_string(i) + "\n";

  // Items 61 and 62 and their command lines are all taken as surplus titles.
  EXPECT_EQ(Loaded(MenuLines("M", 62) + MenuFile({"-N", "B", "b"})),
            "count 2\n0 -\n1 -M\n" + sixty + "2 -N\n  1 B|b\n");

  // A dropped command line that begins with "-" opens the next menu.
  std::string file = MenuLines("M", 60) + MenuFile({"Item 61", "-New", "Item 62", "CMD62"});
  EXPECT_EQ(Loaded(file), "count 2\n0 -\n1 -M\n" + sixty + "2 -New\n  1 Item 62|CMD62\n");
}

TEST(LoadMenuData, TwelveMenusAtMost) {
  // The 13th menu has an item of its own and one more follows it. If the loader went on in menu 12
  // after turning the new menu away, they would land there as items 2 and 3.
  std::string file;
  for (int m = 1; m <= 13; ++m) file += MenuFile({"-Menu " + std::to_string(m), "A", "a"});
  Session session(file + MenuFile({"B", "b"}));
  LoadMenuData(session.program);
  const MenuTables& menus = session.program.menus;
  EXPECT_EQ(menus.MenuCount, 12);
  EXPECT_EQ(menus.MenuTitle[12], "Menu 12");
  EXPECT_EQ(menus.ItemTitle[12][1], "A");
  EXPECT_EQ(menus.ItemTitle[12][2], "");  // nothing after the 13th menu line is read
}

TEST(LoadMenuData, TheFileIsFoundWithoutRegardToCaseButTheExactNameComesFirst) {
  Session upper("");
  // Removes what the session put in, so that the name in capitals is the only one to be found.
  upper.console.files.clear();
  upper.console.files["DORVALIS.DAT"] = MenuFile({"-Upper"});
  LoadMenuData(upper.program);
  EXPECT_EQ(upper.program.menus.MenuTitle[1], "Upper");

  Session both(MenuFile({"-Exact"}));
  // Three names that differ only in case. Capitals sort before small letters, so taking the first
  // match in sorted order would give another file than the exact name.
  both.console.files["DORVALIS.DAT"] = MenuFile({"-Upper"});
  both.console.files["Dorvalis.dat"] = MenuFile({"-Mixed"});
  LoadMenuData(both.program);
  EXPECT_EQ(both.program.menus.MenuTitle[1], "Exact");
}

TEST(DataFileReport, EndsTheProgramWhenTheFileCannotBeRead) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::string cause;
  } cases[] = {
      {.name = "missing file", .file = std::nullopt, .cause = "file not found"},
      {.name = "empty file", .file = "", .cause = "dorvalis.dat: the file is empty"},
      {.name = "a byte-order mark alone",
       .file = "\xEF\xBB\xBF",
       .cause = "dorvalis.dat: the file is empty"},
      {.name = "end mark first",
       .file = "\x1a-M\r\nA\r\na\r\n",
       .cause = "dorvalis.dat: the file begins with code 26 (Ctrl-Z), which ends its text"},
      {.name = "item title as the last line",
       .file = MenuFile({"-M", "A", "a", "B"}),
       .cause =
           "dorvalis.dat:4: the item title \"B\" is the last line, with no command line after it"},
      {.name = "item title as the last line without a line end",
       .file = MenuFile({"-M", "A", "a"}, "\n") + "\xC3\xA9",
       .cause =
           "dorvalis.dat:4: the item title \"\u00E9\" is the last line, with no command line after "
           "it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console;
    if (c.file) console.files[MenuFileName] = *c.file;
    EXPECT_EQ(RunWholeProgram(console, {}), 1);
    const ScreenModel& screen = console.Screen();
    for (int row = 1; row <= 19; ++row) EXPECT_EQ(Row(screen, row), "") << row;
    EXPECT_EQ(Row(screen, 20), "Error in DORVALIS.DAT.");
    EXPECT_EQ(Row(screen, 21), "Make sure it is in the same directory as DORVALIS.EXE.");
    EXPECT_EQ(Row(screen, 22), "Program terminated.");
    EXPECT_EQ(Row(screen, 23), "");
    EXPECT_EQ(Row(screen, 24), "");
    EXPECT_EQ(screen.CursorRow(), 24);
    EXPECT_EQ(screen.CursorColumn(), 1);
    EXPECT_EQ(Paint(screen, 1), std::string(80, 'n'));
    EXPECT_EQ(Paint(screen, 25), std::string(80, 'n'));
    EXPECT_TRUE(console.screens_at_key.empty());  // no menu, no key read
    EXPECT_EQ(console.FailureCause(), c.cause);
  }
}

TEST(LoadMenuData, AReloadEmptiesTheTablesFirst) {
  Session session(MenuLines("Main", 4) + MenuFile({"Reload", "{reread}"}) + MenuLines("Second", 2));
  session.Start();
  session.Press({KeyDown, KeyDown, KeyDown, KeyDown});  // item 5, the reload
  session.console.files[MenuFileName] = MenuLines("Main", 2) + MenuFile({"Reload", "{REREAD}"});
  session.Press({Enter});

  EXPECT_EQ(Dump(session.program.menus),
            "count 1\n0 -\n1 -Main\n  1 Item 1|CMD1\n  2 Item 2|CMD2\n  3 Reload|{REREAD}\n");
  EXPECT_EQ(session.program.CurrentMenu, 1);
  EXPECT_EQ(session.program.CurrentItem, 1);
  EXPECT_EQ(session.program.PageTop, 1);
  EXPECT_TRUE(session.console.runs.empty());
  EXPECT_EQ(session.Row(2), "Main");  // the title of Second is gone from the grid
  EXPECT_EQ(session.Row(9), " 3  Reload");
  EXPECT_EQ(session.Row(10), "");  // items 4 and 5 of the earlier file are gone
  EXPECT_EQ(session.Row(11), "");
}

// Restricted, a menu file that others than root could have written is not read: at start-up
// the report ends the program with the cause; a reload keeps the menus, the selection and
// the screen, and says why on the prompt line until a key. The normal mode reads it.
TEST(LoadMenuData, RestrictedAFileThatOthersCouldWriteIsNotRead) {
  const std::string cause = "/srv/menus/dorvalis.dat is owned by uid 1000, not by root";
  {
    ScriptedConsole console;
    console.files[MenuFileName] = MenuFile({"-M", "A", "a"});
    console.files_writable_by = cause;
    console.Restrict();
    EXPECT_EQ(RunWholeProgram(console, {}), 1);
    EXPECT_EQ(Row(console.Screen(), 20), "Error in DORVALIS.DAT.");
    EXPECT_EQ(console.FailureCause(), cause + "; not read in restricted mode");
  }
  for (bool restricted : {false, true}) {
    SCOPED_TRACE(restricted ? "restricted" : "normal");
    Session session(MenuLines("Main", 2) + MenuFile({"Reload", "{REREAD}"}));
    if (restricted) session.console.Restrict();
    session.Start();
    session.Press({KeyDown, KeyDown});
    session.console.files[MenuFileName] = MenuFile({"-Other", "Shell", "sh"});
    session.console.files_writable_by = cause;
    session.Press({Enter, "x"});
    if (!restricted) {
      EXPECT_EQ(session.Row(2), "Other");
      continue;
    }
    const ScreenModel& notice = session.console.screens_at_key.back();
    // Too long for the line, the cause keeps its first and last words.
    EXPECT_EQ(Row(notice, 23),
              " Not reloaded: /srv/menus/dorvalis.dat ... uid 1000, not by root. Press a key.");
    EXPECT_EQ(Row(notice, 9), " 3  Reload");  // the menu stays in view, not cleared
    EXPECT_EQ(session.Row(2), "Main");
    EXPECT_EQ(session.Row(9), " 3  Reload");
    EXPECT_EQ(session.program.CurrentItem, 3);
    EXPECT_EQ(session.Row(23), kHelpRow);
    EXPECT_TRUE(session.console.runs.empty());
  }
}

// A file that changes while it is read: each version in turn, and whether it reports a change
// since it was opened.
class ChangingFileConsole : public ScriptedConsole {
 public:
  // One state of the file: what a read of it gives, and what its source answers when asked about a
  // change.
  struct Version {
    std::string text;
    bool changed;  // by the time it has been read
  };
  explicit ChangingFileConsole(std::vector<Version> versions) : versions_(std::move(versions)) {}
  // Counts the opens, from which the test tells how often the file was read.
  int opened = 0;

 protected:
  std::unique_ptr<ByteSource> OpenFileSource(std::string_view) override {
    // Each open takes the next version, and the last one repeats, so a single version can serve
    // for all five reads. At least one version is needed: with none, at throws.
    const Version& version = versions_.at(std::min<std::size_t>(opened++, versions_.size() - 1));
    // The source gets its own copy of the text, so the same version can be handed out again.
    return std::make_unique<ChangingSource>(version.text, version.changed);
  }

 private:
  class ChangingSource : public StringSource {
   public:
    ChangingSource(std::string text, bool changed)
        : StringSource(std::move(text)), changed_(changed) {}
    // The answer is fixed when the source is made and does not depend on the argument or on how
    // much has been read.
    bool ChangedSinceOpened(int) const override { return changed_; }

   private:
    bool changed_;
  };
  std::vector<Version> versions_;
};

// Read again while it changes: a short read of a file being written is no bad file, and a
// whole read of a file that changed meanwhile is not trusted either; after five reads, what
// was read counts.
TEST(LoadMenuData, AFileThatChangesWhileItIsReadIsReadAgain) {
  const std::string whole = MenuFile({"-Main", "A", "a", "B", "b"});
  // A change outweighs the result of a read. In "read whole while it grew" the first read gives a
  // good file with one item, yet it is dropped, and B comes from the second. An empty file that
  // stays the same is reported at once; one that keeps changing is reported after the fifth read.
  struct Case {
    const char* name;
    std::vector<ChangingFileConsole::Version> versions;
    int opens;
    std::optional<int> items;  // none: the report
  } cases[] = {
      {"steady", {{whole, false}}, 1, 2},
      {"emptied, then written", {{"", true}, {whole, false}}, 2, 2},
      {"cut after a title", {{MenuFile({"-Main", "A", "a", "B"}), true}, {whole, false}}, 2, 2},
      {"read whole while it grew", {{MenuFile({"-Main", "A", "a"}), true}, {whole, false}}, 2, 2},
      {"a bad file that does not change", {{"", false}}, 1, std::nullopt},
      {"changing all the time", {{"", true}}, 5, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangingFileConsole console(c.versions);
    Program program(console);
    if (c.items) {
      LoadMenuData(program);
      EXPECT_EQ(program.menus.ItemTitle[1][*c.items], c.items == 2 ? "B" : "A");
      // The slot after the last item must be empty, so that nothing of a dropped read is left
      // there.
      EXPECT_EQ(program.menus.ItemTitle[1][*c.items + 1], "");
    } else {
      EXPECT_THROW(LoadMenuData(program), ConsoleFailure);
    }
    // Also checked after a throw, where it tells the two bad files apart: 1 open for the steady
    // one, 5 for the changing one.
    EXPECT_EQ(console.opened, c.opens);
  }
}

}  // namespace
}  // namespace dorvalis
