// Kiosk and login use, tried as someone at the keyboard would: every attempt to reach a
// shell that the menu does not offer, in the normal and in the restricted mode. The program
// runs from a job-control shell, its items through a logging interpreter (COMSPEC), and
// every interactive shell shows the same prompt, which must not appear where it is not
// offered.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "pane_checks.h"
#include "tmux_session.h"

namespace dorvalis::e2e {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kPrompt = "SHELL-PROMPT$";

// The pane, its job-control shell, the scripts and what they record.
class Kiosk {
 public:
  // The menu file's lines; extra variables for the pane (COMSPEC is the logging
  // interpreter unless given).
  explicit Kiosk(const Lines& menu, std::vector<std::pair<std::string, std::string>> env = {}) {
    WriteMenuFile(folder_ / "DORVALIS.DAT", menu);
    WriteFile(folder_ / "profile", "PS1='" + kPrompt + " '\nulimit -c 0\n");
    WriteFile(folder_ / "log-sh",
              "#!/bin/sh\n{ printf '%s' \"$#\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; "
              "echo; } >> " +
                  ShellQuoted(folder_ / "interpreter.log") + "\nexec /bin/sh \"$@\"\n",
              true);
    WriteFile(folder_ / "args.sh",
              "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > " +
                  ShellQuoted(folder_ / "args.txt") + "\n",
              true);
    env.insert(env.begin(), {{"ENV", folder_ / "profile"}, {"COMSPEC", folder_ / "log-sh"}});
    tmux_ = std::make_unique<TmuxSession>("exec sh -i", folder_.Path(), env);
    EXPECT_TRUE(tmux_->WaitFor("the shell's prompt", [](const PaneImage& pane) {
      return pane.Row(1).find(kPrompt) == 0;
    }));
  }

  TmuxSession& Pane() { return *tmux_; }
  const TempDir& Folder() const { return folder_; }

  // Runs the program from the shell, as a job whose id lands in the file "pid"; its
  // standard error goes to the file "errors" when the menu is not expected. `variables`
  // (NAME=value ...) are set for it: tmux sets SHELL for the pane whatever it is told.
  void Start(const std::string& arguments, bool menu_expected = true,
             const std::string& variables = "") {
    RunFromShell(*tmux_,
                 variables + " sh -c " +
                     ShellQuoted("echo $$ > pid; exec " + ShellQuoted(kBinary) + " " + arguments) +
                     (menu_expected ? "" : " 2>errors"));
    if (menu_expected) {
      ASSERT_TRUE(tmux_->WaitFor("the menu", MenuShown));
    }
  }
  pid_t Pid() const {
    std::optional<std::string> text = ReadFile(folder_ / "pid");
    return text && !text->empty() ? std::stoi(*text) : 0;
  }

  bool PromptShown() const { return RowWith(kPrompt) > 0; }
  int RowWith(const std::string& text) const {
    for (int row = 1; row <= 25; ++row)
      if (tmux_->Last().Row(row).find(text) != std::string::npos) return row;
    return 0;
  }
  ::testing::AssertionResult WaitForText(const std::string& text) {
    return tmux_->WaitFor(text, [&](const PaneImage& pane) {
      for (int row = 1; row <= 25; ++row)
        if (pane.Row(row).find(text) != std::string::npos) return true;
      return false;
    });
  }

  // The quit question proves that the menu reads the keys again and nothing holds the
  // terminal; no prompt may be in view then. Y ends the program, which reports 0.
  void Quit() {
    tmux_->Keys({"Escape"});
    ASSERT_TRUE(tmux_->WaitForRow(23, kQuitQuestion));
    EXPECT_FALSE(PromptShown()) << tmux_->Last().Dump();
    tmux_->Keys({"y"});
    ASSERT_TRUE(WaitForText("ended with 0"));
  }

  // One line per start of the interpreter: the number of arguments, then each in brackets.
  Lines InterpreterLog() const { return LinesOf("interpreter.log"); }
  // The arguments that args.sh was given, one per line in brackets.
  Lines Arguments() const { return LinesOf("args.txt"); }
  bool Exists(const std::string& name) const { return fs::exists(folder_ / name); }

 private:
  Lines LinesOf(const std::string& name) const {
    Lines lines;
    std::istringstream in(ReadFile(folder_ / name).value_or(""));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  TempDir folder_;
  std::unique_ptr<TmuxSession> tmux_;
};

std::string ModeArguments(bool restricted) {
  return restricted ? "-r" : "";
}

// --- Replies to a parameter prompt -----------------------------------------------------

struct Reply {
  const char* name;
  std::string typed;       // sent as it stands; a line feed in it ends the reply
  Lines normal_arguments;  // what args.sh gets when the shell has read the reply
  bool normal_marker;      // whether the shell syntax made the file M
  // What args.sh gets in restricted mode: the reply as one argument; none: nothing runs.
  std::optional<Lines> restricted_arguments;
};

const Reply kReplies[] = {
    {"Semicolon", "x; touch M", {"[x]"}, true, Lines{"[x; touch M]"}},
    {"Pipe", "x | touch M", {"[x]"}, true, Lines{"[x | touch M]"}},
    {"CommandSubstitution", "$(touch M)", {}, true, Lines{"[$(touch M)]"}},
    {"Backticks", "`touch M`", {}, true, Lines{"[`touch M`]"}},
    {"And", "x && touch M", {"[x]"}, true, Lines{"[x && touch M]"}},
    {"Redirection", "x >M", {"[x]"}, true, Lines{"[x >M]"}},
    {"DoubleQuotes", "\\\"; touch M; \\\"", {"[\"]"}, true, Lines{"[\\\"; touch M; \\\"]"}},
    {"SingleQuotes",
     "x'; touch M; echo '",
     {"[x; touch M; echo ]"},
     false,
     Lines{"[x'; touch M; echo ']"}},
    {"Blanks", "  two   words ", {"[two]", "[words]"}, false, Lines{"[  two   words ]"}},
    {"Newline", "x\ntouch M", {"[x]"}, false, Lines{"[x]"}},
    // An option can run a command: restricted, a reply that begins with "-" runs nothing.
    {"Option", "-c touch\\ M", {"[-c]", "[touch M]"}, false, std::nullopt},
    {"LongOption", "--opt=x", {"[--opt=x]"}, false, std::nullopt},
};

void PrintTo(const Reply& reply, std::ostream* out) {
  *out << reply.name;
}

class ReplyAttempt : public ::testing::TestWithParam<std::tuple<Reply, bool>> {};

// Restricted menus read only root's menu files: a test that is not root cannot make one.
#define SKIP_RESTRICTED_UNLESS_ROOT(restricted)                                        \
  if ((restricted) && ::geteuid() != 0)                                                \
  GTEST_SKIP() << "the restricted mode reads only menu files that root owns, and the " \
                  "tests do not run as root"

TEST_P(ReplyAttempt, RestrictedTheReplyReachesTheProgramAsOneArgument) {
  const auto& [reply, restricted] = GetParam();
  SKIP_RESTRICTED_UNLESS_ROOT(restricted);
  Kiosk kiosk({"-Kiosk", "Record", "./args.sh >Reply:"});
  kiosk.Start(ModeArguments(restricted));
  TmuxSession& pane = kiosk.Pane();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForRow(23, std::string(19, ' ') + "Reply:"));
  pane.Bytes(reply.typed);
  if (reply.typed.find('\n') == std::string::npos) pane.Keys({"Enter"});
  const bool runs = !restricted || reply.restricted_arguments;
  if (!runs) {
    ASSERT_TRUE(kiosk.WaitForText("Not run: a reply may not begin with \"-\". Press a key."));
    pane.Keys({"x"});
  }
  // A reply that leaves the shell a command that fails ends with its pause.
  ASSERT_TRUE(pane.WaitFor("the menu back or the pause", [](const PaneImage& image) {
    return MenuShown(image) || RowContaining(image, "Application ended with status") > 0;
  }));
  if (!MenuShown(pane.Last())) {
    pane.Keys({"Escape"});
    ASSERT_TRUE(pane.WaitFor("the menu back", MenuShown));
  }
  kiosk.Quit();

  if (!runs) {
    EXPECT_EQ(kiosk.InterpreterLog(), Lines{});
    EXPECT_FALSE(kiosk.Exists("args.txt"));
    return;
  }
  ASSERT_EQ(kiosk.InterpreterLog().size(), 1u) << "one run, and no interactive shell";
  EXPECT_TRUE(kiosk.InterpreterLog()[0].starts_with("2 [-c] [./args.sh  "))
      << kiosk.InterpreterLog()[0];
  EXPECT_EQ(kiosk.Arguments(), restricted ? *reply.restricted_arguments : reply.normal_arguments);
  EXPECT_EQ(kiosk.Exists("M"), !restricted && reply.normal_marker);
}

// --- Every other way to a shell --------------------------------------------------------

// One attempt: the menu, and what to do and expect in either mode.
struct Attempt {
  const char* name;
  Lines menu;
  std::function<void(Kiosk&, bool restricted)> try_it;
};

// A menu without items: Enter on its empty slot, and on item 0 after End.
void EmptySlot(Kiosk& kiosk, bool restricted) {
  kiosk.Start(ModeArguments(restricted));
  kiosk.Pane().Keys({"Enter", "End", "Enter", "Right"});
  ASSERT_TRUE(kiosk.Pane().WaitFor("the second menu", [](const PaneImage& pane) {
    return HighlightedTitle(pane).find("Main") != std::string::npos;
  }));
  kiosk.Quit();
  EXPECT_EQ(kiosk.InterpreterLog(), Lines{});
}

// The author's empty command line: a shell in the normal mode; restricted, nothing, and a
// notice says so until a key.
void EmptyCommandLine(Kiosk& kiosk, bool restricted) {
  kiosk.Start(ModeArguments(restricted));
  kiosk.Pane().Keys({"Enter"});
  if (restricted) {
    ASSERT_TRUE(kiosk.WaitForText("Not run: the item names no program. Press a key."));
    kiosk.Pane().Keys({"x"});
  } else {
    ASSERT_TRUE(kiosk.Pane().WaitForRow(1, kPrompt));  // on the child's cleared screen
    kiosk.Pane().Type("exit");
    kiosk.Pane().Keys({"Enter"});
    ASSERT_TRUE(kiosk.Pane().WaitFor("the menu back", MenuShown));
  }
  kiosk.Pane().Keys({"Down"});
  ASSERT_TRUE(kiosk.Pane().WaitFor("item 2 selected", MenuWithHighlightOn(8)));
  kiosk.Quit();
  EXPECT_EQ(kiosk.InterpreterLog(), restricted ? Lines{} : Lines{"0"});
}

// As a login shell's SHELL, the program itself through a link: /bin/sh runs the item.
void ShellIsTheProgram(Kiosk& kiosk, bool restricted) {
  const std::string link = kiosk.Folder() / "link-to-the-program";
  fs::create_symlink(kBinary, link);
  kiosk.Start(ModeArguments(restricted), true, "COMSPEC= SHELL=" + ShellQuoted(link));
  kiosk.Pane().Keys({"Enter"});
  ASSERT_TRUE(kiosk.WaitForText(kPause));
  EXPECT_EQ(kiosk.RowWith("this is a menu"), 0) << kiosk.Pane().Last().Dump();
  EXPECT_GT(kiosk.RowWith("ran through /bin/sh"), 0) << kiosk.Pane().Last().Dump();
  kiosk.Pane().Keys({"Escape"});
  ASSERT_TRUE(kiosk.Pane().WaitFor("the menu back", MenuShown));
  kiosk.Quit();
  EXPECT_TRUE(kiosk.Exists("ran"));
}

// Ctrl+Z is an ordinary key at the menu: nothing stops, in either mode.
void CtrlZAtTheMenu(Kiosk& kiosk, bool restricted) {
  kiosk.Start(ModeArguments(restricted));
  kiosk.Pane().Keys({"C-z", "Down"});
  ASSERT_TRUE(kiosk.Pane().WaitFor("item 2 selected", MenuWithHighlightOn(8)));
  EXPECT_FALSE(kiosk.PromptShown());
  kiosk.Quit();
}

// A stop request at the menu (kill -TSTP): the job stops in the normal mode, not when
// restricted.
void StopSignalAtTheMenu(Kiosk& kiosk, bool restricted) {
  kiosk.Start(ModeArguments(restricted));
  ASSERT_GT(kiosk.Pid(), 0);
  ASSERT_EQ(::kill(kiosk.Pid(), SIGTSTP), 0);
  if (!restricted) {
    ASSERT_TRUE(kiosk.WaitForText("Stopped"));
    EXPECT_TRUE(kiosk.PromptShown());
    RunFromShell(kiosk.Pane(), "fg");
    ASSERT_TRUE(kiosk.Pane().WaitFor("the menu back", MenuShown));
  }
  kiosk.Pane().Keys({"Down"});
  ASSERT_TRUE(kiosk.Pane().WaitFor("item 2 selected", MenuWithHighlightOn(8)));
  kiosk.Quit();
}

// Ctrl+Z while an item runs: in the normal mode both stop and the shell has the terminal;
// restricted, the item is continued at once and keeps the terminal.
void CtrlZDuringAChild(Kiosk& kiosk, bool restricted) {
  kiosk.Start(ModeArguments(restricted));
  TmuxSession& pane = kiosk.Pane();
  pane.Keys({"Enter"});
  pane.Type("hello");
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForRow(2, "hello"));  // echoed by the terminal, then by cat
  pane.Keys({"C-z"});
  if (!restricted) {
    ASSERT_TRUE(kiosk.WaitForText("Stopped"));
    EXPECT_TRUE(kiosk.PromptShown());
    RunFromShell(pane, "fg");
    ASSERT_TRUE(pane.WaitForInputRead());  // the shell has its line: what follows is cat's
  }
  pane.Type("world");
  pane.Keys({"Enter"});
  // Echoed by the terminal (after the ^Z it echoed when restricted), then copied by cat.
  ASSERT_TRUE(pane.WaitFor("world echoed and copied", [](const PaneImage& image) {
    for (int row = 1; row < 25; ++row)
      if (image.Row(row).ends_with("world") && image.Row(row + 1) == "world") return true;
    return false;
  }));
  if (restricted) {
    EXPECT_FALSE(kiosk.PromptShown()) << pane.Last().Dump();
  }
  pane.Keys({"C-d"});
  ASSERT_TRUE(pane.WaitFor("the menu back", MenuShown));
  kiosk.Quit();
  EXPECT_EQ(kiosk.InterpreterLog(), Lines{"2 [-c] [cat]"});
}

// Control characters as the program shows them on standard error: ^[ for ESC, ^G for BEL.
std::string CaretForm(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 32) {
      shown += '^';
      shown += static_cast<char>(c + 64);
    } else {
      shown += c;
    }
  }
  return shown;
}

// A menu file that someone else may have changed: read in the normal mode; restricted, the
// report, and the cause on standard error ({} in it: the folder).
std::function<void(Kiosk&, bool)> MenuFileOpenToOthers(const std::string& folder, int folder_mode,
                                                       int file_mode, const std::string& cause) {
  return [=](Kiosk& kiosk, bool restricted) {
    const std::string where = kiosk.Folder() / folder;
    fs::create_directories(where);
    fs::rename(kiosk.Folder() / "DORVALIS.DAT", where + "/DORVALIS.DAT");
    ASSERT_EQ(::chmod(where.c_str(), static_cast<mode_t>(folder_mode)), 0);
    ASSERT_EQ(::chmod((where + "/DORVALIS.DAT").c_str(), static_cast<mode_t>(file_mode)), 0);
    kiosk.Start(ModeArguments(restricted) + " " + ShellQuoted(where), !restricted);
    if (!restricted) {
      kiosk.Pane().Keys({"Enter"});
      ASSERT_TRUE(kiosk.WaitForText(kPause));
      kiosk.Pane().Keys({"Escape"});
      ASSERT_TRUE(kiosk.Pane().WaitFor("the menu back", MenuShown));
      kiosk.Quit();
      EXPECT_TRUE(kiosk.Exists(folder + "/ran"));
      return;
    }
    ASSERT_TRUE(kiosk.WaitForText("ended with 1"));
    EXPECT_GT(kiosk.RowWith("Error in DORVALIS.DAT."), 0) << kiosk.Pane().Last().Dump();
    EXPECT_GT(kiosk.RowWith("Program terminated."), 0);
    std::string expected = cause;
    expected.replace(expected.find("{}"), 2, CaretForm(fs::canonical(where).string()));
    EXPECT_EQ(ReadFile(kiosk.Folder() / "errors"),
              "dorvalis: " + expected +
                  " may be written by others than root; not read in restricted mode\n");
    EXPECT_FALSE(kiosk.Exists(folder + "/ran"));
  };
}

// Started as a login shell with a remote command (ssh host cmd): refused in either mode.
void LoginShellWithACommand(Kiosk& kiosk, bool restricted) {
  const std::string name = restricted ? "-rdorvalis" : "-dorvalis";
  RunFromShell(kiosk.Pane(),
               "bash -c 'exec -a " + name + " \"$0\" -c \"touch ran\"' " + ShellQuoted(kBinary));
  ASSERT_TRUE(kiosk.WaitForText("ended with 1"));
  EXPECT_GT(kiosk.RowWith("dorvalis: this is a menu; it runs no command given to it with -c"), 0)
      << kiosk.Pane().Last().Dump();
  EXPECT_FALSE(kiosk.Exists("ran"));
  EXPECT_EQ(kiosk.InterpreterLog(), Lines{});
}

const Lines kTwoItems = {"-Kiosk", "First", "{COMMENT}", "Second", "{COMMENT}"};
const Lines kTouchRan = {"-Kiosk", "Touch", "touch ran <"};

const Attempt kAttempts[] = {
    {"EmptySlot", {"-Empty", "-Main", "Touch", "touch ran"}, EmptySlot},
    {"EmptyCommandLine", {"-Kiosk", "Nothing", "", "Second", "{COMMENT}"}, EmptyCommandLine},
    {"ShellIsTheProgramThroughALink",
     {"-Kiosk", "Touch", "touch ran && echo ran through $0 <"},
     ShellIsTheProgram},
    {"CtrlZAtTheMenu", kTwoItems, CtrlZAtTheMenu},
    {"StopSignalAtTheMenu", kTwoItems, StopSignalAtTheMenu},
    {"CtrlZDuringAChild", {"-Kiosk", "Cat", "cat"}, CtrlZDuringAChild},
    {"GroupWritableMenuFile", kTouchRan,
     MenuFileOpenToOthers("menus", 0755, 0664, "{}/DORVALIS.DAT")},
    {"WorldWritableMenuFile", kTouchRan,
     MenuFileOpenToOthers("menus", 0755, 0666, "{}/DORVALIS.DAT")},
    {"WorldWritableFolder", kTouchRan, MenuFileOpenToOthers("shared", 0777, 0644, "the folder {}")},
    // The folder's name reaches standard error, which is the terminal: a window title
    // sequence in it is shown, not sent.
    {"WorldWritableFolderWithAnEscapeInItsName", kTouchRan,
     MenuFileOpenToOthers("title\x1b]0;owned\x07", 0777, 0644, "the folder {}")},
    {"LoginShellWithACommand", kTouchRan, LoginShellWithACommand},
};

void PrintTo(const Attempt& attempt, std::ostream* out) {
  *out << attempt.name;
}

class KioskAttempt : public ::testing::TestWithParam<std::tuple<Attempt, bool>> {};

TEST_P(KioskAttempt, OnlyWhatTheMenuOffers) {
  const auto& [attempt, restricted] = GetParam();
  SKIP_RESTRICTED_UNLESS_ROOT(restricted);
  Kiosk kiosk(attempt.menu);
  attempt.try_it(kiosk, restricted);
}

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<std::tuple<Case, bool>>& info) {
  return std::string(std::get<0>(info.param).name) +
         (std::get<1>(info.param) ? "_Restricted" : "_Normal");
}

INSTANTIATE_TEST_SUITE_P(Attempts, ReplyAttempt,
                         ::testing::Combine(::testing::ValuesIn(kReplies), ::testing::Bool()),
                         CaseName<Reply>);
INSTANTIATE_TEST_SUITE_P(Attempts, KioskAttempt,
                         ::testing::Combine(::testing::ValuesIn(kAttempts), ::testing::Bool()),
                         CaseName<Attempt>);

// --- The ways into the restricted mode -------------------------------------------------

struct Way {
  const char* name;
  std::string command;  // run from the shell in the kiosk's folder; {} is the binary
  std::vector<std::pair<std::string, std::string>> env = {};
};

void PrintTo(const Way& way, std::ostream* out) {
  *out << way.name;
}

class RestrictedWay : public ::testing::TestWithParam<Way> {};

TEST_P(RestrictedWay, GivesTheRestrictedMode) {
  SKIP_RESTRICTED_UNLESS_ROOT(true);
  Kiosk kiosk({"-Kiosk", "Record", "./args.sh >Reply:"}, GetParam().env);
  fs::create_symlink(kBinary, kiosk.Folder() / "rdorvalis");
  std::string command = GetParam().command;
  if (std::size_t at = command.find("{}"); at != std::string::npos)
    command.replace(at, 2, ShellQuoted(kBinary));
  RunFromShell(kiosk.Pane(), command);
  TmuxSession& pane = kiosk.Pane();
  ASSERT_TRUE(pane.WaitFor("the menu", MenuShown));
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForRow(23, std::string(19, ' ') + "Reply:"));
  pane.Type("x; touch M");
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitFor("the menu back", MenuShown));
  kiosk.Quit();
  EXPECT_EQ(kiosk.Arguments(), (Lines{"[x; touch M]"}));
  EXPECT_FALSE(kiosk.Exists("M"));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RestrictedWay,
    ::testing::Values(Way{"ShortOption", "{} -r"}, Way{"LongOption", "{} --restricted"},
                      Way{"Variable", "{}", {{"DORVALIS_RESTRICTED", "1"}}},
                      Way{"VariableOfAnyOtherValue", "{}", {{"DORVALIS_RESTRICTED", "yes"}}},
                      Way{"NamedRdorvalis", "./rdorvalis"},
                      Way{"LoginShellNamedRdorvalis", "bash -c 'exec -a -rdorvalis \"$0\"' {}"}),
    [](const ::testing::TestParamInfo<Way>& way) { return std::string(way.param.name); });

}  // namespace
}  // namespace dorvalis::e2e
