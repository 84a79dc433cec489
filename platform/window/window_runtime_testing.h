// Seams of the window runtime for tests only: the real widgets behind handles
// (so that tests can send real key and mouse events), a clipboard that fails,
// and a stand-in for the primary screen's size.
#pragma once

#include <QSize>

#include "platform/window/window_runtime.h"

class QWidget;

namespace platform::testing {

// The widget behind a handle; nullptr when the handle is dead. The list view
// is a QTableWidget, the edit box a QLineEdit, the button a QPushButton, the
// label a QLabel.
QWidget* widgetOf(Window);
QWidget* widgetOf(Label);
QWidget* widgetOf(EditBox);
QWidget* widgetOf(Button);
QWidget* widgetOf(ListView);

// While true, setClipboardText fails as when the clipboard cannot be opened.
void setClipboardFails(bool fails);

// The screen size that placement uses in place of the primary screen's;
// an empty size goes back to the real screen.
void setScreenSizeOverride(QSize size);

}  // namespace platform::testing
