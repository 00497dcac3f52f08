#pragma once
// The terminal's description, read once through terminfo: what it can do, and the key
// strings its keys send.
#include <string>
#include <vector>

#include "terminal/key_reader.h"
#include "terminal/renderer.h"

namespace dorvalis {

struct TerminalDescription {
  TerminalStrings strings;
  std::vector<KeySequence> keys;
  int rows_given = 0, columns_given = 0;  // the size it gives, 0 when it gives none
};

// Reads the description of the terminal type (as TERM names it) for the terminal on fd (-1:
// none). utf8 says whether glyphs go out as Unicode. False, with the cause, when the type
// is not known.
bool ReadTerminalDescription(const char* type, int fd, bool utf8, TerminalDescription& out,
                             std::string* cause);

}  // namespace dorvalis
