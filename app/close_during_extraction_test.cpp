// Closing the window while an extraction is listing its rows: the extraction
// stops at once, sends no further request, touches nothing of the destroyed
// window, and the message loop then ends with exit code 0.
#include <QApplication>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include "app/settings_testing.h"
#include "app/start_window.h"
#include "platform/window_runtime.h"
#include "platform/window_runtime_testing.h"
#include "tools/sample_site.h"

class CloseDuringExtractionTest : public QObject {
  Q_OBJECT

 private slots:
  void escAfterTheSecondRowEndsEverything() {
    sample_site::SampleSite site(6);
    QVERIFY(site.start());
    setSettingsForTesting(site.siteRoot(), "http://video.test/vedio/");
    buildStartWindow();
    platform::setEditText(startWindow().编辑框1, site.courseAddress());

    auto* list = qobject_cast<QTableWidget*>(
        platform::testing::widgetOf(startWindow().超级列表框1));
    QVERIFY(list != nullptr);
    bool closing = false;
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, [&] {
      if (closing || list->rowCount() != 2) return;
      closing = true;
      // Handled at the pending-message point right after row 2.
      QTimer::singleShot(0, [] {
        QWidget* edit = platform::testing::widgetOf(startWindow().编辑框1);
        if (edit != nullptr) QTest::keyClick(edit, Qt::Key_Escape);
      });
    });

    QTest::mouseClick(platform::testing::widgetOf(startWindow().按钮1),
                      Qt::LeftButton);

    QVERIFY(closing);
    QVERIFY(!platform::isAlive(startWindow().window));
    // The directory and the first two lessons, nothing after the close.
    QCOMPARE(int(site.requests().size()), 3);
    QCOMPARE(platform::runMessageLoop(), 0);
  }
};

QTEST_MAIN(CloseDuringExtractionTest)
#include "close_during_extraction_test.moc"
