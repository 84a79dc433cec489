// The window runtime over Qt 6 Widgets: the handle registry, the pump, the
// building of windows from their descriptions and the public functions.
//
// Every component lives in a registry under its handle id. Closing a window
// takes it and its components out of the registry at once (so every handle to
// them is dead from that moment), hides it and deletes it as soon as control
// is back in the loop. When no window is left, the message loop is told to end.

#include "platform/window/window_runtime.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStringView>
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/window/input_hold.h"
#include "platform/window/list_view.h"
#include "platform/window/message_box.h"
#include "platform/window/runtime_window.h"
#include "platform/window/save_dialog.h"
#include "platform/window/window_runtime_testing.h"

namespace platform {
namespace {

// ---- Texts: GBK bytes <-> QString through the code-page layer ----

QString fromGbk(const Text& text) {
  const std::u16string units = gbkToUtf16(text);
  if (units.empty()) return QString();
  return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

std::u16string_view unitsOf(QStringView string) {
  return std::u16string_view(reinterpret_cast<const char16_t*>(string.utf16()),
                             static_cast<size_t>(string.size()));
}

Text toGbk(const QString& string) { return utf16ToGbk(unitsOf(string)); }

// A chosen path as a file name in code page 936. A character that the code
// page lacks becomes a zero byte, not "?": no file name can hold one, so the
// file service refuses the name instead of writing (and replacing) "a?b.txt".
// Example: u"/tmp/a\U0001F600b" gives "/tmp/a\0b".
Text toGbkFileName(const QString& path) {
  bool exact = false;
  Text gbk = utf16ToGbk(unitsOf(path), &exact);
  if (exact) return gbk;
  gbk.clear();
  for (qsizetype i = 0; i < path.size();) {
    const qsizetype units = path[i].isHighSurrogate() && i + 1 < path.size() &&
                                    path[i + 1].isLowSurrogate()
                                ? 2
                                : 1;
    bool converts = false;
    const Text bytes =
        utf16ToGbk(unitsOf(QStringView(path).sliced(i, units)), &converts);
    gbk += converts ? bytes : Text(1, '\0');
    i += units;
  }
  return gbk;
}

// "信息：", the caption of a message box that is given none.
const Text kInfoCaption = "\xD0\xC5\xCF\xA2\xA3\xBA";

// ---- The registry ----

enum class Kind { kWindow, kFileDialog, kListView, kButton, kLabel, kEditBox };

struct Entry {
  Kind kind;
  QPointer<QObject> object;
  int windowId;
};

struct Runtime {
  std::map<int, Entry> registry;
  int nextId = 0;
  int liveWindows = 0;
  int closeCount = 0;  // windows closed so far; lets the pump see a close
  bool inMessageLoop = false;
  bool clipboardFails = false;
  QSize screenOverride;
  QObject* keyFilter = nullptr;
  InputHold* inputHold = nullptr;
  std::chrono::steady_clock::time_point lastTransferPump;
};

constexpr std::chrono::milliseconds kTransferPumpInterval{10};

Runtime& runtime() {
  static Runtime state;
  return state;
}

int registerObject(Kind kind, QObject* object, int windowId) {
  Runtime& rt = runtime();
  const int id = ++rt.nextId;
  rt.registry[id] = Entry{kind, object, kind == Kind::kWindow ? id : windowId};
  return id;
}

template <class T>
T* lookup(int id, Kind kind) {
  Runtime& rt = runtime();
  auto it = rt.registry.find(id);
  if (it == rt.registry.end() || it->second.kind != kind) return nullptr;
  return dynamic_cast<T*>(it->second.object.data());
}

bool registered(int id) { return runtime().registry.count(id) != 0; }

// `handler` guarded so that it runs only while handle `id` is alive; an empty
// handler stays empty (unbound).
template <class... Args>
std::function<void(Args...)> whileAlive(int id,
                                        std::function<void(Args...)> handler) {
  if (!handler) return {};
  return [id, handler = std::move(handler)](Args... args) {
    if (registered(id)) handler(args...);
  };
}

// Takes the window `windowId` and its components out of the registry; ends
// the message loop when it was the last window.
void forgetWindow(int windowId) {
  Runtime& rt = runtime();
  for (auto it = rt.registry.begin(); it != rt.registry.end();) {
    if (it->second.windowId == windowId)
      it = rt.registry.erase(it);
    else
      ++it;
  }
  ++rt.closeCount;
  if (--rt.liveWindows == 0 && rt.inMessageLoop) QCoreApplication::exit(0);
}

// ---- The pump ----

// Handles pending events until none is left or a window has been closed;
// handles nothing once no window is left.
void pumpEvents() {
  Runtime& rt = runtime();
  if (rt.liveWindows == 0) return;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return;
  const int closes = rt.closeCount;
  while (rt.closeCount == closes &&
         dispatcher->processEvents(QEventLoop::AllEvents)) {
  }
}

// Inside a web transfer: paints, timers and window-system requests such as a
// close, and the keys that only close a window; other mouse and key input is
// held back until the transfer is over, so no handler can run. (Qt on X11
// queues the window manager's close request with the input: excluding input
// from the round would hold the close back too.)
// Gives false once no window is left, which ends the transfer.
// A fast transfer asks for every chunk it receives; one round per interval
// keeps the window live at a fraction of the cost.
bool pumpTransferEvents() {
  Runtime& rt = runtime();
  if (rt.liveWindows == 0) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now - rt.lastTransferPump < kTransferPumpInterval) return true;
  rt.lastTransferPump = now;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (dispatcher && rt.inputHold)
    rt.inputHold->holdDuring(
        [dispatcher] { dispatcher->processEvents(QEventLoop::AllEvents); });
  return rt.liveWindows > 0;
}

bool ensureRuntime() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return false;
  Runtime& rt = runtime();
  if (!rt.keyFilter) {
    rt.keyFilter = installWindowKeyFilter(app);
    QObject::connect(rt.keyFilter, &QObject::destroyed,
                     [] { runtime().keyFilter = nullptr; });
  }
  if (!rt.inputHold) {
    rt.inputHold = new InputHold(app);
    QObject::connect(rt.inputHold, &QObject::destroyed,
                     [] { runtime().inputHold = nullptr; });
  }
  // The runtime ends the loop itself once no window is left.
  QApplication::setQuitOnLastWindowClosed(false);
  return true;
}

// ---- Components ----

// The invisible save-dialog component: it only holds settings and the name.
// A chosen path that code page 936 cannot spell is also kept as chosen, so
// that the next dialog offers what the user picked rather than zero bytes.
class FileDialogComponent : public QObject {
 public:
  using QObject::QObject;
  Text fileName;
  Text filter;
  QString inexactPath;  // empty when the chosen path converted exactly
  Text inexactGbk;      // what it gave in fileName

  // The name the next dialog offers: the held name, or the inexact chosen
  // path where the held name still starts with its conversion (the handler
  // may have appended ".txt").
  QString offeredName() const {
    if (!inexactPath.isEmpty() && fileName.starts_with(inexactGbk))
      return inexactPath + fromGbk(fileName.substr(inexactGbk.size()));
    return fromGbk(fileName);
  }
  void setChosen(const QString& path) {
    fileName = toGbkFileName(path);
    const bool exact = fileName.find('\0') == Text::npos;
    inexactPath = exact ? QString() : path;
    inexactGbk = exact ? Text() : fileName;
  }
};

class RuntimeButton : public QPushButton {
 public:
  RuntimeButton(const QString& caption, QWidget* parent)
      : QPushButton(caption, parent) {
    connect(this, &QPushButton::clicked, this, [this] {
      std::function<void()> handler =
          onClicked;  // survives a rebind inside the handler
      if (handler) handler();
    });
  }
  std::function<void()> onClicked;
};

QPalette blackOnWhite(QPalette palette) {
  for (auto group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Text, Qt::black);
    palette.setColor(group, QPalette::Base, Qt::white);
  }
  // The selection shows only while the component has the focus: without it
  // (item views drop their active state then, line edits keep a selection
  // only over a window deactivation) it is drawn in the inactive colours.
  palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
  return palette;
}

// A built component: its handle id and its widget (none for the dialog).
struct Component {
  int id = 0;
  QWidget* widget = nullptr;
};

// One function per component kind: each makes the component in `window` and
// registers it under the window `windowId`.

Component buildFileDialog(const ComponentDescription& c, QWidget* window,
                          int windowId) {
  auto* dialog = new FileDialogComponent(window);
  dialog->setObjectName(QString::fromUtf8(c.name));
  dialog->filter = c.caption;
  return Component{registerObject(Kind::kFileDialog, dialog, windowId)};
}

Component buildListView(const ComponentDescription& c, QWidget* window,
                        int windowId) {
  QStringList captions;
  std::vector<int> widths;
  for (const ListColumn& column : c.columns) {
    captions << fromGbk(column.caption);
    widths.push_back(column.width);
  }
  auto* list = new RuntimeListView(captions, widths, window);
  list->setPalette(blackOnWhite(list->palette()));
  return Component{registerObject(Kind::kListView, list, windowId), list};
}

Component buildButton(const ComponentDescription& c, QWidget* window,
                      int windowId) {
  auto* button = new RuntimeButton(fromGbk(c.caption), window);
  button->setAutoDefault(false);  // Enter never clicks it
  button->setDefault(false);
  return Component{registerObject(Kind::kButton, button, windowId), button};
}

Component buildLabel(const ComponentDescription& c, QWidget* window,
                     int windowId) {
  auto* label = new QLabel(window);
  label->setTextFormat(Qt::PlainText);  // "&" and markup shown literally
  label->setText(fromGbk(c.caption));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setWordWrap(false);
  label->setAutoFillBackground(true);
  label->setBackgroundRole(QPalette::Button);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
  return Component{registerObject(Kind::kLabel, label, windowId), label};
}

Component buildEditBox(const ComponentDescription&, QWidget* window,
                       int windowId) {
  auto* edit = new QLineEdit(window);
  edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  edit->setPalette(blackOnWhite(edit->palette()));
  return Component{registerObject(Kind::kEditBox, edit, windowId), edit};
}

// What every visible component shares: name, geometry, focus and font.
void applyCommon(const ComponentDescription& c, QWidget* widget) {
  widget->setObjectName(QString::fromUtf8(c.name));
  widget->setGeometry(QRect(c.left, c.top, c.width, c.height));
  // Tab stops take the focus from Tab and the mouse; others only from a click
  // (the button) or never (the label). Tab itself is handled by the window.
  if (c.kind == ComponentKind::kLabel)
    widget->setFocusPolicy(Qt::NoFocus);
  else if (c.tabStop)
    widget->setFocusPolicy(Qt::StrongFocus);
  else
    widget->setFocusPolicy(Qt::ClickFocus);
  if (c.fontPixelHeight > 0) {
    QFont font = QApplication::font();
    font.setPixelSize(c.fontPixelHeight);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setStyleStrategy(QFont::PreferQuality);
    widget->setFont(font);
  }
}

// Builds one component of any kind.
Component buildComponent(const ComponentDescription& c, QWidget* window,
                         int windowId) {
  switch (c.kind) {
    case ComponentKind::kFileDialog:
      return buildFileDialog(c, window, windowId);
    case ComponentKind::kListView:
      return buildListView(c, window, windowId);
    case ComponentKind::kButton:
      return buildButton(c, window, windowId);
    case ComponentKind::kLabel:
      return buildLabel(c, window, windowId);
    case ComponentKind::kEditBox:
      return buildEditBox(c, window, windowId);
  }
  return Component{};
}

// The top-level window of a description, without its components.
RuntimeWindow* buildTopLevel(const WindowDescription& description) {
  auto* window = new RuntimeWindow;
  window->setOuterSize(QSize(description.outerWidth, description.outerHeight));
  window->setWindowTitle(fromGbk(description.title));  // the caption
  window->setBackgroundRole(QPalette::Button);
  window->setAutoFillBackground(true);
  window->setCursor(Qt::ArrowCursor);
  if (!description.icons.empty()) {
    QIcon icon;
    for (const char* const* xpm : description.icons)
      icon.addPixmap(QPixmap(xpm));
    window->setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
  }
  return window;
}

}  // namespace

// ---- WindowRuntime ----

struct WindowRuntime::State {
  int argc = 1;
  std::string programName;
  char* argv[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> app;
};

WindowRuntime::WindowRuntime(int argc, char** argv)
    : state_(std::make_unique<State>()) {
  if (!QCoreApplication::instance()) {
    state_->programName = argc > 0 && argv && argv[0] ? argv[0] : "courselinks";
    state_->argv[0] = state_->programName.data();
    state_->app = std::make_unique<QApplication>(state_->argc, state_->argv);
  }
  ensureRuntime();
}

WindowRuntime::~WindowRuntime() {
  installEventPump({});
  installTransferPump({});
  if (!state_->app) return;
  Runtime& rt = runtime();
  std::vector<QPointer<QObject>> windows;
  for (auto& [id, entry] : rt.registry)
    if (entry.kind == Kind::kWindow) windows.push_back(entry.object);
  for (auto& window : windows) delete window.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  state_->app.reset();
}

// ---- Building ----

BuiltWindow buildWindow(const WindowDescription& description) {
  BuiltWindow built;
  if (!ensureRuntime()) return built;
  RuntimeWindow* window = buildTopLevel(description);
  const int windowId = registerObject(Kind::kWindow, window, 0);
  ++runtime().liveWindows;
  window->onGone = [windowId] { forgetWindow(windowId); };
  built.window.id = windowId;

  std::vector<std::pair<QWidget*, bool>> visible;  // with their tab stops
  for (const ComponentDescription& c : description.components) {
    const Component component = buildComponent(c, window, windowId);
    built.components.push_back(component.id);
    if (!component.widget) continue;
    applyCommon(c, component.widget);
    visible.emplace_back(component.widget, c.tabStop);
  }
  // The first of the description on top; navigation from the last to the first.
  for (auto it = visible.rbegin(); it != visible.rend(); ++it)
    it->first->raise();
  window->setNavigation(
      std::vector<std::pair<QWidget*, bool>>(visible.rbegin(), visible.rend()));

  installEventPump(pumpEvents);
  installTransferPump(pumpTransferEvents);
  return built;
}

void bindClicked(Button button, std::function<void()> handler) {
  if (auto* b = lookup<RuntimeButton>(button.id, Kind::kButton))
    b->onClicked = whileAlive(button.id, std::move(handler));
}

void bindRightClick(ListView list, std::function<void()> handler) {
  if (auto* l = lookup<RuntimeListView>(list.id, Kind::kListView))
    l->onRightClick = whileAlive(list.id, std::move(handler));
}

void bindDoubleClick(ListView list,
                     std::function<void(int, int, int)> handler) {
  if (auto* l = lookup<RuntimeListView>(list.id, Kind::kListView))
    l->onDoubleClick = whileAlive(list.id, std::move(handler));
}

Placement centredPlacement(int screenWidth, int screenHeight, int width,
                           int height) {
  return Placement{(screenWidth - width) / 2, (screenHeight - height) / 2};
}

void showWindow(Window handle) {
  auto* window = lookup<RuntimeWindow>(handle.id, Kind::kWindow);
  if (!window) return;
  QSize screen = runtime().screenOverride;
  if (screen.isEmpty()) {
    if (QScreen* primary = QGuiApplication::primaryScreen())
      screen = primary->geometry().size();
  }
  window->showAt(centredPlacement(screen.width(), screen.height(),
                                  window->outerSize().width(),
                                  window->outerSize().height()));
}

// ---- Properties and operations ----

bool isAlive(Window window) {
  return lookup<RuntimeWindow>(window.id, Kind::kWindow) != nullptr;
}

Text editText(EditBox box) {
  auto* edit = lookup<QLineEdit>(box.id, Kind::kEditBox);
  return edit ? toGbk(edit->text()) : Text();
}

void setEditText(EditBox box, const Text& text) {
  if (auto* edit = lookup<QLineEdit>(box.id, Kind::kEditBox))
    edit->setText(fromGbk(text));
}

int selectedIndex(ListView handle) {
  auto* list = lookup<RuntimeListView>(handle.id, Kind::kListView);
  if (!list || !list->selectionModel()) return -1;
  const QModelIndexList rows = list->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void setSelectedIndex(ListView handle, int index) {
  auto* list = lookup<RuntimeListView>(handle.id, Kind::kListView);
  if (!list) return;
  if (index >= 0 && index < list->rowCount())
    list->selectRow(index);
  else
    list->clearSelection();
}

void clearListItems(ListView handle) {
  if (auto* list = lookup<RuntimeListView>(handle.id, Kind::kListView))
    list->setRowCount(0);
}

int insertListItem(ListView handle) {
  auto* list = lookup<RuntimeListView>(handle.id, Kind::kListView);
  return list ? list->appendRow() : -1;
}

void setListItemText(ListView handle, int row, int column, const Text& text) {
  auto* list = lookup<RuntimeListView>(handle.id, Kind::kListView);
  if (!list || row < 0 || row >= list->rowCount() || column < 0 ||
      column >= list->columnCount())
    return;
  list->setCell(row, column,
                QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                fromGbk(text));
}

Text getListItemText(ListView handle, int row, int column) {
  auto* list = lookup<RuntimeListView>(handle.id, Kind::kListView);
  if (!list || row < 0 || row >= list->rowCount() || column < 0 ||
      column >= list->columnCount())
    return Text();
  const QByteArray bytes = list->cellBytes(row, column);
  return Text(bytes.constData(), static_cast<size_t>(bytes.size()));
}

int listItemCount(ListView handle) {
  auto* list = lookup<RuntimeListView>(handle.id, Kind::kListView);
  return list ? list->rowCount() : 0;
}

Text dialogFileName(FileDialog handle) {
  auto* dialog = lookup<FileDialogComponent>(handle.id, Kind::kFileDialog);
  return dialog ? dialog->fileName : Text();
}

void setDialogFileName(FileDialog handle, const Text& name) {
  if (auto* dialog = lookup<FileDialogComponent>(handle.id, Kind::kFileDialog))
    dialog->fileName = name;
}

bool showFileDialog(FileDialog handle) {
  auto* component = lookup<FileDialogComponent>(handle.id, Kind::kFileDialog);
  if (!component) return false;
  const int id = handle.id;
  SaveDialog dialog(fromGbk(component->filter), component->offeredName());
  const bool confirmed =
      dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  if (!confirmed) return false;
  // The window may have gone meanwhile; then nothing holds the name.
  component = lookup<FileDialogComponent>(id, Kind::kFileDialog);
  if (!component) return false;
  component->setChosen(dialog.selectedFiles().first());
  return true;
}

int messageBox(const Text& text, int /*style*/, const Text& caption) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
  RuntimeMessageBox box(fromGbk(caption.empty() ? kInfoCaption : caption),
                        fromGbk(text));
  box.exec();
  return 1;  // the OK button
}

bool setClipboardText(const Text& text) {
  if (runtime().clipboardFails ||
      !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  const QString wanted = fromGbk(text);
  clipboard->setText(wanted, QClipboard::Clipboard);
  // The toolkit reports no failure of its own: the clipboard holds the text
  // only when it reads back.
  return clipboard->text(QClipboard::Clipboard) == wanted;
}

int runMessageLoop() {
  Runtime& rt = runtime();
  if (!QCoreApplication::instance()) return 0;
  int code = 0;
  if (rt.liveWindows > 0) {
    rt.inMessageLoop = true;
    code = QCoreApplication::exec();
    rt.inMessageLoop = false;
  }
  QCoreApplication::sendPostedEvents(
      nullptr, QEvent::DeferredDelete);  // the closed windows
  return code;
}

// ---- Test seams ----

namespace testing {

QWidget* widgetOf(Window h) {
  return lookup<RuntimeWindow>(h.id, Kind::kWindow);
}
QWidget* widgetOf(Label h) { return lookup<QLabel>(h.id, Kind::kLabel); }
QWidget* widgetOf(EditBox h) { return lookup<QLineEdit>(h.id, Kind::kEditBox); }
QWidget* widgetOf(Button h) {
  return lookup<RuntimeButton>(h.id, Kind::kButton);
}
QWidget* widgetOf(ListView h) {
  return lookup<RuntimeListView>(h.id, Kind::kListView);
}

void setClipboardFails(bool fails) { runtime().clipboardFails = fails; }

void setScreenSizeOverride(QSize size) { runtime().screenOverride = size; }

}  // namespace testing
}  // namespace platform
