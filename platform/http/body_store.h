// A response body between the transfer that writes it and the reads that
// consume it, oldest bytes first.
//
// The bytes live in 256 KiB blocks mapped from the system directly, not taken
// from the heap, so that each block really goes back to the system once it
// has been read: while the caller copies a large body out, memory stays near
// one copy of it.
//
// Used from the user-interface thread only; nothing here takes a lock.
#pragma once

#include <cstddef>
#include <deque>

namespace platform {

class BodyStore {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;

  BodyStore() = default;
  BodyStore(const BodyStore&) = delete;
  BodyStore& operator=(const BodyStore&) = delete;
  ~BodyStore() { clear(); }

  // Appends the `n` bytes at `data` after those already held. False when the
  // system gave no memory for a new block; the bytes that fitted stay.
  bool append(const char* data, std::size_t n);

  // Moves up to `n` of the oldest bytes to `out` and returns how many; 0 once
  // the store is empty. Blocks read to their end are given back at once.
  // After append("abc", 3): read(out, 2) gives "ab", then read(out, 9) "c".
  std::size_t read(unsigned char* out, std::size_t n);

  // Drops every byte held.
  void clear();

  // The number of bytes held: appended and not yet read.
  std::size_t size() const { return size_; }

 private:
  struct Block {
    unsigned char* bytes;
    std::size_t used;
  };

  std::deque<Block> blocks_;
  std::size_t readPos_ = 0;  // within the front block
  std::size_t size_ = 0;
};

}  // namespace platform
