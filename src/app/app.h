#pragma once
// Start-up, the main key loop with its dispatch, and the quit question.
#include "state/program.h"

namespace dorvalis {

// Runs the whole program on the console, from start-up to its end, and returns the exit
// status: 0 after the quit question, 1 after a failure report.
int RunDorvalis(Console& console, const Settings& settings = {});

// The steps, for tests that drive them one by one.
void StartUp(Program& program);
void RunMainLoop(Program& program);
void WaitForKey(Program& program);
void DispatchKey(Program& program);
void ConfirmQuit(Program& program);

}  // namespace dorvalis
