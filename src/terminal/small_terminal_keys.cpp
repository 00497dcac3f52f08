#include "terminal/small_terminal_keys.h"

#include <utility>

namespace dorvalis {

KeyString SmallTerminalKeys::Filter(const KeyString& key) {
  if (key == KeyString{kEscape}) {
    escape_held_ = true;
    return {};
  }
  if (escape_held_ && (key == "Y" || key == "y")) {
    escape_held_ = false;
    held_key_ = key;
    return KeyString{kEscape};
  }
  escape_held_ = false;
  return {};
}

KeyString SmallTerminalKeys::TakeHeldKey() {
  return std::exchange(held_key_, KeyString{});
}

}  // namespace dorvalis
