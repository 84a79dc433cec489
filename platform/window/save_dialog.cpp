// The window runtime's save dialog: its settings, its filters and the check
// that the chosen folder exists.

#include "platform/window/save_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace platform {
namespace {

// The toolkit's name filters for "description|pattern|description|pattern...":
// "description (pattern)" with ";" between patterns turned into " ", or the
// description alone where the pattern is empty. Example: "Text|*.txt;*.log"
// gives {"Text (*.txt *.log)"}.
QStringList filterList(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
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

}  // namespace

SaveDialog::SaveDialog(const QString& filter, const QString& fileName) {
  setOption(QFileDialog::DontUseNativeDialog, true);
  setIconProvider(&typeIcons);
  setAcceptMode(QFileDialog::AcceptSave);  // asks before replacing a file
  setFileMode(QFileDialog::AnyFile);       // a new name is always allowed
  const QStringList filters = filterList(filter);
  if (!filters.isEmpty()) {
    setNameFilters(filters);
    selectNameFilter(filters.first());
  }
  // Without a held name the dialog opens in the current folder, not in
  // whatever folder the toolkit remembers from an earlier run.
  if (fileName.isEmpty())
    setDirectory(QDir::currentPath());
  else
    selectFile(fileName);
}

void SaveDialog::accept() {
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

}  // namespace platform
