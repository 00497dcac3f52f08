// Reading keys and editing a line of input.
#include <gtest/gtest.h>

#include "fixture.h"

namespace dorvalis {
namespace {

using namespace testing;

// The named keys against the PC keyboard's codes as the documentation gives them.
TEST(KeyStrings, NamedKeysAreThePcKeyboardsCodes) {
  using namespace std::string_literals;
  // The s suffix keeps the length of each literal. As plain C strings the extended keys would end
  // at their leading zero and all compare as empty. The unknown key is two zeros, so it too has
  // the form of an extended key.
  const std::pair<KeyString, std::string> cases[] = {
      {KeyUp, "\0\x48"s},           {KeyDown, "\0\x50"s},         {KeyLeft, "\0\x4b"s},
      {KeyRight, "\0\x4d"s},        {KeyHome, "\0\x47"s},         {KeyEnd, "\0\x4f"s},
      {kPageUpKey, "\0\x49"s},      {kPageDownKey, "\0\x51"s},    {kInsertKey, "\0\x52"s},
      {kDeleteKey, "\0\x53"s},      {FunctionKey(1), "\0\x3b"s},  {FunctionKey(10), "\0\x44"s},
      {FunctionKey(11), "\0\x85"s}, {FunctionKey(12), "\0\x86"s}, {kEnterKey, "\r"},
      {kEscapeKey, "\x1b"},         {kBackspaceKey, "\b"},        {kUnknownKey, "\0\0"s},
  };
  for (const auto& [key, codes] : cases) EXPECT_EQ(key, codes);
}

// The left cursor key deletes just as Backspace does, and Esc empties the line without ending the
// input; only Enter returns. Deleting on an empty line does nothing, so the prompt is not eaten.
TEST(ReadLine, EditsTheLine) {
  struct Case {
    const char* name;
    std::vector<KeyString> keys;
    std::string result;
  } cases[] = {
      {"printable kept", {"a", " ", "~", "Z"}, "a ~Z"},
      {"backspace deletes the last", {"a", "b", Backspace, "c"}, "ac"},
      {"left deletes the last", {"a", "b", KeyLeft, "c"}, "ac"},
      {"backspace on nothing", {Backspace, Backspace, "x"}, "x"},
      {"escape erases all and goes on", {"a", "b", "c", Esc, "d"}, "d"},
      {"other keys ignored",
       {"a", "\t", "\x7f", "\xc4", std::string(1, '\0'), FunctionKey(1), KeyRight, KeyUp,
        kDeleteKey, "b"},
       "ab"},
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    console.MoveCursor(10, 1);
    console.Type(c.keys);
    // Added here for every row, since ReadLine returns only on Enter and the rows list just the
    // keys before it.
    console.Type({Enter});
    SCOPED_TRACE(c.name);
    EXPECT_EQ(console.ReadLine("Name: "), c.result);
    // The screen shows the prompt and what is kept, nothing of what was erased.
    EXPECT_EQ(Row(console.Screen(), 10), "Name: " + c.result);
    // Enter moves the cursor to the start of the next row, from row 10 to row 11.
    EXPECT_EQ(console.Screen().CursorRow(), 11);
    EXPECT_EQ(console.Screen().CursorColumn(), 1);
  }
}

// ESC empties a reply first; on an empty one it leaves the prompt, with nothing moved on.
TEST(ReadLine, EscapeOnAnEmptyLineLeavesThePrompt) {
  const std::vector<KeyString> cases[] = {
      {Esc},
      {"a", "b", Esc, Esc},
      {"a", Backspace, Esc},
  };
  for (const std::vector<KeyString>& keys : cases) {
    ScriptedConsole console;
    console.MoveCursor(10, 1);
    console.Type(keys);
    console.Type({"z", Enter});  // never read
    EXPECT_EQ(console.ReadLine("Name: "), std::nullopt) << keys.size() << " keys";
    EXPECT_EQ(Row(console.Screen(), 10), "Name:");
    EXPECT_EQ(console.Screen().CursorRow(), 10);
    EXPECT_EQ(console.Screen().CursorColumn(), 7);
    EXPECT_EQ(console.WaitKey(), 'z');
  }
}

// Of 300 letters the first 255 are kept and 45 are dropped. Backspace then leaves 254, which makes
// room for the b; were the dropped letters counted, the b would be refused.
TEST(ReadLine, KeepsAtMost255Characters) {
  ScriptedConsole console;
  console.TypeText(std::string(300, 'a'));
  console.Type({Backspace, "b", Enter});
  EXPECT_EQ(console.ReadLine(""), std::string(254, 'a') + "b");
}

TEST(ReadLine, PromptIsWrittenUnchangedAndAnEmptyReplyIsAllowed) {
  ScriptedConsole console;
  // Column 20 leaves 19 blanks before the prompt. Row gives its text without trailing blanks,
  // which is why the expected prompt lacks its last one.
  console.MoveCursor(23, 20);
  console.Type({Enter});
  EXPECT_EQ(console.ReadLine("Enter Search Parameter: "), "");
  EXPECT_EQ(Row(console.Screen(), 23), std::string(19, ' ') + "Enter Search Parameter:");
  EXPECT_EQ(console.Screen().CursorRow(), 24);
}

// From column 78, a, b and c fill columns 78 to 80 and d goes to the next row. The first Backspace
// must go back up across the row's end to erase d, the second erases c at column 80, and X takes
// its place.
TEST(ReadLine, EchoRunsPastColumn80AndBackspaceFollowsItBack) {
  ScriptedConsole console;
  console.MoveCursor(5, 78);
  console.TypeText("abcd");
  console.Type({Backspace, Backspace, "X", Enter});
  EXPECT_EQ(console.ReadLine(""), "abX");
  EXPECT_EQ(Row(console.Screen(), 5), std::string(77, ' ') + "abX");
  EXPECT_EQ(Row(console.Screen(), 6), "");
}

// What a UTF-8 keyboard types: each character its bytes, as the key reader hands them over.
std::vector<KeyString> Utf8Keys(std::string_view text) {
  // Cuts the text before each byte that is not a UTF-8 continuation byte (binary 10xxxxxx). The
  // bytes c3 a9 e2 82 ac give two keys, one of two bytes and one of three.
  std::vector<KeyString> keys;
  for (std::size_t at = 0; at < text.size();) {
    // Starting at 1 makes every round move on, even if the text began with a continuation byte.
    std::size_t length = 1;
    while (at + length < text.size() &&
           (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
      ++length;
    keys.emplace_back(text.substr(at, length));
    at += length;
  }
  return keys;
}

// The line returned keeps the typed bytes, while the screen shows one position for each character:
// é as the glyph written «130», and € as a question mark. A key that holds two characters at once
// is refused whole, like a broken one. In the last row the result keeps its final blank, which Row
// leaves off.
TEST(ReadLine, AUtf8KeyboardTypesEveryPrintableCharacter) {
  struct Case {
    const char* name;
    bool utf8_keyboard;
    std::vector<KeyString> keys;
    std::string result;  // the bytes handed on
    std::string shown;   // row 10 after the prompt
  } cases[] = {
      {"kept as typed, shown as glyphs or ?", true, Utf8Keys("r\u00e9sum\u00e9 \u20ac ok"),
       "r\u00e9sum\u00e9 \u20ac ok", "r\u00ab130\u00bbsum\u00ab130\u00bb ? ok"},
      {"backspace and left take a whole character",
       true,
       {"a", "\u00e9", Backspace, "\u20ac", KeyLeft, "\U0001F600", Backspace, "b"},
       "ab",
       "ab"},
      {"escape erases them all",
       true,
       {"\u00e9", "\u20ac", "x", Esc, "\u00e7"},
       "\u00e7",
       "\u00ab135\u00bb"},
      {"C1 controls and broken bytes are not typed",
       true,
       {"\u0085", "\xc3", "\xe2\x82", "\xc3\xa9\xc3\xa9", "z"},
       "z",
       "z"},
      {"a C locale types ASCII alone", false, Utf8Keys("r\u00e9sum\u00e9 \u20ac"), "rsum ", "rsum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console;
    // Set before the first key is read, as it decides whether characters beyond ASCII are accepted
    // at all.
    console.SetUtf8Keyboard(c.utf8_keyboard);
    console.MoveCursor(10, 1);
    console.Type(c.keys);
    console.Type({Enter});
    EXPECT_EQ(console.ReadLine("Name: "), c.result);
    EXPECT_EQ(Row(console.Screen(), 10), "Name: " + c.shown);
  }
}

TEST(ReadLine, The255LimitCountsBytesAndNeverCutsACharacter) {
  ScriptedConsole console;
  console.SetUtf8Keyboard(true);
  for (int i = 0; i < 127; ++i) console.Type({"\u00e9"});  // 254 bytes
  // With 254 bytes kept, one is free. é needs two and € three, so both are refused whole; a fits
  // and makes 255, and b finds no room.
  console.Type({"\u00e9", "\u20ac", "a", "b", Enter});
  EXPECT_EQ(console.ReadLine(""), Repeat("\u00e9", 127) + "a");
}

// The Down key is a zero and 0x50, the letter P. WaitKey hands back only the zero, and the rest of
// the key must be gone before the next call. The empty string is a poll that finds no key, which
// WaitKey waits through until x.
TEST(WaitKey, AnExtendedKeyIsCodeZeroAloneAndLeavesNothingBehind) {
  ScriptedConsole console;
  console.Type({KeyDown, "", "x"});
  EXPECT_EQ(console.WaitKey(), '\0');
  EXPECT_EQ(console.WaitKey(), 'x');        // not the P of the Down key
  EXPECT_EQ(Row(console.Screen(), 1), "");  // no echo
}

}  // namespace
}  // namespace dorvalis
