// The hook through which non-window code lets pending window messages be
// handled. It does nothing until the window runtime installs its pump.
// Used from the user-interface thread only.
#pragma once

#include <functional>

namespace platform {

// Handles the pending window messages, through the installed pump.
void processEvents();

// Installs `pump` as what processEvents() runs; an empty function uninstalls.
void installEventPump(std::function<void()> pump);

}  // namespace platform
