#pragma once
// Key strings, what the keyboard hands over for one key: empty when none is waiting, one
// character, or code 0 and the extended code of a cursor or function key. Every named key
// of the program and its tests is made here.
#include <algorithm>
#include <optional>
#include <string>

namespace dorvalis {

using KeyString = std::string;

inline constexpr char kEnter = 13;
inline constexpr char kEscape = 27;
inline constexpr char kBackspace = 8;

// Extended codes of the PC keyboard.
namespace scan {
inline constexpr char kCtrlAt = 3, kBackTab = 15, kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75,
                      kRight = 77, kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82,
                      kDelete = 83, kF1 = 59, kF11 = static_cast<char>(133);
}

inline KeyString CharacterKey(char c) {
  return KeyString(1, c);
}
inline KeyString ExtendedKey(char code) {
  return KeyString{'\0', code};
}
// F1 to F12: the PC keyboard numbers F11 and F12 apart from the first ten.
inline KeyString FunctionKey(int n) {
  return ExtendedKey(static_cast<char>(n <= 10 ? scan::kF1 + n - 1 : scan::kF11 + n - 11));
}

// The documented names of the cursor keys.
inline const KeyString KeyUp = ExtendedKey(scan::kUp);
inline const KeyString KeyDown = ExtendedKey(scan::kDown);
inline const KeyString KeyLeft = ExtendedKey(scan::kLeft);
inline const KeyString KeyRight = ExtendedKey(scan::kRight);
inline const KeyString KeyHome = ExtendedKey(scan::kHome);
inline const KeyString KeyEnd = ExtendedKey(scan::kEnd);

inline const KeyString kEnterKey = CharacterKey(kEnter);
inline const KeyString kEscapeKey = CharacterKey(kEscape);
inline const KeyString kBackspaceKey = CharacterKey(kBackspace);
inline const KeyString kPageUpKey = ExtendedKey(scan::kPageUp);
inline const KeyString kPageDownKey = ExtendedKey(scan::kPageDown);
inline const KeyString kInsertKey = ExtendedKey(scan::kInsert);
inline const KeyString kDeleteKey = ExtendedKey(scan::kDelete);
// Ctrl+L: the whole screen drawn again.
inline const KeyString kRepaintKey = CharacterKey('\x0c');
// An extended key of no meaning: code 0 twice.
inline const KeyString kUnknownKey = ExtendedKey(0);

// A mouse report, while the mouse is asked for: code 0, kMouse, what was done, then the
// column and the row of the screen (from 1; 255 for any beyond). Longer than every key
// string of a key, so that no command takes it for one.
inline constexpr char kMouse = static_cast<char>(0xFE);
// kOther: a release, another button, a click with Shift, Alt or Ctrl, which do nothing.
enum class MouseAction : char { kClick = 'C', kWheelUp = 'U', kWheelDown = 'D', kOther = 'O' };
struct MouseReport {
  MouseAction action;
  int column, row;
};
inline KeyString MouseKey(MouseAction action, int column, int row) {
  auto place = [](int n) { return static_cast<char>(std::clamp(n, 1, 255)); };
  return KeyString{'\0', kMouse, static_cast<char>(action), place(column), place(row)};
}
inline std::optional<MouseReport> MouseReportOf(const KeyString& key) {
  if (key.size() != 5 || key[0] != '\0' || key[1] != kMouse) return std::nullopt;
  return MouseReport{static_cast<MouseAction>(key[2]), static_cast<unsigned char>(key[3]),
                     static_cast<unsigned char>(key[4])};
}

}  // namespace dorvalis
