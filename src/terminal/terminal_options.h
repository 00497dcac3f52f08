#pragma once
// How the real console uses the terminal and runs commands: a plain value that the command
// line and the environment fill (app/command_line), so that the console reads no variable of
// its own.
#include <chrono>
#include <string>

#include "system/real_world.h"

namespace dorvalis {

struct TerminalOptions {
  std::string type;          // TERM: the terminal's description; empty or "dumb" is none
  bool utf8 = false;         // the locale is UTF-8: glyphs out and keys in as UTF-8
  bool no_colour = false;    // NO_COLOR: attributes instead of colours, as without colours
  bool show_cursor = false;  // the screen-reader mode: the cursor always shown
  // The screen-reader mode: Ctrl+L and a resize at the menu's wait come to the menu as
  // kRepaintKey, which draws the whole frame again with the status line's figures read anew.
  bool menu_redraws = false;
  bool mouse = false;       // mouse reports while the menu is on the terminal
  bool idle_watch = false;  // TMOUT: each key's time is kept (else a key reads no clock)
  // The status line is written with the frame alone: the menu's wait does not end at the
  // second's turn for the clock, only for a key (and, with TMOUT, for its count).
  bool quiet_status = false;
  // ESCDELAY: how long an ESC waits for the rest of a key's sequence (0-10,000 ms).
  std::chrono::milliseconds escape_delay{25};
  InterpreterChoice interpreter;  // COMSPEC, SHELL and PATH, for each item's command line
};

}  // namespace dorvalis
