#pragma once
// The terminal types whose descriptions the terminal layer is tried on.

namespace dorvalis {

inline const char* const kTerminalTypesTried[] = {
    "xterm", "xterm-256color", "screen",       "screen-256color", "tmux-256color",
    "putty", "linux",          "rxvt-unicode", "vt100",           "vt220"};

}  // namespace dorvalis
