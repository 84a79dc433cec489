// The caption of a window as an X11 window manager reads it.
//
// The toolkit never hands an X11 window manager an empty title: a window
// whose title is empty is named after the application instead. A window
// meant to show no caption text gets its name properties written here.
//
// Internal to the window runtime. Used from the user-interface thread only.
#pragma once

class QWidget;

namespace platform {

// When `window` is a created top-level window on an X11 server, sets its
// name and icon name (WM_NAME, _NET_WM_NAME, WM_ICON_NAME, _NET_WM_ICON_NAME)
// to the empty text, so that its caption and taskbar entry show none. Does
// nothing on other platforms or before the native window exists. Example:
// after `window->winId()`, `xprop WM_NAME` on it shows `WM_NAME = ""`.
void clearX11Caption(QWidget* window);

}  // namespace platform
