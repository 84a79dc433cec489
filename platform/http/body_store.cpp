// The body store: blocks mapped from the system, given back once read.
#include "platform/http/body_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// A few blocks stay mapped for the next bodies: small pages then cost neither
// page faults nor unmapping.
constexpr std::size_t kSpareBlocks = 2;

// One list serves all stores. It is never deleted, so a store destroyed during exit can still give
// its blocks back.
std::vector<unsigned char*>& spareBlocks() {
  static auto* spares = new std::vector<unsigned char*>;  // used until exit
  return *spares;
}

// A spare block still holds old bytes; Block::used keeps them from being read. mmap reports
// failure as MAP_FAILED, which becomes null for append to test.
unsigned char* takeBlock() {
  std::vector<unsigned char*>& spares = spareBlocks();
  if (!spares.empty()) {
    unsigned char* p = spares.back();
    spares.pop_back();
    return p;
  }
  void* p = mmap(nullptr, BodyStore::kBlockSize, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

// At most two blocks, 512 KiB, stay mapped as spares; a further one goes back to the system.
void giveBack(unsigned char* p) {
  std::vector<unsigned char*>& spares = spareBlocks();
  if (spares.size() < kSpareBlocks) {
    spares.push_back(p);
    return;
  }
  munmap(p, BodyStore::kBlockSize);
}

}  // namespace

// 300 KiB appended to an empty store fill one block and put 44 KiB in a second. size_ grows with
// each piece, so it stays right when a later block cannot be had.
bool BodyStore::append(const char* data, std::size_t n) {
  while (n > 0) {
    if (blocks_.empty() || blocks_.back().used == kBlockSize) {
      unsigned char* p = takeBlock();
      if (p == nullptr) return false;
      blocks_.push_back(Block{p, 0});
    }
    Block& back = blocks_.back();
    const std::size_t take = std::min(n, kBlockSize - back.used);
    std::memcpy(back.bytes + back.used, data, take);
    back.used += take;
    size_ += take;
    data += take;
    n -= take;
  }
  return true;
}

// Between calls readPos_ stays below the front block's used, so each pass moves at least one byte.
// A partly filled block is also given back once read out; if it was the last, the next append
// starts a new one.
std::size_t BodyStore::read(unsigned char* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n && !blocks_.empty()) {
    Block& front = blocks_.front();
    const std::size_t take = std::min(n - done, front.used - readPos_);
    std::memcpy(out + done, front.bytes + readPos_, take);
    done += take;
    readPos_ += take;
    size_ -= take;
    if (readPos_ == front.used) {
      giveBack(front.bytes);
      blocks_.pop_front();
      readPos_ = 0;
    }
  }
  return done;
}

void BodyStore::clear() {
  for (Block& b : blocks_) giveBack(b.bytes);
  blocks_.clear();
  readPos_ = 0;
  size_ = 0;
}

}  // namespace platform
