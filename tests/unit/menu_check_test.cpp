#include "menudata/menu_check.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/failure.h"
#include "fixture.h"
#include "support/scripted_console.h"

namespace dorvalis {
namespace {

using namespace testing;

// Leaves out the third argument of CheckMenuFile, so this is the check for the normal mode. The
// source is handed over in a unique_ptr, so each call makes a new one.
MenuFileCheck Check(const std::string& file) {
  return CheckMenuFile(std::make_unique<StringSource>(file), "menu.dat");
}

std::string Menus(int count, const std::string& last_title) {
  std::string file;
  for (int m = 1; m < count; ++m) file += MenuFile({"-Menu " + std::to_string(m), "A", "a"});
  return file + MenuFile({"-" + last_title, "A", "a"});
}

TEST(MenuCheck, AGoodFileIsDescribed) {
  // The empty line before "-Tools" stands where an item title could and is passed over: it is
  // neither an item nor a finding. Menus without items are no fault either.
  MenuFileCheck check = Check(MenuFile({"-Applications", "Word", "wp", "", "-Tools", "-Empty"}));
  // The whole report is compared, which also fixes "1 item" against "0 items" and the closing
  // totals.
  EXPECT_EQ(check.report,
            "menu.dat: DOS line ends (CR or CR LF), ASCII\n"
            "  menu 1 \"Applications\": 1 item\n"
            "  menu 2 \"Tools\": 0 items\n"
            "  menu 3 \"Empty\": 0 items\n"
            "menu.dat: 0 errors, 0 warnings\n");
  EXPECT_EQ(check.status, 0);
}

TEST(MenuCheck, KindOfFile) {
  // Line ends and encoding are judged apart from each other. C3 BC is valid UTF-8, while the
  // single byte 81 is not and makes the file code page 437. A byte-order mark is named even when
  // the text after it is plain ASCII, and a file of one unfinished line has no kind of line end at
  // all.
  struct Case {
    std::string file;
    std::string first_line;
  } cases[] = {
      {.file = MenuFile({"-M", "A", "a"}, "\n"),
       .first_line = "menu.dat: Linux line ends (LF, CR LF or CR), ASCII"},
      {.file = "\xEF\xBB\xBF" + MenuFile({"-M", "A", "a"}),
       .first_line = "menu.dat: DOS line ends (CR or CR LF), UTF-8 with a byte-order mark"},
      {.file = MenuFile({"-Men\xC3\xBC", "A", "a"}, "\n"),
       .first_line = "menu.dat: Linux line ends (LF, CR LF or CR), UTF-8"},
      {.file = MenuFile({"-Men\x81", "A", "a"}),
       .first_line = "menu.dat: DOS line ends (CR or CR LF), code page 437"},
      {.file = "-M", .first_line = "menu.dat: no line end, ASCII"},
  };
  for (const Case& c : cases) {
    std::string report = Check(c.file).report;
    // Compares the text before the first line feed, as the rest differs from case to case. Without
    // a line feed find gives npos, and the whole report is compared.
    EXPECT_EQ(report.substr(0, report.find('\n')), c.first_line);
  }
}

TEST(MenuCheck, OneFindingPerFixture) {
  const std::string ends = "the program ends with \"Error in DORVALIS.DAT.\"";
  std::string accents75;
  for (int i = 0; i < 75; ++i) accents75 += "\xC3\xA9";
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> findings;
    int status;
  } cases[] = {
      {.name = "an item title with no command line after it",
       .file = MenuFile({"-M", "A", "a", "B"}),
       .findings = {"menu.dat:4: error: the item title \"B\" has no command line after it: " +
                    ends},
       .status = 1},
      {.name = "an empty file",
       .file = "",
       .findings = {"menu.dat: error: it is empty: " + ends},
       .status = 1},
      {.name = "an end mark first",
       .file = "\x1a-M\r\n",
       .findings = {"menu.dat: error: it begins with code 26 (Ctrl-Z), which ends its text: " +
                    ends},
       .status = 1},
      {.name = "items after the 60th",
       .file = MenuLines("M", 62) + MenuFile({"-N", "B", "b"}),
       .findings = {"menu.dat:122: error: menu 1 \"M\" already holds 60 items, so everything up to "
                    "the next "
                    "menu line is dropped: lines 122 to 125"},
       .status = 1},
      {.name = "a 13th menu line",
       .file = Menus(13, "Games") + MenuFile({"B", "b"}),
       .findings =
           {"menu.dat:37: error: a 13th menu line (\"Games\"): only 12 menus fit, so nothing from "
            "here on is read: lines 37 to 41"},
       .status = 1},
      {.name = "a line over 255 characters",
       .file = MenuFile({"-M", "A", std::string(300, 'c'), "b"}),
       .findings = {"menu.dat:3: error: the line is longer than 255 characters: from the 256th on "
                    "it is read "
                    "as one more line"},
       .status = 1},
      {.name = "an item title over 74 characters",
       .file = MenuFile({"-M", std::string(75, 't'), "c"}),
       .findings =
           {"menu.dat:2: error: the item title has 75 characters: only the first 74 are kept"},
       .status = 1},
      {.name = "a UTF-8 item title over 74 characters",
       .file = MenuFile({"-M", accents75, "c"}, "\n"),
       .findings =
           {"menu.dat:2: error: the item title has 75 characters: only the first 74 are kept"},
       .status = 1},
      {.name = "a UTF-8 item title of 74 characters",
       .file = MenuFile({"-M", accents75.substr(2), "c"}, "\n"),
       .findings = {},
       .status = 0},
      // The title is held cut: what lies past the cut still counts.
      {.name = "a UTF-8 item title of 100 characters, one past the 74th without a glyph",
       .file = MenuFile({"-M", accents75 + "\xE2\x98\x85" + std::string(24, 'x'), "c"}, "\n"),
       .findings =
           {"menu.dat:2: error: the item title has 100 characters: only the first 74 are kept",
            "menu.dat:2: warning: the title has characters that the screen cannot show: they "
            "appear as \"?\""},
       .status = 1},
      {.name = "that title in a file that a later byte makes code page 437: counted in bytes",
       .file = MenuFile(
           {"-M", accents75 + "\xE2\x98\x85" + std::string(24, 'x'), "c", "B", "echo \xFF"}, "\n"),
       .findings =
           {"menu.dat:2: error: the item title has 177 characters: only the first 74 are kept"},
       .status = 1},
      {.name = "items before the first menu line",
       .file = MenuFile({"", "Early", "e", "-M", "A", "a"}),
       .findings =
           {"menu.dat:2: error: 1 item before the first menu line: they are never shown in a file "
            "with menus"},
       .status = 1},
      {.name = "no menu line",
       .file = MenuFile({"Early", "e", "Later", "l"}),
       .findings = {"menu.dat:1: warning: there is no menu line: the 2 items are shown only after "
                    "Left, from "
                    "the empty menu 1"},
       .status = 0},
      {.name = "a menu title of 59 characters",
       .file = MenuFile({"-" + std::string(59, 'T'), "A", "a"}),
       .findings =
           {"menu.dat:1: warning: the menu title has 59 characters: beyond 58 the header of its "
            "list "
            "takes more than one row and pushes the items down, the last over the status line"},
       .status = 0},
      {.name = "a menu title of 58 characters",
       .file = MenuFile({"-" + std::string(58, 'T'), "A", "a"}),
       .findings = {},
       .status = 0},
      {.name = "the 12th menu title does not fit in its place",
       .file = Menus(12, std::string(22, 'T')),
       .findings =
           {"menu.dat:34: warning: the menu title has 22 characters: it does not fit in its place "
            "among the menu titles and is written over the rule below them"},
       .status = 0},
      {.name = "the 12th menu title fits to column 80",
       .file = Menus(12, std::string(21, 'T')),
       .findings = {},
       .status = 0},
      {.name = "a 5th menu title that runs over two rows",
       .file = Menus(5, std::string(161, 'T')),
       .findings =
           {"menu.dat:13: warning: the menu title has 161 characters: beyond 58 the header of its "
            "list takes more than one row and pushes the items down, the last over the status line",
            "menu.dat:13: warning: the menu title has 161 characters: it does not fit in its place "
            "among the menu titles and is written over the rule below them"},
       .status = 0},
      {.name = "a command line that ends the program",
       .file = MenuFile({"-M", "A", "A:", "B", "C:\\", "C", "C:D"}),
       .findings = {"menu.dat:3: error: the command line \"A:\" ends the program with \"Execution "
                    "error.\": a "
                    "drive needs \"\\\" after its \":\""},
       .status = 1},
      {.name = "a line feed within a DOS line",
       .file = "-M\r\nA\nB\r\na\r\n",
       .findings = {"menu.dat:2: warning: a line feed without a carriage return before it is part "
                    "of the line: "
                    "in this file only CR ends a line, as its first line end is CR"},
       .status = 0},
      {.name = "a character with no glyph",
       .file = MenuFile({"-M", "A \xE2\x98\x85", "a"}, "\n"),
       .findings = {"menu.dat:2: warning: the title has characters that the screen cannot show: "
                    "they appear "
                    "as \"?\""},
       .status = 0},
      {.name = "prompt messages of a UTF-8 file with characters shown as ?",
       .file = MenuFile({"-Caf\u00e9", "A", "edit >Fichier \u00e0 \u00e9diter \u2605 <", "B",
                         "C:\\ x\u2605y\\ prog >Nom :", "C", "prog \u2605 < >x\u2605"}),
       .findings = {"menu.dat:3: warning: the prompt message has characters that the screen "
                    "cannot show: they appear as \"?\""},
       .status = 0},
      {.name = "a byte-order mark on bytes that are not UTF-8",
       .file = "\xEF\xBB\xBF" + MenuFile({"-M\x82", "A", "a"}),
       .findings =
           {"menu.dat: warning: it begins with a UTF-8 byte-order mark but is not valid UTF-8: bad "
            "bytes in titles appear as \"?\"",
            "menu.dat:1: warning: the title has characters that the screen cannot show: they "
            "appear "
            "as \"?\""},
       .status = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuFileCheck check = Check(c.file);
    EXPECT_EQ(FindingLines(check.report), c.findings) << check.report;
    EXPECT_EQ(check.status, c.status);
  }
}

// Of each kind of finding the first ten are named, then how many more there are and where
// the last one is, so that the report of any file stays short; the counts are of them all.
TEST(MenuCheck, FindingsOfOneKindAfterTheTenthAreCounted) {
  const std::string long_title(75, 't');
  struct Case {
    const char* name;
    int count;            // items, each a finding on its title line
    std::string item;     // the title, then the command line, with their line ends
    std::string finding;  // of each title line
    std::string more;     // the line after the tenth
    std::string summary;
  } cases[] = {
      {.name = "thirteen lines with a line feed, noted as they are read",
       .count = 13,
       .item = "A\nx\r\na\r\n",
       .finding = "warning: a line feed without a carriage return before it is part of the "
                  "line: in this file only CR ends a line, as its first line end is CR",
       .more = "menu.dat:22: warning: and 3 more like it, the last on line 26",
       .summary = "menu.dat: 1 error, 13 warnings"},
      {.name = "eleven long titles, found in the tables",
       .count = 11,
       .item = long_title + "\r\na\r\n",
       .finding = "error: the item title has 75 characters: only the first 74 are kept",
       .more = "menu.dat:22: error: and 1 more like it",
       .summary = "menu.dat: 12 errors, 0 warnings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = "-M\r\n";
    for (int i = 0; i < c.count; ++i) file += c.item;
    // One finding of another kind after them: the count stays with its own kind.
    file += MenuFile({"B", "A:"});
    std::vector<std::string> expected;
    for (int line = 2; line <= 20; line += 2)
      expected.push_back("menu.dat:" + std::to_string(line) + ": " + c.finding);
    expected.push_back(c.more);
    const int last = 2 * c.count + 3;
    expected.push_back("menu.dat:" + std::to_string(last) +
                       ": error: the command line \"A:\" ends the program with \"Execution "
                       "error.\": a drive needs \"\\\" after its \":\"");
    MenuFileCheck check = Check(file);
    EXPECT_EQ(FindingLines(check.report), expected);
    EXPECT_TRUE(check.report.ends_with("\n" + c.summary + "\n")) << check.report;
    EXPECT_EQ(check.status, 1);
  }
}

// Program texts before ">" in either mode: where none stands, after any directory step,
// the reply would be the whole command, which the restricted mode refuses to run. Blanks
// without ">" are no error (an empty command line is judged on its own, below).
TEST(MenuCheck, AReplyAsTheWholeCommand) {
  struct Case {
    std::string command;
    bool error;
  } cases[] = {
      {">Your name:", true},
      {">", true},
      {"   >X:", true},
      {"\\tmp\\ >File:", true},
      {"C:\\ >Program:", true},
      {"C:\\ \\tmp\\   > <", true},
      {"   ", false},
      {"\\tmp\\ ", false},
      {"C:\\", false},
      {"ls >Folder:", false},
      {"\\tmp\\ ls >Folder:", false},
      {"ls < >Folder:", false},  // the "<" cuts the ">" off: no prompt
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("|" + c.command + "|");
    MenuFileCheck check = Check(MenuFile({"-M", "A", c.command}));
    const std::vector<std::string> expected = {
        "menu.dat:3: error: the command line \"" + c.command +
        "\" has no program before its \">\": the reply would be the whole command"};
    EXPECT_EQ(FindingLines(check.report), c.error ? expected : std::vector<std::string>{});
    EXPECT_EQ(check.status, c.error ? 1 : 0);
  }
}

// An empty line right after an item title is its command line: a shell in the normal mode,
// nothing in the restricted mode. Meant as a gap, it shifts the lines after it, and a second
// forgotten line makes the shifts cancel, so nothing else would show it.
TEST(MenuCheck, AnEmptyCommandLineAfterATitle) {
  const std::string shifted = MenuFile(
      {"-Tools", "Disk space", "", "df -h <", "Memory", "Who is logged in", "who <"}, "\n");
  const std::string finding =
      "menu.dat:2: %s: the item title \"Disk space\" has an empty command line after it: ";
  auto with = [&](const char* kind, const char* why) {
    std::string text = finding;
    return text.replace(text.find("%s"), 2, kind) + why;
  };
  MenuFileCheck normal = Check(shifted);
  EXPECT_EQ(FindingLines(normal.report),
            std::vector<std::string>{with("warning", "it starts an interactive shell")});
  EXPECT_EQ(normal.status, 0);
  MenuFileCheck restricted =
      CheckMenuFile(std::make_unique<StringSource>(shifted), "menu.dat", true);
  EXPECT_EQ(FindingLines(restricted.report),
            std::vector<std::string>{with("error", "it runs nothing in restricted mode")});
  EXPECT_EQ(restricted.status, 1);
  // A command line of blanks is written on purpose, and a gap between items is no command.
  for (const std::string& file :
       {MenuFile({"-M", "A", "   "}), MenuFile({"-M", "A", "a", "", "B", "b"}, "\n")})
    EXPECT_EQ(FindingLines(Check(file).report), std::vector<std::string>{}) << file;
}

// A quote left open before ">": a warning, and an error when judged as the restricted mode,
// which refuses to run it.
TEST(MenuCheck, AnOpenQuoteBeforeTheReply) {
  const std::string file = MenuFile({"-M", "A", "echo \"Hi >Name:", "B", "echo \"Hi\" >Name:"});
  const std::string finding =
      "menu.dat:3: %s: the command line \"echo \"Hi >Name:\" leaves a quote open before its "
      "\">\": the reply would be read inside it";
  auto with = [&](const char* kind) {
    std::string text = finding;
    return text.replace(text.find("%s"), 2, kind);
  };
  MenuFileCheck normal = Check(file);
  EXPECT_EQ(FindingLines(normal.report), std::vector<std::string>{with("warning")});
  EXPECT_EQ(normal.status, 0);
  MenuFileCheck restricted = CheckMenuFile(std::make_unique<StringSource>(file), "menu.dat", true);
  EXPECT_EQ(FindingLines(restricted.report),
            std::vector<std::string>{with("error") + "; not run in restricted mode"});
  EXPECT_EQ(restricted.status, 1);
}

// Restricted, a file that the restricted mode would refuse is one more error, with the
// program's own cause; the rest of the check goes on. Not restricted, the question is not
// asked.
TEST(MenuCheck, RestrictedTheRefusalIsAnError) {
  const std::string file = MenuFile({"-M", "A", "a"});
  const std::string cause = "/srv/menu.dat may be written by others than root";
  struct Case {
    bool restricted;
    std::string writable_by;
    std::vector<std::string> findings;
  } cases[] = {
      {true,
       cause,
       {"menu.dat: error: " + cause +
        "; not read in restricted mode: the program ends with \"Error in DORVALIS.DAT.\""}},
      {true, "", {}},
      {false, cause, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.restricted ? "restricted, " : "") + c.writable_by);
    MenuFileCheck check = CheckMenuFile(std::make_unique<StringSource>(file, c.writable_by),
                                        "menu.dat", c.restricted);
    EXPECT_EQ(FindingLines(check.report), c.findings);
    EXPECT_EQ(check.status, c.findings.empty() ? 0 : 1);
    EXPECT_NE(check.report.find("  menu 1 \"M\": 1 item\n"), std::string::npos) << check.report;
  }
}

// Bytes from a source that does not say who may write it.
class UnexaminedSource : public ByteSource {
 public:
  explicit UnexaminedSource(std::string text) : text_(std::move(text)) {}
  // Hands out the text piece by piece, at most size bytes a call, and returns 0 once it is used
  // up. position_ grows by what was copied and so never passes the end; this matters because copy
  // throws when its start lies beyond the text.
  std::size_t Read(char* buffer, std::size_t size) override {
    std::size_t n = text_.copy(buffer, size, position_);
    position_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t position_ = 0;
};

TEST(MenuCheck, RestrictedASourceThatCannotTellWhoMayWriteItIsRefused) {
  const std::string file = MenuFile({"-M", "A", "a"});
  MenuFileCheck check = CheckMenuFile(std::make_unique<UnexaminedSource>(file), "menu.dat", true);
  EXPECT_EQ(FindingLines(check.report),
            std::vector<std::string>{
                "menu.dat: error: who may write the source of its bytes cannot be examined; not "
                "read in restricted mode: the program ends with \"Error in DORVALIS.DAT.\""});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(CheckMenuFile(std::make_unique<UnexaminedSource>(file), "menu.dat").status, 0);
}

// Fails on the second read.
class FailingSource : public ByteSource {
 public:
  // Ignores the size and writes one byte, so the buffer must hold at least one. The '-' makes the
  // failure come in the middle of a menu line, not before the first byte has arrived.
  std::size_t Read(char* buffer, std::size_t) override {
    // Tests the count as it was before this call: 0 on the first, which passes, and 1 on the
    // second, which throws.
    if (reads_++ > 0) throw ConsoleFailure("read: Input/output error");
    *buffer = '-';
    return 1;
  }

 private:
  int reads_ = 0;
};

TEST(MenuCheck, AFileThatCannotBeRead) {
  MenuFileCheck failed = CheckMenuFile(std::make_unique<FailingSource>(), "menu.dat");
  EXPECT_EQ(FindingLines(failed.report),
            std::vector<std::string>{"menu.dat: error: cannot be read: read: Input/output error"});
  EXPECT_EQ(failed.status, 1);
  MenuFileCheck missing = UnreadableMenuFile("menu.dat", "No such file or directory");
  EXPECT_EQ(missing.report,
            "menu.dat: error: cannot be read: No such file or directory\n"
            "menu.dat: 1 error, 0 warnings\n");
  EXPECT_EQ(missing.status, 1);
}

}  // namespace
}  // namespace dorvalis
