#pragma once
// The print system: hands a printed listing to the CUPS default destination.
#include <string>

#include "console/print_outcome.h"

namespace dorvalis {

// Submits `job` (code page 437 text, lines ended by CR LF) as one text job to the default
// destination, chosen as lp chooses it (lpoptions, LPDEST, PRINTER): a raw queue gets its
// bytes unchanged, any other queue the same text in UTF-8. libcups is loaded on the first
// call, not at start-up. No step waits longer than about `timeout_seconds` for the scheduler.
// When not printed, the cause is the print system's own words where it gave any.
PrintOutcome SubmitToPrintSystem(const std::string& job, double timeout_seconds = 5.0);

}  // namespace dorvalis
