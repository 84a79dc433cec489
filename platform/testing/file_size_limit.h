// A file size limit for tests: makes the real file system stop a write
// part-way, as a full disk does.
#pragma once

#include <sys/resource.h>

namespace file_testing {

// While it lives, every file this process writes may grow to `bytes` at most;
// a write past that stops short or fails (EFBIG, SIGXFSZ ignored). The limit
// is the process's own: keep it alive only around the code under test. Not
// copyable; the destructor restores the former limit and signal handler.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // Whether the limit could be set.
  bool active() const { return active_; }

 private:
  struct rlimit saved_ {};
  void (*savedHandler_)(int);
  bool active_ = false;
};

}  // namespace file_testing
