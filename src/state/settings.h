#pragma once
// What the person who deploys the menu may set for it (options and the environment).

namespace dorvalis {

// The three colours of the screen, numbers 0-15 of the text palette.
struct Colours {
  int fore = 14;    // normal text; the background of a highlight
  int back = 1;     // the screen's background; the text of a highlight
  int accent = 12;  // the title, the rules and the status line
  bool operator==(const Colours&) const = default;
};

// TMOUT beyond this many seconds (about 68 years) counts as this many.
inline constexpr long kMaxIdleSeconds = 2147483647;

struct Settings {
  Colours colours;
  // For screen readers and braille displays: the cursor on the selected item, in a prompt or on
  // a question's answer; a key changes the text of no row but the selected one's, and the
  // status line is written with the whole frame alone, its figures apart (screen/drawn.h).
  bool screen_reader = false;
  int idle_seconds = 0;  // TMOUT: the session ends after this long without a key; 0 never
  // The date, the time and the free memory written with the frame alone (start-up, after a
  // key, after an item), never while the menu waits: nothing is written to an idle terminal,
  // for recorded sessions and, with the screen-reader mode, for readers that speak or follow
  // what is written.
  bool quiet_status = false;
};

inline bool StatusLineIsQuiet(const Settings& settings) {
  return settings.quiet_status || settings.screen_reader;
}

}  // namespace dorvalis
