/*
 * Judges each key by whether ESC came just before it.
 */
#include "terminal/small_terminal_keys.h"

namespace dorvalis {

SmallTerminalKeys::Verdict SmallTerminalKeys::AtNotice(const KeyString& key) {
  const bool quit = escape_seen_ && (key == "Y" || key == "y");
  // Set after the test, which needs the previous key's flag.
  escape_seen_ = key == kEscapeKey;
  return quit ? Verdict::kQuit : Verdict::kDrop;
}

}  // namespace dorvalis
