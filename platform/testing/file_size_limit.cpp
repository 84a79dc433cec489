// The file size limit over setrlimit(RLIMIT_FSIZE).
#include "platform/testing/file_size_limit.h"

#include <csignal>

namespace file_testing {

FileSizeLimit::FileSizeLimit(rlim_t bytes) : savedHandler_(SIG_ERR) {
  if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
  // Without this, the first write past the limit would end the process.
  savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved_;
  limited.rlim_cur = bytes;
  active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  if (savedHandler_ == SIG_ERR) return;
  setrlimit(RLIMIT_FSIZE, &saved_);
  std::signal(SIGXFSZ, savedHandler_);
}

}  // namespace file_testing
