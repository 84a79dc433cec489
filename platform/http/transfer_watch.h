// The time rules of one exchange of the HTTP client, redirects included:
// how long connecting may take, how long a transfer may stay silent, and how
// little data may flow before it ends. Time is passed in, so the rules are
// testable without a clock or a socket.
//
// Used from the user-interface thread only; nothing here takes a lock.
#pragma once

#include <chrono>
#include <cstddef>

namespace platform {

// The limits; the defaults are those the program runs with. Connecting (TCP
// and TLS handshake) may take `connect`. Once a hop's request is about to go
// out, it ends when nothing counted as activity arrives for `idle`, and the
// exchange ends when fewer than `lowSpeedBytes` body bytes (received or
// sent) flow in a window of `lowSpeedTime`; windows run back to back from
// the first hop's request on, across redirects. The rules bound silence, not
// time: a hop that hears nothing ends within `connect` plus `idle`, but a
// site that sends `lowSpeedBytes` per window, or answers each of many hops
// just before `idle`, holds an exchange for longer.
struct HttpTimeouts {
  std::chrono::milliseconds connect{60000};
  std::chrono::milliseconds idle{30000};
  std::chrono::milliseconds lowSpeedTime{60000};
  std::size_t lowSpeedBytes = 1024;
};

class TransferWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TransferWatch(const HttpTimeouts& limits = HttpTimeouts())
      : limits_(limits) {}

  // A hop starts connecting at `now`; the connect time-out rules it.
  void startHop(Clock::time_point now);

  // Whether the idle clock of the running hop runs.
  bool watching() const { return watching_; }

  // Whether the hop has spent longer than the connect time-out connecting.
  bool connectTimePassed(Clock::time_point now) const;

  // The hop's request is about to go out: the idle clock starts, and the
  // first hop's also starts the low-speed windows.
  void startWatching(Clock::time_point now);

  // Bytes that prove the peer alive without being data (the first header
  // block): the idle clock restarts.
  void sawActivity(Clock::time_point now) { lastActivity_ = now; }

  // `n` body bytes received or sent: the idle clock restarts and they count
  // toward the running low-speed window.
  void sawData(std::size_t n, Clock::time_point now);

  // True when the exchange is to end at `now`: the hop has been idle for the
  // idle time-out, or a low-speed window closes with too few bytes. A window
  // that closes with enough bytes opens the next one.
  bool expired(Clock::time_point now);

 private:
  HttpTimeouts limits_;
  Clock::time_point hopStart_;
  Clock::time_point lastActivity_;
  bool watching_ = false;
  bool windowOpen_ = false;
  Clock::time_point windowStart_;
  std::size_t windowBytes_ = 0;
};

}  // namespace platform
