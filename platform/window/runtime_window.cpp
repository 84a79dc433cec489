// The window runtime's top-level window: its size and placement, its keyboard
// navigation and the key filter that drives it, and its closing.

#include "platform/window/runtime_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMoveEvent>

#include "platform/window/x11_caption.h"

namespace platform {
namespace {

Qt::KeyboardModifiers keyModifiers(const QKeyEvent& key) {
  return key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                            Qt::AltModifier | Qt::MetaModifier);
}

// Looks at every key press of the application before its receiver does and
// takes those that a runtime window handles itself.
class KeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return false;
    auto* window = dynamic_cast<RuntimeWindow*>(widget->window());
    if (!window) return false;
    if (!window->alive()) return true;  // a closed window takes no more input
    return handleKey(window, static_cast<QKeyEvent*>(event));
  }

 private:
  // True when the key was the window's.
  static bool handleKey(RuntimeWindow* window, const QKeyEvent* key) {
    const Qt::KeyboardModifiers mods = keyModifiers(*key);
    const int k = key->key();
    if (k == Qt::Key_Tab && mods == Qt::NoModifier) {
      window->moveFocus(true);
      return true;
    }
    if ((k == Qt::Key_Backtab || k == Qt::Key_Tab) &&
        mods == Qt::ShiftModifier) {
      window->moveFocus(false);
      return true;
    }
    if (isCloseKey(*key)) {
      window->close();
      return true;
    }
    return false;  // Enter, F1 and everything else go to the focused component
  }
};

}  // namespace

RuntimeWindow::RuntimeWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint) {}

RuntimeWindow::~RuntimeWindow() { markGone(); }

void RuntimeWindow::setNavigation(
    std::vector<std::pair<QWidget*, bool>> navigation) {
  navigation_.assign(navigation.begin(), navigation.end());
  QWidget* previous = nullptr;
  for (auto& [widget, tabStop] : navigation_) {
    if (!tabStop) continue;
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

void RuntimeWindow::showAt(Placement placement) {
  placement_ = placement;
  // Created with the outer rectangle; once a frame shows, set it once more.
  setFixedSize(outerSize_);
  move(placement_.left, placement_.top);
  for (auto& [widget, tabStop] : navigation_) {
    if (widget && tabStop && widget->isEnabled()) {
      widget->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
  show();
  fitOuterSize();
  raise();
  activateWindow();
}

void RuntimeWindow::moveFocus(bool forward) {
  const int n = static_cast<int>(navigation_.size());
  if (n == 0) return;
  QWidget* focused = QApplication::focusWidget();
  int current = -1;
  for (int i = 0; i < n; ++i) {
    QWidget* w = navigation_[i].first;
    if (w && focused && (w == focused || w->isAncestorOf(focused))) current = i;
  }
  for (int step = 1; step <= n; ++step) {
    int i;
    if (current < 0)
      i = forward ? step - 1 : n - step;
    else
      i = ((current + (forward ? step : -step)) % n + n) % n;
    QWidget* w = navigation_[i].first;
    if (w && navigation_[i].second && w->isVisible() && w->isEnabled()) {
      setAttribute(Qt::WA_KeyboardFocusChange);  // as the toolkit's own Tab
      w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
}

// The toolkit names a native window with an empty title after the
// application whenever it is created or its title is set; the name is
// emptied again right after either.
bool RuntimeWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if ((event->type() == QEvent::WinIdChange ||
       event->type() == QEvent::WindowTitleChange) &&
      windowTitle().isEmpty())
    clearX11Caption(this);
  return handled;
}

void RuntimeWindow::closeEvent(QCloseEvent* event) {
  event->accept();  // nothing asks: closing is immediate
  markGone();
  deleteLater();
}

void RuntimeWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  fitOuterSize();  // a window manager may add its frame only after the show
}

void RuntimeWindow::markGone() {
  if (!alive_) return;
  alive_ = false;
  if (onGone) onGone();
}

// Gives the window its outer size once its frame is known: the client area
// is the outer size less the frame, then the rectangle is set once more.
void RuntimeWindow::fitOuterSize() {
  if (sizeChecked_ || !isVisible()) return;
  const QSize frame = frameGeometry().size();
  if (frame == outerSize_) return;
  if (frame == size() && outerSize_ == size()) return;  // no frame (yet)
  sizeChecked_ = true;
  const QSize extra = frame - size();
  setFixedSize(outerSize_ - extra);
  move(placement_.left, placement_.top);
}

// Esc from any component, and Alt+F4 also where no window manager takes it.
bool isCloseKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers mods = keyModifiers(key);
  return (key.key() == Qt::Key_Escape && mods == Qt::NoModifier) ||
         (key.key() == Qt::Key_F4 && mods == Qt::AltModifier);
}

QObject* installWindowKeyFilter(QApplication* app) {
  auto* filter = new KeyFilter(app);
  app->installEventFilter(filter);
  return filter;
}

}  // namespace platform
