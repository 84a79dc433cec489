// The save dialog's icon provider: icons made once, chosen by file type.

#include "platform/window/type_icon_provider.h"

#include <QCoreApplication>

namespace platform {
namespace {

// The toolkit's own wording, so that its translations still apply.
QString translated(const char* text) {
  return QCoreApplication::translate("QAbstractFileIconProvider", text);
}

}  // namespace

TypeIconProvider::TypeIconProvider()
    : drive_(QFileIconProvider::icon(Drive)),
      folder_(QFileIconProvider::icon(Folder)),
      file_(QFileIconProvider::icon(File)) {
  setOptions(DontUseCustomDirectoryIcons);
}

QIcon TypeIconProvider::icon(const QFileInfo& info) const {
  if (info.isRoot()) return drive_;
  if (info.isDir()) return folder_;
  return file_;
}

QString TypeIconProvider::type(const QFileInfo& info) const {
  if (info.isRoot()) return translated("Drive");
  if (info.isDir()) return translated("Folder");
  if (info.isFile()) {
    if (info.suffix().isEmpty()) return translated("File");
    return QCoreApplication::translate("QAbstractFileIconProvider", "%1 File")
        .arg(info.suffix());
  }
  if (info.isSymLink()) return translated("Shortcut");
  return translated("Unknown");
}

}  // namespace platform
