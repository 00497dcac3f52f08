// The renderer on two screens drawn from the input, for a terminal type of the table in a
// UTF-8 or a C locale and a terminal size: its bytes, replayed through a terminal emulator
// (libvterm), must show the first screen, then the second (with the cursor where the model
// has it, when shown; on a terminal of 24 lines, rows 1 to 24), and an update with nothing
// changed sends nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "emulated_terminal.h"
#include "terminal/renderer.h"
#include "terminal/terminfo.h"
#include "terminal_types.h"

namespace {

using dorvalis::kTerminalTypesTried;
constexpr int kTypes = sizeof kTerminalTypesTried / sizeof kTerminalTypesTried[0];

// Terminal sizes: the model's own, one of 24 lines that shows rows 1 to 24, and larger
// ones with an area outside the model.
struct Size {
  int lines, columns;
};
constexpr Size kSizes[] = {{25, 80}, {24, 80}, {26, 81}, {30, 100}};

// The descriptions, read once: [type][utf8].
std::unique_ptr<dorvalis::TerminalDescription> descriptions[kTypes][2];

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// Drawing operations on the screen, as the program's console makes them.
void Draw(FuzzedDataProvider& input, dorvalis::ScreenModel& screen, int operations) {
  for (int i = 0; i < operations && input.remaining_bytes() > 0; ++i) {
    try {
      switch (input.ConsumeIntegralInRange(0, 6)) {
        case 0:
          screen.PutText(input.ConsumeRandomLengthString(100));
          break;
        case 1: {
          // A run of one glyph: blanks to erase, a row filled to its end.
          int count = input.ConsumeIntegralInRange(1, 80);
          screen.PutText(std::string(count, input.ConsumeIntegral<char>()));
          break;
        }
        case 2:
          screen.MoveCursor(input.ConsumeIntegralInRange(1, dorvalis::kRows),
                            input.ConsumeIntegralInRange(1, dorvalis::kColumns));
          break;
        case 3:
          screen.SetColours(input.ConsumeIntegralInRange(0, 31),
                            input.ConsumeIntegralInRange(0, 7));
          break;
        case 4:
          screen.NewLine();
          break;
        case 5:
          screen.EraseBack();
          break;
        case 6:
          screen.ClearScreen();
          break;
      }
    } catch (const dorvalis::ConsoleFailure&) {
    }
  }
}

void CheckShown(const dorvalis::TerminalStrings& strings, const dorvalis::Emulator& emulator,
                const dorvalis::ScreenModel& screen, const Size& size, int outside_back,
                bool show_cursor, const char* which) {
  std::string differences =
      dorvalis::Differences(strings, emulator, screen, size.lines, size.columns, outside_back);
  if (!differences.empty()) Fail(std::string(which) + " screen: " + differences);
  if (!show_cursor || screen.CursorRow() > size.lines) return;
  VTermPos cursor = emulator.Cursor();
  if (cursor.row + 1 != screen.CursorRow() || cursor.col + 1 != screen.CursorColumn())
    Fail(std::string(which) + " screen: the cursor is elsewhere");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int type = 0; type < kTypes; ++type) {
    for (int utf8 = 0; utf8 < 2; ++utf8) {
      auto description = std::make_unique<dorvalis::TerminalDescription>();
      std::string cause;
      if (!dorvalis::ReadTerminalDescription(kTerminalTypesTried[type], -1, utf8 == 1, *description,
                                             &cause))
        Fail(cause);
      descriptions[type][utf8] = std::move(description);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int type = input.ConsumeIntegralInRange(0, kTypes - 1);
  const bool utf8 = input.ConsumeBool();
  const Size& terminal =
      kSizes[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kSizes) - 1)];
  const bool show_cursor = input.ConsumeBool();
  const int first_operations = input.ConsumeIntegralInRange(0, 16);
  const dorvalis::TerminalStrings& strings = descriptions[type][utf8]->strings;

  dorvalis::ScreenModel first;
  Draw(input, first, first_operations);
  dorvalis::ScreenModel second = first;
  Draw(input, second, 64);

  dorvalis::Renderer renderer(strings);
  dorvalis::Emulator emulator(terminal.lines, terminal.columns, strings.utf8);
  std::string bytes = strings.enter_ca + strings.enable_acs;
  // The area outside the model keeps the colour that the first screen's repaint gave it.
  const int outside_back = dorvalis::OutsideBack(strings, first);
  renderer.Repaint(first, terminal.lines, terminal.columns, bytes);
  renderer.Update(first, show_cursor, bytes);
  emulator.Write(bytes);
  CheckShown(strings, emulator, first, terminal, outside_back, show_cursor, "first");

  bytes.clear();
  renderer.Update(second, show_cursor, bytes);
  emulator.Write(bytes);
  CheckShown(strings, emulator, second, terminal, outside_back, show_cursor, "second");

  bytes.clear();
  renderer.Update(second, show_cursor, bytes);
  if (!bytes.empty()) Fail("an update with nothing changed sent bytes");
  return 0;
}
