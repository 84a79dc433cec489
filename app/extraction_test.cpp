// The whole road, with real widgets on the offscreen platform and the sample
// course site on loopback: typing an address and clicking the button, the
// rows that come back, re-entry, and the two list actions.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <functional>
#include <string>

#include "app/handlers.h"
#include "app/settings_testing.h"
#include "app/start_window.h"
#include "platform/testing/file_size_limit.h"
#include "platform/window/window_runtime.h"
#include "platform/window/window_runtime_testing.h"
#include "tools/sample_site.h"

namespace {

const std::string kVideoRoot = "http://video.test/vedio/";
const char* const kDirectoryTail = "&r=0.27450832135372777";

QTableWidget* listWidget() {
  return qobject_cast<QTableWidget*>(
      platform::testing::widgetOf(startWindow().超级列表框1));
}

// Answers the modal windows that come up while a handler runs, one action per
// window, in order. Each action gets the modal widget and must close it.
class ModalScript {
 public:
  ModalScript() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
  }
  void then(std::function<void(QWidget*)> action) {
    actions_.push_back(std::move(action));
    timer_.start();
  }
  // Every scripted window came up and was answered.
  bool done() const { return actions_.empty(); }

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == last_ || actions_.empty()) return;
    last_ = modal;
    auto action = std::move(actions_.front());
    actions_.pop_front();
    action(modal);
    if (actions_.empty()) timer_.stop();
  }
  QTimer timer_;
  std::deque<std::function<void(QWidget*)>> actions_;
  // A guarded pointer: the next window may be made at a freed one's address.
  QPointer<QWidget> last_;
};

// Records a message box's text and closes it with OK.
std::function<void(QWidget*)> readMessage(QString* text) {
  return [text](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    QVERIFY(box != nullptr);
    *text = box->text();
    box->accept();
  };
}

// Names `path` in the save dialog's name field and confirms it.
std::function<void(QWidget*)> saveAs(const QString& path) {
  return [path](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    QVERIFY(dialog != nullptr);
    dialog->selectFile(path);
    // The dialog's own accept, as its Save button does; a key press could
    // land in the name completer's popup instead.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  };
}

// Records the name the save dialog offers and cancels it.
std::function<void(QWidget*)> readOfferedAndCancel(QString* offered) {
  return [offered](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    QVERIFY(dialog != nullptr);
    *offered = dialog->selectedFiles().value(0);
    dialog->reject();
  };
}

// Answers the dialog's question whether to replace an existing file.
std::function<void(QWidget*)> confirmReplace() {
  return [](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    QVERIFY(box != nullptr);
    box->button(QMessageBox::Yes)->click();
  };
}

QString fromUtf8(const char* s) { return QString::fromUtf8(s); }

QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

}  // namespace

class ExtractionTest : public QObject {
  Q_OBJECT

 private:
  sample_site::SampleSite site_{5};
  QTemporaryDir dir_;

  // Types `address` into the edit box and clicks the button; returns when
  // the extraction has ended.
  void extract(const QString& address) {
    QLineEdit* edit = qobject_cast<QLineEdit*>(
        platform::testing::widgetOf(startWindow().编辑框1));
    edit->clear();
    QTest::keyClicks(edit, address);
    QTest::mouseClick(platform::testing::widgetOf(startWindow().按钮1),
                      Qt::LeftButton);
  }

  // Double-clicks row 0, names `path` in the save dialog and gives the
  // message shown after the export.
  QString exportTo(const QString& path) {
    ModalScript script;
    QString message;
    script.then(saveAs(path));
    script.then(readMessage(&message));
    doubleClickAt(rowCentre(0));
    return script.done() ? message : QStringLiteral("<no message>");
  }

  QPoint rowCentre(int row) {
    return listWidget()->visualItemRect(listWidget()->item(row, 1)).center();
  }
  void rightClickRow(int row) {
    QTest::mouseClick(listWidget()->viewport(), Qt::RightButton, {},
                      rowCentre(row));
  }
  void doubleClickAt(QPoint point) {
    QTest::mouseClick(listWidget()->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(listWidget()->viewport(), Qt::LeftButton, {}, point);
  }

  QStringList column(int col) {
    QStringList cells;
    const auto list = startWindow().超级列表框1;
    for (int row = 0; row < platform::listItemCount(list); ++row)
      cells << QString::fromStdString(
          platform::getListItemText(list, row, col));
    return cells;
  }
  QStringList expectedAddresses(int first, int last) {
    QStringList addresses;
    for (int i = first; i <= last; ++i)
      addresses << QString::fromStdString(
          sample_site::expectedDownloadAddress(kVideoRoot, i));
    return addresses;
  }
  // What an export of the rows of lessons `first` to `last` writes.
  QByteArray exportedLines(int first, int last) {
    QByteArray lines;
    for (const QString& address : expectedAddresses(first, last))
      lines += address.toUtf8() + "\r\n";
    return lines;
  }
  static QStringList numbers(int first, int last) {
    QStringList list;
    for (int i = first; i <= last; ++i) list << QString::number(i);
    return list;
  }
  QString course() { return QString::fromStdString(site_.courseAddress()); }
  std::string directoryTarget() {
    for (const auto& request : site_.requests())
      if (request.target.find("do=dirBrief") != std::string::npos)
        return request.target;
    return "<none>";
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // The save dialog opens in the current folder: keep it small and ours.
    QVERIFY(QDir::setCurrent(dir_.path()));
    QVERIFY(site_.start());
    setSettingsForTesting(site_.siteRoot(), kVideoRoot);
    buildStartWindow();
  }

  void init() {
    site_.setLessons(5);
    site_.clearRequests();
    platform::testing::setClipboardFails(false);
    platform::setDialogFileName(startWindow().通用对话框1, Text());
  }

  // Each link of the directory page stands right behind a Chinese title in
  // UTF-8: only a page converted to code page 936 shows them all.
  void listsOneRowPerLessonInOrder() {
    extract(course());
    QCOMPARE(column(0), numbers(1, 5));
    QCOMPARE(column(1), expectedAddresses(1, 5));
    // Lesson 2 has no video: its row still comes, with the keyless address.
    QCOMPARE(column(1).at(1), QString::fromStdString(kVideoRoot + "///.mp4"));
    // The lesson pages were only served because the session cookie that the
    // directory answer set came back with each of them.
    const auto requests = site_.requests();
    QCOMPARE(int(requests.size()), 6);
    for (size_t i = 1; i < requests.size(); ++i) QVERIFY(requests[i].hadCookie);
  }

  void cutsSidAndCourseidFromTheTypedText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("query");
    const QString root = QString::fromStdString(site_.siteRoot());
    QString upper = root;
    upper.replace("http://", "HTTP://");
    QTest::newRow("site root then sid-courseid.") << root + "12-34.html"
                                                  << "sid=12&courseid=34";
    QTest::newRow("root in other letter case: no sid") << upper + "12-34.html"
                                                       << "sid=&courseid=34";
    QTest::newRow("a dash in front of the root starts courseid")
        << "a-b" + root + "12-34.html"
        << "sid=12&courseid=bhttp://127";
    QTest::newRow("no dot after the dash: no courseid") << root + "12-34"
                                                        << "sid=12&courseid=";
    QTest::newRow("no dash at all") << root + "1234.html"
                                    << "sid=&courseid=";
    QTest::newRow("empty edit box still asks") << ""
                                               << "sid=&courseid=";
  }
  void cutsSidAndCourseidFromTheTypedText() {
    QFETCH(QString, typed);
    QFETCH(QString, query);
    extract(typed);
    QCOMPARE(QString::fromStdString(directoryTarget()),
             "/?mod=course&act=show&do=dirBrief&" + query + kDirectoryTail);
  }

  void failedDirectoryRequestLeavesTheListEmpty() {
    extract(course());
    QCOMPARE(platform::listItemCount(startWindow().超级列表框1), 5);
    sample_site::SampleSite closed;
    QVERIFY(closed.start());
    const std::string deadRoot = closed.siteRoot();
    closed.stop();
    setSettingsForTesting(deadRoot, kVideoRoot);
    extract(QString::fromStdString(deadRoot + "12-34.html"));
    setSettingsForTesting(site_.siteRoot(), kVideoRoot);
    QCOMPARE(platform::listItemCount(startWindow().超级列表框1), 0);
  }

  void clickDuringExtractionNestsASecondOne() {
    site_.setLessons(4);
    bool clicked = false;
    auto connection = QObject::connect(
        listWidget()->model(), &QAbstractItemModel::rowsInserted, [&] {
          if (clicked || listWidget()->rowCount() != 2) return;
          clicked = true;
          // Runs at the next pending-message point: after row 2 is listed.
          QTimer::singleShot(0, [] {
            QTest::mouseClick(platform::testing::widgetOf(startWindow().按钮1),
                              Qt::LeftButton);
          });
        });
    extract(course());
    QObject::disconnect(connection);
    QVERIFY(clicked);
    // The second extraction's rows, then the first one's rows 3 and 4.
    QCOMPARE(column(0), numbers(1, 4) + numbers(3, 4));
    QCOMPARE(column(1), expectedAddresses(1, 4) + expectedAddresses(3, 4));
  }

  void rightClickCopiesTheSelectedAddress() {
    extract(course());
    QGuiApplication::clipboard()->setText("before");
    ModalScript script;
    QString message;
    script.then(readMessage(&message));
    rightClickRow(2);
    QVERIFY(script.done());
    QCOMPARE(message, fromUtf8("已复制到剪辑板"));
    QCOMPARE(platform::selectedIndex(startWindow().超级列表框1), 2);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             expectedAddresses(3, 3).first());
  }

  void copyThatCannotSetTheClipboardSaysSo() {
    extract(course());
    QGuiApplication::clipboard()->setText("before");
    platform::testing::setClipboardFails(true);
    ModalScript script;
    QString message;
    script.then(readMessage(&message));
    rightClickRow(0);
    QVERIFY(script.done());
    QCOMPARE(message, fromUtf8("复制失败！"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
  }

  void doubleClickExportsEveryRowAndAppendsTxt() {
    extract(course());
    const QString chosen = dir_.filePath("links");
    ModalScript script;
    QString message;
    script.then(saveAs(chosen));
    script.then(readMessage(&message));
    doubleClickAt(rowCentre(3));
    QVERIFY(script.done());
    QCOMPARE(message, fromUtf8("导出完毕！"));
    QCOMPARE(readFile(chosen + ".txt"), exportedLines(1, 5));
    QVERIFY(!QFile::exists(chosen));
    QCOMPARE(QString::fromStdString(
                 platform::dialogFileName(startWindow().通用对话框1)),
             chosen + ".txt");

    // The next dialog offers the longer name; cancelling it writes nothing
    // and shows nothing.
    QFile::remove(chosen + ".txt");
    ModalScript next;
    QString offered;
    next.then(readOfferedAndCancel(&offered));
    doubleClickAt(rowCentre(0));
    QVERIFY(next.done());
    QCOMPARE(offered, chosen + ".txt");
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(!QFile::exists(chosen + ".txt"));
  }

  void secondExportOfFewerRowsLeavesOnlyThose() {
    const QString path = dir_.filePath("again.txt");
    extract(course());
    ModalScript first;
    QString message;
    first.then(saveAs(path));
    first.then(readMessage(&message));
    doubleClickAt(rowCentre(0));
    QVERIFY(first.done());

    site_.setLessons(2);
    extract(course());
    ModalScript second;
    second.then(saveAs(path));
    second.then(confirmReplace());
    second.then(readMessage(&message));
    doubleClickAt(rowCentre(0));
    QVERIFY(second.done());
    QCOMPARE(message, fromUtf8("导出完毕！"));
    QCOMPARE(readFile(path), exportedLines(1, 2));
  }

  void exportThatCannotWriteSaysSo() {
    extract(course());
    // No file can be made in /proc, even by root.
    QCOMPARE(exportTo("/proc/sys/courselinks-export"), fromUtf8("导出失败！"));
  }

  // The disk fills up in the middle of line 3: the failure is shown, and the
  // file keeps whole lines only, none of the later rows' bytes.
  void exportThatStopsPartWayKeepsWholeLines() {
    extract(course());
    const QString path = dir_.filePath("full.txt");
    const QByteArray whole = exportedLines(1, 2);
    QString message;
    {
      // The limit holds for every file this process writes meanwhile; the
      // save dialog's own settings may fail to be stored, which is harmless.
      file_testing::FileSizeLimit limit(whole.size() +
                                        exportedLines(3, 3).size() / 2);
      QVERIFY(limit.active());
      message = exportTo(path);
    }
    QCOMPARE(message, fromUtf8("导出失败！"));
    QCOMPARE(readFile(path), whole);
  }

  void exportOntoAnImmutableFileKeepsItsContent() {
    const QString path = dir_.filePath("kept.txt");
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("old content\r\n");
    }
    if (QProcess::execute("chattr", {"+i", path}) != 0)
      QSKIP("this file system cannot make a file immutable");
    extract(course());
    ModalScript script;
    QString message;
    script.then(saveAs(path));
    script.then(confirmReplace());
    script.then(readMessage(&message));
    doubleClickAt(rowCentre(0));
    QProcess::execute("chattr", {"-i", path});
    QVERIFY(script.done());
    QCOMPARE(message, fromUtf8("导出失败！"));
    QCOMPARE(readFile(path), QByteArray("old content\r\n"));
  }

  void exportNameGetsTxtOnlyWhenItHoldsNone_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no .txt: appended") << "links"
                                       << "links.txt";
    QTest::newRow("upper-case .TXT: appended all the same") << "links.TXT"
                                                            << "links.TXT.txt";
    QTest::newRow(".txt not at the end: kept") << "links.txt.bak"
                                               << "links.txt.bak";
    QTest::newRow("a folder holding .txt: kept") << "a.txt.d/links"
                                                 << "a.txt.d/links";
    QTest::newRow("Chinese folder and name")
        << fromUtf8("目录/链接") << fromUtf8("目录/链接.txt");
  }
  void exportNameGetsTxtOnlyWhenItHoldsNone() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    site_.setLessons(2);
    extract(course());
    QTemporaryDir here;
    QVERIFY(QDir(here.path()).mkpath("a.txt.d"));
    QVERIFY(QDir(here.path()).mkpath(fromUtf8("目录")));
    QCOMPARE(exportTo(here.filePath(chosen)), fromUtf8("导出完毕！"));
    QCOMPARE(readFile(here.filePath(written)), exportedLines(1, 2));
    if (written != chosen) QVERIFY(!QFile::exists(here.filePath(chosen)));
  }

  // "?" stands for what the code page lacks; a name holding such a character
  // must not fall onto the file of that other name.
  void exportNameOutsideTheCodePageTouchesNoFile_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("offeredNext");
    QTest::newRow("emoji, with .txt")
        << fromUtf8("a\U0001F600b.txt") << fromUtf8("a\U0001F600b.txt");
    QTest::newRow("Hangul, .txt appended")
        << fromUtf8("a\uAC00b") << fromUtf8("a\uAC00b.txt");
  }
  void exportNameOutsideTheCodePageTouchesNoFile() {
    QFETCH(QString, chosen);
    QFETCH(QString, offeredNext);
    site_.setLessons(2);
    extract(course());
    QTemporaryDir here;
    const QString lookalike = here.filePath("a?b.txt");
    {
      QFile file(lookalike);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("old content\r\n");
    }
    QCOMPARE(exportTo(here.filePath(chosen)), fromUtf8("导出失败！"));
    QCOMPARE(readFile(lookalike), QByteArray("old content\r\n"));
    QCOMPARE(QDir(here.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
             QStringList{"a?b.txt"});

    // The next dialog offers the name as the user chose it.
    ModalScript next;
    QString offered;
    next.then(readOfferedAndCancel(&offered));
    doubleClickAt(rowCentre(0));
    QVERIFY(next.done());
    QCOMPARE(offered, here.filePath(offeredNext));
  }

  void withoutASelectedRowNeitherActionDoesAnything() {
    extract(course());
    platform::setSelectedIndex(startWindow().超级列表框1, -1);
    QGuiApplication::clipboard()->setText("before");
    // Any window that comes up is recorded and closed, so a fault fails here
    // instead of hanging in a modal loop.
    ModalScript script;
    bool windowCameUp = false;
    script.then([&](QWidget* w) {
      windowCameUp = true;
      w->close();
    });
    // Below the last row: the item area, but no row under the pointer.
    const QPoint belowRows = rowCentre(4) + QPoint(0, 60);
    QTest::mouseClick(listWidget()->viewport(), Qt::RightButton, {}, belowRows);
    doubleClickAt(belowRows);
    QTest::qWait(50);
    QCOMPARE(platform::selectedIndex(startWindow().超级列表框1), -1);
    QVERIFY(!windowCameUp);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
  }
};

QTEST_MAIN(ExtractionTest)
#include "extraction_test.moc"
