// Ratios of a measured routine to a reference doing the same work, timed in
// interleaved repetitions (reference, measured, reference, ...) so that a
// change in the machine's load falls on both alike, and the one line format
// in which every benchmark reports them for scripts/bench:
//
//   RATIO <name> <min> <median> <aim> <status>
//
// <min> is the ratio of the two minimum times, <median> that of the two
// median times; which time is divided by which is the row's own (a speed
// row divides the reference's time by the measured one, so more is
// better). <aim> is ">=0.90", "<=1.25" or "-" for none; <status> is "met"
// or "missed", judged on the median, or "-" without an aim. <name> holds no
// spaces.
//
// Thread rules: one thread, like the whole program.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// The times of each repetition, in seconds per call.
struct Timings {
  std::vector<double> reference;
  std::vector<double> measured;
};

inline double minimum(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

// Seconds per call of `calls` calls of f.
template <typename F>
double secondsPerCall(F& f, long calls) {
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < calls; ++i) f();
  return secondsSince(start) / static_cast<double>(calls);
}

// Calls each of the two once untimed, then `repetitions` times in turn,
// reference first. A repetition makes as many calls as take about
// `minSeconds` of the slower of the two, so that short calls are timed in a
// batch; the same number for both.
template <typename Reference, typename Measured>
Timings interleave(int repetitions, Reference reference, Measured measured,
                   double minSeconds = 0.005) {
  const double once =
      std::max(secondsPerCall(reference, 1), secondsPerCall(measured, 1));
  const long calls =
      once >= minSeconds ? 1 : static_cast<long>(minSeconds / once) + 1;
  Timings t;
  for (int r = 0; r < repetitions; ++r) {
    t.reference.push_back(secondsPerCall(reference, calls));
    t.measured.push_back(secondsPerCall(measured, calls));
  }
  return t;
}

// What a row asks of its median ratio: more than `value` (kAtLeast), less
// (kAtMost), or nothing.
struct Aim {
  enum Kind { kNone, kAtLeast, kAtMost } kind = kNone;
  double value = 0;
};

inline Aim atLeast(double value) { return {Aim::kAtLeast, value}; }
inline Aim atMost(double value) { return {Aim::kAtMost, value}; }

// Prints one RATIO line.
inline void printRatio(const std::string& name, double min, double median,
                       Aim aim) {
  char aimText[16] = "-";
  const char* status = "-";
  if (aim.kind != Aim::kNone) {
    std::snprintf(aimText, sizeof aimText, "%s%.2f",
                  aim.kind == Aim::kAtLeast ? ">=" : "<=", aim.value);
    const bool met =
        aim.kind == Aim::kAtLeast ? median >= aim.value : median <= aim.value;
    status = met ? "met" : "missed";
  }
  std::printf("RATIO %s %.3f %.3f %s %s\n", name.c_str(), min, median, aimText,
              status);
  std::fflush(stdout);
}

// Prints the speed row of `t`: the reference's time over the measured one.
inline void printSpeed(const std::string& name, const Timings& t, Aim aim) {
  printRatio(name, minimum(t.reference) / minimum(t.measured),
             median(t.reference) / median(t.measured), aim);
}

// Prints the cost row of `measured` against `reference`: the measured time
// over the reference's, so less is better.
inline void printCost(const std::string& name,
                      const std::vector<double>& measured,
                      const std::vector<double>& reference, Aim aim) {
  printRatio(name, minimum(measured) / minimum(reference),
             median(measured) / median(reference), aim);
}

}  // namespace bench
