// startWindow, the program's one window: its fixed description, its
// components and the binding of their events to the handlers.
#pragma once

#include <functional>

#include "platform/window/window_runtime.h"

struct StartWindow {
  platform::Window window;
  platform::FileDialog 通用对话框1;
  platform::ListView 超级列表框1;
  platform::Button 按钮1;
  platform::Label 标签1;
  platform::EditBox 编辑框1;
};

// The program's one window (valid after buildStartWindow; its handles are
// dead once the window has been closed).
StartWindow& startWindow();

// The fixed description: the window and its five components in stacking
// order (the first on top); keyboard navigation runs from the last to the
// first.
const platform::WindowDescription& startWindowDescription();

// Builds startWindow from the fixed description, binds 按钮1's click to
// extractDownloadLinks, 超级列表框1's right click to copySelectedLink and its
// double click to exportLinksToFile, and shows it centred with the focus in
// 编辑框1.
void buildStartWindow();

// The same with other handlers bound to the three events (tests).
struct StartWindowEvents {
  std::function<void()> clicked;
  std::function<void()> rightClick;
  std::function<void(int x, int y, int keys)> doubleClick;
};
void buildStartWindow(const StartWindowEvents& events);
