// The file service over POSIX files, with flock for the share modes.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <string>

#include "platform/codepage.h"

namespace platform {
namespace {

// The open files by file number. Numbers start at 1; 0 means "not open".
std::map<int, int> openFiles;  // file number -> descriptor
int lastNumber = 0;

// A name that can reach open(); a zero byte would cut it short and name
// another file.
bool usableName(const Text& name) {
  return !name.empty() && name.find('\0') == Text::npos;
}

// The name as this system spells file names: code page 936 text turned into
// UTF-8, so that a name chosen in the save dialog names that very file.
std::string systemName(const Text& name) {
  const std::u16string wide = gbkToUtf16(name);
  const int units = static_cast<int>(wide.size());
  const int bytes = WideCharToMultiByte(kCodePageUtf8, 0, wide.data(), units,
                                        nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(kCodePageUtf8, 0, wide.data(), units, utf8.data(), bytes,
                      nullptr, nullptr);
  return utf8;
}

// Opens without blocking (a FIFO without reader must not hang the window),
// then makes the descriptor blocking again for the writes.
int openDescriptor(const Text& name, int flags) {
  const std::string onDisk = systemName(name);
  int fd;
  do {
    fd = ::open(onDisk.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

// Takes an advisory lock without waiting. Only a lock held by another handle
// refuses; a file system without locks is treated as unlocked.
bool takeLock(int fd, int kind) {
  int result;
  do {
    result = ::flock(fd, kind | LOCK_NB);
  } while (result < 0 && errno == EINTR);
  return result == 0 || errno != EWOULDBLOCK;
}

// Writes all `size` bytes from `data`, going on after short writes.
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Empties a regular file; devices and pipes have no length to cut, as with
// O_TRUNC.
bool emptyFile(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return false;
  return !S_ISREG(info.st_mode) || ::ftruncate(fd, 0) == 0;
}

bool closeDescriptor(int fd) {
  // Linux closes the descriptor even when close() reports EINTR: no retry.
  return ::close(fd) == 0 || errno == EINTR;
}

int descriptorOf(int fileNumber) {
  auto found = openFiles.find(fileNumber);
  return found == openFiles.end() ? -1 : found->second;
}

}  // namespace

bool writeBytesToFile(const Text& name, const ByteBuffer& bytes) {
  if (!usableName(name)) return false;
  // Not O_TRUNC: the file is emptied only once the exclusive lock is held,
  // so a file held open elsewhere keeps its content.
  int fd = openDescriptor(name, O_WRONLY | O_CREAT);
  if (fd < 0) return false;
  bool ok =
      takeLock(fd, LOCK_EX) && emptyFile(fd) &&
      writeAll(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return closeDescriptor(fd) && ok;
}

int openFile(const Text& name, int mode, int shareMode) {
  if (mode != 3 || shareMode != 1 || !usableName(name)) return 0;
  int fd = openDescriptor(name, O_RDWR);
  if (fd < 0) return 0;
  if (!takeLock(fd, LOCK_SH)) {
    closeDescriptor(fd);
    return 0;
  }
  // Next free number, never 0; wraps after INT_MAX opens.
  do {
    lastNumber = lastNumber == INT_MAX ? 1 : lastNumber + 1;
  } while (openFiles.count(lastNumber) != 0);
  openFiles[lastNumber] = fd;
  return lastNumber;
}

bool writeTextToFile(int fileNumber, const Text& text) {
  int fd = descriptorOf(fileNumber);
  if (fd < 0) return false;
  off_t start = ::lseek(fd, 0, SEEK_CUR);
  struct stat before;
  bool known = start >= 0 && ::fstat(fd, &before) == 0;
  if (writeAll(fd, text.data(), text.size())) return true;
  if (known) {
    // Cut off what this call appended, keep what the file held before.
    off_t keep = before.st_size > start ? before.st_size : start;
    struct stat after;
    if (::fstat(fd, &after) == 0 && after.st_size > keep &&
        S_ISREG(after.st_mode)) {
      (void)!::ftruncate(fd, keep);
    }
    ::lseek(fd, start, SEEK_SET);
  }
  return false;
}

bool closeFile(int fileNumber) {
  auto found = openFiles.find(fileNumber);
  if (found == openFiles.end()) return false;
  const int fd = found->second;
  openFiles.erase(found);
  return closeDescriptor(fd);
}

}  // namespace platform
