// The out-of-memory handler: a reserve, one line, a message box, exit.
#include "app/out_of_memory.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

#include "platform/window/window_runtime.h"

namespace {

// Enough for a message box to be built once everything else has run out;
// never touched until then, so it costs address space, not memory.
constexpr std::size_t kReserveBytes = 8 * 1024 * 1024;
void* reserve = nullptr;

constexpr char kLine[] = "courselinks: out of memory\n";
// "内存不足，程序将退出。" in code page 936.
constexpr char kMessage[] =
    "\xC4\xDA\xB4\xE6\xB2\xBB\xD7\xE3\xA3\xAC\xB3\xCC\xD0\xF2\xBD\xAB\xCD\xCB"
    "\xB3\xF6\xA1\xA3";

void onOutOfMemory() {
  // A further failure while the message is shown throws instead of coming
  // back here.
  std::set_new_handler(nullptr);
  std::free(reserve);
  reserve = nullptr;
  (void)!write(STDERR_FILENO, kLine, sizeof kLine - 1);
  try {
    platform::messageBox(kMessage);
  } catch (...) {
    // The box could not be built: the line above has said it.
  }
  std::_Exit(kOutOfMemoryExitCode);
}

}  // namespace

void installOutOfMemoryHandler() {
  if (reserve == nullptr) reserve = std::malloc(kReserveBytes);
  std::set_new_handler(&onOutOfMemory);
}
