// The hooks through which non-window code lets pending window messages be
// handled: all of them between steps of a handler, or only those that run no
// handler while a web transfer waits. Each does nothing until the window
// runtime installs its pump.
//
// Used from the user-interface thread only.
#pragma once

#include <functional>

namespace platform {

// Handles the pending window messages, through the installed pump.
void processEvents();

// Installs `pump` as what processEvents() runs; an empty function uninstalls.
void installEventPump(std::function<void()> pump);

// For a transfer that is under way: lets the windows repaint and take a close
// (the close button, Alt+F4 or Esc), but runs no handler inside: other mouse
// and key input waits, in its order, until the next processEvents or the
// message loop. Returns false once no window of the program is left, telling
// the transfer to give up; true while one is, and always true while no
// transfer pump is installed.
// Example: an HTTP client calls it about every 10 ms while a site is silent,
// and aborts the transfer when it gives false.
bool pumpDuringTransfer();

// Installs `pump` as what pumpDuringTransfer() runs; an empty function
// uninstalls.
void installTransferPump(std::function<bool()> pump);

}  // namespace platform
