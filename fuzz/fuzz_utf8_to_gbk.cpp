// utf8ToGbk on arbitrary bytes: never fails, never holds a zero byte, never
// grows (each input byte gives at most one output byte or is part of a
// character that gives at most as many bytes as it had).
#include <cstdlib>
#include <cstring>

#include "text/utf8_to_gbk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const ByteBuffer in(data, data + size);
  const Text out = utf8ToGbk(in);
  if (out.find('\0') != Text::npos) std::abort();
  if (out.size() > in.size()) std::abort();
  const void* zero = std::memchr(data, 0, size);
  if (zero == nullptr && size > 0 && out.empty()) std::abort();
  return 0;
}
