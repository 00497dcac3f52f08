#pragma once
// An item's command line taken apart, as running it and checking the menu file both read it:
//   [Drive:Path\] Filename.Ext [Parameters] [>Message] [<]
// The keywords {COMMENT} and {REREAD} are told apart before this.
#include <optional>
#include <string_view>

namespace dorvalis {

struct CommandPieces {
  // "X:\" when the line's first ":" is its 2nd character (the whole line when shorter).
  std::optional<std::string_view> drive_part;
  bool drive_too_short = false;  // "A:": the run fails after the drive's two steps
  // The directory before the first "\ ", without that backslash.
  std::optional<std::string_view> directory;
  std::string_view program;  // program and parameters: what stays before ">"
  // What follows the first ">": the prompt (empty asks "Enter Parameter: ").
  std::optional<std::string_view> message;
  bool pause = false;  // a "<" was cut off
};

// The pieces of a command line that is not a keyword. Views into `line`.
CommandPieces SplitCommandLine(std::string_view line);

// Whether the program text holds nothing but blanks: the reply, or nothing, would then be
// the whole command.
bool ProgramTextIsBlank(std::string_view program);

// Whether the shell would still be inside a quote at the end of the program text: a reply
// after it would be read inside that quote, where its own quotes could end it.
bool ProgramTextLeavesQuoteOpen(std::string_view program);

}  // namespace dorvalis
