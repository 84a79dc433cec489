// The resident memory of this process, for the benchmarks' MEMORY lines.
//
// Thread rules: any thread.
#pragma once

#include <unistd.h>

#include <cstdio>

namespace bench {

// Bytes of this process in memory now (0 when /proc cannot tell).
inline long residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace bench
