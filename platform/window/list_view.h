// The window runtime's list view: a report-style list of non-editable rows
// selected whole, one at a time, that reports right clicks and double clicks
// in its item area and keeps the exact bytes set into each cell. A row
// appended repaints only its own strip (nothing when out of sight) and the
// vertical scroll bar as far as its look changed.
//
// The keyboard works on rows: Up, Down, PgUp, PgDn, Home and End move the
// selected row, Left and Right scroll sideways, type-ahead matches the first
// column, and the focus rectangle surrounds the whole current row.
//
// Internal to the window runtime. Used from the user-interface thread only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <functional>
#include <vector>

namespace platform {

class RuntimeListView : public QTableWidget {
 public:
  // A list with one column per caption, each of the width at the same index
  // (a missing width leaves the toolkit's default), and no rows.
  RuntimeListView(const QStringList& captions, const std::vector<int>& widths,
                  QWidget* parent);

  // Called after a right click in the item area has selected the row under
  // the pointer (if any).
  std::function<void()> onRightClick;
  // Called after a left double click in the item area: the pointer in the
  // client area (header included), each its low 16 bits, and the keys held
  // (1 Ctrl, 2 Shift, 4 Alt).
  std::function<void(int x, int y, int keys)> onDoubleClick;

  // Appends one row of empty, non-editable cells; gives its index, or -1.
  int appendRow();

  // Sets the cell at `row`, `column` (both valid) to keep `bytes` and show
  // `shown`.
  void setCell(int row, int column, const QByteArray& bytes,
               const QString& shown);
  // The bytes set into the cell; empty for an empty cell or no such cell.
  QByteArray cellBytes(int row, int column) const;

  // Scrolls up or down only: the sideways position stays.
  void scrollTo(const QModelIndex& index,
                ScrollHint hint = EnsureVisible) override;

 protected:
  void doItemsLayout() override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

  QModelIndex moveCursor(CursorAction action,
                         Qt::KeyboardModifiers modifiers) override;
  void currentChanged(const QModelIndex& current,
                      const QModelIndex& previous) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int lastRowTop(int row) const;
  bool layOutAppendedRow(int row);
  bool updateVerticalRange();
  QRect rowRect(const QModelIndex& index) const;

  bool rightPressed_ = false;
  int appendedRow_ = -1;  // the row being laid out by appendRow, else -1
};

}  // namespace platform
