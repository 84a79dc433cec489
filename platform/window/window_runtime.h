// The window-component runtime: builds a window and its components from a
// fixed description, delivers component events to bound handlers, runs the
// message loop, and offers the component properties and operations that the
// handlers use, plus the message box and the clipboard.
//
// Texts cross this interface as code page 936 (GBK) bytes. Used from the
// user-interface thread only: everything here runs on it, and nothing takes a
// lock. The implementation sits on Qt 6 Widgets, but this header is free of
// Qt so that handler code stays so too.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/types.h"
#include "platform/process_events.h"

namespace platform {

// Prepares the runtime for a program: creates the application object (with
// the program name alone, so no command-line option reaches the toolkit) and
// destroys it again when this object goes. Where an application object
// exists already (a test harness), it is used and left alone.
class WindowRuntime {
 public:
  WindowRuntime(int argc, char** argv);
  ~WindowRuntime();
  WindowRuntime(const WindowRuntime&) = delete;
  WindowRuntime& operator=(const WindowRuntime&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Opaque handles to components of a built window. A handle whose component
// has been destroyed (window closed) is dead: operations on it do nothing and
// give the empty result (-1 for indices, 0 for counts, "" for texts, false for
// logicals). A default-constructed handle (id 0) is always dead.
struct Window {
  int id = 0;
};
struct Label {
  int id = 0;
};
struct EditBox {
  int id = 0;
};
struct Button {
  int id = 0;
};
struct ListView {
  int id = 0;
};
struct FileDialog {
  int id = 0;
};

// ---- The window description ----

enum class ComponentKind { kFileDialog, kListView, kButton, kLabel, kEditBox };

// One column of a report-style list view: its header caption and its width.
struct ListColumn {
  Text caption;  // GBK
  int width = 0;
};

// One component. Geometry is in pixels in the window's client area: left and
// top edge, outer width and height (ignored for the file dialog, which is
// never part of the window).
struct ComponentDescription {
  ComponentKind kind = ComponentKind::kLabel;
  std::string name;  // object name, UTF-8, e.g. "编辑框1"
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool tabStop = false;
  // Label and button: the caption, shown literally ("&" has no access-key
  // meaning). File dialog: the filter in the form description|pattern|...;
  // "文本文件(*.txt)" is one entry whose pattern is empty.
  Text caption;
  // 0: the platform's default GUI font; otherwise a font of that character
  // height in pixels (a logical height of minus that value).
  int fontPixelHeight = 0;
  std::vector<ListColumn> columns;  // list view only
};

// A fixed, non-resizable top-level window with a caption, Close and a
// minimise box, centred on the primary screen when shown.
struct WindowDescription {
  Text title;          // GBK; empty shows no text in the caption
  int outerWidth = 0;  // caption and frame included
  int outerHeight = 0;
  // Application icon images (XPM text, one image per size), also set as the
  // program's icon.
  std::vector<const char* const*> icons;
  // In stacking order, the first on top. Keyboard navigation runs the other
  // way, from the last to the first.
  std::vector<ComponentDescription> components;
};

// A window built from a description; `components[i]` is the handle id of
// `description.components[i]`, to be put into the handle of its kind.
struct BuiltWindow {
  Window window;
  std::vector<int> components;
};

// Builds the window hidden, with all its components. Installs the runtime's
// pumps into processEvents() and pumpDuringTransfer(). Needs the application
// object (WindowRuntime or a test harness).
BuiltWindow buildWindow(const WindowDescription& description);

// Event binding. Each bound event calls its handler on the user-interface
// thread once per notification, never for a dead component. Binding again
// replaces the handler; an empty function unbinds.
//
// Button clicked: a mouse click on it, or Space while it has the focus.
void bindClicked(Button, std::function<void()> handler);
// List right click: a right click in the item area, after the list has
// selected the row under the pointer (if any).
void bindRightClick(ListView, std::function<void()> handler);
// List double click: a left double click in the item area only (never on the
// header or a scroll bar), after the first click has selected the row under
// the pointer. x and y are the pointer in the list's client area (header
// included), each its low 16 bits without sign (0..65535); keys is the sum of
// 1 for Ctrl, 2 for Shift and 4 for Alt held.
void bindDoubleClick(ListView,
                     std::function<void(int x, int y, int keys)> handler);

// Shows a built window centred on the primary screen with its outer size,
// activates it and puts the focus in the first tab stop of the navigation
// order.
void showWindow(Window);

// Where a window of outer size `width` x `height` goes so that it is centred
// on a screen of `screenWidth` x `screenHeight`: (screen - size) / 2 in each
// axis, truncated toward zero, so it may be negative.
// Example: 800 x 600 and 859 x 508 give left -29, top 46.
struct Placement {
  int left = 0;
  int top = 0;
};
Placement centredPlacement(int screenWidth, int screenHeight, int width,
                           int height);

// ---- Properties and operations ----

// False once the window has been closed (it is then destroyed at once).
bool isAlive(Window);

// The edit box's text as GBK bytes (characters GBK lacks become "?").
Text editText(EditBox);
void setEditText(EditBox, const Text& text);

// The index (from 0) of the selected row, -1 when none is selected.
int selectedIndex(ListView);
// Selects the row at `index`; -1 (or any index without a row) clears.
void setSelectedIndex(ListView, int index);
// Removes every row.
void clearListItems(ListView);
// Appends a row of empty cells; gives its index (from 0), or -1.
int insertListItem(ListView);
// Sets one cell; a row or column without a cell is left alone. The cell keeps
// these exact bytes; bytes that are no valid GBK show as U+FFFD.
void setListItemText(ListView, int row, int column, const Text& text);
// The exact bytes set into the cell, of any length; "" for an empty cell or
// when there is no such row or column. Columns are the description's column
// numbers, whatever order the user dragged the headers into.
Text getListItemText(ListView, int row, int column);
int listItemCount(ListView);

// The file name the dialog holds: empty at start, the chosen full path after
// a confirmed dialog. Writing it sets the name the next dialog offers. In a
// chosen path, each character that code page 936 lacks is a zero byte, so
// that the name reaches no file (the file service refuses it) where "?" would
// name another one; the next dialog still offers the path as chosen, with
// what was appended to the name since.
Text dialogFileName(FileDialog);
void setDialogFileName(FileDialog, const Text& name);
// Shows the modal save-file dialog with the component's filter, the held name
// offered when it is not empty, asking before an existing file is replaced
// and refusing a folder that does not exist; a new file may always be named.
// True when the user confirmed (dialogFileName is then the full path), false
// when cancelled or the handle is dead (dialogFileName unchanged).
bool showFileDialog(FileDialog);

// Shows `text` in a modal message box with one OK button and no icon, with
// `caption`, or "信息：" when it is empty; returns 1 (OK) once closed. Only
// style 0 (OK) is known; other styles show the same box.
int messageBox(const Text& text, int style = 0, const Text& caption = Text());

// Places `text` on the clipboard as plain text. False when the clipboard
// cannot be set; the clipboard is then unchanged.
bool setClipboardText(const Text& text);

// Runs the message loop until no window is left; returns the exit code, 0.
// Returns at once when no window is alive.
int runMessageLoop();

}  // namespace platform
