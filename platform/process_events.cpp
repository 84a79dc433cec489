#include "platform/process_events.h"

#include <utility>

namespace platform {
namespace {

std::function<void()>& pump() {
  static std::function<void()> installed;
  return installed;
}

}  // namespace

void processEvents() {
  if (pump()) pump()();
}

void installEventPump(std::function<void()> newPump) {
  pump() = std::move(newPump);
}

}  // namespace platform
