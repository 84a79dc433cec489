// Hints to the system about the program's own memory. They change no byte
// and no result, only how the system backs the memory with pages.
//
// Thread rules: one thread, like the whole program.
#pragma once

#include <cstddef>

namespace platform {

// Tells the system that [data, data + size), memory that the caller owns and
// is about to write for the first time, is best backed by large pages: one
// page fault, and one page cleared by the system, per 2 MiB instead of per
// 4 KiB. Covers only the whole large pages inside the range, so ranges
// under 4 MiB are left as they are; does nothing on a system without large
// pages. A buffer of 64 MiB: adviseLargePages(buffer, 64 << 20).
void adviseLargePages(void* data, std::size_t size);

}  // namespace platform
