// The window runtime's top-level window: a fixed-size window of a given outer
// size, centred where it is told, with its own keyboard navigation (Tab and
// Shift+Tab through its tab stops, Esc and Alt+F4 to close) and immediate
// closing. An empty title shows no caption text, under X11 too.
//
// Internal to the window runtime. Used from the user-interface thread only.
#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "platform/window/window_runtime.h"

class QApplication;
class QKeyEvent;

namespace platform {

class RuntimeWindow : public QWidget {
 public:
  RuntimeWindow();
  ~RuntimeWindow() override;

  // False once the window has been closed or destroyed.
  bool alive() const { return alive_; }
  // Called once when the window is closed (or destroyed unclosed), before it
  // is deleted.
  std::function<void()> onGone;

  // The outer size, caption and frame included, that showAt gives the window.
  void setOuterSize(QSize size) { outerSize_ = size; }
  QSize outerSize() const { return outerSize_; }

  // The components in keyboard navigation order, each with whether it is a
  // tab stop; the tab stops are chained in that order.
  void setNavigation(std::vector<std::pair<QWidget*, bool>> navigation);

  // Shows the window with its outer rectangle at `placement`, activated, the
  // focus in the first enabled tab stop.
  void showAt(Placement placement);

  // Tab and Shift+Tab: the next (previous) component in navigation order that
  // is a tab stop, visible and enabled, wrapping around.
  void moveFocus(bool forward);

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void markGone();
  void fitOuterSize();

  bool alive_ = true;
  QSize outerSize_;
  Placement placement_;
  bool sizeChecked_ = false;
  std::vector<std::pair<QPointer<QWidget>, bool>> navigation_;
};

// True for the keys with which a runtime window closes itself, and does
// nothing else, from any of its components: Esc and Alt+F4.
bool isCloseKey(const QKeyEvent& key);

// Installs on `app` the filter through which each runtime window sees every
// key press meant for itself or a component before the component does, also
// inside processEvents. Gives the filter, owned by `app`.
QObject* installWindowKeyFilter(QApplication* app);

}  // namespace platform
