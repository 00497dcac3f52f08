#pragma once
// Keys typed while a terminal too small for the menu shows its notice: nobody can see what
// they would do, so only the way out gets through, ESC and then Y, which ends the program
// from whatever state the notice hides (a prompt, a question, a notice); every other key is
// dropped, and the state goes on as it was once the terminal is large enough.
#include "console/keys.h"

namespace dorvalis {

class SmallTerminalKeys {
 public:
  enum class Verdict { kDrop, kQuit };
  // A key typed at the notice.
  Verdict AtNotice(const KeyString& key);
  // A key that goes through while the terminal is small but a child's output, with the
  // pause, is on show instead of the notice: an ESC among them still counts for the Y that
  // follows it at the notice.
  void PassedBy(const KeyString& key) { escape_seen_ = key == kEscapeKey; }
  // A key taken at a size the menu fits: what came before no longer counts.
  void Forget() { escape_seen_ = false; }

 private:
  bool escape_seen_ = false;  // the last key was an ESC, waiting for its Y
};

}  // namespace dorvalis
