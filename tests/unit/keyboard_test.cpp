// Reading keys and editing a line of input.
#include <gtest/gtest.h>

#include "fixture.h"

namespace dorvalis {
namespace {

using namespace testing;

// The named keys against the PC keyboard's codes as the documentation gives them.
TEST(KeyStrings, NamedKeysAreThePcKeyboardsCodes) {
  using namespace std::string_literals;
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
    console.Type({Enter});
    SCOPED_TRACE(c.name);
    EXPECT_EQ(console.ReadLine("Name: "), c.result);
    // The screen shows the prompt and what is kept, nothing of what was erased.
    EXPECT_EQ(Row(console.Screen(), 10), "Name: " + c.result);
    EXPECT_EQ(console.Screen().CursorRow(), 11);
    EXPECT_EQ(console.Screen().CursorColumn(), 1);
  }
}

TEST(ReadLine, KeepsAtMost255Characters) {
  ScriptedConsole console;
  console.TypeText(std::string(300, 'a'));
  console.Type({Backspace, "b", Enter});
  EXPECT_EQ(console.ReadLine(""), std::string(254, 'a') + "b");
}

TEST(ReadLine, PromptIsWrittenUnchangedAndAnEmptyReplyIsAllowed) {
  ScriptedConsole console;
  console.MoveCursor(23, 20);
  console.Type({Enter});
  EXPECT_EQ(console.ReadLine("Enter Search Parameter: "), "");
  EXPECT_EQ(Row(console.Screen(), 23), std::string(19, ' ') + "Enter Search Parameter:");
  EXPECT_EQ(console.Screen().CursorRow(), 24);
}

TEST(ReadLine, EchoRunsPastColumn80AndBackspaceFollowsItBack) {
  ScriptedConsole console;
  console.MoveCursor(5, 78);
  console.TypeText("abcd");
  console.Type({Backspace, Backspace, "X", Enter});
  EXPECT_EQ(console.ReadLine(""), "abX");
  EXPECT_EQ(Row(console.Screen(), 5), std::string(77, ' ') + "abX");
  EXPECT_EQ(Row(console.Screen(), 6), "");
}

TEST(WaitKey, AnExtendedKeyIsCodeZeroAloneAndLeavesNothingBehind) {
  ScriptedConsole console;
  console.Type({KeyDown, "", "x"});
  EXPECT_EQ(console.WaitKey(), '\0');
  EXPECT_EQ(console.WaitKey(), 'x');        // not the P of the Down key
  EXPECT_EQ(Row(console.Screen(), 1), "");  // no echo
}

}  // namespace
}  // namespace dorvalis
