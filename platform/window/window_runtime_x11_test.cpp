// What an X11 window manager is given for the runtime's windows: read back
// from the X server, so only a real one (Xvfb with openbox under the test
// script) shows it. Without a display the test reports itself skipped.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <optional>

#include "platform/testing/x11_server.h"
#include "platform/testing/x11_test_main.h"
#include "platform/window/window_runtime.h"
#include "platform/window/window_runtime_testing.h"

using namespace platform;
using namespace x11_testing;

namespace {

// A text property as a reader of C strings sees it: up to the first zero
// byte; "<none>" for a missing property.
QByteArray text(xcb_window_t window, const char* name) {
  const std::optional<QByteArray> bytes = windowProperty(window, name);
  if (!bytes) return "<none>";
  return QByteArray(
      bytes->constData(),
      static_cast<qsizetype>(qstrnlen(bytes->constData(), bytes->size())));
}

// The four names a window gives a window manager, as "NAME=text" each.
QByteArray names(xcb_window_t window) {
  QByteArrayList shown;
  for (const char* name :
       {"WM_NAME", "_NET_WM_NAME", "WM_ICON_NAME", "_NET_WM_ICON_NAME"})
    shown << QByteArray(name) + "=" + text(window, name);
  return shown.join(' ');
}

xcb_window_t idOf(QWidget* window) {
  return static_cast<xcb_window_t>(window->winId());
}

Window buildEmptyTitledWindow() {
  WindowDescription d;
  d.outerWidth = 400;
  d.outerHeight = 300;
  ComponentDescription edit;
  edit.kind = ComponentKind::kEditBox;
  edit.name = "edit";
  edit.width = 200, edit.height = 24;
  edit.tabStop = true;
  d.components = {edit};
  return buildWindow(d).window;
}

}  // namespace

class WindowRuntimeX11Test : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    if (QWidget* w = testing::widgetOf(window_)) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // An empty title is no name at all for the window manager: neither the
  // toolkit's fallback (the application's name) nor the manager's own.
  void emptyTitleGivesTheWindowManagerNoName() {
    window_ = buildEmptyTitledWindow();
    showWindow(window_);
    QWidget* w = testing::widgetOf(window_);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const xcb_window_t id = idOf(w);
    const QByteArray empty =
        "WM_NAME= _NET_WM_NAME= WM_ICON_NAME= "
        "_NET_WM_ICON_NAME=";
    QCOMPARE(names(id), empty);
    if (windowManagerRuns()) {
      QTRY_COMPARE(text(id, "_NET_WM_VISIBLE_NAME"), QByteArray());
      QTRY_COMPARE(text(id, "_NET_WM_VISIBLE_ICON_NAME"), QByteArray());
    } else {
      qInfo("no window manager: its visible names are not checked");
    }
    // The toolkit names the window again whenever its title is set.
    w->setWindowTitle(QString());
    QCOMPARE(names(id), empty);
  }

  // The box's frame as the window manager is asked for it: a caption and a
  // close button, neither minimise nor maximise (Motif hints); its name is
  // the caption, shown whole; its OK button has no picture, whatever the
  // platform's theme gives standard buttons.
  void messageBoxFrame() {
    QByteArray name, visibleName;
    std::optional<QByteArray> motif;
    bool plainButton = false;
    QTimer::singleShot(0, qApp, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      QVERIFY(QTest::qWaitForWindowExposed(box));
      const xcb_window_t id = idOf(box);
      name = text(id, "_NET_WM_NAME");
      motif = windowProperty(id, "_MOTIF_WM_HINTS");
      plainButton = box->button(QMessageBox::Ok)->icon().isNull();
      if (windowManagerRuns())
        QTRY_VERIFY(windowProperty(id, "_NET_WM_VISIBLE_NAME").has_value());
      visibleName = text(id, "_NET_WM_VISIBLE_NAME");
      box->button(QMessageBox::Ok)->click();
    });
    messageBox("x");
    QCOMPARE(QString::fromUtf8(name), QString::fromUtf8("信息："));
    if (windowManagerRuns()) QCOMPARE(visibleName, name);
    QVERIFY(plainButton);
    QVERIFY(motif && motif->size() >= 3 * 4);
    quint32 hints[3];
    std::memcpy(hints, motif->constData(), sizeof hints);
    const quint32 kFunctions = 1, kDecorations = 2;              // flags
    const quint32 kMinimise = 1 << 3, kMaximise = 1 << 4;        // functions
    const quint32 kMinimiseBox = 1 << 5, kMaximiseBox = 1 << 6;  // decorations
    QVERIFY(hints[0] & kFunctions);
    QVERIFY(hints[0] & kDecorations);
    QCOMPARE(hints[1] & (kMinimise | kMaximise), 0u);
    QCOMPARE(hints[2] & (kMinimiseBox | kMaximiseBox), 0u);
  }

 private:
  Window window_;
};

int main(int argc, char** argv) {
  return x11_testing::runOnX11<WindowRuntimeX11Test>(argc, argv);
}

#include "window_runtime_x11_test.moc"
