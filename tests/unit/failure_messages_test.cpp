// What a console failure says: the text reaches standard error once the report has ended
// the program, so each one is worth reading.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "fixture.h"
#include "system/real_world.h"
#include "text/text.h"

namespace dorvalis {
namespace {

using testing::Enter;
using testing::MenuFile;
using testing::RunWholeProgram;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Checks the texts that failures carry, at two levels. The first two tests call helpers directly
// and compare the whole message of the ConsoleFailure thrown; the last runs the complete program
// on a scripted console and reads the cause recorded behind exit status 1. Two of the tests walk a
// table of cases, while the interpreter test changes the process-wide COMSPEC and has to put it
// back before it ends.
TEST(FailureMessages, NameWhatWentWrong) {
  struct Case {
    const char* name;
    // Stored rather than run while the table is built; the matcher makes the call and catches what
    // it throws.
    std::function<void()> fail;
    const char* message;
  } cases[] = {
      {.name = "a negative count of characters",
       .fail = [] { FirstChars("abc", -1); },
       .message = "negative character count"},
      {.name = "the last characters, negative",
       .fail = [] { LastChars("abc", -2); },
       .message = "negative character count"},
      {.name = "a cursor row off the screen",
       .fail = [] { ScreenModel().MoveCursor(26, 1); },
       .message = "cursor row out of range"},
      {.name = "a cursor column off the screen",
       .fail = [] { ScreenModel().MoveCursor(1, 81); },
       .message = "cursor column out of range"},
      {.name = "a text colour past 31",
       .fail = [] { ScreenModel().SetColours(32); },
       .message = "text colour out of range"},
      {.name = "a background colour past 15",
       .fail = [] { ScreenModel().SetColours(1, 16); },
       .message = "background colour out of range"},
      {.name = "a tab column off the screen",
       .fail = [] { ScreenModel().TabTo(0); },
       .message = "tab column out of range"},
      {.name = "a line read with no file open",
       .fail = [] { ScriptedConsole().TextFile(); },
       .message = "no file is open"},
      {.name = "a line read past the end",
       .fail =
           [] {
             TextFileReader reader(std::make_unique<StringSource>("one\r\n"));
             // Uses up the only line, so the next read is the one past the end.
             reader.ReadTextLine();
             reader.ReadTextLine();
           },
       .message = "read past the end of the file"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(c.fail, ThrowsMessage<ConsoleFailure>(StrEq(c.message))) << c.name;
  }
}

TEST(FailureMessages, AnInterpreterThatCannotStartIsNamedWithTheSystemsReason) {
  const InterpreterChoice choice{
      .comspec = "/no/such/interpreter", .shell = "/bin/sh", .path = std::nullopt};
  EXPECT_THAT(
      [&] { RunThroughInterpreter(choice, "true", false, ""); },
      ThrowsMessage<ConsoleFailure>(StrEq("/no/such/interpreter: No such file or directory")));
}

// The failure behind the report is the cause that main writes after it.
TEST(FailureMessages, TheCauseBehindEachReport) {
  struct Case {
    const char* name;
    std::string command;
    std::uint64_t free_memory = 412 * 1024;
    const char* cause;
  } cases[] = {
      {.name = "a drive part without its backslash",
       .command = "A:",
       .cause = "the command line \"A:\" has no \"\\\" after its drive"},
      // 13 digits: "K free" ends in column 79, past the rule's last column.
      {.name = "a free-memory figure too wide for the status line",
       .command = "{COMMENT}",
       .free_memory = 1'000'000'000'000ull * 1024,
       .cause = "negative count of rule characters"},
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    console.files[MenuFileName] = MenuFile({"-Main", "Item", c.command});
    console.free_memory = c.free_memory;
    EXPECT_EQ(RunWholeProgram(console, {Enter}), 1) << c.name;
    EXPECT_EQ(console.FailureCause(), c.cause) << c.name;
  }
}

}  // namespace
}  // namespace dorvalis
