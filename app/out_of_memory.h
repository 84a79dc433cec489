// What the program does when memory runs out: it stops after a fatal error
// message, as it does for no other failure. Used from the user-interface
// thread only.
#pragma once

// Installs the handler that operator new calls when it cannot allocate, and
// sets aside a reserve for it. The handler gives the reserve back, writes one
// line to standard error, shows the message in a message box where one can
// still be shown (an application object exists and the box can be built),
// and ends the process with exit code kOutOfMemoryExitCode, running no
// destructors. Installing again keeps one reserve.
// Example: after installOutOfMemoryHandler(), `new char[SIZE_MAX / 2]` ends
// the process with code 3 and the line "courselinks: out of memory".
void installOutOfMemoryHandler();

inline constexpr int kOutOfMemoryExitCode = 3;
