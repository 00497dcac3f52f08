#pragma once
// The terminal types whose descriptions the terminal layer is tried on: the one list of them.

namespace dorvalis {

inline const char* const kTerminalTypesTried[] = {
    "xterm", "xterm-256color", "screen",       "screen-256color", "tmux-256color",
    "putty", "linux",          "rxvt-unicode", "vt100",           "vt220"};

// Of those, Debian's entries for the terminals people run the program in: the end-to-end
// tests run it under each in tmux.
inline const char* const kTerminalTypesInTmux[] = {"xterm-256color", "screen-256color", "putty",
                                                   "linux"};

}  // namespace dorvalis
