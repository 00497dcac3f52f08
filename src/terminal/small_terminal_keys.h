#pragma once
// Keys typed while a terminal too small for the menu shows its notice: nobody can see what
// they would do, so only the way out gets through, ESC and then Y, as two keys.
#include "console/console.h"

namespace dorvalis {

class SmallTerminalKeys {
 public:
  // The key to hand on now for a key typed at the notice, or empty when it is dropped. An
  // ESC is held until the next key: a Y then hands on the ESC, and the Y after it.
  KeyString Filter(const KeyString& key);
  // The Y that follows a held ESC, once.
  bool HasHeldKey() const { return !held_key_.empty(); }
  KeyString TakeHeldKey();

 private:
  bool escape_held_ = false;  // an ESC waiting for its Y
  KeyString held_key_;        // the Y, handed on after the ESC
};

}  // namespace dorvalis
