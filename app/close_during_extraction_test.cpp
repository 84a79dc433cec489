// Closing the window while an extraction is listing its rows, or while one
// of its requests waits on a silent site: the extraction stops at once, sends
// no further request, touches nothing of the destroyed window, and the
// message loop then ends with exit code 0.
#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <atomic>
#include <chrono>

#include "app/settings_testing.h"
#include "app/start_window.h"
#include "platform/http/http_client_testing.h"
#include "platform/testing/loopback_server.h"
#include "platform/window/window_runtime.h"
#include "platform/window/window_runtime_testing.h"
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

  // The site accepts the directory request and then says nothing; the close
  // comes from the window system (as the close button or Alt+F4 sends it)
  // while the request waits, and ends it long before the idle time-out would.
  void closeWhileARequestWaitsOnASilentSiteEndsEverything() {
    using namespace std::chrono_literals;
    std::atomic<int> accepted{0};
    loopback::RawServer silent(
        [&](const loopback::RawRequest&, loopback::RawConnection& c) {
          ++accepted;
          c.holdSilent(10min);
          c.close();
        });
    platform::setHttpTimeouts(
        {.connect = 60s, .idle = 90s, .lowSpeedTime = 90s});
    setSettingsForTesting(silent.url("/"), "http://video.test/vedio/");
    buildStartWindow();

    // Runs inside the transfer, from the pump that keeps the window
    // closable, once the site holds the request.
    QTimer closer;
    closer.setInterval(20);
    bool closing = false;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      QWidget* window = platform::testing::widgetOf(startWindow().window);
      if (accepted == 0 || window == nullptr) return;
      closing = true;
      closer.stop();
      window->windowHandle()->close();
    });
    closer.start();

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(platform::testing::widgetOf(startWindow().按钮1),
                      Qt::LeftButton);
    const qint64 took = clock.elapsed();

    QVERIFY(closing);
    QVERIFY(!platform::isAlive(startWindow().window));
    QVERIFY2(took < 60000, qPrintable(QString::number(took)));
    QCOMPARE(accepted.load(), 1);  // the directory; no lesson asked for
    QCOMPARE(platform::runMessageLoop(), 0);
    platform::setHttpTimeouts({});
  }
};

QTEST_MAIN(CloseDuringExtractionTest)
#include "close_during_extraction_test.moc"
