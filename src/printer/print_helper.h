#pragma once
// The print helper, dorvalis-print: the program is linked statically and so cannot load
// libcups, the helper is linked dynamically and can. Its protocol:
//
//   dorvalis-print          no arguments; the print settings come from the environment
//   standard input          the job (code page 437 text, lines ended by CR LF), up to its end
//   exit status 0           printed
//   exit status 1           not printed; standard output holds the cause as one line
//
// Any other ending (another status, a signal) is a failure of the helper itself; what it
// wrote on standard error then tells why.
#include <string>

#include "console/print_outcome.h"

namespace dorvalis {

inline constexpr const char* kPrintHelperName = "dorvalis-print";

// The helper beside the running program when there is one there, else the installed one.
std::string PrintHelperPath();

// Runs the helper at `helper` on the job and waits for it to end. When it cannot be run or
// fails itself, the cause says so.
PrintOutcome SubmitThroughPrintHelper(const std::string& helper, const std::string& job);

}  // namespace dorvalis
