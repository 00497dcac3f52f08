#pragma once
// The menu screen: title line, menu-title grid, rule, item list window (rows 6-21),
// status line with the clock (row 22) and the help line, which is also the prompt line
// (row 23).
#include <string>
#include <string_view>

#include "state/program.h"

namespace dorvalis {

inline constexpr unsigned char kRuleChar = 196;

extern const std::string TitleLine;      // 79 characters
extern const std::string RuleLine;       // 79 rule characters
extern const std::string ArrowHelpText;  // 21 characters
extern const std::string kKeyHelpText;   // 46 characters
extern const std::string TitlePad;       // 20 blanks

void DrawFrame(Program& program);
void RefreshClock(Program& program);
void ClearPromptLine(Program& program);
// After a prompt that was left: the whole prompt row blank, columns 79 and 80 too, which a
// long message reaches and the help line does not cover; the cursor at its start.
void ClearLeftPrompt(Program& program);
void DrawItemList(Program& program);

// In the screen-reader mode, the cursor to the start of the selected item's title, where a
// screen reader or a braille display follows it; otherwise nothing.
void PlaceReaderCursor(Program& program);

// A notice on the prompt line that waits for a key: from the notice column, or further
// left when it would not fit before column 79. The prompt line is blanked again after it.
void ShowNotice(Program& program, const std::string& text);

// A notice of what was not done and why, "WHAT: WHY. Press a key.", with the why shortened
// in its middle when the whole does not fit on the prompt line.
void ShowNotDone(Program& program, std::string_view what, std::string_view why);

}  // namespace dorvalis
