// The window runtime with real widgets on the offscreen platform.

#include "platform/window/window_runtime.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <vector>

#include "platform/window/input_hold.h"
#include "platform/window/window_runtime_testing.h"

using namespace platform;

namespace {

const Text kTxtFilter =
    "\xCE\xC4\xB1\xBE\xCE\xC4\xBC\xFE(*.txt)";  // 文本文件(*.txt)

struct Built {
  Window window;
  FileDialog dialog;
  ListView list;
  Button button;
  EditBox edit;
};

// A small window with one component of each kind that has operations.
Built buildSample() {
  WindowDescription d;
  d.outerWidth = 859;
  d.outerHeight = 508;
  auto component = [](ComponentKind kind, const char* name, QRect r,
                      bool tabStop) {
    ComponentDescription c;
    c.kind = kind;
    c.name = name;
    c.left = r.x(), c.top = r.y(), c.width = r.width(), c.height = r.height();
    c.tabStop = tabStop;
    return c;
  };
  ComponentDescription dialog =
      component(ComponentKind::kFileDialog, "dialog", QRect(), false);
  dialog.caption = kTxtFilter;
  ComponentDescription list =
      component(ComponentKind::kListView, "list", {10, 60, 400, 200}, true);
  list.columns = {{"a", 50}, {"b", 300}};
  ComponentDescription button =
      component(ComponentKind::kButton, "button", {10, 30, 100, 24}, false);
  button.caption = "go";
  ComponentDescription edit =
      component(ComponentKind::kEditBox, "edit", {10, 4, 200, 24}, true);
  d.components = {dialog, list, button, edit};
  const BuiltWindow built = buildWindow(d);
  return Built{built.window, FileDialog{built.components.at(0)},
               ListView{built.components.at(1)}, Button{built.components.at(2)},
               EditBox{built.components.at(3)}};
}

// Runs `drive` once the next modal dialog is up.
void whenModal(std::function<void(QWidget*)> drive) {
  QTimer::singleShot(0, qApp, [drive] {
    QWidget* modal = QApplication::activeModalWidget();
    QVERIFY(modal);
    drive(modal);
  });
}

// Counts the events of one type that the widgets it watches receive.
class EventCounter : public QObject {
 public:
  explicit EventCounter(QEvent::Type type) : type_(type) {}
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) ++count;
    return false;
  }

 private:
  QEvent::Type type_;
};

// Input as the window system hands it to a native window, posted so that it
// arrives in the next round of the event loop.
void postKey(QWindow* window, Qt::Key key, Qt::KeyboardModifiers mods = {},
             const QString& text = {}) {
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
    QCoreApplication::postEvent(window, new QKeyEvent(type, key, mods, text));
}

void postClick(QWindow* window, QWidget* target) {
  const QPoint at = target->mapTo(target->window(), target->rect().center());
  for (QEvent::Type type :
       {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QCoreApplication::postEvent(
        window, new QMouseEvent(type, at, window->mapToGlobal(at),
                                Qt::LeftButton, held, Qt::NoModifier));
  }
}

// Runs the transfer pump as a silent transfer does, for long enough to take
// several rounds; false once it tells the transfer to end.
bool pumpAsATransfer() {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 60) {
    if (!pumpDuringTransfer()) return false;
    QThread::msleep(2);
  }
  return true;
}

// A QString from a UTF-8 literal of this file.
QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

class WindowRuntimeTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    testing::setScreenSizeOverride(QSize());
    testing::setClipboardFails(false);
    if (QWidget* w = testing::widgetOf(built_.window)) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    built_ = Built{};
  }

  void placementFormula_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QPoint(530, 286);
    QTest::newRow("1024x768") << QSize(1024, 768) << QPoint(82, 130);
    QTest::newRow("800x600 truncates toward zero")
        << QSize(800, 600) << QPoint(-29, 46);
  }

  void placementFormula() {
    QFETCH(QSize, screen);
    QFETCH(QPoint, topLeft);
    const Placement p =
        centredPlacement(screen.width(), screen.height(), 859, 508);
    QCOMPARE(QPoint(p.left, p.top), topLeft);

    // The shown window itself: outer rectangle at that place, frame included.
    testing::setScreenSizeOverride(screen);
    built_ = buildSample();
    showWindow(built_.window);
    QWidget* w = testing::widgetOf(built_.window);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->frameGeometry().size(), QSize(859, 508));
    // The offscreen platform pulls a frame that starts left of the screen
    // back by its margin; the other platforms keep the negative left edge.
    if (topLeft.x() >= 0) QCOMPARE(w->frameGeometry().topLeft(), topLeft);
  }

  // A cell keeps the exact bytes, valid GBK or not; missing cells give "".
  void listCellsKeepTheirBytes() {
    built_ = buildSample();
    const ListView list = built_.list;
    struct Case {
      const char* name;
      Text bytes;
      QString shown;  // null: not checked (shown with a replacement character)
    };
    const Case cases[] = {
        {"empty", Text(), QStringLiteral("")},
        {"ascii", "http://v/a/bc/de/abcdef.mp4", "http://v/a/bc/de/abcdef.mp4"},
        {"gbk", "\xCF\xC2\xD4\xD8", qs("下载")},
        {"lone lead byte at the end", "ab\x81", QString()},
        {"invalid pair", "\xFF\xFF", QString()},
        {"zero byte inside", Text("a\0b", 3), QString()},
        {"long", Text(100000, 'x'), QString(100000, QLatin1Char('x'))},
    };
    QCOMPARE(listItemCount(list), 0);
    for (const Case& c : cases) {
      const int row = insertListItem(list);
      QCOMPARE(row, listItemCount(list) - 1);
      QCOMPARE(getListItemText(list, row, 1), Text());  // a new row is empty
      setListItemText(list, row, 1, c.bytes);
      QVERIFY2(getListItemText(list, row, 1) == c.bytes, c.name);
      QCOMPARE(getListItemText(list, row, 0), Text());
      if (!c.shown.isNull()) {
        auto* table = static_cast<QTableWidget*>(testing::widgetOf(list));
        QCOMPARE(table->item(row, 1)->text(), c.shown);
      }
    }
    const int rows = listItemCount(list);
    QCOMPARE(rows, int(std::size(cases)));
    QCOMPARE(getListItemText(list, rows, 1), Text());  // no such row
    QCOMPARE(getListItemText(list, -1, 1), Text());
    QCOMPARE(getListItemText(list, 0, 2), Text());  // no such column
    setListItemText(list, rows, 0, "x");            // ignored
    QCOMPARE(listItemCount(list), rows);

    QCOMPARE(selectedIndex(list), -1);
    setSelectedIndex(list, 2);
    QCOMPARE(selectedIndex(list), 2);
    setSelectedIndex(list, -1);
    QCOMPARE(selectedIndex(list), -1);
    clearListItems(list);
    QCOMPARE(listItemCount(list), 0);
    QCOMPARE(insertListItem(list), 0);
  }

  void editTextCrossesAsGbk() {
    built_ = buildSample();
    auto* edit = static_cast<QLineEdit*>(testing::widgetOf(built_.edit));
    QCOMPARE(editText(built_.edit), Text());
    edit->setText(qs("http://www.example.com/12-34.html 视频"));
    QCOMPARE(editText(built_.edit),
             Text("http://www.example.com/12-34.html \xCA\xD3\xC6\xB5"));
    setEditText(built_.edit, "\xBD\xE2\xCE\xF6");  // 解析
    QCOMPARE(edit->text(), qs("解析"));
  }

  // Closing kills every handle at once; processEvents then handles nothing.
  void closeKillsHandlesAndStopsThePump() {
    built_ = buildSample();
    showWindow(built_.window);
    QWidget* w = testing::widgetOf(built_.window);
    QVERIFY(QTest::qWaitForWindowActive(w));
    insertListItem(built_.list);
    setDialogFileName(built_.dialog, "/tmp/a.txt");

    int handled = 0;
    QObject counter;
    auto post = [&] {
      QMetaObject::invokeMethod(
          &counter, [&] { ++handled; }, Qt::QueuedConnection);
    };
    post();
    processEvents();
    QCOMPARE(handled, 1);  // pending events are handled until none is left

    QWidget* edit = testing::widgetOf(built_.edit);
    QCoreApplication::postEvent(
        edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    processEvents();
    QVERIFY(!isAlive(built_.window));
    QVERIFY(!w->isVisible());
    post();
    processEvents();
    QCOMPARE(handled, 1);  // nothing more once the window is gone

    QCOMPARE(editText(built_.edit), Text());
    QCOMPARE(listItemCount(built_.list), 0);
    QCOMPARE(insertListItem(built_.list), -1);
    QCOMPARE(selectedIndex(built_.list), -1);
    QCOMPARE(getListItemText(built_.list, 0, 0), Text());
    QCOMPARE(dialogFileName(built_.dialog), Text());
    QVERIFY(!showFileDialog(built_.dialog));
    QVERIFY(testing::widgetOf(built_.list) == nullptr);
  }

  // Inside a transfer the pump repaints and takes a close of the window, and
  // says so once no window is left.
  void transferPumpRepaintsAndSeesTheClose() {
    built_ = buildSample();
    showWindow(built_.window);
    QWidget* w = testing::widgetOf(built_.window);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    EventCounter paints(QEvent::Paint);
    QWidget* edit = testing::widgetOf(built_.edit);
    edit->installEventFilter(&paints);
    edit->update();
    // Only the pump runs here; the toolkit may hold the repaint back a few
    // milliseconds.
    for (int i = 0; i < 1000 && paints.count == 0; ++i) {
      QVERIFY(pumpDuringTransfer());
      QThread::msleep(2);
    }
    QVERIFY(paints.count > 0);

    QTimer::singleShot(0, w, [w] { w->windowHandle()->close(); });
    for (int i = 0; i < 1000 && pumpDuringTransfer(); ++i) QThread::msleep(2);
    QVERIFY(!isAlive(built_.window));
    QVERIFY(!pumpDuringTransfer());
  }

  // Keys and clicks that arrive inside a transfer run nothing there; they
  // are handed on in their order once it is over, at most a bounded number.
  void inputInsideATransferWaitsForItsEnd() {
    built_ = buildSample();
    showWindow(built_.window);
    QWidget* w = testing::widgetOf(built_.window);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QWindow* native = w->windowHandle();
    QVERIFY(testing::widgetOf(built_.edit)->hasFocus());
    std::vector<Text> textAtClicks;
    bindClicked(built_.button,
                [&] { textAtClicks.push_back(editText(built_.edit)); });

    postKey(native, Qt::Key_A, Qt::NoModifier, "a");
    postKey(native, Qt::Key_B, Qt::NoModifier, "b");
    postClick(native, testing::widgetOf(built_.button));
    QVERIFY(pumpAsATransfer());
    QCOMPARE(editText(built_.edit), Text());
    QVERIFY(textAtClicks.empty());
    processEvents();  // the transfer is over
    QCOMPARE(textAtClicks, std::vector<Text>{"ab"});

    // A flood of keys is kept only up to the bound.
    EventCounter keys(QEvent::KeyPress);
    QWidget* button = testing::widgetOf(built_.button);
    button->setFocus();
    button->installEventFilter(&keys);
    const int flood = int(InputHold::kMaxHeld) + 500;
    for (int i = 0; i < flood; ++i)
      QCoreApplication::postEvent(
          native, new QKeyEvent(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier));
    QVERIFY(pumpAsATransfer());
    QCOMPARE(keys.count, 0);
    processEvents();
    QCOMPARE(keys.count, int(InputHold::kMaxHeld));
  }

  // The keys with which the window closes itself also work inside a
  // transfer and end it; the input held before them never runs.
  void closeKeysInsideATransferEndIt_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Alt+F4") << int(Qt::Key_F4) << int(Qt::AltModifier);
  }

  void closeKeysInsideATransferEndIt() {
    QFETCH(int, key);
    QFETCH(int, mods);
    built_ = buildSample();
    showWindow(built_.window);
    QWidget* w = testing::widgetOf(built_.window);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    int clicks = 0;
    bindClicked(built_.button, [&] { ++clicks; });
    postClick(w->windowHandle(), testing::widgetOf(built_.button));
    postKey(w->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(mods));
    QVERIFY(!pumpAsATransfer());
    QVERIFY(!isAlive(built_.window));
    processEvents();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(clicks, 0);
  }

  // Rows appended below the visible ones skip the toolkit's full layout; the
  // scroll bar must still end up exactly as that layout would leave it, and
  // the last row must be reachable.
  void rowsAppendedOutOfSightKeepTheScrollBarRight() {
    built_ = buildSample();
    showWindow(built_.window);
    QVERIFY(QTest::qWaitForWindowExposed(testing::widgetOf(built_.window)));
    auto* table = qobject_cast<QTableWidget*>(testing::widgetOf(built_.list));
    QVERIFY(table != nullptr);
    for (int row = 0; row < 300; ++row) {
      QCOMPARE(insertListItem(built_.list), row);
      setListItemText(built_.list, row, 1, "row " + std::to_string(row));
      processEvents();
    }
    QScrollBar* bar = table->verticalScrollBar();
    const int maximum = bar->maximum(), page = bar->pageStep();
    QVERIFY(maximum > 0);
    table->doItemsLayout();  // the toolkit's own full layout, for comparison
    QCOMPARE(bar->maximum(), maximum);
    QCOMPARE(bar->pageStep(), page);
    table->scrollToBottom();
    processEvents();
    const QRect last = table->visualItemRect(table->item(299, 1));
    QVERIFY(table->viewport()->rect().contains(last));
  }

  // Rows appended one by one repaint only what they change. What the window
  // shows after each step must be what a repaint of the whole window shows:
  // rows in sight, the row that brings the scroll bars, rows below the
  // visible ones while the slider shrinks and after, the view scrolled to
  // the end, rows appended there, and a later text of the last row in sight.
  void rowsAppendedShowAsAFullRepaintDoes() {
    built_ = buildSample();
    showWindow(built_.window);
    QWidget* window = testing::widgetOf(built_.window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* table = qobject_cast<QTableWidget*>(testing::widgetOf(built_.list));
    QVERIFY(table != nullptr);
    // What the window shows, and the same window drawn afresh.
    auto shown = [window] {
      return window->screen()
          ->grabWindow(window->winId())
          .toImage()
          .convertToFormat(QImage::Format_RGB32);
    };
    auto repainted = [window] {
      return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // Every third row keeps its empty cells.
    auto append = [this](int rows) {
      for (int i = 0; i < rows; ++i) {
        const int row = insertListItem(built_.list);
        if (row % 3 != 2) {
          setListItemText(built_.list, row, 0, std::to_string(row + 1));
          setListItemText(built_.list, row, 1, "row " + std::to_string(row));
        }
        processEvents();
      }
    };
    for (int rows : {3, 6, 1, 1, 5, 40, 200}) {
      append(rows);
      const QImage now = shown();
      QCOMPARE(now, repainted());
    }
    table->scrollToBottom();
    processEvents();
    QVERIFY(table->viewport()->rect().contains(
        table->visualItemRect(table->item(table->rowCount() - 1, 1))));
    QImage now = shown();
    QCOMPARE(now, repainted());
    const int maximum = table->verticalScrollBar()->maximum();
    append(2);
    QCOMPARE(table->verticalScrollBar()->maximum(), maximum + 2);
    now = shown();
    QCOMPARE(now, repainted());
    table->scrollToBottom();
    processEvents();
    setListItemText(built_.list, table->rowCount() - 1, 1, "changed");
    processEvents();
    now = shown();
    QCOMPARE(now, repainted());
  }

  void messageBoxDefaults() {
    QString caption, text;
    int buttons = -1;
    QMessageBox::Icon icon = QMessageBox::Warning;
    bool modal = false;
    whenModal([&](QWidget* modalWidget) {
      auto* box = qobject_cast<QMessageBox*>(modalWidget);
      QVERIFY(box);
      caption = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = int(box->buttons().size());
      modal = box->windowModality() == Qt::ApplicationModal;
      box->button(QMessageBox::Ok)->click();
    });
    // 导出完毕！ with markup that must stay literal
    QCOMPARE(messageBox("\xB5\xBC\xB3\xF6\xCD\xEA\xB1\xCF\xA3\xA1<b>"), 1);
    QCOMPARE(caption, qs("信息："));
    QCOMPARE(text, qs("导出完毕！<b>"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, 1);
    QVERIFY(modal);

    whenModal([&](QWidget* modalWidget) {
      caption = modalWidget->windowTitle();
      static_cast<QMessageBox*>(modalWidget)->button(QMessageBox::Ok)->click();
    });
    messageBox("x", 0, "\xBD\xE2\xCE\xF6");
    QCOMPARE(caption, qs("解析"));
  }

  void messageBoxFrameAndWidth_data() {
    QTest::addColumn<QByteArray>("caption");  // GBK; empty: the default
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("default caption")
        << QByteArray() << QByteArray("\xD2\xD1\xB8\xB4\xD6\xC6");  // 已复制
    QTest::newRow("caption longer than the text")
        << QByteArray("\xBD\xE2\xCE\xF6").repeated(10) << QByteArray("x");
    QTest::newRow("latin caption")
        << QByteArray("Information about the export") << QByteArray("OK");
  }

  // One OK button without a picture; a frame asking for a caption and a
  // close button only; wide enough for the caption, bold, beside an icon
  // and three caption buttons, also after the box has been laid out again.
  void messageBoxFrameAndWidth() {
    QFETCH(QByteArray, caption);
    QFETCH(QByteArray, text);
    Qt::WindowFlags flags;
    bool plainButton = false;
    int shownWidth = 0, relaidWidth = 0, wanted = 0;
    whenModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      flags = box->windowFlags();
      QCOMPARE(box->buttons().size(), 1);
      plainButton = box->button(QMessageBox::Ok)->icon().isNull();
      QFont bold = box->font();
      bold.setBold(true);
      const int bar =
          box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
      wanted =
          QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 4 * bar;
      shownWidth = box->width();
      QEvent relayout(QEvent::LayoutRequest);
      QCoreApplication::sendEvent(box, &relayout);
      relaidWidth = box->width();
      box->button(QMessageBox::Ok)->click();
    });
    messageBox(Text(text.constData(), size_t(text.size())), 0,
               Text(caption.constData(), size_t(caption.size())));
    QVERIFY(plainButton);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags &
              (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY2(shownWidth >= wanted,
             qPrintable(QStringLiteral("%1 < %2").arg(shownWidth).arg(wanted)));
    QCOMPARE(relaidWidth, shownWidth);
  }

  void clipboardTakesTextOrFailsUnchanged() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    QVERIFY(setClipboardText("http://v/\xCF\xC2\xD4\xD8"));
    QCOMPARE(clipboard->text(), qs("http://v/下载"));
    testing::setClipboardFails(true);
    QVERIFY(!setClipboardText("other"));
    QCOMPARE(clipboard->text(), qs("http://v/下载"));
    testing::setClipboardFails(false);
    QVERIFY(setClipboardText(Text()));
    QCOMPARE(clipboard->text(), QString());
  }

  // The save dialog: its settings, a new name, the offered name, cancel, a
  // missing folder refused, and the question before a file is replaced.
  void saveDialog() {
    built_ = buildSample();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString newPath = dir.filePath(qs("链接"));

    // Confirm a new name typed into the name field.
    QStringList filters;
    QString offered = QStringLiteral("unset");
    bool nonNative = false, saveMode = false, asksOverwrite = false,
         anyFile = false;
    whenModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog);
      filters = dialog->nameFilters();
      nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
      saveMode = dialog->acceptMode() == QFileDialog::AcceptSave;
      asksOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
      anyFile = dialog->fileMode() == QFileDialog::AnyFile;
      auto* name =
          dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      offered = name->text();
      // Set rather than typed: QTest types ASCII only, and typing a path
      // would open the completer's popup.
      name->setText(newPath);
      QTest::keyClick(name, Qt::Key_Return);
    });
    QVERIFY(showFileDialog(built_.dialog));
    QCOMPARE(filters, QStringList{qs("文本文件(*.txt)")});
    QVERIFY(nonNative && saveMode && asksOverwrite && anyFile);
    QCOMPARE(offered, QString());
    const Text chosen = dialogFileName(built_.dialog);
    QCOMPARE(chosen,
             dir.path().toStdString() + "/\xC1\xB4\xBD\xD3");  // 链接, in GBK

    // The next dialog offers that name; cancelling keeps it.
    whenModal([&](QWidget* modal) {
      offered = static_cast<QFileDialog*>(modal)->selectedFiles().value(0);
      static_cast<QDialog*>(modal)->reject();
    });
    QVERIFY(!showFileDialog(built_.dialog));
    QCOMPARE(offered, newPath);
    QCOMPARE(dialogFileName(built_.dialog), chosen);

    // A folder that does not exist is refused; the dialog stays up.
    bool warned = false, stillOpen = false;
    whenModal([&](QWidget* modal) {
      auto* dialog = static_cast<QFileDialog*>(modal);
      auto* name =
          dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      whenModal([&](QWidget* warning) {
        warned = qobject_cast<QMessageBox*>(warning) != nullptr;
        static_cast<QDialog*>(warning)->accept();
      });
      name->setText(dir.filePath(QStringLiteral("missing/x.txt")));
      QTest::keyClick(name, Qt::Key_Return);
      stillOpen = dialog->isVisible();
      dialog->reject();
    });
    QVERIFY(!showFileDialog(built_.dialog));
    QVERIFY(warned);
    QVERIFY(stillOpen);

    // An existing file: asked first, replaced on yes.
    const QString existing = dir.filePath(QStringLiteral("old.txt"));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    bool asked = false;
    whenModal([&](QWidget* modal) {
      auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      whenModal([&](QWidget* question) {
        auto* box = qobject_cast<QMessageBox*>(question);
        asked = box != nullptr;
        if (box) box->button(QMessageBox::Yes)->click();
      });
      name->setText(existing);
      QTest::keyClick(name, Qt::Key_Return);
    });
    QVERIFY(showFileDialog(built_.dialog));
    QVERIFY(asked);
    QCOMPARE(dialogFileName(built_.dialog), existing.toStdString());
  }

 private:
  Built built_;
};

QTEST_MAIN(WindowRuntimeTest)
#include "window_runtime_test.moc"
