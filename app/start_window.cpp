// The window description of the start window and its event binding.
#include "app/start_window.h"

#include "app/default_icon.h"
#include "app/handlers.h"

namespace {

using platform::ComponentKind;

// Captions and column titles are code page 936 bytes, hence the escapes; component names are plain
// literals, which the tests look up as UTF-8 object names.
platform::WindowDescription describeStartWindow() {
  platform::WindowDescription d;
  d.title = "";
  d.outerWidth = 859;
  d.outerHeight = 508;
  d.icons = {kDefaultIcon16, kDefaultIcon32, kDefaultIcon48};

  platform::ComponentDescription dialog;
  dialog.kind = ComponentKind::kFileDialog;
  dialog.name = "通用对话框1";
  dialog.caption =
      "\xCE\xC4\xB1\xBE\xCE\xC4\xBC\xFE(*.txt)";  // 文本文件(*.txt)

  platform::ComponentDescription list;
  list.kind = ComponentKind::kListView;
  list.name = "超级列表框1";
  list.left = 20, list.top = 120, list.width = 812, list.height = 345;
  list.tabStop = true;
  // The columns take 50 + 750 = 800 of the list's 812 pixels, so a vertical scroll bar leaves too
  // little room and the list then scrolls sideways.
  list.columns = {
      {"\xD0\xF2\xC1\xD0", 50},                   // 序列
      {"\xCF\xC2\xD4\xD8\xB5\xD8\xD6\xB7", 750},  // 下载地址
  };

  // tabStop is left unset, so Tab passes between the edit box and the list without stopping here.
  platform::ComponentDescription button;
  button.kind = ComponentKind::kButton;
  button.name = "按钮1";
  button.left = 20, button.top = 64, button.width = 812, button.height = 48;
  button.caption = "\xBD\xE2\xCE\xF6";  // 解析

  platform::ComponentDescription label;
  label.kind = ComponentKind::kLabel;
  label.name = "标签1";
  label.left = 20, label.top = 16, label.width = 85, label.height = 32;
  label.caption =
      "\xCA\xD3\xC6\xB5\xCA\xD7\xD2\xB3\xB5\xD8\xD6\xB7\xA3\xBA";  // 视频首页地址：

  platform::ComponentDescription edit;
  edit.kind = ComponentKind::kEditBox;
  edit.name = "编辑框1";
  edit.left = 108, edit.top = 16, edit.width = 720, edit.height = 32;
  edit.tabStop = true;
  edit.fontPixelHeight = 16;

  // This order is stacking order, reversed for keyboard navigation, and buildStartWindow picks
  // handles by these positions: a component moved or added here needs the same change there.
  d.components = {dialog, list, button, label, edit};
  return d;
}

}  // namespace

StartWindow& startWindow() {
  // One object for the whole run: rebuilding overwrites it in place, so a handler that calls
  // startWindow() gets the current handles.
  static StartWindow window;
  return window;
}

const platform::WindowDescription& startWindowDescription() {
  static const platform::WindowDescription description = describeStartWindow();
  return description;
}

void buildStartWindow(const StartWindowEvents& events) {
  const platform::BuiltWindow built =
      platform::buildWindow(startWindowDescription());
  StartWindow& w = startWindow();
  // Clears handles left from an earlier build, so that a component count other than 5 leaves empty
  // handles, not stale ones.
  w = StartWindow{};
  w.window = built.window;
  if (built.components.size() == 5) {  // in the order of the description
    w.通用对话框1 = platform::FileDialog{built.components[0]};
    w.超级列表框1 = platform::ListView{built.components[1]};
    w.按钮1 = platform::Button{built.components[2]};
    w.标签1 = platform::Label{built.components[3]};
    w.编辑框1 = platform::EditBox{built.components[4]};
  }
  // Events are bound after the handles are stored and before the window is shown.
  platform::bindClicked(w.按钮1, events.clicked);
  platform::bindRightClick(w.超级列表框1, events.rightClick);
  platform::bindDoubleClick(w.超级列表框1, events.doubleClick);
  platform::showWindow(w.window);
}

void buildStartWindow() {
  buildStartWindow(StartWindowEvents{extractDownloadLinks, copySelectedLink,
                                     exportLinksToFile});
}
