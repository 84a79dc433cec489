// The window runtime over Qt 6 Widgets.
//
// Every component lives in a registry under its handle id. Closing a window
// takes it and its components out of the registry at once (so every handle to
// them is dead from that moment), hides it and deletes it as soon as control
// is back in the loop. When no window is left, the message loop is told to end.

#include "platform/window_runtime.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <algorithm>
#include <climits>
#include <map>
#include <utility>

#include "platform/codepage.h"
#include "platform/window_runtime_testing.h"

namespace platform {
namespace {

// ---- Texts: GBK bytes <-> QString through the code-page layer ----

QString fromGbk(const Text& text) {
  if (text.empty()) return QString();
  const int bytes =
      text.size() > INT_MAX ? INT_MAX : static_cast<int>(text.size());
  const int units =
      MultiByteToWideChar(kCodePageGbk, 0, text.data(), bytes, nullptr, 0);
  if (units <= 0) return QString();
  QString out(units, Qt::Uninitialized);
  const int written =
      MultiByteToWideChar(kCodePageGbk, 0, text.data(), bytes,
                          reinterpret_cast<char16_t*>(out.data()), units);
  out.truncate(written < 0 ? 0 : written);
  return out;
}

Text toGbk(const QString& string) {
  if (string.isEmpty()) return Text();
  const auto* source = reinterpret_cast<const char16_t*>(string.utf16());
  const int units = static_cast<int>(string.size());
  const int bytes = WideCharToMultiByte(kCodePageGbk, 0, source, units, nullptr,
                                        0, nullptr, nullptr);
  if (bytes <= 0) return Text();
  Text out(static_cast<size_t>(bytes), '\0');
  const int written = WideCharToMultiByte(kCodePageGbk, 0, source, units,
                                          out.data(), bytes, nullptr, nullptr);
  out.resize(written < 0 ? 0 : static_cast<size_t>(written));
  return out;
}

// "信息：", the caption of a message box that is given none.
const Text kInfoCaption = "\xD0\xC5\xCF\xA2\xA3\xBA";

// The role under which a list cell keeps the exact bytes that were set.
constexpr int kBytesRole = Qt::UserRole + 1;

// ---- Components ----

class RuntimeWindow;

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
};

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

// The invisible save-dialog component: it only holds settings and the name.
class FileDialogComponent : public QObject {
 public:
  using QObject::QObject;
  Text fileName;
  Text filter;
};

class RuntimeButton : public QPushButton {
 public:
  RuntimeButton(const QString& caption, QWidget* parent)
      : QPushButton(caption, parent) {
    connect(this, &QPushButton::clicked, this, [this] {
      if (!registered(id)) return;
      std::function<void()> handler =
          onClicked;  // survives a rebind inside the handler
      if (handler) handler();
    });
  }
  int id = 0;
  std::function<void()> onClicked;
};

// The list's vertical scroll bar. Every row appended changes its range, and
// the toolkit repaints the whole bar for each change, even once the slider
// has reached its smallest length and stays at the top, when the bar looks
// the same as before. A change of range or steps that leaves the bar looking
// as it was last painted is not repainted; every other change is.
class RuntimeScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

 protected:
  void sliderChange(SliderChange change) override {
    if ((change == SliderRangeChange || change == SliderStepsChange) &&
        painted_) {
      const Look now = look();
      if (!now.transient && now == shown_) return;
    }
    QScrollBar::sliderChange(change);
  }

  void paintEvent(QPaintEvent* event) override {
    shown_ = look();
    painted_ = true;
    QScrollBar::paintEvent(event);
  }

 private:
  // What the painted bar depends on: its rectangle and states, the slider's
  // place, whether the slider is at either end, and whether the bar flashes
  // on a change (then every change is shown).
  struct Look {
    QRect rect;
    QRect slider;
    int state = 0;
    int activeSubControls = 0;
    bool atMinimum = false;
    bool atMaximum = false;
    bool noRange = false;
    bool transient = true;
    bool operator==(const Look&) const = default;
  };

  Look look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look l;
    l.rect = option.rect;
    l.slider = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                       QStyle::SC_ScrollBarSlider, this);
    l.state = static_cast<int>(option.state);
    l.activeSubControls = static_cast<int>(option.activeSubControls);
    l.atMinimum = option.sliderValue == option.minimum;
    l.atMaximum = option.sliderValue == option.maximum;
    l.noRange = option.minimum == option.maximum;
    l.transient =
        style()->styleHint(QStyle::SH_ScrollBar_Transient, &option, this) != 0;
    return l;
  }

  bool painted_ = false;
  Look shown_;
};

// Report-style list. Mouse handlers of a scroll area see only the events of
// its viewport (the item area); the header and the scroll bars are widgets of
// their own, so neither of the two events can come from them.
class RuntimeListView : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;
  int id = 0;
  std::function<void()> onRightClick;
  std::function<void(int, int, int)> onDoubleClick;

  // Appends one row of empty, non-editable cells; gives its index, or -1.
  //
  // The toolkit answers every change of the row count with a layout of the
  // items that repaints the whole item area, which for a row appended below
  // the visible rows shows nothing new. Such a row is laid out here at once,
  // with the scroll bar ranges brought up to date (the scroll bar repaints
  // itself), and nothing of the item area is repainted. A layout still due
  // from something else runs in full first, and a row that shows, even in
  // part, goes the toolkit's usual way.
  int appendRow() {
    const int row = rowCount();
    const bool shown = isVisible();
    if (shown) executeDelayedItemsLayout();  // whatever was due before the row
    insertRow(row);
    if (rowCount() != row + 1) return -1;
    for (int column = 0; column < columnCount(); ++column) {
      auto* item = new QTableWidgetItem;
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);  // no editing
      setItem(row, column, item);
    }
    if (shown && rowViewportPosition(row) >= viewport()->height()) {
      appendedOutOfSight_ = true;
      executeDelayedItemsLayout();  // the layout the row itself asked for
      appendedOutOfSight_ = false;
    }
    return row;
  }

  // The layout of the items; for a row appended out of sight only the
  // vertical scroll bar's range and steps, computed as the table computes
  // them. The table's own geometry update would also lay out the frame's
  // children again, which raises both scroll bars in turn and so repaints
  // them and everything beneath them, although nothing else has moved.
  void doItemsLayout() override {
    if (!appendedOutOfSight_ || !updateVerticalRange())
      QTableWidget::doItemsLayout();
  }

 private:
  // The vertical scroll bar after rows were appended, the headers, margins
  // and viewport unchanged; false (nothing done) where the table would size
  // the viewport afresh or scroll by pixels.
  bool updateVerticalRange() {
    QHeaderView* rows = verticalHeader();
    QHeaderView* columns = horizontalHeader();
    const QSize view = viewport()->size();
    const QSize most = maximumViewportSize();
    if (verticalScrollMode() != ScrollPerItem ||
        (most.width() >= columns->length() && most.height() >= rows->length()))
      return false;
    const int count = rows->count();
    int rowsInView = 0;
    for (int height = 0, row = count - 1; row >= 0; --row) {
      const int logical = rows->logicalIndex(row);
      if (rows->isSectionHidden(logical)) continue;
      height += rows->sectionSize(logical);
      if (height > view.height()) break;
      ++rowsInView;
    }
    rowsInView = std::max(rowsInView, 1);
    const int shownRows = count - rows->hiddenSectionCount();
    QScrollBar* bar = verticalScrollBar();
    const int maximum = shownRows - rowsInView;
    // A bar that shows and goes on showing: the frame's children stay where
    // they are, so the frame is not told of the new range (it would lay them
    // out again, raising the bar and so repainting it). A bar that appears
    // goes the usual way.
    if (bar->isHidden() || bar->minimum() != 0 || bar->maximum() <= 0 ||
        maximum <= 0)
      return false;
    {
      const QSignalBlocker quiet(bar);
      bar->setRange(0, maximum);
      bar->setPageStep(rowsInView);
      bar->setSingleStep(1);
    }
    if (rowsInView >= shownRows) rows->setOffset(0);
    rows->setOffsetToSectionPosition(bar->value());
    return true;
  }

 public:
 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::RightButton) rightPressed_ = true;
    QTableWidget::mousePressEvent(event);  // selects the row under the pointer
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    QTableWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::RightButton || !rightPressed_) return;
    rightPressed_ = false;
    if (!registered(id)) return;
    std::function<void()> handler = onRightClick;
    if (handler) handler();
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QTableWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton || !registered(id)) return;
    // Client-area position: inside the frame, header included.
    const QPoint p = viewport()->mapTo(this, event->position().toPoint()) -
                     contentsRect().topLeft();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const int keys = (mods & Qt::ControlModifier ? 1 : 0) +
                     (mods & Qt::ShiftModifier ? 2 : 0) +
                     (mods & Qt::AltModifier ? 4 : 0);
    std::function<void(int, int, int)> handler = onDoubleClick;
    if (handler) handler(p.x() & 0xFFFF, p.y() & 0xFFFF, keys);
  }

 private:
  bool rightPressed_ = false;
  bool appendedOutOfSight_ = false;
};

// The save dialog. "The path must exist": a name in a folder that does not
// exist is refused. A new file may always be named.
class SaveDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
      const QFileInfo info(files.first());
      if (!info.isDir() && !info.absoluteDir().exists()) {
        QMessageBox::warning(
            this, windowTitle(),
            QFileDialog::tr("%1\nDirectory not found.\nPlease verify the "
                            "correct directory name was given.")
                .arg(info.absolutePath()));
        return;
      }
    }
    QFileDialog::accept();
  }
};

void windowGone(RuntimeWindow* window);

class RuntimeWindow : public QWidget {
 public:
  RuntimeWindow()
      : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint |
                             Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowMinimizeButtonHint |
                             Qt::WindowCloseButtonHint) {}
  ~RuntimeWindow() override { windowGone(this); }

  int id = 0;
  bool alive = true;
  QSize outerSize;
  Placement placement;
  bool sizeChecked = false;
  // Components in keyboard navigation order, with their tab-stop setting.
  std::vector<std::pair<QPointer<QWidget>, bool>> navigation;

  // Gives the window its outer size once its frame is known: the client area
  // is the outer size less the frame, then the rectangle is set once more.
  void fitOuterSize() {
    if (sizeChecked || !isVisible()) return;
    const QSize frame = frameGeometry().size();
    if (frame == outerSize) return;
    if (frame == size() && outerSize == size()) return;  // no frame (yet)
    sizeChecked = true;
    const QSize extra = frame - size();
    setFixedSize(outerSize - extra);
    move(placement.left, placement.top);
  }

  // Tab and Shift+Tab: the next (previous) component in navigation order that
  // is a tab stop, visible and enabled, wrapping around.
  void moveFocus(bool forward) {
    const int n = static_cast<int>(navigation.size());
    if (n == 0) return;
    QWidget* focused = QApplication::focusWidget();
    int current = -1;
    for (int i = 0; i < n; ++i) {
      QWidget* w = navigation[i].first;
      if (w && focused && (w == focused || w->isAncestorOf(focused)))
        current = i;
    }
    for (int step = 1; step <= n; ++step) {
      int i;
      if (current < 0)
        i = forward ? step - 1 : n - step;
      else
        i = ((current + (forward ? step : -step)) % n + n) % n;
      QWidget* w = navigation[i].first;
      if (w && navigation[i].second && w->isVisible() && w->isEnabled()) {
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
      }
    }
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();  // nothing asks: closing is immediate
    windowGone(this);
    deleteLater();
  }

  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    fitOuterSize();  // a window manager may add its frame only after the show
  }
};

void windowGone(RuntimeWindow* window) {
  if (!window->alive) return;
  window->alive = false;
  Runtime& rt = runtime();
  for (auto it = rt.registry.begin(); it != rt.registry.end();) {
    if (it->second.windowId == window->id)
      it = rt.registry.erase(it);
    else
      ++it;
  }
  ++rt.closeCount;
  if (--rt.liveWindows == 0 && rt.inMessageLoop) QCoreApplication::exit(0);
}

// The window looks at every key press meant for itself or a component before
// the component gets it, also inside processEvents.
class KeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return false;
    auto* window = dynamic_cast<RuntimeWindow*>(widget->window());
    if (!window) return false;
    if (!window->alive) return true;  // a closed window takes no more input
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                            Qt::AltModifier | Qt::MetaModifier);
    const int k = key->key();
    if (k == Qt::Key_Tab && mods == Qt::NoModifier) {
      window->moveFocus(true);
      return true;
    }
    if ((k == Qt::Key_Backtab || k == Qt::Key_Tab) &&
        mods == Qt::ShiftModifier) {
      window->moveFocus(false);
      return true;
    }
    // Esc from any component, and Alt+F4 also where no window manager takes it.
    if ((k == Qt::Key_Escape && mods == Qt::NoModifier) ||
        (k == Qt::Key_F4 && mods == Qt::AltModifier)) {
      window->close();
      return true;
    }
    return false;  // Enter, F1 and everything else go to the focused component
  }
};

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

bool ensureRuntime() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return false;
  Runtime& rt = runtime();
  if (!rt.keyFilter) {
    rt.keyFilter = new KeyFilter(app);
    app->installEventFilter(rt.keyFilter);
    QObject::connect(rt.keyFilter, &QObject::destroyed,
                     [] { runtime().keyFilter = nullptr; });
  }
  // The runtime ends the loop itself once no window is left.
  QApplication::setQuitOnLastWindowClosed(false);
  return true;
}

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

QStringList qtNameFilters(const Text& filter) {
  // description|pattern|description|pattern...
  QStringList parts = fromGbk(filter).split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    const QString description = parts[i];
    const QString pattern = i + 1 < parts.size() ? parts[i + 1] : QString();
    if (description.isEmpty() && pattern.isEmpty()) continue;
    if (pattern.isEmpty())
      out << description;
    else
      out << description + QStringLiteral(" (") +
                 QString(pattern).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                 QLatin1Char(')');
  }
  return out;
}

QWidget* buildComponent(const ComponentDescription& c, RuntimeWindow* window,
                        int* id) {
  const QRect rect(c.left, c.top, c.width, c.height);
  QWidget* widget = nullptr;
  switch (c.kind) {
    case ComponentKind::kFileDialog: {
      auto* dialog = new FileDialogComponent(window);
      dialog->setObjectName(QString::fromUtf8(c.name));
      dialog->filter = c.caption;
      *id = registerObject(Kind::kFileDialog, dialog, window->id);
      return nullptr;
    }
    case ComponentKind::kListView: {
      auto* list =
          new RuntimeListView(0, static_cast<int>(c.columns.size()), window);
      list->setVerticalScrollBar(new RuntimeScrollBar(Qt::Vertical, list));
      QStringList captions;
      for (const ListColumn& column : c.columns)
        captions << fromGbk(column.caption);
      list->setHorizontalHeaderLabels(captions);
      for (size_t i = 0; i < c.columns.size(); ++i)
        list->setColumnWidth(static_cast<int>(i), c.columns[i].width);
      QHeaderView* header = list->horizontalHeader();
      header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      header->setSectionsMovable(
          true);  // reorders the screen, not the column numbers
      header->setSectionsClickable(true);  // a click sorts nothing
      header->setHighlightSections(false);
      header->setStretchLastSection(false);
      list->setSortingEnabled(false);
      list->verticalHeader()->hide();
      list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
      list->verticalHeader()->setMinimumSectionSize(1);
      list->verticalHeader()->setDefaultSectionSize(
          list->fontMetrics().height() + 4);
      list->setSelectionBehavior(QAbstractItemView::SelectRows);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setEditTriggers(QAbstractItemView::NoEditTriggers);
      list->setShowGrid(true);
      list->setWordWrap(false);
      list->setTabKeyNavigation(false);
      list->setPalette(blackOnWhite(list->palette()));
      list->setFrameShape(QFrame::StyledPanel);
      list->setFrameShadow(QFrame::Sunken);
      *id = registerObject(Kind::kListView, list, window->id);
      list->id = *id;
      widget = list;
      break;
    }
    case ComponentKind::kButton: {
      auto* button = new RuntimeButton(fromGbk(c.caption), window);
      button->setAutoDefault(false);  // Enter never clicks it
      button->setDefault(false);
      *id = registerObject(Kind::kButton, button, window->id);
      button->id = *id;
      widget = button;
      break;
    }
    case ComponentKind::kLabel: {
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
      *id = registerObject(Kind::kLabel, label, window->id);
      widget = label;
      break;
    }
    case ComponentKind::kEditBox: {
      auto* edit = new QLineEdit(window);
      edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      edit->setPalette(blackOnWhite(edit->palette()));
      *id = registerObject(Kind::kEditBox, edit, window->id);
      widget = edit;
      break;
    }
  }
  widget->setObjectName(QString::fromUtf8(c.name));
  widget->setGeometry(rect);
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
  return widget;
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
  auto* window = new RuntimeWindow;
  Runtime& rt = runtime();
  window->id = registerObject(Kind::kWindow, window, 0);
  ++rt.liveWindows;
  window->outerSize = QSize(description.outerWidth, description.outerHeight);
  window->setWindowTitle(fromGbk(description.title));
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
  built.window.id = window->id;

  std::vector<QWidget*> widgets;
  std::vector<bool> tabStops;
  for (const ComponentDescription& c : description.components) {
    int id = 0;
    QWidget* widget = buildComponent(c, window, &id);
    built.components.push_back(id);
    if (widget) {
      widgets.push_back(widget);
      tabStops.push_back(c.tabStop);
    }
  }
  // The first of the description on top; navigation from the last to the first.
  for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) (*it)->raise();
  for (size_t i = widgets.size(); i-- > 0;)
    window->navigation.emplace_back(widgets[i], tabStops[i]);
  QWidget* previous = nullptr;
  for (auto& [widget, tabStop] : window->navigation) {
    if (!tabStop) continue;
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }

  installEventPump(pumpEvents);
  return built;
}

void bindClicked(Button button, std::function<void()> handler) {
  if (auto* b = lookup<RuntimeButton>(button.id, Kind::kButton))
    b->onClicked = std::move(handler);
}

void bindRightClick(ListView list, std::function<void()> handler) {
  if (auto* l = lookup<RuntimeListView>(list.id, Kind::kListView))
    l->onRightClick = std::move(handler);
}

void bindDoubleClick(ListView list,
                     std::function<void(int, int, int)> handler) {
  if (auto* l = lookup<RuntimeListView>(list.id, Kind::kListView))
    l->onDoubleClick = std::move(handler);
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
  window->placement =
      centredPlacement(screen.width(), screen.height(),
                       window->outerSize.width(), window->outerSize.height());
  // Created with the outer rectangle; once a frame shows, set it once more.
  window->setFixedSize(window->outerSize);
  window->move(window->placement.left, window->placement.top);
  for (auto& [widget, tabStop] : window->navigation) {
    if (widget && tabStop && widget->isEnabled()) {
      widget->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
  window->show();
  window->fitOuterSize();
  window->raise();
  window->activateWindow();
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
  QTableWidgetItem* item = list->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    list->setItem(row, column, item);
  }
  item->setData(kBytesRole,
                QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  item->setData(Qt::DisplayRole, fromGbk(text));
}

Text getListItemText(ListView handle, int row, int column) {
  auto* list = lookup<RuntimeListView>(handle.id, Kind::kListView);
  if (!list || row < 0 || row >= list->rowCount() || column < 0 ||
      column >= list->columnCount())
    return Text();
  QTableWidgetItem* item = list->item(row, column);
  if (!item) return Text();
  const QByteArray bytes = item->data(kBytesRole).toByteArray();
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
  // No owner: the dialog is a window of its own, modal to the application.
  SaveDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(
      QFileDialog::AcceptSave);              // asks before replacing a file
  dialog.setFileMode(QFileDialog::AnyFile);  // a new name is always allowed
  const QStringList filters = qtNameFilters(component->filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
  }
  // Without a held name the dialog opens in the current folder, not in
  // whatever folder the toolkit remembers from an earlier run.
  if (component->fileName.empty())
    dialog.setDirectory(QDir::currentPath());
  else
    dialog.selectFile(fromGbk(component->fileName));
  const bool confirmed =
      dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  if (!confirmed) return false;
  // The window may have gone meanwhile; then nothing holds the name.
  component = lookup<FileDialogComponent>(id, Kind::kFileDialog);
  if (!component) return false;
  component->fileName = toGbk(dialog.selectedFiles().first());
  return true;
}

int messageBox(const Text& text, int /*style*/, const Text& caption) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
  QMessageBox box(QMessageBox::NoIcon,
                  fromGbk(caption.empty() ? kInfoCaption : caption),
                  fromGbk(text), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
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
