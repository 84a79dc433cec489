// The window runtime's save dialog: the toolkit's own (never the desktop's)
// file dialog set up to name a file to write, which refuses a name in a folder
// that does not exist.
//
// Internal to the window runtime. Used from the user-interface thread only.
#pragma once

#include <QFileDialog>
#include <QString>

namespace platform {

class SaveDialog : public QFileDialog {
 public:
  // A dialog without owner (a window of its own, modal to the application)
  // with the filters of `filter` ("description|pattern|...", the first one
  // selected) offering `fileName`, or opening in the current folder when
  // `fileName` is empty.
  SaveDialog(const QString& filter, const QString& fileName);

  // "The path must exist": a name in a folder that does not exist is refused
  // with a warning and the dialog stays open. A new file may always be named.
  void accept() override;
};

}  // namespace platform
