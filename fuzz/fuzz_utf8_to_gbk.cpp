// utf8ToGbk on arbitrary bytes: never fails, never holds a zero byte, never
// grows (each input byte gives at most one output byte or is part of a
// character that gives at most as many bytes as it had). The code page
// 65001 side's own decoder must give exactly what ICU's UTF-8 decoding with
// U+FFFD gives, in both the sizing and the converting pass.
#include <unicode/ustring.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "text/utf8_to_gbk.h"

namespace {

void checkAgainstIcu(const char* data, int size) {
  std::vector<UChar> expected(static_cast<std::size_t>(size) + 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(expected.data(), static_cast<int32_t>(expected.size()),
                       &length, data, size, 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) std::abort();
  const int w = platform::MultiByteToWideChar(platform::kCodePageUtf8, 0, data,
                                              size, nullptr, 0);
  if (w != length) std::abort();
  std::vector<char16_t> wide(static_cast<std::size_t>(w) + 1, u'\0');
  if (platform::MultiByteToWideChar(platform::kCodePageUtf8, 0, data, size,
                                    wide.data(), w) != w) {
    std::abort();
  }
  if (std::memcmp(wide.data(), expected.data(),
                  static_cast<std::size_t>(w) * sizeof(char16_t)) != 0) {
    std::abort();
  }
  if (w > 1 && platform::MultiByteToWideChar(platform::kCodePageUtf8, 0, data,
                                             size, wide.data(), w - 1) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const ByteBuffer in(data, data + size);
  const Text out = utf8ToGbk(in);
  if (out.find('\0') != Text::npos) std::abort();
  if (out.size() > in.size()) std::abort();
  const void* zero = std::memchr(data, 0, size);
  if (zero == nullptr && size > 0 && out.empty()) std::abort();
  if (size > 0 && size < static_cast<std::size_t>(INT_MAX)) {
    checkAgainstIcu(reinterpret_cast<const char*>(data),
                    static_cast<int>(size));
  }
  return 0;
}
