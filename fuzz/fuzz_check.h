// A property that every fuzz input must keep; a broken one ends the run as a
// crash, so libFuzzer keeps the input that broke it.
#pragma once

#include <cstdlib>

inline void check(bool ok) {
  if (!ok) std::abort();
}
