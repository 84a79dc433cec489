// The time rules of one HTTP exchange: connect, idle and low speed.
#include "platform/http/transfer_watch.h"

namespace platform {

// Keeps an idle clock for the hop and a low-speed window for the exchange; startHop comes first,
// startWatching arms both, sawData feeds both, and expired judges them.
void TransferWatch::startHop(Clock::time_point now) {
  hopStart_ = now;
  lastActivity_ = now;
  watching_ = false;
}

bool TransferWatch::connectTimePassed(Clock::time_point now) const {
  return now - hopStart_ > limits_.connect;
}

void TransferWatch::startWatching(Clock::time_point now) {
  watching_ = true;
  lastActivity_ = now;
  if (!windowOpen_) {
    windowOpen_ = true;
    windowStart_ = now;
    windowBytes_ = 0;
  }
}

void TransferWatch::sawData(std::size_t n, Clock::time_point now) {
  lastActivity_ = now;
  windowBytes_ += n;
}

bool TransferWatch::expired(Clock::time_point now) {
  if (watching_ && now - lastActivity_ >= limits_.idle) return true;
  if (!windowOpen_ || now - windowStart_ < limits_.lowSpeedTime) return false;
  if (windowBytes_ < limits_.lowSpeedBytes) return true;
  // The next window starts at the time of this check, not at the exact end of the last one.
  windowStart_ = now;
  windowBytes_ = 0;
  return false;
}

}  // namespace platform
