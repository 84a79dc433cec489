// The save dialog's icon provider, tested directly and through a real dialog
// listing a folder: nothing listed is ever opened to choose an icon or a type
// name, so a FIFO or a file that never ends cannot block the dialog.
#include "platform/window/save_dialog.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/window/type_icon_provider.h"

using platform::SaveDialog;
using platform::TypeIconProvider;

namespace {

// The names of the files in one folder that anything opened or read since
// the watch began (folders themselves left out: listing opens them).
class OpenWatch {
 public:
  explicit OpenWatch(const QString& folder)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0)
      inotify_add_watch(fd_, QFile::encodeName(folder).constData(),
                        IN_OPEN | IN_ACCESS);
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool valid() const { return fd_ >= 0; }

  QStringList touched() {
    QStringList names;
    alignas(inotify_event) char buffer[4096];
    ssize_t length;
    while ((length = read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->len > 0 && !(event->mask & IN_ISDIR))
          names << QFile::decodeName(event->name);
        p += sizeof(inotify_event) + event->len;
      }
    }
    names.removeDuplicates();
    return names;
  }

 private:
  int fd_;
};

// A folder with one of each kind of entry: a file whose name says nothing of
// its content (so a content sniffer would read it), a text file, a folder, a
// link to it, a broken link, and a FIFO that nothing writes to.
bool fillFolder(const QTemporaryDir& dir) {
  QFile plain(dir.filePath("plain"));
  if (!plain.open(QIODevice::WriteOnly)) return false;
  plain.write("\x89PNG\r\n\x1a\n");
  plain.close();
  QFile text(dir.filePath("a.txt"));
  if (!text.open(QIODevice::WriteOnly)) return false;
  text.close();
  return QDir(dir.path()).mkdir("sub") &&
         QFile::link(dir.filePath("sub"), dir.filePath("link")) &&
         QFile::link(dir.filePath("gone"), dir.filePath("broken")) &&
         mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600) == 0;
}

}  // namespace

class SaveDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void providerDecidesByFileTypeAlone_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("folderIcon");
    QTest::newRow("file without suffix") << "plain"
                                         << "File" << false;
    QTest::newRow("text file") << "a.txt"
                               << "txt File" << false;
    QTest::newRow("folder") << "sub"
                            << "Folder" << true;
    QTest::newRow("link to a folder") << "link"
                                      << "Folder" << true;
    QTest::newRow("broken link") << "broken"
                                 << "Shortcut" << false;
    QTest::newRow("FIFO") << "pipe"
                          << "Unknown" << false;
  }
  void providerDecidesByFileTypeAlone() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(bool, folderIcon);
    QTemporaryDir dir;
    QVERIFY(dir.isValid() && fillFolder(dir));
    OpenWatch watch(dir.path());
    QVERIFY(watch.valid());
    const TypeIconProvider provider;
    const QFileInfo info(dir.filePath(name));
    QCOMPARE(provider.type(info), type);
    const QIcon expected = provider.icon(folderIcon ? QFileIconProvider::Folder
                                                    : QFileIconProvider::File);
    QCOMPARE(provider.icon(info).cacheKey(), expected.cacheKey());
    QCOMPARE(watch.touched(), QStringList());
  }

  void rootIsADrive() {
    const TypeIconProvider provider;
    QCOMPARE(provider.type(QFileInfo("/")), QString("Drive"));
  }

  // The dialog lists the folder, gives every entry its type name, and closes;
  // no listed file was opened meanwhile.
  void dialogListsAFolderWithoutOpeningItsFiles() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid() && fillFolder(dir));
    OpenWatch watch(dir.path());
    QVERIFY(watch.valid());
    // Opened in the current folder, as the first dialog of a run is: the
    // toolkit's dialog starts listing it while it is being made.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    {
      SaveDialog dialog{QString(), QString()};
      auto* model = dialog.findChild<QFileSystemModel*>();
      QVERIFY(model != nullptr);
      dialog.show();
      const auto typeOf = [&](const char* name) {
        return model->data(model->index(dir.filePath(name), 2)).toString();
      };
      QTRY_COMPARE_WITH_TIMEOUT(typeOf("plain"), QString("File"), 30000);
      QTRY_COMPARE_WITH_TIMEOUT(typeOf("pipe"), QString("Unknown"), 30000);
      QCOMPARE(model->iconProvider(), dialog.iconProvider());
      dialog.reject();
    }
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(watch.touched(), QStringList());
  }
};

QTEST_MAIN(SaveDialogTest)
#include "save_dialog_test.moc"
