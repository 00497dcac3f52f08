// Drop-in files: the menu files of the folder dorvalis.d beside the menu file, read after it.
#include <gtest/gtest.h>

#include "exec/exec.h"
#include "fixture.h"
#include "menudata/menu_check.h"
#include "menudata/menudata.h"

namespace dorvalis {
namespace {

using namespace testing;

std::string Lines(const std::vector<std::string>& lines) {
  return MenuFile(lines, "\n");
}

// Items "T1|c1" to "T<count>|c<count>" after a menu line.
std::string ItemLines(const std::string& menu, int count) {
  std::string lines = "-" + menu + "\n";
  for (int i = 1; i <= count; ++i)
    lines += "T" + std::to_string(i) + "\nc" + std::to_string(i) + "\n";
  return lines;
}

struct Files {
  std::string main;
  std::map<std::string, std::string> drop_ins;  // name in dorvalis.d -> text
};

// The console after a load of these files, or the failure's text in *failure.
std::string Load(const Files& files, std::string* failure = nullptr) {
  Session session(files.main);
  for (const auto& [name, text] : files.drop_ins)
    session.console.files["dorvalis.d/" + name] = text;
  try {
    LoadMenuData(session.program);
  } catch (const ConsoleFailure& e) {
    if (!failure) throw;
    *failure = e.what();
  }
  return MenusAsLines(session.program.menus);
}

TEST(DropIns, AddToTheMenuOfTheirTitleOrStartMenusInByteOrderOfTheirNames) {
  struct Case {
    const char* name;
    Files files;
    std::string menus;
  } cases[] = {
      {.name = "merged by title, new menus after, names in byte order, other names ignored",
       .files = {.main = Lines({"-Tools", "Disk", "df", "-Apps", "Editor", "vi"}),
                 .drop_ins =
                     {{"50-backup.dat", Lines({"-Tools", "Backup", "bk", "-Backup", "Now", "bn"})},
                      {"10-net.DAT", Lines({"-Network", "Ping", "ping", "-Tools", "Top", "top"})},
                      {"9-last.Dat", Lines({"-Apps", "Mail", "mutt"})},
                      {"README", Lines({"-Readme", "R", "r"})},
                      {"50-backup.dat~", Lines({"-Backup copy", "R", "r"})},
                      {".50-backup.dat", Lines({"-Hidden", "R", "r"})},
                      {".dat", Lines({"-Dot", "R", "r"})}}},
       .menus = "1 Tools: Disk|df, Top|top, Backup|bk\n"
                "2 Apps: Editor|vi, Mail|mutt\n"
                "3 Network: Ping|ping\n"
                "4 Backup: Now|bn\n"},
      {.name = "an empty folder, and a DOS menu file with a Linux drop-in",
       .files = {.main = MenuFile({"-Tools", "Disk", "df"}), .drop_ins = {{"a.dat", ""}}},
       .menus = "1 Tools: Disk|df\n"},
      {.name = "titles match exactly: case and blanks count",
       .files = {.main = Lines({"-Tools", "Disk", "df"}),
                 .drop_ins = {{"a.dat", Lines({"-tools", "A", "a", "-Tools ", "B", "b"})}}},
       .menus = "1 Tools: Disk|df\n2 tools: A|a\n3 Tools : B|b\n"},
      {.name = "a drop-in's menu line merges with its own menu too",
       .files = {.main = Lines({"-Tools", "Disk", "df"}),
                 .drop_ins = {{"a.dat",
                               Lines({"-New", "A", "a", "-Tools", "B", "b", "-New", "C", "c"})}}},
       .menus = "1 Tools: Disk|df, B|b\n2 New: A|a, C|c\n"},
      {.name = "the menu file's own repeated titles stay two menus",
       .files = {.main = Lines({"-Tools", "A", "a", "-Tools", "B", "b"}),
                 .drop_ins = {{"a.dat", Lines({"-Tools", "C", "c"})}}},
       .menus = "1 Tools: A|a, C|c\n2 Tools: B|b\n"},
      {.name = "items before a drop-in's first menu line join no menu of another file",
       .files = {.main = Lines({"Early", "e", "-Tools", "Disk", "df"}),
                 .drop_ins = {{"a.dat", Lines({"Loose", "l", "-Tools", "B", "b"})}}},
       .menus = "0 : Early|e, Loose|l\n1 Tools: Disk|df, B|b\n"},
      {.name = "a menu past 60 items drops the rest up to the next menu line, as in one file",
       .files = {.main = ItemLines("Big", 59),
                 .drop_ins = {{"a.dat", Lines({"-Big", "A", "a", "B", "b", "-Small", "S", "s"})}}},
       .menus = "1 Big: " +
                [] {
                  std::string items;
                  for (int i = 1; i <= 59; ++i)
                    items += "T" + std::to_string(i) + "|c" + std::to_string(i) + ", ";
                  return items;
                }() +
                "A|a\n2 Small: S|s\n"},
      {.name = "a 13th menu ends its file; a later file still adds to the 12",
       .files = {.main =
                     [] {
                       std::string lines;
                       for (int m = 1; m <= 12; ++m) lines += ItemLines("M" + std::to_string(m), 1);
                       return lines;
                     }(),
                 .drop_ins = {{"a.dat",
                               Lines({"-M1", "A", "a", "-M13", "X", "x", "-M2", "Y", "y"})},
                              {"b.dat", Lines({"-M3", "B", "b"})}}},
       .menus = "1 M1: T1|c1, A|a\n2 M2: T1|c1\n3 M3: T1|c1, B|b\n4 M4: T1|c1\n5 M5: T1|c1\n"
                "6 M6: T1|c1\n7 M7: T1|c1\n8 M8: T1|c1\n9 M9: T1|c1\n10 M10: T1|c1\n"
                "11 M11: T1|c1\n12 M12: T1|c1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(c.files), c.menus);
  }
}

// Titles are matched as the screen shows them, whichever character set each file has; a
// prompt message shows in its own file's.
TEST(DropIns, TitlesMatchAsShownAcrossCharacterSets) {
  const std::string cp437_uber =
                        "\x9A"
                        "ber",
                    utf8_uber =
                        "\xC3\x9C"
                        "ber";
  const std::string cp437_grusse =
                        "Gr\x81\xE1"
                        "e",
                    utf8_grusse =
                        "Gr\xC3\xBC\xC3\x9F"
                        "e";
  Session session(MenuFile({"-" + cp437_uber, "Old", "echo >" + cp437_grusse}));
  session.console.files["dorvalis.d/a.dat"] =
      Lines({"-" + utf8_uber, "Neu", "echo >" + utf8_grusse, "-\xC3\xA9t\xC3\xA9", "E", "e"});
  LoadMenuData(session.program);
  const MenuTables& menus = session.program.menus;
  EXPECT_EQ(menus.MenuCount, 2);
  EXPECT_EQ(menus.ItemTitle[1][2], "Neu");
  EXPECT_EQ(menus.MenuTitle[2], "\x82t\x82");  // été as cells
  EXPECT_FALSE(menus.Utf8Command(1, 1));
  EXPECT_TRUE(menus.Utf8Command(1, 2));
  for (int item : {1, 2}) {
    SCOPED_TRACE(item);
    session.program.CurrentItem = item;
    session.console.Type({Enter, Esc});
    RunItemCommand(session.program);
    const ScreenModel& asked = session.console.screens_at_key.back();
    EXPECT_EQ(asked.RowText(23).substr(19, 7), cp437_grusse + "  ");
  }
}

// A failure names the file and its line; a folder that cannot be read names the folder.
TEST(DropIns, AFailureNamesTheFileAndLine) {
  struct Case {
    const char* name;
    std::string drop_in;
    std::string folder_failure;
    std::string cause;
  } cases[] = {
      {"an item title as the last line", Lines({"-Tools", "A", "a", "B"}), "",
       "dorvalis.d/b.dat:4: the item title \"B\" is the last line, with no command line after it"},
      {"a folder that cannot be read", "", "/etc/dorvalis/dorvalis.d: Permission denied",
       "/etc/dorvalis/dorvalis.d: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console;
    console.files["dorvalis.dat"] = Lines({"-Tools", "Disk", "df"});
    console.files["dorvalis.d/a.dat"] = Lines({"-Tools", "Top", "top"});
    console.files["dorvalis.d/b.dat"] = c.drop_in;
    console.drop_in_folder_failure = c.folder_failure;
    EXPECT_EQ(RunWholeProgram(console, {}), 1);
    EXPECT_EQ(Row(console.Screen(), 20), "Error in DORVALIS.DAT.");
    EXPECT_EQ(console.FailureCause(), c.cause);
  }
}

TEST(DropIns, AReloadReadsThemAllAgain) {
  Session session(Lines({"-Tools", "Reload", "{REREAD}"}));
  session.console.files["dorvalis.d/a.dat"] = Lines({"-Tools", "Top", "top"});
  session.Start();
  EXPECT_EQ(MenusAsLines(session.program.menus), "1 Tools: Reload|{REREAD}, Top|top\n");
  session.console.files.erase("dorvalis.d/a.dat");
  session.console.files["dorvalis.d/b.dat"] = Lines({"-Backup", "Now", "bn"});
  session.Press({Enter});
  EXPECT_EQ(MenusAsLines(session.program.menus), "1 Tools: Reload|{REREAD}\n2 Backup: Now|bn\n");
  EXPECT_EQ(session.Row(2), "Tools               Backup");
}

// Restricted, the folder and every drop-in pass the menu file's rule: at start-up a refused
// one ends the program naming it; a reload keeps the menus and says why. The normal mode
// reads them.
TEST(DropIns, RestrictedTheFolderAndEachFileMustBeRootsAlone) {
  const std::string folder_cause = "/etc/dorvalis/dorvalis.d may be written by others than root";
  const std::string file_cause = "/etc/dorvalis/dorvalis.d/a.dat is owned by uid 1000, not by root";
  for (bool folder : {true, false}) {
    const std::string& cause = folder ? folder_cause : file_cause;
    SCOPED_TRACE(cause);
    auto refuse = [&](ScriptedConsole& console) {
      (folder ? console.drop_in_folder_writable_by : console.drop_ins_writable_by) = cause;
    };
    for (bool restricted : {false, true}) {
      ScriptedConsole console;
      console.files["dorvalis.dat"] = Lines({"-Tools", "Disk", "df"});
      console.files["dorvalis.d/a.dat"] = Lines({"-Tools", "Top", "top"});
      refuse(console);
      if (restricted) console.Restrict();
      // Restricted, the report; else the menu, which waits for keys.
      EXPECT_EQ(RunWholeProgram(console, {}), restricted ? std::optional(1) : std::nullopt);
      EXPECT_EQ(console.FailureCause(), restricted ? cause + "; not read in restricted mode" : "");
    }
    Session session(Lines({"-Tools", "Reload", "{REREAD}"}));
    session.console.Restrict();
    session.Start();
    session.console.files["dorvalis.dat"] = Lines({"-Other", "Shell", "sh"});
    session.console.files["dorvalis.d/a.dat"] = Lines({"-Tools", "Top", "top"});
    refuse(session.console);
    session.Press({Enter, "x"});
    EXPECT_NE(Row(session.console.screens_at_key.back(), 23).find("Not reloaded: "),
              std::string::npos);
    EXPECT_EQ(MenusAsLines(session.program.menus), "1 Tools: Reload|{REREAD}\n");
  }
}

FileToCheck InMemory(const std::string& name, const std::string& text,
                     const std::string& writable_by = "") {
  FileToCheck file;
  file.source = std::make_unique<StringSource>(text, writable_by);
  file.name = name;
  return file;
}

// The check of the whole: each file's kind, each menu with how many items each file gave
// it, each finding under its file and line, and the sum; status 1 when any file has an error.
// A drop-in's last title is stored before its missing command line ends the load.
TEST(DropIns, TheCheckOfTheWholeNamesEachFileAndLine) {
  MenuFilesToCheck whole;
  whole.menu_file = InMemory("/etc/dorvalis/dorvalis.dat", MenuFile({"-Tools", "Disk", "df"}));
  whole.drop_ins.push_back(InMemory("/etc/dorvalis/dorvalis.d/10-a.dat",
                                    Lines({"-Tools", "Top", "top", "-Empty", "-Backup", "Now"})));
  whole.drop_ins.push_back(
      InMemory("/etc/dorvalis/dorvalis.d/20-b.dat", ItemLines("Backup", 60) + "-Tools\nX\nx\n"));
  whole.errors.push_back("/etc/dorvalis/dorvalis.d/30-c.dat: error: cannot be read: denied");
  const MenuFileCheck check = CheckMenuFiles(std::move(whole));
  EXPECT_EQ(check.report,
            "/etc/dorvalis/dorvalis.dat: DOS line ends (CR or CR LF), ASCII\n"
            "/etc/dorvalis/dorvalis.d/10-a.dat: Linux line ends (LF, CR LF or CR), ASCII\n"
            "/etc/dorvalis/dorvalis.d/20-b.dat: Linux line ends (LF, CR LF or CR), ASCII\n"
            "  menu 1 \"Tools\": 3 items (1 from /etc/dorvalis/dorvalis.dat, 1 from "
            "/etc/dorvalis/dorvalis.d/10-a.dat, 1 from /etc/dorvalis/dorvalis.d/20-b.dat)\n"
            "  menu 2 \"Empty\": 0 items (its menu line in /etc/dorvalis/dorvalis.d/10-a.dat)\n"
            "  menu 3 \"Backup\": 60 items (1 from /etc/dorvalis/dorvalis.d/10-a.dat, 59 from "
            "/etc/dorvalis/dorvalis.d/20-b.dat)\n"
            "/etc/dorvalis/dorvalis.d/30-c.dat: error: cannot be read: denied\n"
            "/etc/dorvalis/dorvalis.d/10-a.dat:6: error: the item title \"Now\" has no command "
            "line after it: the program ends with \"Error in DORVALIS.DAT.\"\n"
            "/etc/dorvalis/dorvalis.d/20-b.dat:120: error: menu 3 \"Backup\" already holds 60 "
            "items, so everything up to the next menu line is dropped: lines 120 to 121\n"
            "/etc/dorvalis/dorvalis.dat and 2 drop-in files: 3 errors, 0 warnings\n");
  EXPECT_EQ(check.status, 1);
}

// A file that only a later drop-in makes wrong is found so: items before the first menu line
// of the menu file are shown until a drop-in brings a menu line.
TEST(DropIns, TheCheckJudgesEachFileWithTheWholeRead) {
  MenuFilesToCheck whole;
  whole.menu_file = InMemory("m.dat", Lines({"Early", "e"}));
  whole.drop_ins.push_back(InMemory("d/a.dat", Lines({"-New", "A", "a"}), "d/a.dat is not root's"));
  const MenuFileCheck normal = CheckMenuFiles(std::move(whole));
  EXPECT_NE(normal.report.find("m.dat:1: error: 1 item before the first menu line: they are never "
                               "shown in a file with menus\n"),
            std::string::npos)
      << normal.report;
  whole = {};
  whole.menu_file = InMemory("m.dat", Lines({"-M", "A", "a"}));
  whole.drop_ins.push_back(InMemory("d/a.dat", Lines({"-New", "A", "a"}), "d/a.dat is not root's"));
  whole.drop_ins.push_back(InMemory("d/b.dat", Lines({"-M", "B", "b"})));
  whole.drop_ins.back().judged = false;  // a candidate
  const MenuFileCheck restricted = CheckMenuFiles(std::move(whole), true);
  EXPECT_NE(restricted.report.find("d/a.dat: error: d/a.dat is not root's; not read in "
                                   "restricted mode"),
            std::string::npos)
      << restricted.report;
  EXPECT_EQ(restricted.report.find("d/b.dat: error"), std::string::npos) << restricted.report;
  EXPECT_EQ(restricted.status, 1);
  // An empty drop-in adds nothing, as the menu reads it.
  whole = {};
  whole.menu_file = InMemory("m.dat", Lines({"-M", "A", "a"}));
  whole.drop_ins.push_back(InMemory("d/a.dat", ""));
  const MenuFileCheck empty = CheckMenuFiles(std::move(whole));
  EXPECT_NE(empty.report.find("d/a.dat: warning: it is empty: it adds nothing\n"),
            std::string::npos)
      << empty.report;
  EXPECT_EQ(empty.status, 0);
}

// A drop-in may add to an earlier menu after a later one. Of a kind of finding the report
// names the first ten in the order of the menus, as it counts them, each with its own line.
TEST(DropIns, TheFirstFindingsOfAKindAreThoseOfTheMenusInTurn) {
  // Six items of menu 2, then six of menu 1, each command line a reply without a program.
  std::vector<std::string> lines = {"-Second"};
  for (int i = 1; i <= 6; ++i) lines.insert(lines.end(), {"S", ">S" + std::to_string(i)});
  lines.push_back("-First");
  for (int i = 1; i <= 6; ++i) lines.insert(lines.end(), {"F", ">F" + std::to_string(i)});
  MenuFilesToCheck whole;
  whole.menu_file = InMemory("m.dat", Lines({"-First", "-Second"}));
  whole.drop_ins.push_back(InMemory("d.dat", Lines(lines)));
  const MenuFileCheck check = CheckMenuFiles(std::move(whole));
  auto finding = [](int line, const std::string& reply) {
    return "d.dat:" + std::to_string(line) + ": error: the command line \">" + reply +
           "\" has no program before its \">\": the reply would be the whole command";
  };
  std::vector<std::string> expected;
  for (int i = 1; i <= 4; ++i) expected.push_back(finding(1 + 2 * i, "S" + std::to_string(i)));
  for (int i = 1; i <= 6; ++i) expected.push_back(finding(14 + 2 * i, "F" + std::to_string(i)));
  expected.push_back("d.dat:11: error: and 2 more like it, the last on line 13");
  EXPECT_EQ(FindingLines(check.report), expected) << check.report;
  EXPECT_TRUE(check.report.ends_with("m.dat and 1 drop-in file: 12 errors, 0 warnings\n"))
      << check.report;
}

}  // namespace
}  // namespace dorvalis
