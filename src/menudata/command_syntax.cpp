/*
 * Takes an item's command line apart by cutting pieces off one shrinking view from both ends, and
 * answers two questions about the program text that is left.
 */
#include "menudata/command_syntax.h"

#include "text/text.h"

namespace dorvalis {

CommandPieces SplitCommandLine(std::string_view line) {
  CommandPieces pieces;
  std::string_view text = line;
  if (FindText(text, ":") == 2) {
    pieces.drive_part = text.substr(0, 3);
    if (text.size() < 3) {
      pieces.drive_too_short = true;
      return pieces;
    }
    text.remove_prefix(3);
  }
  if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (int p = FindText(text, "\\ "); p > 0) {
    pieces.directory = text.substr(0, static_cast<std::size_t>(p - 1));
    text.remove_prefix(static_cast<std::size_t>(p));  // the blank after it stays
  }
  // Cut before ">" is looked for, so the message never holds the "<" and anything after it is
  // dropped.
  if (int p = FindText(text, "<"); p > 0) {
    pieces.pause = true;
    text = text.substr(0, static_cast<std::size_t>(p - 1));
  }
  if (int p = FindText(text, ">"); p > 0) {
    pieces.message = text.substr(static_cast<std::size_t>(p));
    text = text.substr(0, static_cast<std::size_t>(p - 1));
  }
  pieces.program = text;
  return pieces;
}

bool ProgramTextIsBlank(std::string_view program) {
  return program.find_first_not_of(' ') == std::string_view::npos;
}

bool ProgramTextLeavesQuoteOpen(std::string_view program) {
  char quote = 0;  // the quote the shell is inside, or 0
  for (std::size_t i = 0; i < program.size(); ++i) {
    const char c = program[i];
    // Tested before the backslash, which escapes nothing inside single quotes.
    if (quote == '\'') {
      if (c == '\'') quote = 0;
    } else if (c == '\\') {
      ++i;  // escapes what follows, inside double quotes too (or stands for itself there)
    } else if (quote == '"') {
      if (c == '"') quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    }
  }
  return quote != 0;
}

}  // namespace dorvalis
