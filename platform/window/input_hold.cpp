// The hold on input during a web transfer: which events it keeps back, and
// how they are handed on afterwards.

#include "platform/window/input_hold.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <utility>

#include "platform/window/runtime_window.h"

namespace platform {
namespace {

// The event that asks the hold to hand its input on.
QEvent::Type releaseType() {
  static const auto type =
      static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// Input that the toolkit sends to a native window, from which the widgets
// get it.
bool isWindowInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
      return true;
    default:
      return false;
  }
}

// Input that reaches a widget straight from the toolkit: a matched key
// shortcut (a button's "&" mnemonic clicks it) and input-method text.
bool isWidgetInput(QEvent::Type type) {
  return type == QEvent::Shortcut || type == QEvent::InputMethod;
}

// True when `window` is the native window of a live runtime window.
bool isRuntimeWindow(const QObject* window) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowHandle() != window) continue;
    auto* runtimeWindow = dynamic_cast<RuntimeWindow*>(widget);
    return runtimeWindow && runtimeWindow->alive();
  }
  return false;
}

bool shown(const QObject* receiver) {
  if (receiver->isWindowType())
    return static_cast<const QWindow*>(receiver)->isVisible();
  if (receiver->isWidgetType())
    return static_cast<const QWidget*>(receiver)->isVisible();
  return true;
}

// True when `event` only moves the pointer on from where `last` left it.
bool movesOn(const QEvent* last, const QEvent* event) {
  return last->type() == QEvent::MouseMove &&
         event->type() == QEvent::MouseMove &&
         static_cast<const QMouseEvent*>(last)->buttons() ==
             static_cast<const QMouseEvent*>(event)->buttons();
}

}  // namespace

InputHold::InputHold(QApplication* app) : QObject(app) {
  app->installEventFilter(this);
}

void InputHold::holdDuring(const std::function<void()>& pump) {
  const bool outer = !holding_;
  holding_ = true;
  pump();
  if (outer) holding_ = false;
}

bool InputHold::eventFilter(QObject* receiver, QEvent* event) {
  if (!holding_ || !heldBack(receiver, event)) return false;
  keep(receiver, event);
  return true;
}

bool InputHold::heldBack(QObject* receiver, const QEvent* event) const {
  const QEvent::Type type = event->type();
  if (isWidgetInput(type)) return true;
  if (!receiver->isWindowType() || !isWindowInput(type)) return false;
  // The window's own filter turns this key into a close and nothing else.
  return !(type == QEvent::KeyPress &&
           isCloseKey(*static_cast<const QKeyEvent*>(event)) &&
           isRuntimeWindow(receiver));
}

void InputHold::keep(QObject* receiver, const QEvent* event) {
  if (!held_.empty() && held_.back().receiver == receiver &&
      movesOn(held_.back().event.get(), event)) {
    held_.back().event.reset(event->clone());  // only the last position counts
  } else if (held_.size() < kMaxHeld) {
    held_.push_back(Held{receiver, std::unique_ptr<QEvent>(event->clone())});
  }
  postRelease();
}

void InputHold::postRelease() {
  if (releasePosted_) return;
  releasePosted_ = true;
  QCoreApplication::postEvent(this, new QEvent(releaseType()));
}

bool InputHold::event(QEvent* event) {
  if (event->type() != releaseType()) return QObject::event(event);
  releasePosted_ = false;
  // Still inside a transfer: events posted while posted events are sent wait
  // for the next round, so this comes back once the pump has returned.
  if (holding_)
    postRelease();
  else
    release();
  return true;
}

void InputHold::release() {
  std::vector<Held> held = std::move(held_);
  held_.clear();
  for (Held& h : held) {
    if (h.receiver && shown(h.receiver))
      QCoreApplication::postEvent(h.receiver, h.event.release());
  }
}

}  // namespace platform
