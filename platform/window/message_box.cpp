// The message box: its frame hints, its button and its width.

#include "platform/window/message_box.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace platform {

RuntimeMessageBox::RuntimeMessageBox(const QString& caption,
                                     const QString& text)
    : QMessageBox(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, nullptr,
                  Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowCloseButtonHint) {
  setTextFormat(Qt::PlainText);
  setWindowModality(Qt::ApplicationModal);
  // Some styles give the standard buttons pictures; this one shows text only.
  if (QAbstractButton* ok = button(QMessageBox::Ok)) ok->setIcon(QIcon());
}

int RuntimeMessageBox::captionWidth() const {
  QFont font = this->font();
  font.setBold(true);
  const int text = QFontMetrics(font).horizontalAdvance(windowTitle());
  const int bar =
      style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  // An icon and three buttons, each about a bar's height wide, and half a
  // bar of margin on either side.
  return text + 5 * bar;
}

// The toolkit sizes the box afresh when it is shown and on every layout
// request, allowing its caption only a small fixed margin; each time, the
// box is widened to the caption's width.
bool RuntimeMessageBox::event(QEvent* event) {
  const bool handled = QMessageBox::event(event);
  if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
    fitCaption();
  return handled;
}

void RuntimeMessageBox::fitCaption() {
  int wanted = captionWidth();
  if (const QScreen* screen = this->screen())
    wanted = std::min(wanted, screen->availableGeometry().width());
  if (width() >= wanted) return;
  const int height = layout() && layout()->hasHeightForWidth()
                         ? layout()->totalHeightForWidth(wanted)
                         : this->height();
  setFixedSize(wanted, height);
}

}  // namespace platform
