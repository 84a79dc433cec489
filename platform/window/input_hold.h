// The window runtime's hold on input during a web transfer: while the
// transfer pump handles window messages, the mouse and key input that
// reaches the program's windows is kept back, so that no handler runs inside
// the transfer, and is handed on in its order once the transfer is over.
// Everything else goes through: paints, timers and the window manager's
// close request (which Qt on X11 delivers along with the input), and the
// keys with which a window only closes itself (Esc, Alt+F4).
//
// At most kMaxHeld events are kept; consecutive pointer moves are kept as the
// last of them, and input beyond the bound is dropped. Input for a window
// that has gone or been hidden meanwhile is dropped too.
//
// Internal to the window runtime. Used from the user-interface thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QApplication;
class QEvent;

namespace platform {

class InputHold : public QObject {
 public:
  static constexpr std::size_t kMaxHeld = 10000;

  // Installed as an event filter on `app`, which owns it.
  explicit InputHold(QApplication* app);

  // Runs `pump` with the input held. The held input is handed on (posted to
  // its receivers again) by the first round of the event loop that runs
  // outside of a pump.
  void holdDuring(const std::function<void()>& pump);

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Held {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
  };

  bool heldBack(QObject* receiver, const QEvent* event) const;
  void keep(QObject* receiver, const QEvent* event);
  void postRelease();
  void release();

  bool holding_ = false;
  bool releasePosted_ = false;
  std::vector<Held> held_;
};

}  // namespace platform
