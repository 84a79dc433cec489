// The X server behind the application, as tests on a real one read and ask
// it: atoms, window properties, the root window and its window manager.
//
// For tests only, on the xcb platform. Used from the user-interface thread
// only.
#pragma once

#include <xcb/xcb.h>

#include <QByteArray>
#include <optional>

namespace x11_testing {

// The application's own connection to the X server.
xcb_connection_t* connection();

xcb_window_t rootWindow();

xcb_atom_t atom(const char* name);

// The bytes of a window property; nothing when the window has none.
std::optional<QByteArray> windowProperty(xcb_window_t window, const char* name);

// True when a window manager has announced itself on the root window.
bool windowManagerRuns();

}  // namespace x11_testing
