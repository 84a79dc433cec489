// Reading the X server behind the application, for tests on a real one.

#include "platform/testing/x11_server.h"

#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace x11_testing {

// Atom and property lookups run over the application's own xcb connection, so a QGuiApplication on
// the xcb platform must exist first; each lookup sends its request and blocks until the reply
// arrives.
xcb_connection_t* connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
      ->connection();
}

xcb_window_t rootWindow() {
  // Takes the first screen's root; the setup data belongs to the connection and is not freed.
  return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

xcb_atom_t atom(const char* name) {
  // The 0 lets the server create an atom for an unknown name.
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(
      connection(), 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection(), cookie, nullptr);
  const xcb_atom_t result =
      reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return result;
}

std::optional<QByteArray> windowProperty(xcb_window_t window,
                                         const char* name) {
  // Reads without deleting; the length counts 4-byte units, so 1 << 16 returns at most 262144
  // bytes.
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection(), 0, window, atom(name),
                       XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16);
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(connection(), cookie, nullptr);
  std::optional<QByteArray> result;
  // A property that exists with no bytes gives an empty array, not nullopt.
  if (reply && reply->type != XCB_ATOM_NONE) {
    const int bytes = xcb_get_property_value_length(reply);
    result = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                        bytes);
  }
  std::free(reply);
  return result;
}

bool windowManagerRuns() {
  return windowProperty(rootWindow(), "_NET_SUPPORTING_WM_CHECK").has_value();
}

}  // namespace x11_testing
