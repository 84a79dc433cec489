// Writes the empty caption straight into the window's X11 properties.

#include "platform/window/x11_caption.h"

#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>
#endif

namespace platform {

#if QT_CONFIG(xcb)
namespace {

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(
      connection, 0, static_cast<uint16_t>(name.size()), name.data());
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t result =
      reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return result;
}

// One text property holding the empty string, terminated as C strings are:
// a property of no bytes counts as no name at all, and window managers
// then show a name of their own ("Unnamed Window").
void setEmptyText(xcb_connection_t* connection, xcb_window_t window,
                  xcb_atom_t property, xcb_atom_t type) {
  static const char kEmpty[1] = {'\0'};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type,
                      8, 1, kEmpty);
}

}  // namespace
#endif

void clearX11Caption(QWidget* window) {
#if QT_CONFIG(xcb)
  auto* x11 =
      qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
              : nullptr;
  if (!x11 || !window || !window->isWindow() ||
      !window->testAttribute(Qt::WA_WState_Created))
    return;
  // The offscreen platform offers the interface too, without a connection.
  xcb_connection_t* connection = x11->connection();
  if (!connection) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
  setEmptyText(connection, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
  setEmptyText(connection, id, XCB_ATOM_WM_ICON_NAME, XCB_ATOM_STRING);
  setEmptyText(connection, id, atom(connection, "_NET_WM_NAME"), utf8);
  setEmptyText(connection, id, atom(connection, "_NET_WM_ICON_NAME"), utf8);
  xcb_flush(connection);
#else
  (void)window;
#endif
}

}  // namespace platform
