// The window runtime's message box: a caption, a text shown exactly as it is
// (no markup), one OK button without a picture and no icon. It asks for a
// frame with a caption and a close button only, and is wide enough for its
// caption to show whole in the title bar.
//
// Internal to the window runtime. Used from the user-interface thread only.
#pragma once

#include <QMessageBox>
#include <QString>

namespace platform {

class RuntimeMessageBox : public QMessageBox {
 public:
  // A box without owner; task-modal once shown with exec().
  RuntimeMessageBox(const QString& caption, const QString& text);

  // The least width at which the caption shows whole in a title bar: its
  // text in the bold caption font, a window icon and three caption buttons,
  // as many window managers keep the slots of minimise and maximise even
  // for a frame that asks for neither, and a margin on each side. Example:
  // for "信息：" about five title-bar heights more than the text's width.
  int captionWidth() const;

 protected:
  bool event(QEvent* event) override;

 private:
  void fitCaption();
};

}  // namespace platform
