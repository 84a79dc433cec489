// The save dialog's icons and type names, chosen from a file's type alone:
// folder, file, link or drive. The toolkit's own provider reads a file's
// first bytes to guess its content type; in a folder such as /proc a file
// that never ends would block it for ever. This one never opens a file: it
// looks only at what the directory listing already gave (isDir, isFile,
// isSymLink, isRoot).
//
// Internal to the window runtime. Made on the user-interface thread; the
// toolkit's file system model also calls icon() and type() from its own
// worker thread, so they only read icons made by the constructor.
#pragma once

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QString>

namespace platform {

class TypeIconProvider : public QFileIconProvider {
 public:
  TypeIconProvider();

  // The drive icon for a root, the folder icon for a folder (or a link to
  // one), the file icon for anything else.
  QIcon icon(const QFileInfo& info) const override;
  using QFileIconProvider::icon;

  // "Drive", "Folder", "<suffix> File" or "File", "Shortcut" for a broken
  // link, "Unknown" for a FIFO, socket or device. Example: "a.txt" gives
  // "txt File", "/proc/kmsg" gives "File".
  QString type(const QFileInfo& info) const override;

 private:
  QIcon drive_;
  QIcon folder_;
  QIcon file_;
};

}  // namespace platform
