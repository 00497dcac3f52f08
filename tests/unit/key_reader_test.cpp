// The key reader: bytes from the terminal to whole keys, however they were split.
#include "terminal/key_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"

namespace dorvalis {
namespace {

using namespace testing;

// Short names for the expected keys in the table below, which compares them with what the reader
// hands over.
const KeyString &Up = KeyUp, &Down = KeyDown, &Left = KeyLeft, &Right = KeyRight, &Home = KeyHome,
                &End = KeyEnd, &PageUp = kPageUpKey, &PageDown = kPageDownKey, &Insert = kInsertKey,
                &Delete = kDeleteKey;
// A function key is a zero character and then its scan code, for example 0 and 0x3b for F1, so it
// cannot be mistaken for typed text.
const KeyString F1 = FunctionKey(1), F5 = FunctionKey(5), F12 = FunctionKey(12);

// The Linux console's F1 and F5: sequences outside the CSI form, known from the description.
const std::vector<KeySequence> kLinuxKeys = {{"\x1b[[A", F1}, {"\x1b[[E", F5}};

// Every key the reader hands over for the bytes fed in two reads, split at split, and then
// the escape delay passing.
std::vector<KeyString> KeysOf(const std::string& bytes, std::size_t split,
                              const std::vector<KeySequence>& described = {}) {
  // A new reader for each call, so that nothing left over from one split can reach the next.
  KeyReader reader(described);
  // Split 0 makes this an empty read and a split at the size makes the next one empty; substr
  // allows a start equal to the size, so both ends of the range work.
  reader.Feed(bytes.substr(0, split));
  reader.Feed(bytes.substr(split));
  // The delay passes only after both reads, so a sequence cut between them must still come out
  // whole. Without this call an input that ends in a lone ESC would keep that key back and the
  // loop below would miss it.
  reader.Expire();
  // TakeKey is called only while HasKey is true, and the order of the keys is kept, so a lost,
  // extra or misplaced key shows in the result.
  std::vector<KeyString> keys;
  while (reader.HasKey()) keys.push_back(reader.TakeKey());
  return keys;
}

// Makes raw bytes readable in a failure message: the bytes of the Up key, for example, read ESC[A
// instead of sending a real escape sequence to the terminal that shows the test's output.
std::string Printable(const std::string& bytes) {
  std::string text;
  // Taken as unsigned char, a byte such as 0xc3 is 195 and not a negative number where plain char
  // is signed.
  for (unsigned char c : bytes) {
    if (c == 27)
      text += "ESC";
    else if (c < 32 || c >= 127)
      text += "\\x" + std::to_string(c);
    else
      text += static_cast<char>(c);
  }
  return text;
}

// One row of the table: the bytes sent and the whole list of keys they must give, in order. The
// bytes are a std::string because a row may hold a zero byte, which needs a constructor with a
// length.
struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<KeyString> keys;
  // Empty by default, so that only the rows about a terminal description need to name it.
  std::vector<KeySequence> described = {};
};

// Each row runs once for every place its bytes can be cut in two, both ends included: a row of 3
// bytes gives 4 runs. That is what catches a reader that decides too early, as with the described
// sequence ESC O A z, whose first three bytes are already a whole arrow key.
TEST(KeyReader, WholeKeysHoweverTheBytesAreSplit) {
  // A hex escape in a literal takes in every hex digit after it, so the character that follows one
  // must not be 0-9, a-f or A-F: "\xa9z" is two bytes, but "\xa9b" would be a single escape too
  // large for a char. An ESC before a whole sequence joins it as one unknown key; before a
  // sequence that is cut, broken off or over-long it stays an Esc of its own. A mouse column above
  // 255 is given as 255, so 300 becomes 255.
  const KeyCase cases[] = {
      {.name = "plain characters", .bytes = "aZ7 ~", .keys = {"a", "Z", "7", " ", "~"}},
      {.name = "Enter, Backspace, Tab",
       .bytes = "\r\n\x7f\b\t",
       .keys = {Enter, Enter, Backspace, Backspace, "\t"}},
      {.name = "Ctrl+@ is the extended code 3",
       .bytes = std::string(1, '\0'),
       .keys = {ExtendedKey(scan::kCtrlAt)}},
      {.name = "cursor keys, both modes and the keypad",
       .bytes = "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOB\x1bOC\x1bOD\x1bOx\x1bOr\x1bOv\x1bOt",
       .keys = {Up, Down, Right, Left, Up, Down, Right, Left, Up, Down, Right, Left}},
      {.name = "Home in every form",
       .bytes = "\x1b[1~\x1b[7~\x1b[H\x1bOH\x1bOw",
       .keys = {Home, Home, Home, Home, Home}},
      {.name = "End in every form",
       .bytes = "\x1b[4~\x1b[8~\x1b[F\x1bOF\x1bOq",
       .keys = {End, End, End, End, End}},
      {.name = "page and editing keys, also from the keypad",
       .bytes = "\x1b[5~\x1b[6~\x1b[2~\x1b[3~\x1bOy\x1bOs\x1bOp\x1bOn",
       .keys = {PageUp, PageDown, Insert, Delete, PageUp, PageDown, Insert, Delete}},
      {.name = "keypad Enter", .bytes = "\x1bOM", .keys = {Enter}},
      {.name = "function keys", .bytes = "\x1bOP\x1b[11~\x1b[24~", .keys = {F1, F1, F12}},
      {.name = "modified keys are one key of no meaning",
       .bytes = "\x1b[1;2P\x1b[1;5C\x1b[3;3~\x1b[1;2A",
       .keys = {kUnknownKey, kUnknownKey, kUnknownKey, kUnknownKey}},
      {.name = "SS3 with a modifier",
       .bytes = "\x1bO2P\x1bO5C",
       .keys = {kUnknownKey, kUnknownKey}},
      {.name = "Alt and a letter", .bytes = "\x1by\x1bY", .keys = {kUnknownKey, kUnknownKey}},
      {.name = "unknown CSI with parameters and intermediates",
       .bytes = "\x1b[99;3 q\x1b[?1$p",
       .keys = {kUnknownKey, kUnknownKey}},
      {.name = "focus reports", .bytes = "\x1b[I\x1b[O", .keys = {kUnknownKey, kUnknownKey}},
      {.name = "SGR mouse: a left click, its release and the wheel",
       .bytes = "\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<64;1;1M\x1b[<65;80;25M",
       .keys = {MouseKey(MouseAction::kClick, 10, 5), MouseKey(MouseAction::kOther, 10, 5),
                MouseKey(MouseAction::kWheelUp, 1, 1), MouseKey(MouseAction::kWheelDown, 80, 25)}},
      {.name = "SGR mouse: other buttons, modifiers and motion are other reports",
       .bytes = "\x1b[<2;3;4M\x1b[<4;3;4M\x1b[<16;3;4M\x1b[<32;3;4M",
       .keys = {MouseKey(MouseAction::kOther, 3, 4), MouseKey(MouseAction::kOther, 3, 4),
                MouseKey(MouseAction::kOther, 3, 4), MouseKey(MouseAction::kOther, 3, 4)}},
      {.name = "SGR mouse: broken reports are no report",
       .bytes = "\x1b[<0;3M\x1b[<;3;4M\x1b[<0;3;4x",
       .keys = {kUnknownKey, kUnknownKey, kUnknownKey}},
      {.name = "SGR mouse beyond column 255 and Alt with a report",
       .bytes = "\x1b[<0;300;2M\x1b\x1b[<0;1;1M",
       .keys = {MouseKey(MouseAction::kClick, 255, 2), kUnknownKey}},
      {.name = "a legacy mouse report takes its three bytes",
       .bytes = "\x1b[M !!x",
       .keys = {kUnknownKey, "x"}},
      {.name = "paste markers around the pasted text",
       .bytes = "\x1b[200~ab\x1b[201~",
       .keys = {kUnknownKey, "a", "b", kUnknownKey}},
      {.name = "a lone ESC, then silence", .bytes = "\x1b", .keys = {Esc}},
      {.name = "ESC ESC, then silence, is two ESC keys", .bytes = "\x1b\x1b", .keys = {Esc, Esc}},
      {.name = "ESC ESC and a letter are ESC and Alt+letter",
       .bytes = "\x1b\x1by",
       .keys = {Esc, kUnknownKey}},
      {.name = "Alt+Up, ESC and a CSI sequence, is one key",
       .bytes = "\x1b\x1b[Ax",
       .keys = {kUnknownKey, "x"}},
      {.name = "Alt+F1 and Alt+Home as PuTTY sends them",
       .bytes = "\x1b\x1b[11~\x1b\x1b[7~",
       .keys = {kUnknownKey, kUnknownKey}},
      {.name = "Alt+Up in SS3 form", .bytes = "\x1b\x1bOA", .keys = {kUnknownKey}},
      {.name = "Alt and a modified key", .bytes = "\x1b\x1b[1;5C", .keys = {kUnknownKey}},
      {.name = "Alt and a described sequence",
       .bytes = "\x1b\x1b[[A",
       .keys = {kUnknownKey},
       .described = {{"\x1b[[A", F1}}},
      {.name = "ESC, then Alt+Up", .bytes = "\x1b\x1b\x1b[A", .keys = {Esc, kUnknownKey}},
      {.name = "ESC before a cut sequence stays ESC",
       .bytes = "\x1b\x1b[12",
       .keys = {Esc, kUnknownKey}},
      {.name = "ESC before a sequence broken off by another",
       .bytes = "\x1b\x1b[1\x1b[B",
       .keys = {Esc, kUnknownKey, Down}},
      {.name = "ESC before an over-long sequence stays ESC",
       .bytes = "\x1b\x1b[" + std::string(100, '1') + "~x",
       .keys = {Esc, kUnknownKey, "x"}},
      {.name = "ESC before an over-long sequence broken off",
       .bytes = "\x1b\x1bO" + std::string(100, '/') + ";A",
       .keys = {Esc, kUnknownKey, ";", "A"}},
      {.name = "ESC before ESC [ alone", .bytes = "\x1b\x1b[", .keys = {Esc, kUnknownKey}},
      {.name = "keys between sequences",
       .bytes = "x\x1b[Bq\x1bOHn",
       .keys = {"x", Down, "q", Home, "n"}},
      {.name = "ESC [ and ESC O with nothing after them", .bytes = "\x1b[", .keys = {kUnknownKey}},
      {.name = "Alt+O then silence", .bytes = "\x1bO", .keys = {kUnknownKey}},
      {.name = "a sequence broken off by another",
       .bytes = "\x1b[12\x1b[A",
       .keys = {kUnknownKey, Up}},
      {.name = "an over-long sequence is one key",
       .bytes = "\x1b[" + std::string(300, '1') + "~x",
       .keys = {kUnknownKey, "x"}},
      {.name = "UTF-8 characters are their bytes",
       .bytes = "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z",
       .keys = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "z"}},
      {.name = "an overlong form or a surrogate is bytes",
       .bytes = "\xe0\x80\xafz\xed\xa0\x80",
       .keys = {"\xe0", "\x80", "\xaf", "z", "\xed", "\xa0", "\x80"}},
      {.name = "Alt and a UTF-8 character", .bytes = "\x1b\xc3\xa9z", .keys = {kUnknownKey, "z"}},
      {.name = "bytes that are no UTF-8", .bytes = "\xff\xc3z", .keys = {"\xff", "\xc3", "z"}},
      {.name = "a cut character is one key, as the screen shows it as one \"?\"",
       .bytes = "\xe2\x82z\xf0\x9f\x98",
       .keys = {"\xe2\x82", "z", "\xf0\x9f\x98"}},
      {.name = "the description's own sequences, outside the CSI form",
       .bytes = "\x1b[[Q\x1b[[Z",
       .keys = {F12, kUnknownKey, "Z"},
       .described = {{"\x1b[[Q", F12}}},
      {.name = "the Linux console's F1-F5 under any description",
       .bytes = "\x1b[[A\x1b[[E",
       .keys = {F1, F5}},
      {.name = "a description cannot take the usual sequences",
       .bytes = "\x1b[A",
       .keys = {Up},
       .described = {{"\x1b[A", F12}}},
      {.name = "a sequence described twice keeps its first meaning",
       .bytes = "\x1b[[Q",
       .keys = {F12},
       .described = {{"\x1b[[P", F1}, {"\x1b[[Q", F12}, {"\x1b[[Q", F1}}},
      {.name = "an arrow read alone waits when a described sequence goes on from it",
       .bytes = "\x1bOAz",
       .keys = {F12},
       .described = {{"\x1bOAz", F12}}},
  };
  for (const KeyCase& c : cases) {
    // The bound is inclusive, so that the bytes also arrive in one piece, once as the second read
    // and once as the first.
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
      // The trace names the row, its bytes and the split, as the line number of the check is the
      // same for every run.
      SCOPED_TRACE(std::string(c.name) + ": " + Printable(c.bytes) + " split at " +
                   std::to_string(split));
      // Comparing whole lists also fails when a stray key follows the right ones.
      EXPECT_EQ(KeysOf(c.bytes, split, c.described), c.keys);
    }
  }
}

// The starts are a lone ESC, a CSI sequence without and with parameters, SS3, the first byte of a
// two-byte UTF-8 character, and a legacy mouse report with one of its three bytes. None may give a
// key before the delay has passed, and each must then give exactly one.
TEST(KeyReader, AnIncompleteSequenceWaitsForTheEscapeDelay) {
  for (std::string start : {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\xc3", "\x1b[M "}) {
    SCOPED_TRACE(Printable(start));
    KeyReader reader(kLinuxKeys);
    reader.Feed(start);
    EXPECT_FALSE(reader.HasKey());
    // HasKey and Pending answer different questions: no key can be taken yet, but bytes are held
    // that the delay would turn into one.
    EXPECT_TRUE(reader.Pending());
    reader.Expire();
    EXPECT_TRUE(reader.HasKey());
    // Which key it is does not matter here; taking it lets the next two checks show that nothing
    // else was left, neither a second key nor held bytes.
    reader.TakeKey();
    EXPECT_FALSE(reader.HasKey());
    EXPECT_FALSE(reader.Pending());
  }
  // Keys before an incomplete sequence are handed over at once.
  KeyReader reader;
  // The two letters are whole and must not wait for the ESC behind them, which alone is still held
  // at the last check.
  reader.Feed("ab\x1b");
  EXPECT_EQ(reader.TakeKey(), "a");
  EXPECT_EQ(reader.TakeKey(), "b");
  EXPECT_FALSE(reader.HasKey());
}

// The input leaves both kinds of state in the reader, two finished keys and a sequence without its
// final byte, and Discard must clear both.
TEST(KeyReader, DiscardForgetsKeysAndPartialSequences) {
  KeyReader reader;
  reader.Feed("ab\x1b[1");
  reader.Discard();
  EXPECT_FALSE(reader.HasKey());
  EXPECT_FALSE(reader.Pending());
  // The letter is chosen to finish the discarded sequence: had ESC [ 1 been kept, this A would
  // complete it and no plain "A" would come out.
  reader.Feed("A");
  EXPECT_EQ(reader.TakeKey(), "A");
}

}  // namespace
}  // namespace dorvalis
