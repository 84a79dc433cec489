/*
 * Keeps the two installed pumps in function-local statics, built on first use, so that installing
 * one works even during static initialisation; with none installed, processEvents() does nothing
 * and a transfer carries on.
 */
#include "platform/process_events.h"

#include <utility>

namespace platform {
namespace {

std::function<void()>& pump() {
  static std::function<void()> installed;
  return installed;
}

std::function<bool()>& transferPump() {
  static std::function<bool()> installed;
  return installed;
}

}  // namespace

void processEvents() {
  if (pump()) pump()();
}

void installEventPump(std::function<void()> newPump) {
  pump() = std::move(newPump);
}

bool pumpDuringTransfer() { return transferPump() ? transferPump()() : true; }

void installTransferPump(std::function<bool()> newPump) {
  transferPump() = std::move(newPump);
}

}  // namespace platform
