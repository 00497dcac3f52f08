// The screen model's writing operations on arbitrary texts and positions: no write outside
// the 80 x 25 cells (the cell array is bounds-checked in this build), the cursor always on
// the screen, and out-of-range arguments refused.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "console/screen_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  dorvalis::ScreenModel screen;
  while (input.remaining_bytes() > 0) {
    try {
      switch (input.ConsumeIntegralInRange(0, 7)) {
        case 0:
          screen.PutText(input.ConsumeRandomLengthString(200));
          break;
        case 1:
          screen.PutNumber(input.ConsumeIntegral<long>());
          break;
        case 2:
          screen.NewLine();
          break;
        case 3:
          screen.TabTo(input.ConsumeIntegralInRange(-5, 90));
          break;
        case 4:
          screen.MoveCursor(input.ConsumeIntegralInRange(-2, 28),
                            input.ConsumeIntegralInRange(-2, 84));
          break;
        case 5:
          screen.SetColours(input.ConsumeIntegralInRange(-2, 40),
                            input.ConsumeIntegralInRange(-2, 20));
          break;
        case 6:
          screen.EraseBack();
          break;
        case 7:
          screen.ClearScreen();
          break;
      }
    } catch (const dorvalis::ConsoleFailure&) {
    }
    if (screen.CursorRow() < 1 || screen.CursorRow() > dorvalis::kRows) std::abort();
    if (screen.CursorColumn() < 1 || screen.CursorColumn() > dorvalis::kColumns) std::abort();
    const dorvalis::Cell& cell = screen.At(screen.CursorRow(), screen.CursorColumn());
    if (cell.fore > 15 || cell.back > 7) std::abort();
  }
  return 0;
}
