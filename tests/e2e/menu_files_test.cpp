// Menu files as editors on Linux save them, the check of a menu file, and the command line,
// with the real binary in a real terminal.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "pane_checks.h"
#include "support/test_account.h"
#include "tmux_session.h"

namespace dorvalis::e2e {
namespace {

namespace fs = std::filesystem;
using dorvalis::testing::TestAccount;

// The folder with the example menus DORVALIS.DAT and KIOSK.DAT; the tests read or copy them and
// never write to them in place.
const std::string kExamples = DORVALIS_EXAMPLES;

// Puts line_end after each line, the last one included: {"-Menu", "A"} with "\r\n" gives
// "-Menu\r\nA\r\n", and an empty list gives an empty text.
std::string Lines(const std::vector<std::string>& lines, const std::string& line_end) {
  std::string text;
  for (const std::string& line : lines) text += line + line_end;
  return text;
}

// The program with these arguments (a shell's words) in a pane, started in the folder; its
// status and its standard output, its standard error left in err.txt.
Finished RunInPane(const TempDir& folder, const std::string& arguments) {
  // The arguments are left unquoted so that the pane's shell splits them: "one two" reaches the
  // program as two operands. The redirections are relative to the folder, which is where the
  // callers look for err.txt.
  TmuxSession tmux(ShellQuoted(kBinary) + " " + arguments + " >out.txt 2>err.txt", folder.Path());
  Finished finished;
  // No case expects -1, so a run that yields no exit status fails the caller's comparison.
  finished.status = tmux.WaitForExit().value_or(-1);
  // "(none)" keeps a missing out.txt apart from an empty one, which callers take to mean that
  // nothing was printed.
  finished.out = ReadFile(folder / "out.txt").value_or("(none)");
  return finished;
}

// The parameter is the value of TERM that the program is started with.
class MenuFileUnderTerminalType : public ::testing::TestWithParam<std::string> {};

TEST_P(MenuFileUnderTerminalType, UTF8TitlesOfALinuxFileShowAsTheirGlyphs) {
  TempDir folder;
  // The file has a lower-case name, line feeds only and UTF-8 text, and the program must find and
  // read it without an option.
  WriteFile(folder / "dorvalis.dat",
            Lines({"-Caf\u00e9 \u2192 Men\u00fc", "\u00dcber \u2192 \u00e9t\u00e9",
                   "touch Gr\u00fc\u00dfe\u2192.txt", "Second", "{COMMENT}", "-Z\u00fcrich"},
                  "\n"));
  // TERM is set in the command itself, so it holds for the program whatever value the pane's shell
  // was given.
  TmuxSession tmux("TERM=" + ShellQuoted(GetParam()) + " exec " + ShellQuoted(kBinary),
                   folder.Path());
  ASSERT_TRUE(tmux.WaitForRow(6, "Caf\u00e9 \u2192 Men\u00fc:"));
  const PaneImage pane = tmux.Last();
  // The first title has 11 characters but 15 bytes in UTF-8. Nine blanks bring the next title to
  // column 21, so the padding must count characters; counted in bytes, it would come out four
  // blanks short.
  EXPECT_EQ(pane.Row(2), "Caf\u00e9 \u2192 Men\u00fc         Z\u00fcrich") << pane.Dump();
  EXPECT_EQ(HighlightedTitle(pane), "Caf\u00e9 \u2192 Men\u00fc");
  EXPECT_EQ(pane.Row(7), " 1  \u00dcber \u2192 \u00e9t\u00e9");
  EXPECT_EQ(pane.Row(8), " 2  Second");
  // The written cells of the bar; a type with background colour erase clears the rest.
  EXPECT_TRUE(pane.Coloured(7, 1, 14, colour::kBlue, colour::kYellow));

  // The command line reaches the shell as the bytes written.
  tmux.Keys({"Enter"});
  EXPECT_TRUE(WaitForFile(folder / "Gr\u00fc\u00dfe\u2192.txt"));
  // The file can appear while the child is still running, so the keys that quit have to wait until
  // the menu reads the keyboard again.
  ASSERT_TRUE(tmux.WaitFor("the menu back", MenuShown));
  QuitWithYes(tmux);
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

// "#@only" lines judged by the account that runs the menu, as the name service knows it:
// its own name shows an item, another name hides one, and the check says the same.
TEST(MenuFiles, OnlyLinesShowTheMenuAsTheAccountSeesIt) {
  const passwd* me = ::getpwuid(::getuid());
  ASSERT_NE(me, nullptr);
  const std::string name = me->pw_name;
  TempDir folder;
  const std::string file = folder / "dorvalis.dat";
  WriteFile(file, Lines({"-Roles", "#@only user=no-such-account-here", "Theirs", "{COMMENT}",
                         "#@only user=" + name, "Mine", "{COMMENT}"},
                        "\n"));
  TmuxSession tmux(ShellQuoted(kBinary), folder.Path());
  ASSERT_TRUE(tmux.WaitForRow(23, kHelpLine));
  auto holds = [](const PaneImage& pane, const std::string& text) {
    for (int row = 1; row <= 25; ++row)
      if (pane.Row(row).find(text) != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(tmux.WaitFor("its item", [&](const PaneImage& pane) { return holds(pane, "Mine"); }))
      << tmux.Last().Dump();
  EXPECT_FALSE(holds(tmux.Last(), "Theirs")) << tmux.Last().Dump();
  QuitWithYes(tmux);
  EXPECT_EQ(tmux.WaitForExit(), 0);

  const Finished check = RunToEnd({kBinary, "--check", "--for", name, file});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find(" would see it on "), std::string::npos) << check.out;
  EXPECT_NE(check.out.find(": 0 menus and 1 item hidden\n  menu 1 \"Roles\": 1 item\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find(":2: warning: the \"#@only\" line names the account "
                           "\"no-such-account-here\", which this machine does not know"),
            std::string::npos)
      << check.out;
  const Finished stranger = RunToEnd({kBinary, "--check", "--for", "no-such-account-here", file});
  EXPECT_EQ(stranger.status, 2);
  EXPECT_EQ(stranger.out.find("menu 1"), std::string::npos) << stranger.out;
}

TEST(MenuFiles, AUtf8FileShowsItsPromptAsCharactersAndTakesUtf8Typing) {
  TempDir folder;
  WriteFile(folder / "dorvalis.dat",
            Lines({"-Carte", "\u00c9diter", "printf '[%s]\\n' >Fichier \u00e0 \u00e9diter : <",
                   "Caf\u00e9 cr\u00e8me", "{COMMENT}"},
                  "\n"));
  TmuxSession tmux(ShellQuoted(kBinary), folder.Path());
  ASSERT_TRUE(tmux.WaitForRow(23, kHelpLine));
  tmux.Keys({"Enter"});
  const std::string prompt = std::string(19, ' ') + "Fichier \u00e0 \u00e9diter :";
  ASSERT_TRUE(tmux.WaitForRow(23, prompt));
  tmux.Type("r\u00e9sum\u00e9 \u20ac");
  ASSERT_TRUE(tmux.WaitForRow(23, prompt + "  r\u00e9sum\u00e9 ?"));
  tmux.Keys({"BSpace", "BSpace"});
  tmux.Type(" \u20ac");
  ASSERT_TRUE(tmux.WaitForRow(23, prompt + "  r\u00e9sum\u00e9 ?"));
  tmux.Keys({"Enter"});
  // The command gets the bytes typed, as two words.
  ASSERT_TRUE(tmux.WaitForRow(2, "[\u20ac]"));
  EXPECT_EQ(tmux.Last().Row(1), "[r\u00e9sum\u00e9]");
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("the menu back", MenuShown));

  tmux.Type("s");
  const std::string search = std::string(19, ' ') + "Enter Search Parameter: ";
  ASSERT_TRUE(tmux.WaitForRow(23, search.substr(0, search.size() - 1)));
  tmux.Type("CR\u00c8ME");
  ASSERT_TRUE(tmux.WaitForRow(23, search + "CR?ME"));
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Caf\u00e9 cr\u00e8me selected", MenuWithHighlightOn(8)));
}

TEST(MenuFiles, TheErrorScreenShowsAUtf8CommandLineAsCharacters) {
  TempDir folder;
  WriteFile(folder / "dorvalis.dat",
            Lines({"-Menu", "Lancer", "lancer \u00ab caf\u00e9 \u00bb"}, "\n"));
  // The interpreter does not exist, so the item cannot start, and the program ends with status 1
  // and an error screen that quotes the command line.
  TmuxSession tmux("COMSPEC=/no/such/interpreter exec " + ShellQuoted(kBinary), folder.Path());
  ASSERT_TRUE(tmux.WaitForRow(23, kHelpLine));
  tmux.Keys({"Enter"});
  EXPECT_EQ(tmux.WaitForExit(), 1);
  const PaneImage& pane = tmux.Last();
  EXPECT_EQ(pane.Row(2), "lancer \u00ab caf\u00e9 \u00bb") << pane.Dump();
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, MenuFileUnderTerminalType,
                         ::testing::ValuesIn(kTerminalTypes), TypeName);

// The example menu, saved with line feeds and comments, shows what it shows with CR LF (its
// comments left out) and with a byte-order mark.
TEST(MenuFiles, TheExampleSavedOtherwiseShowsTheSameMenus) {
  const std::string linux_text = ReadFile(kExamples + "/DORVALIS.DAT").value();
  // The loop below adds a CR before each line feed. A CR already in the example would be doubled,
  // and the text would no longer be a plain CR LF file.
  ASSERT_EQ(linux_text.find('\r'), std::string::npos);
  std::string dos;
  bool comment = false;
  for (std::size_t i = 0; i < linux_text.size(); ++i) {
    const char c = linux_text[i];
    // The flag is decided at the first character of a line and holds up to and including its line
    // feed, so a comment line goes without leaving an empty line behind: "# a\n-M\n" becomes
    // "-M\r\n".
    if (i == 0 || linux_text[i - 1] == '\n') comment = c == '#';
    if (comment) continue;
    if (c == '\n') dos += '\r';
    dos += c;
  }
  std::vector<PaneImage> panes;
  // The CR LF text has to come first, because panes[0] is what the other two are compared with.
  for (const std::string& text : {dos, linux_text, "\xEF\xBB\xBF" + linux_text}) {
    TempDir folder;
    WriteFile(folder / "DORVALIS.DAT", text);
    TmuxSession tmux(ShellQuoted(kBinary), folder.Path());
    ASSERT_TRUE(tmux.WaitForRow(23, kHelpLine));
    // From the first menu, Left wraps round to the last one, so the row waited for next also shows
    // that the whole file was read.
    tmux.Keys({"Left"});  // the last menu
    ASSERT_TRUE(tmux.WaitForRow(6, "Dorvalis:"));
    // Stored as a copy, since the session and its folder end with this round of the loop.
    panes.push_back(tmux.Last());
  }
  EXPECT_EQ(panes[0].Row(2), "Files               Editors             System             Dorvalis");
  // Only the row of menu titles is checked against a literal. The other rows are compared with the
  // first pane, so new items in the example's last menu need no change here.
  for (const PaneImage& pane : panes) {
    for (int row = 2; row <= 21; ++row)
      EXPECT_EQ(pane.Row(row), panes[0].Row(row)) << "row " << row << "\n" << pane.Dump();
  }
}

TEST(MenuFiles, TheCauseOfTheReportFollowsItOnStandardError) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> make;
    // Only the end of the error text is compared, because in the directory case a path that
    // differs from run to run may stand before it.
    std::string cause;
  } cases[] = {
      {.name = "an item title as the last line",
       .make =
           [](const TempDir& folder) {
             WriteFile(folder / "dorvalis.dat",
                       Lines({"-Menu", "First", "{COMMENT}", "Last"}, "\n"));
           },
       .cause = "dorvalis: dorvalis.dat:4: the item title \"Last\" is the last line, with no "
                "command line "
                "after it\n"},
      {.name = "a directory of the name",
       .make = [](const TempDir& folder) { fs::create_directory(folder / "DORVALIS.DAT"); },
       .cause = "/DORVALIS.DAT: a directory, not a file\n"},
      {.name = "an empty file",
       .make = [](const TempDir& folder) { WriteFile(folder / "dorvalis.dat", ""); },
       .cause = "dorvalis: dorvalis.dat: the file is empty\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    c.make(folder);
    // Standard error goes to a file; on the terminal, the cause would land among the rows that are
    // checked below.
    TmuxSession tmux(ShellQuoted(kBinary) + " 2>err.txt", folder.Path());
    EXPECT_EQ(tmux.WaitForExit(), 1);
    // The report exactly as without a cause.
    const PaneImage& pane = tmux.Last();
    EXPECT_EQ(pane.Row(20), "Error in DORVALIS.DAT.") << pane.Dump();
    EXPECT_EQ(pane.Row(21), "Make sure it is in the same directory as DORVALIS.EXE.");
    EXPECT_EQ(pane.Row(22), "Program terminated.");
    for (int row : {19, 23, 24}) EXPECT_EQ(pane.Row(row), "") << "row " << row;
    std::string err = ReadFile(folder / "err.txt").value_or("");
    EXPECT_TRUE(err.ends_with(c.cause)) << err;
    // The first line feed must also be the last character. An empty text would pass here, since
    // npos equals size() - 1 when the size is 0, so this check relies on the one above to rule
    // that out.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  }
}

// `dorvalis FILE` reads that file and runs its items in the current folder, and a reload
// reads FILE again after a directory step; without one in the current folder, the menu
// file of the user's configuration folder is read.
TEST(MenuFiles, AFileNamedOrInTheConfigurationFolder) {
  TempDir folder;
  fs::create_directories(folder / "menus");
  fs::create_directories(folder / "elsewhere");
  WriteFile(folder / "menus/front-desk.menu",
            Lines({"# named on the command line", "-Named", "Touch", "touch here.txt", "Elsewhere",
                   "elsewhere\\ touch there.txt", "Reload", "{REREAD}"},
                  "\n"));
  {
    TmuxSession tmux(ShellQuoted(kBinary) + " menus/front-desk.menu", folder.Path());
    ASSERT_TRUE(tmux.WaitForRow(6, "Named:")) << tmux.Last().Dump();
    tmux.Keys({"Enter"});
    EXPECT_TRUE(WaitForFile(folder / "here.txt"));  // in the current folder, not in menus/
    ASSERT_TRUE(tmux.WaitFor("the menu back", MenuShown));
    tmux.Keys({"Down"});
    tmux.Keys({"Enter"});
    EXPECT_TRUE(WaitForFile(folder / "elsewhere/there.txt"));
    ASSERT_TRUE(tmux.WaitFor("the menu back", MenuShown));
    tmux.Keys({"Down"});
    tmux.Keys({"Enter"});  // the reload, from elsewhere/: the named file again
    ASSERT_TRUE(tmux.WaitFor("the reloaded menu", MenuWithHighlightOn(7))) << tmux.Last().Dump();
    EXPECT_EQ(tmux.Last().Row(6), "Named:");
  }
  fs::create_directories(folder / "config/dorvalis");
  WriteFile(folder / "config/dorvalis/DORVALIS.DAT", Lines({"-Configured", "A", "a"}, "\n"));
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"XDG_CONFIG_HOME", folder / "config"}, {"HOME", folder.Path()}}) {
    SCOPED_TRACE(name);
    if (name == "HOME") fs::rename(folder / "config", folder / ".config");
    TmuxSession tmux(ShellQuoted(kBinary), folder / "elsewhere", {{name, value}});
    EXPECT_TRUE(tmux.WaitForRow(6, "Configured:")) << tmux.Last().Dump();
  }
}

// The drop-in files beside the menu file named on the command line add to its menus, and a
// reload reads them again.
TEST(MenuFiles, DropInFilesBesideTheMenuFileAddToItsMenus) {
  TempDir folder;
  fs::create_directories(folder / "menus/dorvalis.d");
  WriteFile(folder / "menus/main.dat", Lines({"-Tools", "Reload", "{REREAD}"}, "\n"));
  WriteFile(folder / "menus/dorvalis.d/50-backup.dat",
            Lines({"-Tools", "Disk usage", "df", "-Backup", "Now", "true"}, "\n"));
  TmuxSession tmux(ShellQuoted(kBinary) + " menus/main.dat", folder.Path());
  ASSERT_TRUE(tmux.WaitForRow(8, " 2  Disk usage"));
  EXPECT_EQ(tmux.Last().Row(2), "Tools               Backup") << tmux.Last().Dump();
  WriteFile(folder / "menus/dorvalis.d/60-net.dat", Lines({"-Network", "Ping", "ping"}, "\n"));
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForRow(2, "Tools               Backup              Network"));
  QuitWithYes(tmux);
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

// Every item is told the menu file in force by its path from the root: the one found in the
// current folder (for the items of its drop-in files too), the one a reload found after a
// directory step, the configuration folder's; what the environment held before is not
// passed on.
TEST(MenuFiles, ItemsAreToldTheMenuFileInForce) {
  TempDir folder;
  auto tell = [&](const std::string& told) {
    return "printf '%s\\n' \"$DORVALIS_MENU_FILE\" | tee told.tmp; mv told.tmp " +
           ShellQuoted(folder / told);
  };
  auto menu = [&](const std::string& title, const std::string& told) {
    return Lines({"-" + title, "Tell", tell(told), "Go", "other\\ true", "Reload", "{REREAD}"},
                 "\n");
  };
  fs::create_directories(folder / "start/other");
  fs::create_directories(folder / "start/dorvalis.d");
  WriteFile(folder / "start/dorvalis.dat", menu("Start", "told-start"));
  WriteFile(folder / "start/dorvalis.d/10-more.dat",
            Lines({"-Start", "Tell too", tell("told-drop-in")}, "\n"));
  WriteFile(folder / "start/other/DORVALIS.DAT", menu("Other", "told-other"));
  {
    TmuxSession tmux(ShellQuoted(kBinary), folder / "start", {{"DORVALIS_MENU_FILE", "/etc/x"}});
    ASSERT_TRUE(tmux.WaitForRow(6, "Start:"));
    tmux.Keys({"Enter"});
    ASSERT_TRUE(WaitForFile(folder / "told-start"));
    ASSERT_TRUE(tmux.WaitFor("the menu back", MenuShown));
    tmux.Keys({"End", "Enter"});
    ASSERT_TRUE(WaitForFile(folder / "told-drop-in"));
    ASSERT_TRUE(tmux.WaitFor("the menu back", MenuWithHighlightOn(10)));
    tmux.Keys({"Home", "Down", "Enter"});
    ASSERT_TRUE(tmux.WaitFor("the menu back", MenuWithHighlightOn(8)));
    tmux.Keys({"Down", "Enter"});
    ASSERT_TRUE(tmux.WaitForRow(6, "Other:"));
    tmux.Keys({"Enter"});
    ASSERT_TRUE(WaitForFile(folder / "told-other"));
  }
  EXPECT_EQ(ReadFile(folder / "told-start"), folder / "start/dorvalis.dat\n");
  EXPECT_EQ(ReadFile(folder / "told-drop-in"), folder / "start/dorvalis.dat\n");
  EXPECT_EQ(ReadFile(folder / "told-other"), folder / "start/other/DORVALIS.DAT\n");
  fs::create_directories(folder / "home/.config/dorvalis");
  fs::rename(folder / "start/dorvalis.dat", folder / "home/.config/dorvalis/dorvalis.dat");
  TmuxSession tmux(ShellQuoted(kBinary), folder / "start", {{"HOME", folder / "home"}});
  ASSERT_TRUE(tmux.WaitForRow(6, "Start:"));
  fs::remove(folder / "told-start");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(WaitForFile(folder / "told-start"));
  EXPECT_EQ(ReadFile(folder / "told-start"), folder / "home/.config/dorvalis/dorvalis.dat\n");
}

// The example's "Edit the menu file" edits the menu file in force wherever it was found; an
// account that may not write it edits its own copy in ~/.config/dorvalis, made first and
// never made again over one it has.
TEST(MenuFiles, TheExampleEditsItsMenuFileOrTheAccountsOwnCopy) {
  TempDir folder;
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);  // the account may look in
  const std::string example = ReadFile(kExamples + "/DORVALIS.DAT").value();
  fs::create_directory(folder / "out");
  ASSERT_EQ(::chmod((folder / "out").c_str(), 0777), 0);
  // The editor tells what it was given to edit, and what that held.
  WriteFile(folder / "editor",
            "#!/bin/sh\nout=" + ShellQuoted(folder / "out") +
                "\n{ printf '%s\\n' \"$#\" \"$1\"; cat \"$1\"; } >\"$out/tmp\"; mv \"$out/tmp\" "
                "\"$out/edited\"\n",
            true);
  // Starts the example menu with the arguments (as the account when one is given), chooses
  // Editors, "Edit the menu file": what the editor was given.
  auto edit = [&](const std::string& arguments, const std::string& home,
                  const TestAccount* account) {
    fs::remove(folder / "out/edited");
    const std::string as = account ? "setpriv --reuid=" + std::to_string(account->Uid()) +
                                         " --regid=" + std::to_string(account->Gid()) +
                                         " --clear-groups -- "
                                   : "";
    TmuxSession tmux(as + ShellQuoted(kBinary) + " " + arguments, folder / "out",
                     {{"HOME", home}, {"EDITOR", folder / "editor"}});
    EXPECT_TRUE(tmux.WaitFor("the menu", MenuShown));
    tmux.Keys({"Right", "Down", "Enter"});
    EXPECT_TRUE(WaitForFile(folder / "out/edited"));
    EXPECT_TRUE(tmux.WaitFor("the menu back", MenuShown)) << tmux.Last().Dump();
    return ReadFile(folder / "out/edited").value_or("");
  };
  // The configuration folder's menu, in a home whose name holds a blank and a quote.
  const std::string home = folder / "Ann's home";
  fs::create_directories(home + "/.config/dorvalis");
  WriteFile(home + "/.config/dorvalis/DORVALIS.DAT", example);
  EXPECT_EQ(edit("", home, nullptr), "1\n" + home + "/.config/dorvalis/DORVALIS.DAT\n" + example);

  TestAccount account;
  if (!account.Usable()) GTEST_SKIP() << account.WhyNot();
  fs::create_directory(folder / "etc");
  WriteFile(folder / "etc/dorvalis.dat", example);  // root's, mode 644
  const std::string own = folder / "own";
  fs::create_directory(own);
  ASSERT_EQ(::chown(own.c_str(), account.Uid(), account.Gid()), 0);
  const std::string copy = own + "/.config/dorvalis/dorvalis.dat";
  const std::string system_menu = ShellQuoted(folder / "etc/dorvalis.dat");
  EXPECT_EQ(edit(system_menu, own, &account), "1\n" + copy + "\n" + example);
  EXPECT_EQ(ReadFile(folder / "etc/dorvalis.dat"), example);
  // The copy as the account changed it stays as it is.
  WriteFile(copy, example + "-Mine\n");
  EXPECT_EQ(edit(system_menu, own, &account), "1\n" + copy + "\n" + example + "-Mine\n");
}

TEST(CheckMenuFile, AGoodFileInTheTerminalAndItsModesUntouched) {
  TempDir folder;
  fs::copy_file(kExamples + "/DORVALIS.DAT", folder / "DORVALIS.DAT");
  auto tmux = ShellInPane(folder);
  RunFromShell(*tmux, "stty -g >before; " + ShellQuoted(kBinary) +
                          " --check; s=$?; stty -g >after; (exit $s)");
  ASSERT_TRUE(tmux->WaitFor("the status", [](const PaneImage& pane) {
    for (int row = 1; row <= 25; ++row)
      if (pane.Row(row).starts_with("ended with")) return true;
    return false;
  }));
  const PaneImage& pane = tmux->Last();
  int first = 1;  // the typed command line takes one row or two
  while (first < 25 && !pane.Row(first).starts_with("DORVALIS.DAT:")) ++first;
  EXPECT_EQ(pane.Row(first), "DORVALIS.DAT: Linux line ends (LF, CR LF or CR), ASCII")
      << pane.Dump();
  EXPECT_EQ(pane.Row(first + 1), "  menu 1 \"Files\": 4 items");
  EXPECT_EQ(pane.Row(first + 4), "  menu 4 \"Dorvalis\": 2 items");
  // Its shell item, an empty command line, is said to be one; the warning takes two rows.
  EXPECT_TRUE(pane.Row(first + 5).starts_with("DORVALIS.DAT:25: warning: the item title \"A shell"))
      << pane.Dump();
  EXPECT_EQ(pane.Row(first + 7), "DORVALIS.DAT: 0 errors, 1 warning");
  EXPECT_EQ(pane.Row(first + 8), "ended with 0");
  EXPECT_EQ(ReadFile(folder / "before"), ReadFile(folder / "after"));
}

// --check in the restricted mode (-r, the rdorvalis name, the setting) judges the file as
// the restricted mode will, naming the cause that the program gives when it refuses it.
TEST(CheckMenuFile, RestrictedItJudgesAsTheRestrictedModeWill) {
  TempDir folder;
  fs::create_directory(folder / "menus");
  const std::string menus = folder / "menus";
  const std::string file = menus + "/dorvalis.dat";
  WriteFile(file, Lines({"-Menu", "Date", "date"}, "\n"));
  // Set outright, because the mode of a newly written file depends on the umask of whoever runs
  // the tests.
  fs::permissions(file, fs::perms(0664));  // the group may write it: refused
  // The name rdorvalis is itself enough to switch the restricted mode on.
  fs::create_symlink(kBinary, folder / "rdorvalis");

  // A real refused start supplies the cause, and the check is then held to that very text. The two
  // messages cannot drift apart unnoticed, and the test spells out only the end of the cause.
  TmuxSession refused(ShellQuoted(folder / "rdorvalis") + " menus 2>err.txt", folder.Path());
  ASSERT_EQ(refused.WaitForExit(), 1);
  std::string cause = ReadFile(folder / "err.txt").value_or("");
  ASSERT_TRUE(cause.starts_with("dorvalis: ") && cause.ends_with("\n")) << cause;
  // Takes off "dorvalis: ", 10 characters, and the line feed at the end, 11 in all. The assertion
  // above guarantees that both are there, so the subtraction cannot wrap round.
  cause = cause.substr(10, cause.size() - 11);
  EXPECT_TRUE(cause.ends_with("; not read in restricted mode")) << cause;
  const std::string finding =
      file + ": error: " + cause + ": the program ends with \"Error in DORVALIS.DAT.\"";

  struct Case {
    const char* name;
    // Run without a shell, so env sets the variable for the one case that needs it. In the last
    // case env -u removes it, in case the tests themselves were started with it set.
    std::vector<std::string> argv;
    int status;
    // Whether the finding must appear in the output; the unrestricted case has to pass the same
    // file without it.
    bool refused;
  } cases[] = {
      {"-r", {"env", kBinary, "--check", "-r", menus}, 1, true},
      {"rdorvalis", {"env", folder / "rdorvalis", "--check", menus}, 1, true},
      {"the setting", {"env", "DORVALIS_RESTRICTED=yes", kBinary, "--check", menus}, 1, true},
      {"not restricted", {"env", "-u", "DORVALIS_RESTRICTED", kBinary, "--check", menus}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Finished finished = RunToEnd(c.argv);
    EXPECT_EQ(finished.status, c.status) << finished.out;
    EXPECT_EQ(finished.out.find(finding) != std::string::npos, c.refused) << finished.out;
  }
  // A file that only root may write passes (the folder of a test of root's own).
  fs::permissions(file, fs::perms(0644));
  // Files made by this test belong to the user who runs it, and the restricted mode accepts only
  // root's, so a pass can be expected only as root.
  if (::geteuid() == 0) {
    const Finished finished = RunToEnd({kBinary, "--check", "-r", menus});
    EXPECT_EQ(finished.status, 0) << finished.out;
    EXPECT_NE(finished.out.find(file + ": 0 errors, 0 warnings"), std::string::npos)
        << finished.out;
  }
}

// The kiosk example passes the restricted mode's check where the recipe installs it (a file
// of root's, 644, in a folder of root's), and none of its items starts a program with a
// shell escape unless in its safe form: a pager only with LESSSECURE=1, no editor, no shell.
TEST(CheckMenuFile, TheKioskExamplePassesTheRestrictedCheck) {
  TempDir folder;
  const std::string kiosk = folder / "DORVALIS.DAT";
  fs::copy_file(kExamples + "/KIOSK.DAT", kiosk);
  // A copied file takes over the permissions of its source, so the mode that the recipe installs
  // is set explicitly.
  fs::permissions(kiosk, fs::perms(0644));
  const Finished check = RunToEnd({kBinary, "--check", "-r", kiosk});
  if (::geteuid() == 0) {
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find(kiosk + ": 0 errors, 0 warnings"), std::string::npos) << check.out;
  }
  const std::string text = ReadFile(kiosk).value();
  std::vector<std::string> lines;
  // The body sets end, and the next round starts behind it. For a last line without a line feed,
  // end is the size of the text and the loop stops there.
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at && text[at] != '#') lines.push_back(text.substr(at, end - at));
  }
  // less and man are listed although they are allowed in their safe form: man hands its pages to a
  // pager, and LESSSECURE=1 turns off the commands of less that start a shell or an editor.
  const std::vector<std::string> escapes = {"vi",   "vim", "less", "more",  "man", "sh",
                                            "bash", "ed",  "nano", "emacs", "view"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A menu title stands alone, while every other line is an item's title with its command line
    // after it. The ++i below steps over the command, so it is never taken for a title.
    if (lines[i].starts_with('-')) continue;
    const std::string& command = lines[++i];  // the line after a title
    SCOPED_TRACE(command);
    EXPECT_FALSE(command.empty()) << "an empty command line would be a shell";
    std::istringstream words(command);
    std::string word;
    bool secure = false;
    // Reads past the assignments in front of the command, so word ends up as the program's name:
    // "LESSSECURE=1 less notes" leaves secure true and word "less".
    while (words >> word && word.find('=') != std::string::npos)
      secure = secure || word == "LESSSECURE=1";
    const bool escape = std::find(escapes.begin(), escapes.end(), word) != escapes.end();
    // A program that is not in the list passes; less and man pass only with the variable set; the
    // others, such as vi, fail even with it.
    EXPECT_TRUE(!escape || (secure && (word == "less" || word == "man"))) << word;
  }
}

TEST(CheckMenuFile, FindingsNameTheLineAndTheStatusSaysWhetherDataIsLost) {
  TempDir folder;
  fs::create_directory(folder / "menus");
  // Each error has its own line: an item before the first menu on 1, a drive without "\" on 5, a
  // title of 80 characters on 6 and a title without a command on 8. The last still counts as an
  // item, which makes three in the menu.
  WriteFile(folder / "menus/Dorvalis.dat",
            Lines({"Early", "true", "-Caf\u00e9", "Drive", "A:", std::string(80, 't'), "x", "Last"},
                  "\n"));
  // The title has 60 characters, two beyond the 58 that fit, and this file has CR LF line ends. It
  // yields a warning only, so the status stays 0.
  WriteFile(folder / "warned.dat", Lines({"-" + std::string(60, 'W'), "A", "a"}, "\r\n"));
  struct Case {
    const char* arguments;
    int status;
    std::string out;
  } cases[] = {
      {.arguments = "--check menus",
       .status = 1,
       .out =
           "menus/Dorvalis.dat: Linux line ends (LF, CR LF or CR), UTF-8\n"
           "  before the first menu line: 1 item\n"
           "  menu 1 \"Caf\u00e9\": 3 items\n"
           "menus/Dorvalis.dat:1: error: 1 item before the first menu line: they are never shown "
           "in a "
           "file with menus\n"
           "menus/Dorvalis.dat:5: error: the command line \"A:\" ends the program with \"Execution "
           "error.\": a drive needs \"\\\" after its \":\"\n"
           "menus/Dorvalis.dat:6: error: the item title has 80 characters: only the first 74 are "
           "kept\n"
           "menus/Dorvalis.dat:8: error: the item title \"Last\" has no command line after it: the "
           "program ends with \"Error in DORVALIS.DAT.\"\n"
           "menus/Dorvalis.dat: 4 errors, 0 warnings\n"},
      {.arguments = "--check=warned.dat",
       .status = 0,
       .out =
           "warned.dat: DOS line ends (CR or CR LF), ASCII\n"
           "  menu 1 \"" +
           std::string(60, 'W') +
           "\": 1 item\n"
           "warned.dat:1: warning: the menu title has 60 characters: beyond 58 the header of its "
           "list "
           "takes more than one row and pushes the items down, the last over the status line\n"
           "warned.dat: 0 errors, 1 warning\n"},
      {.arguments = "--check missing.dat",
       .status = 1,
       .out = "missing.dat: error: cannot be read: No such file or directory\n"
              "missing.dat: 1 error, 0 warnings\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Finished finished = RunInPane(folder, c.arguments);
    EXPECT_EQ(finished.status, c.status);
    EXPECT_EQ(finished.out, c.out);
    // A missing err.txt would fail here as well, since an optional without a value is not equal to
    // an empty string.
    EXPECT_EQ(ReadFile(folder / "err.txt"), "");
  }
}

TEST(CommandLine, HelpVersionAndUnknownOptions) {
  TempDir folder;
  struct Case {
    const char* arguments;
    // 0 for help and version, 2 for a command line that cannot be used; a menu file that cannot be
    // used gives 1 in the tests above.
    int status;
    std::string out_starts;
    std::string err_starts;
  } cases[] = {
      {.arguments = "--help",
       .status = 0,
       .out_starts = "Usage: dorvalis [OPTION]... [DIR | FILE]\n",
       .err_starts = ""},
      {.arguments = "-h",
       .status = 0,
       .out_starts = "Usage: dorvalis [OPTION]... [DIR | FILE]\n",
       .err_starts = ""},
      {.arguments = "--version", .status = 0, .out_starts = "dorvalis 1.2\n", .err_starts = ""},
      {.arguments = "--bogus",
       .status = 2,
       .out_starts = "",
       .err_starts =
           "dorvalis: unknown option --bogus\nUsage: dorvalis [OPTION]... [DIR | FILE]\n"},
      {.arguments = "one two",
       .status = 2,
       .out_starts = "",
       .err_starts = "dorvalis: more than one directory given\nUsage: dorvalis"},
      {.arguments = "no-such-dir",
       .status = 2,
       .out_starts = "",
       .err_starts = "dorvalis: no-such-dir: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Finished finished = RunInPane(folder, c.arguments);
    EXPECT_EQ(finished.status, c.status);
    EXPECT_TRUE(finished.out.starts_with(c.out_starts)) << finished.out;
    // Every text starts with an empty string, so the check above proves nothing where no output is
    // expected. Comparing the emptiness of both closes that gap, and the same is done for standard
    // error below.
    EXPECT_EQ(finished.out.empty(), c.out_starts.empty()) << finished.out;
    std::string err = ReadFile(folder / "err.txt").value_or("");
    EXPECT_TRUE(err.starts_with(c.err_starts)) << err;
    EXPECT_EQ(err.empty(), c.err_starts.empty()) << err;
  }
}

// Started with a directory, the program reads its menu file there, runs its items there and
// reloads from there.
TEST(CommandLine, ADirectoryToStartIn) {
  TempDir folder;
  fs::create_directory(folder / "menus");
  WriteMenuFile(folder / "menus/DORVALIS.DAT",
                {"-Elsewhere", "Touch", "touch here.txt", "Reload", "{REREAD}"});
  TmuxSession tmux(ShellQuoted(kBinary) + " menus", folder.Path());
  ASSERT_TRUE(tmux.WaitForRow(6, "Elsewhere:"));
  tmux.Keys({"Enter"});
  EXPECT_TRUE(WaitForFile(folder / "menus/here.txt"));
  ASSERT_TRUE(tmux.WaitFor("the menu back", MenuShown));
  // Rewritten only after the program has read the first version, so the new title can appear only
  // if the reload reads the file again.
  WriteMenuFile(folder / "menus/DORVALIS.DAT",
                {"-Reloaded", "Touch", "touch here.txt", "Reload", "{REREAD}"});
  tmux.Keys({"Down", "Enter"});
  ASSERT_TRUE(tmux.WaitForRow(6, "Reloaded:"));
  // A directory as the argument becomes the folder in which items run, whereas a file as the
  // argument leaves them in the current folder.
  EXPECT_FALSE(fs::exists(folder / "here.txt"));
}

}  // namespace
}  // namespace dorvalis::e2e
