// Keys byte for byte as terminals send them, read under each terminal type the program may
// be told it runs on. tmux stays the real terminal: the bytes are the same whatever TERM
// says, so every encoding must work under every type, and keys the program does not know
// must arrive as one key that does nothing, never as loose bytes that act on their own.
#include <thread>

#include "pane_checks.h"
#include "tmux_session.h"

namespace dorvalis::e2e {
namespace {

const std::string kEsc = "\x1b";
// Plain cursor keys as every terminal here sends them out of keypad mode: the moves that
// show whether a key before them was taken for something it is not.
const std::string kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C";

const std::string kTooSmall = "Dorvalis needs a terminal of at least 80 x 24.";
// The item's message is "Name: ", the blank before its "<" included; the reply starts one
// blank after it.
const std::string kReplyPrompt = std::string(19, ' ') + "Name:  ";
const std::string kSearchPrompt = std::string(19, ' ') + "Enter Search Parameter: ";

// 20 items in the first menu, so that Home, End and a page turn each show; a second menu
// whose first item asks for a reply and prints it, then pauses.
std::vector<std::string> MenuLines() {
  std::vector<std::string> lines{"-First"};
  for (int i = 1; i <= 20; ++i) {
    lines.push_back("Entry " + std::to_string(i));
    lines.push_back("{COMMENT}");
  }
  for (const char* line : {"-Second", "Reply", "printf '[%s]\\n' >Name: <", "Alpha", "{COMMENT}",
                           "-Third", "Gamma", "{COMMENT}"})
    lines.push_back(line);
  return lines;
}

// The menu with item `item` of menu `title` selected, and no question or notice open.
std::function<bool(const PaneImage&)> Selected(const std::string& title, int item) {
  return [title, item](const PaneImage& pane) {
    const int row = 7 + (item - 1) % 15;
    return MenuShown(pane) && pane.Row(23) == kHelpLine && HighlightedTitle(pane) == title &&
           HighlightedNumberRows(pane) == std::vector<int>{row} &&
           pane.Text(row, 1, 4) == " " + (std::to_string(item) + "  ").substr(0, 3);
  };
}

std::string Described(const std::string& title, int item) {
  return "item " + std::to_string(item) + " of " + title + " selected";
}

// The program's own environment, as the kernel has it.
std::string EnvironmentOf(const TempDir& folder) {
  std::optional<std::string> pid;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!(pid = ReadFile(folder / "pid")) || pid->empty() || pid->back() != '\n') {
    if (std::chrono::steady_clock::now() > deadline) return "";
    std::this_thread::sleep_for(10ms);
  }
  std::string environment =
      ReadFile("/proc/" + pid->substr(0, pid->size() - 1) + "/environ").value_or("");
  for (char& c : environment)
    if (c == '\0') c = '\n';
  return environment;
}

// Whether the program got this TERM: tmux sets its own in the pane.
::testing::AssertionResult HasTerm(const TempDir& folder, const std::string& term) {
  const std::string environment = EnvironmentOf(folder);
  if (("\n" + environment).find("\nTERM=" + term + "\n") != std::string::npos)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "TERM=" << term << " not in\n" << environment;
}

// The program in its pane with TERM set to the type; `before` runs first in the pane.
std::unique_ptr<TmuxSession> StartUnder(const std::string& term, const TempDir& folder,
                                        const std::string& before = "") {
  WriteMenuFile(folder / "DORVALIS.DAT", MenuLines());
  auto tmux = std::make_unique<TmuxSession>(
      before + "echo $$ > pid; TERM=" + ShellQuoted(term) + " exec " + ShellQuoted(kBinary),
      folder.Path());
  if (before.empty()) {
    EXPECT_TRUE(tmux->WaitFor(Described("First", 1), Selected("First", 1)));
    EXPECT_TRUE(HasTerm(folder, term));
  }
  return tmux;
}

class KeysUnderTerminalType : public ::testing::TestWithParam<std::string> {};

// --- Keys the program knows -----------------------------------------------------------

struct Step {
  const char* name;
  std::string bytes;
  std::string title;  // the selection it leads to
  int item;
};

TEST_P(KeysUnderTerminalType, CursorHomeAndEndMoveInEveryEncoding) {
  TempDir folder;
  auto tmux = StartUnder(GetParam(), folder);
  // Each step from where the one before it left the selection. Home comes only after an
  // End, so that neither can pass for nothing, an Up or a page key.
  const std::vector<Step> steps{
      {"CSI Down", "\x1b[B", "First", 2},        {"CSI Up", "\x1b[A", "First", 1},
      {"SS3 Down", "\x1bOB", "First", 2},        {"SS3 Up", "\x1bOA", "First", 1},
      {"keypad 2 Down", "\x1bOr", "First", 2},   {"keypad 8 Up", "\x1bOx", "First", 1},
      {"CSI Right", "\x1b[C", "Second", 1},      {"CSI Left", "\x1b[D", "First", 1},
      {"SS3 Right", "\x1bOC", "Second", 1},      {"SS3 Left", "\x1bOD", "First", 1},
      {"keypad 6 Right", "\x1bOv", "Second", 1}, {"keypad 4 Left", "\x1bOt", "First", 1},
      {"End 4~", "\x1b[4~", "First", 20},        {"Home 1~", "\x1b[1~", "First", 1},
      {"End 8~", "\x1b[8~", "First", 20},        {"Home 7~", "\x1b[7~", "First", 1},
      {"CSI End", "\x1b[F", "First", 20},        {"CSI Home", "\x1b[H", "First", 1},
      {"SS3 End", "\x1bOF", "First", 20},        {"SS3 Home", "\x1bOH", "First", 1},
      {"keypad 1 End", "\x1bOq", "First", 20},   {"keypad 7 Home", "\x1bOw", "First", 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    tmux->Bytes(step.bytes);
    ASSERT_TRUE(tmux->WaitFor(Described(step.title, step.item), Selected(step.title, step.item)));
  }
}

TEST_P(KeysUnderTerminalType, PageAndEditingKeysChangeNothing) {
  TempDir folder;
  auto tmux = StartUnder(GetParam(), folder);
  tmux->Bytes(kDown);
  ASSERT_TRUE(tmux->WaitFor(Described("First", 2), Selected("First", 2)));
  // Each key, then a Down or an Up: taken for a move, a Home or an End, or for ESC and a
  // quit question that swallows the move, it leaves the selection elsewhere.
  const std::vector<std::pair<const char*, std::string>> keys{
      {"Page Up", "\x1b[5~"}, {"Page Down", "\x1b[6~"}, {"Insert", "\x1b[2~"},
      {"Delete", "\x1b[3~"},  {"keypad 9", "\x1bOy"},   {"keypad 3", "\x1bOs"},
      {"keypad 0", "\x1bOp"}, {"keypad .", "\x1bOn"},
  };
  int item = 2;
  for (const auto& [name, bytes] : keys) {
    SCOPED_TRACE(name);
    tmux->Bytes(bytes);
    tmux->Bytes(item == 2 ? kDown : kUp);
    item = item == 2 ? 3 : 2;
    ASSERT_TRUE(tmux->WaitFor(Described("First", item), Selected("First", item)));
  }
}

TEST_P(KeysUnderTerminalType, KeypadEnterIsEnter) {
  TempDir folder;
  auto tmux = StartUnder(GetParam(), folder);
  tmux->Bytes(kRight);
  ASSERT_TRUE(tmux->WaitFor(Described("Second", 1), Selected("Second", 1)));
  tmux->Bytes("\x1bOM");  // runs the item, which asks for its reply
  ASSERT_TRUE(tmux->WaitForRow(23, std::string(19, ' ') + "Name:"));
  tmux->Type("kp");
  ASSERT_TRUE(tmux->WaitForRow(23, kReplyPrompt + "kp"));
  tmux->Bytes("\x1bOM");                     // ends the reply
  ASSERT_TRUE(tmux->WaitForRow(2, kPause));  // right after the output's line
  EXPECT_EQ(tmux->Last().Row(1), "[kp]") << tmux->Last().Dump();
  tmux->Bytes(kEsc);
  ASSERT_TRUE(tmux->WaitFor(Described("Second", 1), Selected("Second", 1)));
}

// --- Keys it does not know --------------------------------------------------------------

// Each holds bytes that would act if they were read as keys of their own: the ESC opens
// the quit question, a P prints, an S searches, a y or Y answers the question, C and D end
// the cursor keys of the modified arrows.
const std::vector<std::pair<const char*, std::string>> kUnknownKeys{
    {"Shift+F1", "\x1b[1;2P"},
    {"Shift+F4", "\x1b[1;2S"},
    {"Ctrl+Right", "\x1b[1;5C"},
    {"Ctrl+Left", "\x1b[1;5D"},
    {"Alt+Y", "\x1by"},
    {"Alt+Shift+Y", "\x1bY"},
    {"CSI with unknown parameters", "\x1b[99;3~"},
    {"focus in", "\x1b[I"},
    {"focus out", "\x1b[O"},
    {"SGR mouse press", "\x1b[<0;10;5M"},
    // Modified keys as konsole and XFree86's xterm send them.
    {"Shift+F1 as SS3 with a modifier", "\x1bO2P"},
    {"Ctrl+Right as SS3 with a modifier", "\x1bO5C"},
};

// After an unknown key, a Down from item 1 or an Up from item 2 of the first menu: the
// selection it leads to, checked in full, shows that nothing else happened on the way.
class Prober {
 public:
  explicit Prober(TmuxSession& tmux) : tmux_(tmux) {}
  ::testing::AssertionResult MovesOnce() {
    tmux_.Bytes(item_ == 1 ? kDown : kUp);
    item_ = 3 - item_;
    return tmux_.WaitFor(Described("First", item_), Selected("First", item_));
  }
  int Item() const { return item_; }

 private:
  TmuxSession& tmux_;
  int item_ = 1;
};

TEST_P(KeysUnderTerminalType, UnknownKeysChangeNothingAtTheMenu) {
  TempDir folder;
  auto tmux = StartUnder(GetParam(), folder);
  Prober prober(*tmux);
  for (const auto& [name, bytes] : kUnknownKeys) {
    SCOPED_TRACE(name);
    tmux->Bytes(bytes);
    ASSERT_TRUE(prober.MovesOnce());
  }
}

TEST_P(KeysUnderTerminalType, UnknownKeysInOneWriteWithMovesLeaveTheMovesAlone) {
  TempDir folder;
  auto tmux = StartUnder(GetParam(), folder);
  // All of them in one read, each followed by a Down: the reader must find where each key
  // ends without waiting for more.
  std::string burst;
  for (const auto& [name, bytes] : kUnknownKeys) burst += bytes + kDown;
  tmux->Bytes(burst);
  const int item = 1 + static_cast<int>(kUnknownKeys.size());
  EXPECT_TRUE(tmux->WaitFor(Described("First", item), Selected("First", item)));
}

TEST_P(KeysUnderTerminalType, UnknownKeysAnswerNoToTheQuitQuestion) {
  TempDir folder;
  auto tmux = StartUnder(GetParam(), folder);
  Prober prober(*tmux);
  for (const auto& [name, bytes] : kUnknownKeys) {
    SCOPED_TRACE(name);
    tmux->Bytes(kEsc);
    ASSERT_TRUE(tmux->WaitForRow(23, kQuitQuestion));
    tmux->Bytes(bytes);
    ASSERT_TRUE(tmux->WaitFor("the question answered no, the help line back",
                              Selected("First", prober.Item())));
    ASSERT_TRUE(prober.MovesOnce());
  }
}

TEST_P(KeysUnderTerminalType, UnknownKeysAcknowledgeTheNotFoundNotice) {
  TempDir folder;
  auto tmux = StartUnder(GetParam(), folder);
  Prober prober(*tmux);
  const std::string not_found = std::string(29, ' ') + ">ZZZ< not found.";
  for (const auto& [name, bytes] : kUnknownKeys) {
    SCOPED_TRACE(name);
    tmux->Type("s");
    ASSERT_TRUE(tmux->WaitFor("the search prompt", [](const PaneImage& pane) {
      return pane.Text(23, 1, static_cast<int>(kSearchPrompt.size())) == kSearchPrompt;
    }));
    tmux->Type("zzz");
    ASSERT_TRUE(tmux->WaitForRow(23, kSearchPrompt + "zzz"));
    tmux->Keys({"Enter"});
    ASSERT_TRUE(tmux->WaitForRow(23, not_found));
    tmux->Bytes(bytes);
    ASSERT_TRUE(
        tmux->WaitFor("the menu back, the selection kept", Selected("First", prober.Item())));
    ASSERT_TRUE(prober.MovesOnce());
  }
}

bool PauseShown(const PaneImage& pane) {
  for (int row = 1; row <= 25; ++row)
    if (pane.Row(row) == kPause) return true;
  return false;
}

// A key typed into a reply (between "ab" and "cd") and then at the pause after the run: the
// reply keeps only its letters, and the pause goes on until its ESC.
void ExpectNoPartInTheReplyOrThePause(TmuxSession& tmux, const std::string& bytes) {
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForRow(23, std::string(19, ' ') + "Name:"));
  tmux.Type("ab");
  ASSERT_TRUE(tmux.WaitForRow(23, kReplyPrompt + "ab"));
  tmux.Bytes(bytes);
  tmux.Type("cd");
  ASSERT_TRUE(tmux.WaitForRow(23, kReplyPrompt + "abcd"));
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("the pause", PauseShown));
  EXPECT_EQ(tmux.Last().Row(1), "[abcd]") << tmux.Last().Dump();
  // Had the key ended the pause, the ESC would open the quit question and the Down after it
  // would only answer it.
  tmux.Bytes(bytes);
  tmux.Bytes(kEsc);
  ASSERT_TRUE(tmux.WaitFor("the menu back", MenuShown));
  tmux.Bytes(kDown);
  ASSERT_TRUE(tmux.WaitFor(Described("Second", 2), Selected("Second", 2)));
  tmux.Bytes(kUp);
  ASSERT_TRUE(tmux.WaitFor(Described("Second", 1), Selected("Second", 1)));
}

TEST_P(KeysUnderTerminalType, UnknownKeysStayOutOfTheReplyAndDoNotEndThePause) {
  TempDir folder;
  auto tmux = StartUnder(GetParam(), folder);
  tmux->Bytes(kRight);
  ASSERT_TRUE(tmux->WaitFor(Described("Second", 1), Selected("Second", 1)));
  for (const auto& [name, bytes] : kUnknownKeys) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(ExpectNoPartInTheReplyOrThePause(*tmux, bytes));
  }
}

// --- Alt with a cursor or function key -----------------------------------------------

// As PuTTY and urxvt send them: ESC, then the key's own sequence, in one write.
const std::vector<std::pair<const char*, std::string>> kAltKeys{
    {"Alt+Up", "\x1b\x1b[A"},    {"Alt+Down", "\x1b\x1b[B"},      {"Alt+F1", "\x1b\x1b[11~"},
    {"Alt+Home", "\x1b\x1b[7~"}, {"Alt+Up in SS3", "\x1b\x1bOA"},
};

class AltKeysUnderTerminalType : public ::testing::TestWithParam<std::string> {};

TEST_P(AltKeysUnderTerminalType, ChangeNothingAtTheMenuTheQuestionTheReplyOrThePause) {
  TempDir folder;
  auto tmux = StartUnder(GetParam(), folder);
  Prober prober(*tmux);
  for (const auto& [name, bytes] : kAltKeys) {
    SCOPED_TRACE(name);
    tmux->Bytes(bytes);
    ASSERT_TRUE(prober.MovesOnce());
    // At the quit question it is an extended key: the answer no, and no move after it.
    tmux->Bytes(kEsc);
    ASSERT_TRUE(tmux->WaitForRow(23, kQuitQuestion));
    tmux->Bytes(bytes);
    ASSERT_TRUE(tmux->WaitFor("the question answered no, the selection kept",
                              Selected("First", prober.Item())));
    ASSERT_TRUE(prober.MovesOnce());
  }
  tmux->Bytes(kRight);
  ASSERT_TRUE(tmux->WaitFor(Described("Second", 1), Selected("Second", 1)));
  for (const auto& [name, bytes] : kAltKeys) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(ExpectNoPartInTheReplyOrThePause(*tmux, bytes));
  }
}

INSTANTIATE_TEST_SUITE_P(Types, AltKeysUnderTerminalType,
                         ::testing::Values("putty", "rxvt-unicode", "xterm-256color"), TypeName);

// --- ESC alone, and ESC as the start of a key ----------------------------------------

// ESC and a letter are two keys only when the letter comes after the escape delay (25 ms)
// has run out; the delay starts when the program has read the ESC, and is over once the
// program waits for a key again.
::testing::AssertionResult EscapeAlone(TmuxSession& tmux) {
  tmux.Bytes(kEsc);
  auto read = tmux.WaitForInputRead();
  if (!read) return read;
  return tmux.WaitForKeyWait();
}

TEST_P(KeysUnderTerminalType, EscapeThenYQuitsButAltYDoesNot) {
  TempDir folder;
  auto tmux = StartUnder(GetParam(), folder);
  Prober prober(*tmux);
  for (const char* alt_y : {"\x1by", "\x1bY"}) {
    tmux->Bytes(alt_y);
    ASSERT_TRUE(prober.MovesOnce()) << "the program still runs its menu";
  }
  // Y without waiting for the question to show.
  ASSERT_TRUE(EscapeAlone(*tmux));
  tmux->Bytes("Y");
  EXPECT_EQ(tmux->WaitForExit(), 0) << tmux->Last().Dump();
}

TEST_P(KeysUnderTerminalType, TooSmallTerminalIgnoresKeysButEscapeThenYEnds) {
  TempDir folder;
  // The program starts only once the window has its small size.
  auto tmux = StartUnder(GetParam(), folder, "while [ ! -e go ]; do sleep 0.02; done; ");
  tmux->Resize(60, 20);
  WriteFile(folder / "go", "");
  ASSERT_TRUE(tmux->WaitForRow(1, kTooSmall));
  EXPECT_TRUE(HasTerm(folder, GetParam()));
  // Nothing to see them on: no move to the second menu, no item run there, no quit.
  for (const std::string& bytes : {kDown, kRight, std::string("\r"), std::string("\x1by"),
                                   std::string("y"), std::string("\x1b[1;2P")})
    tmux->Bytes(bytes);
  // Taken while the terminal is small, not after it has grown.
  ASSERT_TRUE(tmux->WaitForInputRead());
  tmux->Resize(80, 25);
  ASSERT_TRUE(tmux->WaitFor(Described("First", 1), Selected("First", 1)));

  tmux->Resize(60, 20);
  ASSERT_TRUE(tmux->WaitForRow(1, kTooSmall));
  ASSERT_TRUE(EscapeAlone(*tmux));
  tmux->Bytes("Y");
  EXPECT_EQ(tmux->WaitForExit(), 0) << tmux->Last().Dump();
}

// From each state the small-terminal notice can hide, ESC and then Y end the program.
struct HiddenState {
  const char* name;
  std::vector<std::string> bytes;  // from the menu's first item, in writes of their own
  std::function<bool(const PaneImage&)> shown;
};

TEST(TooSmallTerminal, EscapeThenYEndsTheProgramFromEveryState) {
  auto row23 = [](const std::string& text) {
    return [text](const PaneImage& pane) { return pane.Row(23) == text; };
  };
  auto row23_holds = [](const std::string& text) {
    return [text](const PaneImage& pane) { return pane.Row(23).find(text) != std::string::npos; };
  };
  const std::vector<HiddenState> states{
      {"the menu", {}, Selected("First", 1)},
      {"the not-found notice",
       {"s", "zzz", "\r"},
       row23(std::string(29, ' ') + ">ZZZ< not found.")},
      {"the parameter prompt", {kRight, "\r", "ab"}, row23(kReplyPrompt + "ab")},
      {"the search prompt", {"s", "ab"}, row23(kSearchPrompt + "ab")},
      {"the quit question", {kEsc}, row23(kQuitQuestion)},
      {"the pause", {kRight, "\r", "ab", "\r"}, PauseShown},
      {"the printing notice", {"p"}, row23_holds("Not printed: ")},
  };
  for (const HiddenState& state : states) {
    SCOPED_TRACE(state.name);
    TempDir folder;
    WriteMenuFile(folder / "DORVALIS.DAT", MenuLines());
    // No print scheduler: P ends on a notice that waits for a key.
    TmuxSession tmux(
        "CUPS_SERVER=" + ShellQuoted(folder / "none.sock") + " exec " + ShellQuoted(kBinary),
        folder.Path());
    ASSERT_TRUE(tmux.WaitFor(Described("First", 1), Selected("First", 1)));
    for (const std::string& bytes : state.bytes) {
      tmux.Bytes(bytes);
      ASSERT_TRUE(tmux.WaitForInputRead());
    }
    ASSERT_TRUE(tmux.WaitFor(state.name, state.shown));
    tmux.Resize(70, 20);
    ASSERT_TRUE(tmux.WaitForKeyWait());
    ASSERT_TRUE(EscapeAlone(tmux));
    tmux.Bytes("Y");
    EXPECT_EQ(tmux.WaitForExit(), 0) << tmux.Last().Dump();
  }
}

TEST(TooSmallTerminal, APromptGoesOnAsItWasOnceTheTerminalIsLargeEnough) {
  TempDir folder;
  auto tmux = StartUnder("xterm-256color", folder);
  tmux->Bytes(kRight);
  ASSERT_TRUE(tmux->WaitFor(Described("Second", 1), Selected("Second", 1)));
  tmux->Keys({"Enter"});
  tmux->Type("ab");
  ASSERT_TRUE(tmux->WaitForRow(23, kReplyPrompt + "ab"));
  tmux->Resize(70, 20);
  ASSERT_TRUE(tmux->WaitForRow(1, kTooSmall));
  // None of these reaches the reply: no letter, no erasing ESC, no Enter.
  ASSERT_TRUE(EscapeAlone(*tmux));
  for (const std::string& bytes : {std::string("cd"), std::string("\r"), kUp, std::string("\x7f")})
    tmux->Bytes(bytes);
  ASSERT_TRUE(tmux->WaitForInputRead());
  tmux->Resize(80, 25);
  ASSERT_TRUE(tmux->WaitForRow(23, kReplyPrompt + "ab"));
  tmux->Type("e");
  tmux->Keys({"Enter"});
  ASSERT_TRUE(tmux->WaitFor("the pause", PauseShown));
  EXPECT_EQ(tmux->Last().Row(1), "[abe]") << tmux->Last().Dump();
}

INSTANTIATE_TEST_SUITE_P(Types, KeysUnderTerminalType, ::testing::ValuesIn(kTerminalTypes),
                         TypeName);

}  // namespace
}  // namespace dorvalis::e2e
