// Closing the program's window on a real X11 desktop while a request of the
// extraction waits on a silent site: the window manager's close (as the
// close button sends it), Alt+F4 and Esc each end the request and then the
// message loop (with 0) within a second, long before the site or the client
// would. Each prints the time from the close to the end as a line
//   FIGURE close_to_end_during_silent_request <seconds>
// Without a display the test reports itself skipped.

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cstdio>

#include "app/settings_testing.h"
#include "app/start_window.h"
#include "platform/http/http_client_testing.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/x11_server.h"
#include "platform/testing/x11_test_main.h"
#include "platform/window/window_runtime.h"
#include "platform/window/window_runtime_testing.h"

namespace {

using namespace std::chrono_literals;
using namespace x11_testing;

// Asks the window manager to close `window`, as a pager or taskbar does; it
// then sends the window its close request, as for the close button.
void askWindowManagerToClose(xcb_window_t window, xcb_atom_t closeAtom) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = closeAtom;
  message.data.data32[0] = XCB_CURRENT_TIME;
  message.data.data32[1] = 2;  // the request comes from the user
  xcb_send_event(
      connection(), 0, rootWindow(),
      XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
      reinterpret_cast<const char*>(&message));
  xcb_flush(connection());
}

enum class Close { kWindowManager, kAltF4, kEsc };

}  // namespace

class CloseDuringExtractionX11Test : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    if (QWidget* w = platform::testing::widgetOf(startWindow().window))
      w->close();
    platform::runMessageLoop();  // deletes the closed window
    platform::setHttpTimeouts({});
  }

  void closeWhileARequestWaitsEndsEverything_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("window manager's close") << int(Close::kWindowManager);
    QTest::newRow("Alt+F4") << int(Close::kAltF4);
    QTest::newRow("Esc") << int(Close::kEsc);
  }

  // The site accepts the directory request and then holds it silent for
  // 25 s; the client would wait 30 s. The close must reach the window while
  // the request waits, end it, and so close the connection before the hold
  // ends.
  void closeWhileARequestWaitsEndsEverything() {
    QFETCH(int, how);
    const bool managed = windowManagerRuns();
    if (how == int(Close::kWindowManager) && !managed)
      QSKIP("no window manager to ask");
    enum Hold { kHolding, kPeerClosed, kHoldEnded };
    std::atomic<int> accepted{0};
    std::atomic<int> hold{kHolding};
    loopback::RawServer silent(
        [&](const loopback::RawRequest&, loopback::RawConnection& c) {
          ++accepted;
          const auto start = std::chrono::steady_clock::now();
          c.holdSilent(25s);
          hold = std::chrono::steady_clock::now() - start < 25s ? kPeerClosed
                                                                : kHoldEnded;
          c.close();
        });
    platform::setHttpTimeouts(
        {.connect = 30s, .idle = 30s, .lowSpeedTime = 30s});
    setSettingsForTesting(silent.url("/"), "http://video.test/vedio/");
    buildStartWindow();
    QWidget* window = platform::testing::widgetOf(startWindow().window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t closeAtom = atom("_NET_CLOSE_WINDOW");

    // Runs inside the transfer, from the pump that keeps the window
    // closable, once the site holds the request; the close itself comes
    // back through the X server.
    QTimer closer;
    closer.setInterval(20);
    bool asked = false;
    std::chrono::steady_clock::time_point askedAt;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (accepted == 0) return;
      closer.stop();
      asked = true;
      askedAt = std::chrono::steady_clock::now();
      if (how == int(Close::kWindowManager))
        askWindowManagerToClose(id, closeAtom);
      else
        QProcess::startDetached(
            "xdotool", {"key", how == int(Close::kEsc) ? "Escape" : "alt+F4"});
    });
    closer.start();
    // Should the close be lost, a message box about the failed request must
    // not keep the test waiting.
    QTimer boxCloser;
    QObject::connect(&boxCloser, &QTimer::timeout, [] {
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    boxCloser.start(1000);

    QTest::mouseClick(platform::testing::widgetOf(startWindow().按钮1),
                      Qt::LeftButton);

    QVERIFY(asked);
    QVERIFY(!platform::isAlive(startWindow().window));
    QCOMPARE(platform::runMessageLoop(), 0);
    const std::chrono::duration<double> closeToEnd =
        std::chrono::steady_clock::now() - askedAt;
    std::printf("FIGURE close_to_end_during_silent_request %.3f\n",
                closeToEnd.count());
    std::fflush(stdout);
    // Loose: the pump runs every 10 ms, but the machine may be busy.
    QVERIFY2(closeToEnd < 1s, qPrintable(QString::number(closeToEnd.count())));
    QCOMPARE(accepted.load(), 1);  // the directory; no lesson asked for
    QTRY_VERIFY_WITH_TIMEOUT(hold != kHolding, 40000);
    QCOMPARE(hold.load(), int(kPeerClosed));
  }
};

int main(int argc, char** argv) {
  return x11_testing::runOnX11<CloseDuringExtractionX11Test>(argc, argv);
}

#include "close_during_extraction_x11_test.moc"
