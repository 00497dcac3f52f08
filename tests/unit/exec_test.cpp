// Carrying out an item's command line: drive and path steps, the parameter prompt, the run,
// the pause, the keywords and the report for a command line that cannot be carried out.
#include "exec/exec.h"
#include "menudata/command_syntax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "fixture.h"

namespace dorvalis {
namespace {

using namespace testing;
using Strings = std::vector<std::string>;

const std::string kPauseRow = "Application has finished.  Press <ESC> to return to menu.";

struct Case {
  std::string command;
  std::optional<std::string> reply = std::nullopt;  // typed at the prompt; none: no prompt
  Strings runs = {};
  std::string prompt = "";  // row 23 from column 20 as the reply is typed
  bool pause = false;
};

// Enter on an item with this command line, the reply if any, and, if a pause is expected,
// a letter and Enter (which must not end it) and then ESC.
void Check(const Case& c, bool restricted = false) {
  SCOPED_TRACE("|" + c.command + "|");
  Session session(MenuFile({"-Main", "Item", c.command, "Other", "o"}));
  if (restricted) session.console.Restrict();
  session.Start();
  std::vector<KeyString> keys = {Enter};
  if (c.reply) {
    for (char k : *c.reply) keys.push_back(CharacterKey(k));
    keys.push_back(Enter);
  }
  std::size_t pause_key = keys.size();
  if (c.pause) keys.insert(keys.end(), {"x", Enter, Esc});
  session.Press(keys);

  EXPECT_EQ(session.console.RunTexts(), c.runs);
  const std::vector<ScreenModel>& seen = session.console.screens_at_key;
  if (c.reply) {
    ASSERT_GT(seen.size(), 1u);
    const ScreenModel& asked = seen[1];
    EXPECT_EQ(asked.RowText(23).substr(0, 19), std::string(19, ' '));
    EXPECT_EQ(asked.RowText(23).substr(19), c.prompt + std::string(61 - c.prompt.size(), ' '));
    EXPECT_EQ(asked.CursorColumn(), 20 + static_cast<int>(c.prompt.size()));
    EXPECT_EQ(Row(asked, 7), " 1  Item");  // the rest of the menu screen stays in view
  }
  ASSERT_EQ(seen.size(), pause_key + (c.pause ? 3 : 0));
  for (std::size_t k = pause_key; k < seen.size(); ++k) {
    EXPECT_EQ(Row(seen[k], 1), "");
    EXPECT_EQ(Row(seen[k], 2), kPauseRow);
  }
  // Back on the menu, with the same selection, and not in the quit question.
  EXPECT_EQ(session.Row(23), kHelpRow);
  EXPECT_EQ(session.Row(7), " 1  Item");
  EXPECT_EQ(session.program.CurrentItem, 1);
}

TEST(RunItemCommand, WorkedExamples) {
  const Case cases[] = {
      {.command = "A:\\QPRO\\ QPRO.bat >Quattro Pro file to Load: <",
       .reply = "BUDGET",
       .runs = {"cd A:\\", "A:\\", "cd QPRO", " QPRO.bat  BUDGET"},
       .prompt = "Quattro Pro file to Load:  ",
       .pause = true},
      {.command = "C:\\UTIL\\ LIST.COM README.TXT",
       .runs = {"cd C:\\", "C:\\", "cd UTIL", " LIST.COM README.TXT"}},
      {.command = "WP.EXE", .runs = {"WP.EXE"}},
      {.command = "\\GAMES\\CHESS\\ CHESS.EXE <",
       .runs = {"cd \\GAMES\\CHESS", " CHESS.EXE "},
       .pause = true},
      {.command = "D:\\ EDIT.COM", .runs = {"cd D:\\", "D:\\", "EDIT.COM"}},
      {.command = "DIR >", .reply = "/W", .runs = {"DIR  /W"}, .prompt = "Enter Parameter:  "},
      {.command = "XCOPY >Source and target: <",
       .reply = "A:*.* C:\\",
       .runs = {"XCOPY  A:*.* C:\\"},
       .prompt = "Source and target:  ",
       .pause = true},
      {.command = "PROG.EXE > <",
       .reply = "X",
       .runs = {"PROG.EXE  X"},
       .prompt = "  ",
       .pause = true},
      {.command = "C:DATA\\ PROG.EXE", .runs = {"cd C:D", "C:D", "cd ATA", " PROG.EXE"}},
      {.command = "", .runs = {""}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(RunItemCommand, EdgeCases) {
  const Case cases[] = {
      {.command = "WP.EXE < >Name:", .runs = {"WP.EXE "}, .pause = true},
      {.command = "PROG.EXE>",
       .reply = "a b",
       .runs = {"PROG.EXE a b"},
       .prompt = "Enter Parameter:  "},
      {.command = "DIR >", .reply = "", .runs = {"DIR  "}, .prompt = "Enter Parameter:  "},
      {.command = "COPY A:X B:", .runs = {"COPY A:X B:"}},
      {.command = "\\A\\ B\\ C", .runs = {"cd \\A", " B\\ C"}},
      {.command = "C:\\", .runs = {"cd C:\\", "C:\\", ""}},
      {.command = "A:\\  TWO BLANKS", .runs = {"cd A:\\", "A:\\", " TWO BLANKS"}},
      {.command = "  X", .runs = {" X"}},
      {.command = "{COMMENT} ", .runs = {"{COMMENT} "}},
      {.command = " {COMMENT}", .runs = {"{COMMENT}"}},
      {.command = "{REREAD}X", .runs = {"{REREAD}X"}},
      {.command = "ECHO > x <y",
       .reply = "1",
       .runs = {"ECHO  1"},
       .prompt = " x  ",
       .pause = true},
  };
  for (const Case& c : cases) Check(c);
}

// A program that fails keeps its output on the screen: the pause follows whether the item
// asks for one or not, and its message says how the program ended. A success pauses only
// where the item asks.
TEST(RunItemCommand, AFailedProgramPausesWithHowItEnded) {
  const std::string to_menu = ".  Press <ESC> to return to menu.";
  const struct {
    RunEnd end;
    std::string message;  // the pause's, empty for none without the marker
  } cases[] = {
      {{.exit_status = 0}, ""},
      {{.exit_status = 1}, "Application ended with status 1" + to_menu},
      {{.exit_status = 255}, "Application ended with status 255" + to_menu},
      {{.signal = 9}, "Application ended by signal 9" + to_menu},
      {{.exit_status = 0, .signal = 15}, "Application ended by signal 15" + to_menu},
  };
  for (const auto& c : cases) {
    for (bool marker : {false, true}) {
      SCOPED_TRACE(c.message + (marker ? " with <" : " without <"));
      Session session(MenuFile({"-Main", "Item", marker ? "PROG <" : "PROG"}));
      session.console.run_end = c.end;
      session.Start();
      const std::string message = marker && c.message.empty() ? kPauseRow : c.message;
      if (message.empty()) {
        session.Press({Enter, KeyDown});
        ASSERT_EQ(session.console.screens_at_key.size(), 2u);
        EXPECT_EQ(Row(session.console.screens_at_key[1], 23), kHelpRow) << "the menu at once";
        continue;
      }
      session.Press({Enter, "x", Enter, Esc});
      const std::vector<ScreenModel>& seen = session.console.screens_at_key;
      ASSERT_EQ(seen.size(), 4u) << "ESC alone ends the pause";
      for (std::size_t k = 1; k < seen.size(); ++k) EXPECT_EQ(Row(seen[k], 2), message);
      EXPECT_EQ(session.Row(23), kHelpRow);
      EXPECT_EQ(session.console.RunTexts(), Strings{marker ? "PROG " : "PROG"});
    }
  }
}

TEST(RunItemCommand, KeywordsInAnyLetterCase) {
  for (const char* comment : {"{COMMENT}", "{comment}", "{Comment}"}) {
    Session session(MenuFile({"-Main", "One", "1", "Two", comment}));
    session.Start();
    session.Press({KeyDown, Enter});
    EXPECT_TRUE(session.console.runs.empty()) << comment;
    EXPECT_EQ(session.program.CurrentItem, 2) << comment;
  }
  for (const char* reread : {"{REREAD}", "{reread}", "{ReRead}"}) {
    Session session(MenuFile({"-Main", "One", "1", "Two", reread}));
    session.Start();
    session.Press({KeyDown, Enter});
    EXPECT_TRUE(session.console.runs.empty()) << reread;
    EXPECT_EQ(session.program.CurrentItem, 1) << reread;  // the reload selects item 1
  }
}

TEST(RunItemCommand, AMessageLongerThan61CharactersStartsOnTheNextRow) {
  for (std::size_t length : {61, 62}) {
    std::string message(length, 'm');
    Session session(MenuFile({"-Main", "Item", "RUN >" + message}));
    session.Start();
    session.Press({Enter, "r", Enter});
    const ScreenModel& asked = session.console.screens_at_key.at(1);
    SCOPED_TRACE(length);
    if (length == 61) {
      EXPECT_EQ(Row(asked, 23), std::string(19, ' ') + message);  // columns 20-80
      EXPECT_EQ(Row(asked, 24), "");                              // the blank after it
    } else {
      EXPECT_EQ(Row(asked, 23), "");
      EXPECT_EQ(Row(asked, 24), message);
    }
    EXPECT_EQ(session.console.RunTexts(), Strings{"RUN  r"});
  }
}

// An empty slot holds no item and no command line of the author's: Enter there runs
// nothing, not even the interpreter for interactive use, and leaves the menu as it was.
TEST(RunItemCommand, AnEmptySlotDoesNothing) {
  for (bool restricted : {false, true}) {
    SCOPED_TRACE(restricted ? "restricted" : "normal");
    Session session(MenuFile({"-Empty", "-Main", "A", "a"}));
    if (restricted) session.console.Restrict();
    session.Start();
    session.Press({Enter, KeyEnd, Enter});  // item 1, then item 0, of a menu without items
    EXPECT_TRUE(session.console.runs.empty());
    EXPECT_EQ(session.program.ReportInForce, FailureReport::kDataFile);
    for (const ScreenModel& seen : session.console.screens_at_key)
      EXPECT_EQ(Row(seen, 23), kHelpRow);  // never cleared for a run
  }
}

const std::string kNoProgramNotice = "Not run: the item names no program. Press a key.";

// Row 23 without the blanks before its text.
std::string NoticeOn(const ScreenModel& screen) {
  std::string row = Row(screen, 23);
  return row.substr(std::min(row.size(), row.find_first_not_of(' ')));
}

// Restricted, a program text that is empty or blank is never handed to the interpreter,
// however the command line comes to it: an empty one would be a shell, and before a ">"
// the reply would be the whole command. The directory steps still run; the notice stands
// on the menu screen until a key, and no pause follows. In the normal mode they run as
// written: the interpreter for interactive use, or the reply as the command.
TEST(RunItemCommand, AProgramTextThatIsEmptyOrBlank) {
  struct TextCase {
    std::string command;
    Strings steps;       // the directory steps, run in either mode
    Strings normal_run;  // what the normal mode then runs, with the reply "sh"
  } cases[] = {
      {"", {}, {""}},
      {"   ", {}, {"  "}},
      {"<", {}, {""}},
      {"C:\\", {"cd C:\\", "C:\\"}, {""}},
      {"C:\\ <", {"cd C:\\", "C:\\"}, {""}},
      {"\\tmp\\ ", {"cd \\tmp"}, {" "}},
      {">Your name:", {}, {" sh"}},
      {"   >X:", {}, {"   sh"}},
      {"\\tmp\\ >File:", {"cd \\tmp"}, {"  sh"}},
      {"C:\\ \\tmp\\  > <", {"cd C:\\", "C:\\", "cd \\tmp"}, {"   sh"}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE("|" + c.command + "|");
    const bool prompts = c.command.find('>') != std::string::npos;
    const bool pauses = c.command.find('<') != std::string::npos;
    for (bool restricted : {false, true}) {
      SCOPED_TRACE(restricted ? "restricted" : "normal");
      Session session(MenuFile({"-Main", "Item", c.command, "Other", "o"}));
      if (restricted) session.console.Restrict();
      session.Start();
      std::vector<KeyString> keys = {Enter};
      if (prompts && !restricted) keys.insert(keys.end(), {"s", "h", Enter});
      if (pauses && !restricted) keys.push_back(Esc);
      keys.push_back(restricted ? "x" : KeyDown);  // the key that ends the notice
      session.Press(keys);
      Strings runs = c.steps;
      if (!restricted) runs.insert(runs.end(), c.normal_run.begin(), c.normal_run.end());
      EXPECT_EQ(session.console.RunTexts(), runs);
      const ScreenModel& last = session.console.screens_at_key.back();
      if (restricted) {
        EXPECT_EQ(Row(last, 23), std::string(29, ' ') + kNoProgramNotice);  // from column 30
        EXPECT_EQ(Row(last, 7), " 1  Item");                   // on the menu screen, never cleared
        EXPECT_EQ(session.console.screens_at_key.size(), 2u);  // no prompt, no pause
      }
      EXPECT_EQ(session.Row(23), kHelpRow);
    }
  }
}

TEST(RunItemCommand, TheReportInForce) {
  Session session(MenuFile({"-Main", "Note", "{COMMENT}", "Reload", "{REREAD}"}));
  session.Start();
  EXPECT_EQ(session.program.ReportInForce, FailureReport::kDataFile);
  session.Press({Enter});
  EXPECT_EQ(session.program.ReportInForce, FailureReport::kInvalidCommand);
  session.Press({KeyDown, Enter});
  EXPECT_EQ(session.program.ReportInForce, FailureReport::kDataFile);

  // A reload that cannot find the file fails as a load.
  session.console.files.clear();
  session.Press({KeyDown});
  EXPECT_THROW(session.Press({Enter}), ConsoleFailure);
  EXPECT_EQ(session.program.ReportInForce, FailureReport::kDataFile);
}

// The arguments that /bin/sh makes of the words as they follow a program's name.
Strings ArgumentsFromShell(const std::string& words) {
  std::string command = "printf '%s\\0' start " + words;
  FILE* shell = ::popen(command.c_str(), "r");
  if (!shell) return {"popen failed"};
  std::string out;
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, shell)) out.append(buffer, n);
  ::pclose(shell);
  Strings arguments;
  for (std::size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1)
    arguments.push_back(out.substr(at, end - at));
  if (arguments.empty() || arguments.front() != "start") return {"not run: " + out};
  arguments.erase(arguments.begin());
  return arguments;
}

struct ReplyCase {
  std::string reply;
  Strings arguments;  // what the program receives in restricted mode
};

// Replies that would be shell syntax or split into words: restricted, the reply reaches the
// program as exactly one argument, as it was typed, blanks included; an empty one adds none.
// In the normal mode the reply is appended as it stands, as the author may want.
TEST(RestrictedRunItemCommand, AReplyIsOneArgumentNeverShellSyntax) {
  const ReplyCase cases[] = {
      {"BUDGET", {"BUDGET"}},
      {"x; echo INJECTED", {"x; echo INJECTED"}},
      {"x | cat", {"x | cat"}},
      {"x && echo INJECTED || echo OR", {"x && echo INJECTED || echo OR"}},
      {"$(echo INJECTED) ${HOME} $$ $1", {"$(echo INJECTED) ${HOME} $$ $1"}},
      {"`echo INJECTED`", {"`echo INJECTED`"}},
      {"x >/dev/null <in 2>&1", {"x >/dev/null <in 2>&1"}},
      {"*.dat ~ ? [a]", {"*.dat ~ ? [a]"}},
      {"it's \"quoted\"", {"it's \"quoted\""}},
      {"'; echo INJECTED; '", {"'; echo INJECTED; '"}},
      {"''''", {"''''"}},
      {"a\\ b \\'c\\", {"a\\ b \\'c\\"}},
      {"#not-a-comment a=b -n", {"#not-a-comment a=b -n"}},
      {"note.txt -exec sh -i ;", {"note.txt -exec sh -i ;"}},
      {"x --opt=y", {"x --opt=y"}},
      {"  two   words  ", {"  two   words  "}},
      {" -exec", {" -exec"}},  // a blank first: no option to any program
      {"   ", {"   "}},
      {"", Strings{}},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE("|" + c.reply + "|");
    for (bool restricted : {false, true}) {
      Session session(MenuFile({"-Main", "Item", "ARGS >Reply:"}));
      if (restricted) session.console.Restrict();
      session.Start();
      std::vector<KeyString> keys = {Enter};
      for (char k : c.reply) keys.push_back(CharacterKey(k));
      keys.push_back(Enter);
      session.Press(keys);
      ASSERT_EQ(session.console.runs.size(), 1u);
      const std::string& run = session.console.runs[0].text;
      ASSERT_EQ(run.substr(0, 5), "ARGS ");
      if (restricted)
        EXPECT_EQ(ArgumentsFromShell(run.substr(5)), c.arguments) << run;
      else
        EXPECT_EQ(run.substr(5), " " + c.reply);
    }
  }
}

// Restricted, a reply that begins with "-" would be an option of the program, and options
// run commands (find -exec, tar --checkpoint-action=exec=): nothing runs, and the prompt
// line says why until a key. In the normal mode it runs as typed.
TEST(RestrictedRunItemCommand, AReplyThatBeginsWithADashRunsNothing) {
  for (std::string reply : {"-", "-name x -exec sh -i ;", "--checkpoint-action=exec=sh", "--"}) {
    SCOPED_TRACE(reply);
    for (bool restricted : {false, true}) {
      Session session(MenuFile({"-Main", "Item", "find /srv/pub -name >File name: <"}));
      if (restricted) session.console.Restrict();
      session.Start();
      std::vector<KeyString> keys = {Enter};
      for (char k : reply) keys.push_back(KeyString{k});
      keys.insert(keys.end(), {Enter, restricted ? KeyString{"x"} : Esc});
      session.Press(keys);
      if (!restricted) {
        EXPECT_EQ(session.console.RunTexts(), Strings{"find /srv/pub -name  " + reply});
        continue;
      }
      EXPECT_TRUE(session.console.runs.empty());
      const ScreenModel& notice = session.console.screens_at_key.back();
      EXPECT_EQ(NoticeOn(notice), "Not run: a reply may not begin with \"-\". Press a key.");
      EXPECT_EQ(Row(notice, 7), " 1  Item");
      EXPECT_EQ(session.Row(23), kHelpRow);
    }
  }
}

// Restricted, a program text that leaves a quote open would have the quoted reply read
// inside that quote, where the reply's own quote ends it: nothing runs, the prompt line says
// why, and no prompt is shown. In the normal mode it runs as written.
TEST(RestrictedRunItemCommand, AnOpenQuoteBeforeTheReplyRunsNothing) {
  struct QuoteCase {
    std::string program;
    bool open;
  } cases[] = {
      {"echo \"Hello", true}, {"echo 'Hello", true},     {"echo \"it's", true},
      {"echo \"a\\\"", true}, {"echo \"a\" 'b'", false}, {"echo it\\'s", false},
      {"echo 'a\\'", false},  {"echo \"a\\\\\"", false}, {"echo \"'\"", false},
  };
  for (const QuoteCase& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(ProgramTextLeavesQuoteOpen(c.program), c.open);
    Session session(MenuFile({"-Main", "Item", c.program + " >Name:"}));
    session.console.Restrict();
    session.Start();
    session.Press({Enter, "x", Enter, "y"});
    if (!c.open) {
      EXPECT_EQ(session.console.runs.size(), 1u);
      continue;
    }
    EXPECT_TRUE(session.console.runs.empty());
    EXPECT_EQ(NoticeOn(session.console.screens_at_key[1]),
              "Not run: the item leaves a quote open before its reply. Press a key.");
  }
  Session normal(MenuFile({"-Main", "Item", "echo \"Hello >Name:"}));
  normal.Start();
  normal.Press({Enter, "x", Enter});
  EXPECT_EQ(normal.console.RunTexts(), Strings{"echo \"Hello  x"});
}

// Characters that the line editor never lets through are quoted all the same.
TEST(ReplyAsArgument, CharactersThatCannotBeTyped) {
  const ReplyCase cases[] = {
      {"line\nbreak; echo INJECTED", {"line\nbreak; echo INJECTED"}},
      {"tab\tinside", {"tab\tinside"}},
      {"caf\xc3\xa9 \x01", {"caf\xc3\xa9 \x01"}},
  };
  for (const ReplyCase& c : cases)
    EXPECT_EQ(ArgumentsFromShell(ReplyAsArgument(c.reply)), c.arguments) << c.reply;
}

const Strings kReportAfterCommand = {
    "",
    "Please use the following format: []=optional",
    "{COMMENT}  Only this in the command line means its a comment.",
    "[Drive:Path\\] Filename.Ext [Parameters] [>Message] [<]",
    "Ex. A:\\QPRO\\ QPRO.bat >Quattro Pro file to Load: <",
    "",
};

// Checks InvalidCommandReport from row `first`, after the command line's own rows.
void ExpectReportFrom(const ScreenModel& screen, int first) {
  EXPECT_EQ(Row(screen, 1),
            "Execution error. The following command line in DORVALIS.DAT is not valid:");
  for (std::size_t i = 0; i < kReportAfterCommand.size(); ++i)
    EXPECT_EQ(Row(screen, first + static_cast<int>(i)), kReportAfterCommand[i]);
  EXPECT_EQ(screen.CursorRow(), first + static_cast<int>(kReportAfterCommand.size()));
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(Paint(screen, 1), std::string(80, 'n'));
}

TEST(RunItemCommand, AUtf8FileShowsItsPromptAsCharactersAndRunsItsBytes) {
  // The reply typed on a UTF-8 keyboard, each character one key.
  Session session(
      MenuFile({"-Main", "Edit", "vi >Fichier \u00e0 \u00e9diter \u2605:", "O", "o"}, "\n"));
  session.console.SetUtf8Keyboard(true);
  session.Start();
  session.Press({Enter, "r", "\u00e9", "s", "u", "m", "\u00e9", " ", "\u20ac", Enter});
  const ScreenModel& asked = session.console.screens_at_key.back();
  EXPECT_EQ(
      Row(asked, 23),
      std::string(19, ' ') +
          "Fichier \u00ab133\u00bb \u00ab130\u00bbditer ?: r\u00ab130\u00bbsum\u00ab130\u00bb ?");
  EXPECT_EQ(session.console.RunTexts(), Strings{"vi  r\u00e9sum\u00e9 \u20ac"});
}

TEST(InvalidCommandReport, AUtf8FileShowsTheCommandLineAsCharacters) {
  ScriptedConsole console;
  console.interpreter_missing = true;
  console.files[MenuFileName] =
      MenuFile({"-Main", "Item", "lancer \u00ab caf\u00e9 \u00bb \u2605"});
  EXPECT_EQ(RunWholeProgram(console, {Enter}), 1);
  EXPECT_EQ(Row(console.Screen(), 2),
            "lancer \u00ab174\u00bb caf\u00ab130\u00bb \u00ab175\u00bb ?");
  ExpectReportFrom(console.Screen(), 3);
}

TEST(InvalidCommandReport, ADrivePartShorterThanThreeCharactersAfterItsTwoRuns) {
  ScriptedConsole console;
  console.files[MenuFileName] = MenuFile({"-Main", "Item", "A:"});
  EXPECT_EQ(RunWholeProgram(console, {Enter}), 1);
  EXPECT_EQ(console.RunTexts(), (Strings{"cd A:", "A:"}));
  EXPECT_EQ(Row(console.Screen(), 2), "A:");
  ExpectReportFrom(console.Screen(), 3);
  EXPECT_EQ(Row(console.Screen(), 9), "");
}

TEST(InvalidCommandReport, ALongCommandLineIsLaidOutByTheWritingRules) {
  // The interpreter cannot start; the stored line is shown, not what was left of it.
  std::string command = "X:\\" + std::string(77, 'a') + "\\ " + std::string(18, 'b');
  ScriptedConsole console;
  console.interpreter_missing = true;
  console.files[MenuFileName] = MenuFile({"-Main", "Item", command});
  EXPECT_EQ(RunWholeProgram(console, {Enter}), 1);
  EXPECT_EQ(console.RunTexts(), (Strings{"cd X:\\", "X:\\", "cd " + std::string(77, 'a')}));
  EXPECT_EQ(Row(console.Screen(), 2), "");  // 100 characters do not fit: a new line first
  EXPECT_EQ(Row(console.Screen(), 3), command.substr(0, 80));
  EXPECT_EQ(Row(console.Screen(), 4), command.substr(80));
  ExpectReportFrom(console.Screen(), 5);
}

TEST(InvalidCommandReport, WhenTheInterpreterCannotBeStarted) {
  ScriptedConsole console;
  console.interpreter_missing = true;
  console.files[MenuFileName] = MenuFile({"-Main", "Item", "WP.EXE"});
  EXPECT_EQ(RunWholeProgram(console, {Enter}), 1);
  EXPECT_EQ(Row(console.Screen(), 2), "WP.EXE");
  ExpectReportFrom(console.Screen(), 3);
}

// One record per item that runs or is refused, with the titles, the command line as stored
// and the reply's length: never its text, which is not handed to the log at all.
// ESC on an empty reply leaves the prompt: nothing runs and nothing is recorded, in either
// mode, and the menu is back as it was; ESC after typing only empties the reply.
TEST(RunItemCommand, EscapeOnAnEmptyReplyLeavesThePrompt) {
  for (bool restricted : {false, true}) {
    SCOPED_TRACE(restricted ? "restricted" : "normal");
    Session session(
        MenuFile({"-Main", "Item",
                  "EDIT.COM >A message that runs on well past the last column of the help:"}));
    session.console.KeepRecords();
    if (restricted) session.console.Restrict();
    session.Start();
    session.Press({Enter, "a", Esc, Esc});
    EXPECT_TRUE(session.console.runs.empty());
    EXPECT_TRUE(session.console.run_records.empty());
    EXPECT_EQ(session.Row(23), kHelpRow);
    EXPECT_EQ(session.Row(7), " 1  Item");
    // The next key is the menu's again.
    session.Press({Enter, "b", Enter, Esc});
    EXPECT_EQ(session.console.RunTexts().size(), 1u);
  }
}

TEST(RunRecords, OnePerRunWithTheItemAndTheReplysLengthOnly) {
  Session session(MenuFile({"-Tools", "Edit", "C:\\UTIL\\ EDIT.COM >File: <", "Note", "{COMMENT}",
                            "Load", "{REREAD}", "Quiet", "true"}));
  session.console.KeepRecords();
  session.console.run_end.exit_status = 3;
  session.console.run_end.milliseconds = 25;
  session.Start();
  session.Press({Enter, "s", "3", "c", "r", "t", Enter, Esc, KeyDown, Enter, KeyDown, Enter});
  ASSERT_EQ(session.console.run_records.size(), 1u);
  const RunRecord& run = session.console.run_records[0];
  EXPECT_EQ(run.menu_title, "Tools");
  EXPECT_EQ(run.item_title, "Edit");
  EXPECT_EQ(run.command_line, "C:\\UTIL\\ EDIT.COM >File: <");
  EXPECT_EQ(run.menu_file, "/menus/dorvalis.dat");
  EXPECT_TRUE(run.reply_given);
  EXPECT_EQ(run.reply_length, 5u);
  EXPECT_EQ(run.end, session.console.run_end);
  EXPECT_TRUE(run.refused.empty() && run.failed.empty());
  // {COMMENT} and {REREAD} ran nothing; after the reload the fourth item runs without a reply.
  session.Press({KeyDown, KeyDown, KeyDown, Enter});
  ASSERT_EQ(session.console.run_records.size(), 2u);
  EXPECT_EQ(session.console.run_records[1].item_title, "Quiet");
  EXPECT_FALSE(session.console.run_records[1].reply_given);
}

TEST(RunRecords, ARefusedRunAndAnInterpreterThatCannotStartAreRecordedToo) {
  Session refused(MenuFile({"-Main", "Shell", ""}));
  refused.console.Restrict();
  refused.console.KeepRecords();
  refused.Start();
  refused.Press({Enter});
  ASSERT_EQ(refused.console.run_records.size(), 1u);
  EXPECT_FALSE(refused.console.run_records[0].refused.empty());
  EXPECT_FALSE(refused.console.run_records[0].end);

  ScriptedConsole console;
  console.KeepRecords();
  console.interpreter_missing = true;
  console.files[MenuFileName] = MenuFile({"-Main", "Item", "WP.EXE"});
  EXPECT_EQ(RunWholeProgram(console, {Enter}), 1);
  ASSERT_EQ(console.run_records.size(), 1u);
  EXPECT_EQ(console.run_records[0].failed, "command interpreter not found");
}

// A menu file that the restricted mode does not read is recorded with its path and why;
// of the ends of a session, the first is recorded, the most specific.
TEST(RunRecords, ARefusedMenuFileAndTheFirstEndOfTheSession) {
  Session session(MenuFile({"-Main", "Reload", "{REREAD}"}));
  session.console.Restrict();
  session.console.KeepRecords();
  session.Start();
  session.console.files_writable_by = "/menus/dorvalis.dat is owned by uid 1000, not by root";
  session.Press({Enter, "x"});
  using Refusal = std::pair<std::string, std::string>;
  const std::vector<Refusal> refusals = {
      {"/menus/dorvalis.dat", session.console.files_writable_by}};
  EXPECT_EQ(session.console.file_refusals, refusals);
  EXPECT_TRUE(session.console.run_records.empty());
  session.console.RecordSessionEnd("the terminal hung up");
  session.console.RecordSessionEnd("signal HUP");
  EXPECT_EQ(session.console.session_ends, Strings{"the terminal hung up"});
}

TEST(RunRecords, NoneUnlessTheyAreKept) {
  Session session(MenuFile({"-Main", "Item", "WP.EXE"}));
  session.Start();
  session.Press({Enter});
  EXPECT_EQ(session.console.RunTexts(), Strings{"WP.EXE"});
  EXPECT_FALSE(session.console.KeepsRunRecords());
  EXPECT_TRUE(session.console.run_records.empty());
}

}  // namespace
}  // namespace dorvalis
