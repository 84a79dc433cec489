// Tests of the transfer time rules, with time passed in.
#include "platform/http/transfer_watch.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using std::chrono::seconds;
using Time = TransferWatch::Clock::time_point;

constexpr HttpTimeouts kLimits{.connect = seconds(60),
                               .idle = seconds(30),
                               .lowSpeedTime = seconds(60),
                               .lowSpeedBytes = 1024};

// Seconds after the clock's epoch; the rules look only at differences, so the starting point does
// not matter.
Time at(int s) { return Time() + seconds(s); }

TEST(TransferWatch, IdleCountsFromTheLastActivityOnceWatching) {
  TransferWatch watch(kLimits);
  watch.startHop(at(0));
  EXPECT_FALSE(watch.expired(at(59)));  // connecting: not watched here
  EXPECT_FALSE(watch.connectTimePassed(at(60)));
  EXPECT_TRUE(watch.connectTimePassed(at(61)));
  watch.startWatching(at(10));
  EXPECT_FALSE(watch.expired(at(39)));
  watch.sawActivity(at(39));
  // The last activity is at 39, so the 30 s run out at 69. The low-speed window opened at 10 and
  // closes at 70, so only the idle rule can answer here.
  EXPECT_FALSE(watch.expired(at(68)));
  EXPECT_TRUE(watch.expired(at(69)));
}

TEST(TransferWatch, TooLittleDataInAWindowEndsTheExchange) {
  // The limit is 1024 bytes in 60 s: 17 a second make 1020, four too few, and 18 make 1080.
  const struct {
    const char* name;
    int bytesPerSecond;
    int endsAt;  // -1: does not end within 300 s
  } cases[] = {
      {"one byte a second", 1, 60},
      {"17 bytes a second", 17, 60},
      {"18 bytes a second", 18, -1},
      {"a fast body", 100000, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferWatch watch(kLimits);
    watch.startHop(at(0));
    watch.startWatching(at(0));
    int ended = -1;
    for (int s = 1; s <= 300 && ended == -1; ++s) {
      watch.sawData(static_cast<std::size_t>(c.bytesPerSecond), at(s));
      if (watch.expired(at(s))) ended = s;
    }
    EXPECT_EQ(ended, c.endsAt);
  }
}

TEST(TransferWatch, WindowsRunOnAcrossHops) {
  TransferWatch watch(kLimits);
  watch.startHop(at(0));
  watch.startWatching(at(0));
  watch.sawData(100, at(20));
  watch.startHop(at(40));  // a redirect: its connect time is no way out
  // The new hop is connecting, so no idle clock runs; the window opened at 0 keeps its 100 bytes
  // and closes at 60.
  EXPECT_FALSE(watch.expired(at(59)));
  EXPECT_TRUE(watch.expired(at(60)));
}

}  // namespace
}  // namespace platform
