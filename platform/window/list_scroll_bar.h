// The list view's vertical scroll bar: repaints only as far as its look
// changes when its range or steps change.
//
// Internal to the window runtime. Used from the user-interface thread only.
#pragma once

#include <QRect>
#include <QScrollBar>

namespace platform {

// Every row appended to the list changes the bar's range, and the toolkit
// repaints the whole bar for each change (and, the bar not being opaque,
// everything beneath it), even once the slider has reached its smallest
// length and stays at the top, when the bar looks the same as before. Here
// a change of range or steps that leaves the bar looking as it was last
// painted repaints nothing, one that moves a single end of the slider
// repaints a strip around that end, and every other change repaints the
// whole bar.
class ListScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

 protected:
  void sliderChange(SliderChange change) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // What the painted bar depends on: its rectangle and states, the slider's
  // place, whether the slider is at either end, and whether the bar flashes
  // on a change (then every change is shown in full).
  struct Look {
    QRect rect;
    QRect slider;
    int state = 0;
    int activeSubControls = 0;
    bool atMinimum = false;
    bool atMaximum = false;
    bool noRange = false;
    bool transient = true;
    bool operator==(const Look&) const = default;
  };

  Look look() const;
  QRect changedStrip(const Look& now) const;

  bool painted_ = false;
  Look shown_;  // the look when the bar was last painted
};

}  // namespace platform
