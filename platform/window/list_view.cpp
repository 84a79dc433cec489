// The window runtime's list view: the report-style list with its repaint
// tuning for rows appended out of sight, its mouse events, and its keyboard
// and focus, which work on whole rows.

#include "platform/window/list_view.h"

#include <QAccessible>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/window/list_scroll_bar.h"

namespace platform {
namespace {

// The role under which a list cell keeps the exact bytes that were set.
constexpr int kBytesRole = Qt::UserRole + 1;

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
  setVerticalScrollBar(new ListScrollBar(Qt::Vertical, this));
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
// items that repaints the whole item area, although a row appended after
// the last one changes nothing but its own strip and the vertical scroll
// bar. Such a row is laid out here at once: the scroll bar's range is
// brought up to date (the bar repaints itself as far as its look changed)
// and only the row's strip is repainted, or nothing of the item area for a
// row below the visible rows. A layout still due from something else runs
// in full first; a row that makes the scroll bar appear, or anything the
// shortcut does not cover, goes the toolkit's usual way.
int RuntimeListView::appendRow() {
  const int row = rowCount();
  const bool shown = isVisible();
  if (shown) executeDelayedItemsLayout();  // whatever was due before the row
  insertRow(row);
  if (rowCount() != row + 1) return -1;
  for (int column = 0; column < columnCount(); ++column)
    setItem(row, column, newCell());
  if (shown) {
    appendedRow_ = row;
    executeDelayedItemsLayout();  // the layout the row itself asked for
    appendedRow_ = -1;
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

// The layout of the items; for a row just appended, only what the row
// changes. The table's own geometry update would also lay out the frame's
// children again, which raises both scroll bars in turn and so repaints
// them and everything beneath them, although nothing else has moved.
void RuntimeListView::doItemsLayout() {
  if (appendedRow_ < 0 || !layOutAppendedRow(appendedRow_))
    QTableWidget::doItemsLayout();
}

// A single cell of the last row below the visible rows has nothing to
// repaint; the toolkit would look its row's position up all the same, and
// that lookup walks every row once rows were added. Cells with an editor,
// or with an accessibility client listening, go the usual way.
void RuntimeListView::dataChanged(const QModelIndex& topLeft,
                                  const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
  if (topLeft == bottomRight && topLeft.isValid() && isVisible() &&
      !indexWidget(topLeft) && !QAccessible::isActive()) {
    const int top = lastRowTop(topLeft.row());
    if (top >= viewport()->height()) return;
  }
  QTableWidget::dataChanged(topLeft, bottomRight, roles);
}

// The top of `row` in the item area when it is the last row, shown and in
// place, worked out from the header's length; -1 for any other row.
int RuntimeListView::lastRowTop(int row) const {
  const QHeaderView* rows = verticalHeader();
  if (row != rows->count() - 1 || rows->sectionsMoved() ||
      rows->isSectionHidden(row))
    return -1;
  return rows->length() - rows->sectionSize(row) - rows->offset();
}

// The layout after `row` was appended as the last row, the headers, margins
// and viewport otherwise unchanged: the vertical scroll bar's range and
// steps, computed as the table computes them, and a repaint of the row's
// strip where it shows. False (nothing done) where the table would size the
// viewport afresh, scroll by pixels, or show or hide a scroll bar.
bool RuntimeListView::layOutAppendedRow(int row) {
  const int top = lastRowTop(row);
  if (top < 0 || verticalScrollMode() != ScrollPerItem) return false;
  QHeaderView* rows = verticalHeader();
  QHeaderView* columns = horizontalHeader();
  QScrollBar* bar = verticalScrollBar();
  const QSize most = maximumViewportSize();
  if (most.width() >= columns->length() && most.height() >= rows->length()) {
    // Every row fits: the range stays empty and the bar hidden.
    if (bar->minimum() != 0 || bar->maximum() != 0) return false;
  } else if (!updateVerticalRange()) {
    return false;
  }
  if (top < viewport()->height())
    viewport()->update(0, top, viewport()->width(), rows->sectionSize(row));
  return true;
}

// The vertical scroll bar after rows were appended to rows that already
// overflowed the viewport; false (nothing done) where the bar is hidden or
// its value would change.
bool RuntimeListView::updateVerticalRange() {
  QHeaderView* rows = verticalHeader();
  const int viewHeight = viewport()->height();
  const int count = rows->count();
  int rowsInView = 0;
  for (int height = 0, row = count - 1; row >= 0; --row) {
    const int logical = rows->logicalIndex(row);
    if (rows->isSectionHidden(logical)) continue;
    height += rows->sectionSize(logical);
    if (height > viewHeight) break;
    ++rowsInView;
  }
  rowsInView = std::max(rowsInView, 1);
  const int shownRows = count - rows->hiddenSectionCount();
  QScrollBar* bar = verticalScrollBar();
  const int maximum = shownRows - rowsInView;
  // A bar that shows and goes on showing, its value kept: the frame's
  // children stay where they are and the rows do not scroll, so neither
  // the frame nor the rows are told of the new range (the frame would lay
  // its children out again, raising the bar and so repainting it). A bar
  // that appears goes the usual way.
  if (bar->isHidden() || bar->minimum() != 0 || bar->maximum() <= 0 ||
      maximum <= 0 || maximum < bar->value())
    return false;
  const QSignalBlocker quiet(bar);
  bar->setRange(0, maximum);
  bar->setPageStep(rowsInView);
  bar->setSingleStep(1);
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
