// The window runtime's save dialog: the toolkit's own (never the desktop's)
// file dialog set up to name a file to write, which refuses a name in a folder
// that does not exist and never opens a listed file to pick its icon.
//
// Internal to the window runtime. Used from the user-interface thread only.
#pragma once

#include <QFileDialog>
#include <QString>

#include "platform/window/type_icon_provider.h"

namespace platform {

// Holds the icon provider in a base of its own so that it is made before the
// dialog and outlives it: the dialog's file system model, and the worker
// thread that the model joins when it goes, use it to the end.
struct SaveDialogIcons {
  TypeIconProvider typeIcons;
};

class SaveDialog : private SaveDialogIcons, public QFileDialog {
 public:
  // A dialog without owner (a window of its own, modal to the application)
  // with the filters of `filter` ("description|pattern|...", the first one
  // selected) offering `fileName`, or opening in the current folder when
  // `fileName` is empty. Icons and type names come from the file type alone.
  SaveDialog(const QString& filter, const QString& fileName);

  // "The path must exist": a name in a folder that does not exist is refused
  // with a warning and the dialog stays open. A new file may always be named.
  void accept() override;
};

}  // namespace platform
