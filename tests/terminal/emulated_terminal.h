#pragma once
// A terminal emulator (libvterm) that the renderer's bytes are replayed through, and the
// comparison of what it shows with the screen model, cell for cell, in its colours. Shared
// by the terminal tests and the renderer's fuzz target.
#include <vterm.h>

#include <cstdint>
#include <string>

#include "console/screen_model.h"
#include "terminal/renderer.h"

namespace dorvalis {

class Emulator {
 public:
  Emulator(int rows, int columns, bool utf8);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;
  void Write(const std::string& bytes);
  VTermScreenCell At(int row, int column) const;
  VTermPos Cursor() const;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// Where the emulator's lines x columns differ from the model (and, outside the model, from
// the background outside_back, a PC colour or -1 for the terminal's own), as "N cells
// differ, first ..."; "" when none.
std::string Differences(const TerminalStrings& strings, const Emulator& emulator,
                        const ScreenModel& model, int lines, int columns, int outside_back);

// The background outside the model after a Repaint of this screen: its bottom-left cell's
// where the terminal erases in the background colour, else the terminal's own.
int OutsideBack(const TerminalStrings& strings, const ScreenModel& repainted);

}  // namespace dorvalis
