// The main function of a test on a real X server: it runs the QtTest object
// `Test` on the xcb platform, or reports itself skipped (exit code 77) when
// there is no display.
//
// For tests only. Used from the user-interface thread only.
#pragma once

#include <QApplication>
#include <QtTest>
#include <cstdio>

namespace x11_testing {

template <class Test>
int runOnX11(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::puts("skipped: no X display (scripts/test runs this under Xvfb)");
    return 77;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  Test test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace x11_testing
