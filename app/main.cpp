// The program: one window, no command-line options, no stored state.
#include "app/out_of_memory.h"
#include "app/start_window.h"
#include "platform/window/window_runtime.h"

int main(int argc, char** argv) {
  platform::WindowRuntime runtime(argc, argv);
  installOutOfMemoryHandler();
  buildStartWindow();
  return platform::runMessageLoop();
}
