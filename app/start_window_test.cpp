// startWindow with real widgets and real key and mouse events (offscreen).

#include "app/start_window.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include "platform/window/window_runtime_testing.h"

using namespace platform;

namespace {

QWidget* widget(Window h) { return testing::widgetOf(h); }
QLineEdit* edit() {
  return static_cast<QLineEdit*>(testing::widgetOf(startWindow().编辑框1));
}
QPushButton* button() {
  return static_cast<QPushButton*>(testing::widgetOf(startWindow().按钮1));
}
QTableWidget* list() {
  return static_cast<QTableWidget*>(
      testing::widgetOf(startWindow().超级列表框1));
}

// Three rows whose column 1 holds an address.
void fillRows(int rows) {
  const ListView l = startWindow().超级列表框1;
  for (int i = 0; i < rows; ++i) {
    const int row = insertListItem(l);
    setListItemText(l, row, 0, std::to_string(i + 1));
    setListItemText(
        l, row, 1,
        "http://video.example.com/vedio/" + std::to_string(i + 1) + ".mp4");
  }
}

// Closes `window` if it is still open after 5 s, so that a fault cannot hang
// the loop; the flag tells whether that happened.
const bool& closeAfterTimeout(QWidget* window) {
  static bool timedOut;
  timedOut = false;
  QTimer::singleShot(5000, window, [window] {
    timedOut = true;
    window->close();
  });
  return timedOut;
}

QPoint rowCentre(int row) {
  return list()->visualItemRect(list()->item(row, 0)).center();
}

}  // namespace

class StartWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    clicks_ = rightClicks_ = doubleClicks_ = 0;
    seenSelection_ = -1;
    seenAddress_.clear();
    seenArgs_ = {};
    buildStartWindow(StartWindowEvents{
        [this] { ++clicks_; },
        [this] {
          ++rightClicks_;
          seenSelection_ = selectedIndex(startWindow().超级列表框1);
          seenAddress_ =
              getListItemText(startWindow().超级列表框1, seenSelection_, 1);
        },
        [this](int x, int y, int keys) {
          ++doubleClicks_;
          seenSelection_ = selectedIndex(startWindow().超级列表框1);
          seenAddress_ =
              getListItemText(startWindow().超级列表框1, seenSelection_, 1);
          seenArgs_ = {x, y, keys};
        }});
    QVERIFY(QTest::qWaitForWindowActive(widget(startWindow().window)));
  }

  void cleanup() {
    if (QWidget* w = widget(startWindow().window)) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // What the user meets at start: the components as described, the caret in
  // the empty edit box, the list with its two headers and no rows.
  void startState() {
    QWidget* w = widget(startWindow().window);
    QCOMPARE(w->windowTitle(), QString());
    QCOMPARE(w->frameGeometry().size(), QSize(859, 508));
    QCOMPARE(w->minimumSize(), w->maximumSize());  // not resizable
    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w->windowIcon().availableSizes(),
             (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));

    struct Expected {
      const char* name;
      QRect geometry;
    };
    const Expected components[] = {
        {"超级列表框1", {20, 120, 812, 345}},
        {"按钮1", {20, 64, 812, 48}},
        {"标签1", {20, 16, 85, 32}},
        {"编辑框1", {108, 16, 720, 32}},
    };
    for (const Expected& c : components) {
      auto* child = w->findChild<QWidget*>(QString::fromUtf8(c.name));
      QVERIFY2(child, c.name);
      QCOMPARE(child->geometry(), c.geometry);
    }
    QVERIFY(w->findChild<QObject*>(QStringLiteral("通用对话框1")));

    auto* label = w->findChild<QLabel*>(QStringLiteral("标签1"));
    QCOMPARE(label->text(), QStringLiteral("视频首页地址："));
    QCOMPARE(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(button()->text(), QStringLiteral("解析"));
    QVERIFY(!button()->isDefault() && !button()->autoDefault());
    QCOMPARE(edit()->font().pixelSize(), 16);

    QCOMPARE(list()->columnCount(), 2);
    QCOMPARE(list()->horizontalHeaderItem(0)->text(), QStringLiteral("序列"));
    QCOMPARE(list()->horizontalHeaderItem(1)->text(),
             QStringLiteral("下载地址"));
    QCOMPARE(list()->columnWidth(0), 50);
    QCOMPARE(list()->columnWidth(1), 750);
    QCOMPARE(list()->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list()->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(list()->showGrid());
    QVERIFY(!list()->isSortingEnabled());
    QVERIFY(list()->horizontalHeader()->sectionsMovable());
    QCOMPARE(listItemCount(startWindow().超级列表框1), 0);

    QCOMPARE(QApplication::focusWidget(), edit());
    QCOMPARE(editText(startWindow().编辑框1), Text());
    QCOMPARE(dialogFileName(startWindow().通用对话框1), Text());
  }

  void tabOrder_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("to");
    const int none = Qt::NoModifier, shift = Qt::ShiftModifier,
              ctrl = Qt::ControlModifier;
    QTest::newRow("edit Tab")
        << "编辑框1" << int(Qt::Key_Tab) << none << "超级列表框1";
    QTest::newRow("list Tab")
        << "超级列表框1" << int(Qt::Key_Tab) << none << "编辑框1";
    QTest::newRow("edit Shift+Tab")
        << "编辑框1" << int(Qt::Key_Backtab) << shift << "超级列表框1";
    QTest::newRow("list Shift+Tab")
        << "超级列表框1" << int(Qt::Key_Backtab) << shift << "编辑框1";
    QTest::newRow("button Tab")
        << "按钮1" << int(Qt::Key_Tab) << none << "超级列表框1";
    QTest::newRow("button Shift+Tab")
        << "按钮1" << int(Qt::Key_Backtab) << shift << "编辑框1";
    QTest::newRow("edit Ctrl+Tab stays")
        << "编辑框1" << int(Qt::Key_Tab) << ctrl << "编辑框1";
  }

  void tabOrder() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, to);
    QWidget* w = widget(startWindow().window);
    if (from == QStringLiteral("按钮1"))
      QTest::mouseClick(
          button(), Qt::LeftButton);  // the button takes the focus from a click
    else
      w->findChild<QWidget*>(from)->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget()->objectName(), from);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                    Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QApplication::focusWidget()->objectName(), to);
  }

  // Enter never clicks the button; Space on it and a mouse click do.
  void onlyRealClicksRaiseTheButton() {
    QTest::keyClicks(edit(), "http://www.example.com/12-34.html");
    QTest::keyClick(edit(), Qt::Key_Return);
    QTest::keyClick(edit(), Qt::Key_Enter);
    QTest::keyClick(edit(), Qt::Key_F1);
    QCOMPARE(clicks_, 0);
    QVERIFY(!QApplication::activeModalWidget() &&
            !QApplication::activePopupWidget());
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(clicks_, 1);
    QCOMPARE(QApplication::focusWidget(), button());
    QTest::keyClick(button(), Qt::Key_Return);
    QCOMPARE(clicks_, 1);
    QTest::keyClick(button(), Qt::Key_Space);
    QCOMPARE(clicks_, 2);
    QCOMPARE(rightClicks_ + doubleClicks_, 0);
  }

  void escClosesAndTheLoopEndsWithZero_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Esc in the edit box")
        << "编辑框1" << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Esc in the list")
        << "超级列表框1" << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Alt+F4")
        << "编辑框1" << int(Qt::Key_F4) << int(Qt::AltModifier);
  }

  void escClosesAndTheLoopEndsWithZero() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QWidget* w = widget(startWindow().window);
    fillRows(2);
    w->findChild<QWidget*>(from)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape,
                    Qt::ShiftModifier);  // not Esc
    QVERIFY(isAlive(startWindow().window));
    QTimer::singleShot(0, w, [=] {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                      Qt::KeyboardModifiers(modifiers));
    });
    const bool& timedOut = closeAfterTimeout(w);
    QCOMPARE(runMessageLoop(), 0);
    QVERIFY(!timedOut);
    QVERIFY(!isAlive(startWindow().window));
    QCOMPARE(clicks_ + rightClicks_ + doubleClicks_, 0);
  }

  // Closed inside processEvents during a handler: the handler goes on with
  // dead handles, and the loop ends with 0 once it has returned.
  void closeDuringAHandler() {
    bool aliveAfter = true;
    int rowAfter = 0;
    bindClicked(startWindow().按钮1, [&] {
      QCoreApplication::postEvent(
          edit(),
          new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
      processEvents();
      aliveAfter = isAlive(startWindow().window);
      rowAfter = insertListItem(startWindow().超级列表框1);
      processEvents();
    });
    QWidget* w = widget(startWindow().window);
    QTimer::singleShot(0, w,
                       [] { QTest::mouseClick(button(), Qt::LeftButton); });
    const bool& timedOut = closeAfterTimeout(w);
    QCOMPARE(runMessageLoop(), 0);
    QVERIFY(!timedOut);
    QVERIFY(!aliveAfter);
    QCOMPARE(rowAfter, -1);
  }

  // A double click in the item area raises the export, after the first click
  // selected the row; one on the header or a scroll bar raises nothing.
  void doubleClicks() {
    fillRows(40);  // enough rows for a vertical scroll bar
    QHeaderView* header = list()->horizontalHeader();
    QTest::mouseDClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(1) + 100, header->height() / 2));
    QCOMPARE(doubleClicks_, 0);

    const QPoint p = rowCentre(2);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton,
                       Qt::ControlModifier | Qt::ShiftModifier, p);
    QCOMPARE(doubleClicks_, 1);
    QCOMPARE(seenSelection_, 2);
    QCOMPARE(seenAddress_, Text("http://video.example.com/vedio/3.mp4"));
    // Client-area position: the header lies above the item area.
    const QPoint client =
        list()->viewport()->mapTo(list(), p) - list()->contentsRect().topLeft();
    QCOMPARE(seenArgs_, (std::array<int, 3>{client.x(), client.y(), 1 + 2}));
    QVERIFY(seenArgs_[1] >= header->height());

    QScrollBar* bar = list()->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());  // laid out once events are handled
    QTest::mouseDClick(bar, Qt::LeftButton, {},
                       QPoint(bar->width() / 2, bar->height() - 30));
    QCOMPARE(doubleClicks_, 1);
    QCOMPARE(clicks_ + rightClicks_, 0);
  }

  void rightClickSelectsTheRowFirst() {
    fillRows(3);
    QCOMPARE(selectedIndex(startWindow().超级列表框1), -1);
    QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, rowCentre(1));
    QCOMPARE(rightClicks_, 1);
    QCOMPARE(seenSelection_, 1);
    QCOMPARE(seenAddress_, Text("http://video.example.com/vedio/2.mp4"));
    QCOMPARE(clicks_ + doubleClicks_, 0);
  }

  // After "下载地址" has been dragged in front of "序列", the handlers still
  // read column 1.
  void draggedHeadersKeepColumnNumbers() {
    fillRows(3);
    QHeaderView* header = list()->horizontalHeader();
    QWidget* hv = header->viewport();
    const int y = header->height() / 2;
    const QPoint grab(header->sectionViewportPosition(1) + 200, y);
    QTest::mousePress(hv, Qt::LeftButton, {}, grab);
    for (int x = grab.x(); x >= 5; x -= 20) QTest::mouseMove(hv, QPoint(x, y));
    QTest::mouseMove(hv, QPoint(2, y));
    QTest::mouseRelease(hv, Qt::LeftButton, {}, QPoint(2, y));
    QCOMPARE(header->visualIndex(1), 0);
    QCOMPARE(header->logicalIndexAt(QPoint(5, y)), 1);

    QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, rowCentre(2));
    QCOMPARE(seenAddress_, Text("http://video.example.com/vedio/3.mp4"));
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rowCentre(0));
    QCOMPARE(seenAddress_, Text("http://video.example.com/vedio/1.mp4"));
    QCOMPARE(rightClicks_, 1);
    QCOMPARE(doubleClicks_, 1);
  }

  // The selected row is highlighted only while the list has the focus.
  void selectionShowsOnlyWithFocus() {
    fillRows(3);
    setSelectedIndex(startWindow().超级列表框1, 1);
    // A point of the selected row right of the address text.
    const QPoint inRow(list()->columnViewportPosition(1) + 700,
                       rowCentre(1).y());
    auto shown = [&] {
      return list()->viewport()->grab().toImage().pixelColor(inRow);
    };
    list()->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(shown(), list()->palette().color(QPalette::Active,
                                                  QPalette::Highlight));
    edit()->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(shown(), QColor(Qt::white));
    QCOMPARE(selectedIndex(startWindow().超级列表框1), 1);  // hidden, not lost
  }

  void keysMoveTheSelectedRow_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    const int none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    QTest::newRow("Down") << int(Qt::Key_Down) << none << 3 << 4;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << 3 << 2;
    QTest::newRow("Up at the top") << int(Qt::Key_Up) << none << 0 << 0;
    QTest::newRow("Home") << int(Qt::Key_Home) << none << 5 << 0;
    QTest::newRow("End") << int(Qt::Key_End) << none << 2 << 39;
    QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << ctrl << 5 << 0;
    QTest::newRow("Ctrl+End") << int(Qt::Key_End) << ctrl << 2 << 39;
    QTest::newRow("Left") << int(Qt::Key_Left) << none << 3 << 3;
    QTest::newRow("Right") << int(Qt::Key_Right) << none << 3 << 3;
  }

  // The keys move the selected row, and the current item stays in the
  // first column, whichever cell was clicked.
  void keysMoveTheSelectedRow() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, from);
    QFETCH(int, to);
    fillRows(40);
    list()->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                      list()->visualItemRect(list()->item(from, 1)).center());
    QCOMPARE(selectedIndex(startWindow().超级列表框1), from);
    QTest::keyClick(list(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(selectedIndex(startWindow().超级列表框1), to);
    QCOMPARE(list()->currentIndex(), list()->model()->index(to, 0));
    QCOMPARE(rightClicks_ + doubleClicks_, 0);
  }

  void pageKeysMoveByAPage() {
    fillRows(40);
    list()->setFocus(Qt::TabFocusReason);
    setSelectedIndex(startWindow().超级列表框1, 0);
    QTest::keyClick(list(), Qt::Key_PageDown);
    const int page = selectedIndex(startWindow().超级列表框1);
    QVERIFY2(page > 5, qPrintable(QString::number(page)));  // rows in view
    QTest::keyClick(list(), Qt::Key_PageUp);
    QCOMPARE(selectedIndex(startWindow().超级列表框1), 0);
  }

  // With more rows than fit, the vertical scroll bar leaves the columns a
  // little too narrow a view: Left and Right scroll it sideways, moving
  // nothing, and moving the row keeps the sideways position.
  void leftAndRightScrollSideways() {
    fillRows(40);
    QScrollBar* bar = list()->horizontalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    list()->setFocus(Qt::TabFocusReason);
    setSelectedIndex(startWindow().超级列表框1, 3);
    QTest::keyClick(list(), Qt::Key_Left);  // at the left edge already
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(list(), Qt::Key_Right);
    const int scrolled = bar->value();
    QVERIFY(scrolled > 0);
    QTest::keyClick(list(), Qt::Key_Down);
    QCOMPARE(bar->value(), scrolled);
    QCOMPARE(selectedIndex(startWindow().超级列表框1), 4);
    while (bar->value() < bar->maximum())
      QTest::keyClick(list(), Qt::Key_Right);
    QTest::keyClick(list(), Qt::Key_Right);  // nothing left to scroll
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(list(), Qt::Key_Left);
    QVERIFY(bar->value() < bar->maximum());
    QCOMPARE(selectedIndex(startWindow().超级列表框1), 4);
  }

  // Type-ahead matches the first column ("序列"), also after a click in the
  // second: every address starts with "h", no number does.
  void typeAheadMatchesTheFirstColumn() {
    fillRows(12);
    list()->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                      list()->visualItemRect(list()->item(0, 1)).center());
    QTest::keyClicks(list(), "5");
    QCOMPARE(selectedIndex(startWindow().超级列表框1), 4);
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    QTest::keyClicks(list(), "h");
    QCOMPARE(selectedIndex(startWindow().超级列表框1), 4);
  }

  // The focus rectangle runs around the whole current row: what focus adds
  // to the picture lies in that row and reaches into both columns.
  void focusRectangleSurroundsTheRow() {
    fillRows(3);
    QWidget* w = widget(startWindow().window);
    list()->setFocus(Qt::TabFocusReason);
    w->setAttribute(Qt::WA_KeyboardFocusChange);  // as after keyboard use
    // Current but not selected, so that focus alone tells the pictures apart.
    list()->selectionModel()->setCurrentIndex(list()->model()->index(1, 1),
                                              QItemSelectionModel::NoUpdate);
    QCOMPARE(selectedIndex(startWindow().超级列表框1), -1);
    const QImage focused = list()->viewport()->grab().toImage();
    edit()->setFocus(Qt::TabFocusReason);
    const QImage unfocused = list()->viewport()->grab().toImage();
    QCOMPARE(focused.size(), unfocused.size());

    const QRect row = list()
                          ->visualItemRect(list()->item(1, 0))
                          .united(list()->visualItemRect(list()->item(1, 1)));
    const int split = list()->columnViewportPosition(1);
    bool inFirst = false, farInSecond = false;
    for (int y = 0; y < focused.height(); ++y) {
      for (int x = 0; x < focused.width(); ++x) {
        if (focused.pixel(x, y) == unfocused.pixel(x, y)) continue;
        QVERIFY2(row.adjusted(-1, -1, 1, 1).contains(x, y),
                 qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
        inFirst |= x < split;
        farInSecond |= x > split + 400;
      }
    }
    QVERIFY(inFirst);
    QVERIFY(farInSecond);
  }

  // The component that had the focus gets it back after reactivation.
  void focusComesBackAfterReactivation() {
    QWidget* w = widget(startWindow().window);
    list()->setFocus(Qt::TabFocusReason);
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!w->isActiveWindow());
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QCOMPARE(QApplication::focusWidget(), list());
  }

 private:
  int clicks_ = 0;
  int rightClicks_ = 0;
  int doubleClicks_ = 0;
  int seenSelection_ = -1;
  Text seenAddress_;
  std::array<int, 3> seenArgs_{};
};

QTEST_MAIN(StartWindowTest)
#include "start_window_test.moc"
