// The window runtime's list view: the report-style list with its repaint
// tuning for rows appended out of sight, its mouse events, and its keyboard
// and focus, which work on whole rows.

#include "platform/list_view.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <algorithm>

namespace platform {
namespace {

// The role under which a list cell keeps the exact bytes that were set.
constexpr int kBytesRole = Qt::UserRole + 1;

// The list's vertical scroll bar. Every row appended changes its range, and
// the toolkit repaints the whole bar for each change, even once the slider
// has reached its smallest length and stays at the top, when the bar looks
// the same as before. A change of range or steps that leaves the bar looking
// as it was last painted is not repainted; every other change is.
class RuntimeScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

 protected:
  void sliderChange(SliderChange change) override {
    if ((change == SliderRangeChange || change == SliderStepsChange) &&
        painted_) {
      const Look now = look();
      if (!now.transient && now == shown_) return;
    }
    QScrollBar::sliderChange(change);
  }

  void paintEvent(QPaintEvent* event) override {
    shown_ = look();
    painted_ = true;
    QScrollBar::paintEvent(event);
  }

 private:
  // What the painted bar depends on: its rectangle and states, the slider's
  // place, whether the slider is at either end, and whether the bar flashes
  // on a change (then every change is shown).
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

  Look look() const {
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

  bool painted_ = false;
  Look shown_;
};

// Cells drawn without a focus rectangle of their own: the list draws one
// around the whole current row.
class RowFocusDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option,
                       const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->state &= ~QStyle::State_HasFocus;
  }
};

QTableWidgetItem* newCell() {
  auto* item = new QTableWidgetItem;
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);  // no editing
  return item;
}

}  // namespace

// Mouse handlers of a scroll area see only the events of its viewport (the
// item area); the header and the scroll bars are widgets of their own, so
// neither of the two events can come from them.
RuntimeListView::RuntimeListView(const QStringList& captions,
                                 const std::vector<int>& widths,
                                 QWidget* parent)
    : QTableWidget(0, static_cast<int>(captions.size()), parent) {
  setVerticalScrollBar(new RuntimeScrollBar(Qt::Vertical, this));
  setHorizontalHeaderLabels(captions);
  for (size_t i = 0; i < widths.size(); ++i)
    setColumnWidth(static_cast<int>(i), widths[i]);
  QHeaderView* header = horizontalHeader();
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setSectionsMovable(true);    // reorders the screen, not the columns
  header->setSectionsClickable(true);  // a click sorts nothing
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  setSortingEnabled(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  setTabKeyNavigation(false);
  setItemDelegate(new RowFocusDelegate(this));
  setHorizontalScrollMode(ScrollPerPixel);  // Left and Right scroll by pixels
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
}

// The toolkit answers every change of the row count with a layout of the
// items that repaints the whole item area, which for a row appended below
// the visible rows shows nothing new. Such a row is laid out here at once,
// with the scroll bar ranges brought up to date (the scroll bar repaints
// itself), and nothing of the item area is repainted. A layout still due
// from something else runs in full first, and a row that shows, even in
// part, goes the toolkit's usual way.
int RuntimeListView::appendRow() {
  const int row = rowCount();
  const bool shown = isVisible();
  if (shown) executeDelayedItemsLayout();  // whatever was due before the row
  insertRow(row);
  if (rowCount() != row + 1) return -1;
  for (int column = 0; column < columnCount(); ++column)
    setItem(row, column, newCell());
  if (shown && rowViewportPosition(row) >= viewport()->height()) {
    appendedOutOfSight_ = true;
    executeDelayedItemsLayout();  // the layout the row itself asked for
    appendedOutOfSight_ = false;
  }
  return row;
}

void RuntimeListView::setCell(int row, int column, const QByteArray& bytes,
                              const QString& shown) {
  QTableWidgetItem* cell = item(row, column);
  if (!cell) {
    cell = newCell();
    setItem(row, column, cell);
  }
  cell->setData(kBytesRole, bytes);
  cell->setData(Qt::DisplayRole, shown);
}

QByteArray RuntimeListView::cellBytes(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell ? cell->data(kBytesRole).toByteArray() : QByteArray();
}

// The layout of the items; for a row appended out of sight only the
// vertical scroll bar's range and steps, computed as the table computes
// them. The table's own geometry update would also lay out the frame's
// children again, which raises both scroll bars in turn and so repaints
// them and everything beneath them, although nothing else has moved.
void RuntimeListView::doItemsLayout() {
  if (!appendedOutOfSight_ || !updateVerticalRange())
    QTableWidget::doItemsLayout();
}

// The vertical scroll bar after rows were appended, the headers, margins
// and viewport unchanged; false (nothing done) where the table would size
// the viewport afresh or scroll by pixels.
bool RuntimeListView::updateVerticalRange() {
  QHeaderView* rows = verticalHeader();
  QHeaderView* columns = horizontalHeader();
  const QSize view = viewport()->size();
  const QSize most = maximumViewportSize();
  if (verticalScrollMode() != ScrollPerItem ||
      (most.width() >= columns->length() && most.height() >= rows->length()))
    return false;
  const int count = rows->count();
  int rowsInView = 0;
  for (int height = 0, row = count - 1; row >= 0; --row) {
    const int logical = rows->logicalIndex(row);
    if (rows->isSectionHidden(logical)) continue;
    height += rows->sectionSize(logical);
    if (height > view.height()) break;
    ++rowsInView;
  }
  rowsInView = std::max(rowsInView, 1);
  const int shownRows = count - rows->hiddenSectionCount();
  QScrollBar* bar = verticalScrollBar();
  const int maximum = shownRows - rowsInView;
  // A bar that shows and goes on showing: the frame's children stay where
  // they are, so the frame is not told of the new range (it would lay them
  // out again, raising the bar and so repainting it). A bar that appears
  // goes the usual way.
  if (bar->isHidden() || bar->minimum() != 0 || bar->maximum() <= 0 ||
      maximum <= 0)
    return false;
  {
    const QSignalBlocker quiet(bar);
    bar->setRange(0, maximum);
    bar->setPageStep(rowsInView);
    bar->setSingleStep(1);
  }
  if (rowsInView >= shownRows) rows->setOffset(0);
  rows->setOffsetToSectionPosition(bar->value());
  return true;
}

void RuntimeListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) rightPressed_ = true;
  QTableWidget::mousePressEvent(event);  // selects the row under the pointer
}

void RuntimeListView::mouseReleaseEvent(QMouseEvent* event) {
  QTableWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::RightButton || !rightPressed_) return;
  rightPressed_ = false;
  std::function<void()> handler = onRightClick;  // survives a rebind inside
  if (handler) handler();
}

void RuntimeListView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableWidget::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // Client-area position: inside the frame, header included.
  const QPoint p = viewport()->mapTo(this, event->position().toPoint()) -
                   contentsRect().topLeft();
  const Qt::KeyboardModifiers mods = event->modifiers();
  const int keys = (mods & Qt::ControlModifier ? 1 : 0) +
                   (mods & Qt::ShiftModifier ? 2 : 0) +
                   (mods & Qt::AltModifier ? 4 : 0);
  std::function<void(int, int, int)> handler = onDoubleClick;
  if (handler) handler(p.x() & 0xFFFF, p.y() & 0xFFFF, keys);
}

// ---- Keyboard and focus: whole rows ----

// Row moves land in the first column, so that the current item is always a
// row's first cell; Left and Right scroll instead of moving.
QModelIndex RuntimeListView::moveCursor(CursorAction action,
                                        Qt::KeyboardModifiers modifiers) {
  // MoveNext and MovePrevious come from the toolkit on focus in, not from
  // keys; any other move is keyboard use, after which focus is shown.
  if (action != MoveNext && action != MovePrevious)
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
  if (action == MoveLeft || action == MoveRight) {
    horizontalScrollBar()->triggerAction(
        action == MoveLeft ? QAbstractSlider::SliderSingleStepSub
                           : QAbstractSlider::SliderSingleStepAdd);
    return currentIndex();
  }
  // Home and End go to the first and last row, as Ctrl+Home and Ctrl+End do.
  if (action == MoveHome || action == MoveEnd) modifiers |= Qt::ControlModifier;
  const QModelIndex next = QTableWidget::moveCursor(action, modifiers);
  return next.isValid() ? next.siblingAtColumn(0) : next;
}

// A click makes the clicked cell current; the row's first cell takes its
// place, so type-ahead always searches the first column.
void RuntimeListView::currentChanged(const QModelIndex& current,
                                     const QModelIndex& previous) {
  viewport()->update(rowRect(previous));
  if (current.isValid() && current.column() != 0) {
    selectionModel()->setCurrentIndex(current.siblingAtColumn(0),
                                      QItemSelectionModel::NoUpdate);
    return;
  }
  QTableWidget::currentChanged(current, previous);
  viewport()->update(rowRect(current));
}

// Bringing a row into view scrolls up or down only; the sideways position
// stays where the user put it.
void RuntimeListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QScrollBar* sideways = horizontalScrollBar();
  const int x = sideways->value();
  QTableWidget::scrollTo(index, hint);
  sideways->setValue(x);
}

void RuntimeListView::paintEvent(QPaintEvent* event) {
  QTableWidget::paintEvent(event);
  const QRect row = rowRect(currentIndex());
  if (!hasFocus() || row.isEmpty() || !event->rect().intersects(row)) return;
  QStyleOptionFocusRect option;
  option.initFrom(this);  // shown as the style shows focus: after key use
  option.rect = row;
  option.backgroundColor =
      palette().color(selectionModel()->isRowSelected(currentIndex().row())
                          ? QPalette::Highlight
                          : QPalette::Base);
  QPainter painter(viewport());
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

// The rectangle of the row of `index` across every column, inside the grid
// lines, in viewport coordinates; empty for no index.
QRect RuntimeListView::rowRect(const QModelIndex& index) const {
  if (!index.isValid()) return QRect();
  const int grid = showGrid() ? 1 : 0;
  return QRect(-horizontalOffset(), rowViewportPosition(index.row()),
               horizontalHeader()->length() - grid,
               rowHeight(index.row()) - grid);
}

}  // namespace platform
