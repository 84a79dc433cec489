// The list view's vertical scroll bar: what a change of range or steps
// repaints.

#include "platform/window/list_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

namespace platform {

void ListScrollBar::sliderChange(SliderChange change) {
  if ((change == SliderRangeChange || change == SliderStepsChange) &&
      painted_) {
    const Look now = look();
    if (!now.transient) {
      if (now == shown_) return;
      const QRect strip = changedStrip(now);
      if (!strip.isEmpty()) {
        update(strip);
        return;
      }
    }
  }
  QScrollBar::sliderChange(change);
}

void ListScrollBar::paintEvent(QPaintEvent* event) {
  shown_ = look();
  painted_ = true;
  QScrollBar::paintEvent(event);
}

ListScrollBar::Look ListScrollBar::look() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  Look l;
  l.rect = option.rect;
  l.slider = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                     QStyle::SC_ScrollBarSlider, this);
  l.state = static_cast<int>(option.state);
  l.activeSubControls = static_cast<int>(option.activeSubControls);
  l.atMinimum = option.sliderValue == option.minimum;
  l.atMaximum = option.sliderValue == option.maximum;
  l.noRange = option.minimum == option.maximum;
  l.transient =
      style()->styleHint(QStyle::SH_ScrollBar_Transient, &option, this) != 0;
  return l;
}

// The part of the bar that differs between the last painted look and `now`
// when only one end of the slider has moved: a strip across the bar from
// one place of that end to the other, widened on both sides by the bar's
// thickness, since styles draw the slider and the groove alike all along
// their length except near the slider's ends (rounded corners, edge lines).
// Empty when anything else differs.
QRect ListScrollBar::changedStrip(const Look& now) const {
  Look before = shown_;
  before.slider = now.slider;
  if (!(before == now)) return QRect();
  // Worked out for a vertical bar; a horizontal one is transposed.
  const bool vertical = orientation() == Qt::Vertical;
  auto upright = [vertical](const QRect& r) {
    return vertical ? r : r.transposed();
  };
  const QRect bar = upright(now.rect);
  const QRect was = upright(shown_.slider);
  const QRect is = upright(now.slider);
  if (was.left() != is.left() || was.width() != is.width()) return QRect();
  int from = 0, to = 0;
  if (was.top() == is.top()) {
    from = std::min(was.bottom(), is.bottom());
    to = std::max(was.bottom(), is.bottom());
  } else if (was.bottom() == is.bottom()) {
    from = std::min(was.top(), is.top());
    to = std::max(was.top(), is.top());
  } else {
    return QRect();
  }
  const int margin = bar.width();
  const QRect strip(bar.left(), from - margin, bar.width(),
                    to - from + 1 + 2 * margin);
  return upright(strip & bar);
}

}  // namespace platform
