// utf8ToGbk on arbitrary bytes: never fails, never holds a zero byte, never
// grows (each input byte gives at most one output byte or is part of a
// character that gives at most as many bytes as it had). The code page
// 65001 side's own decoder must give exactly what ICU's UTF-8 decoding with
// U+FFFD gives, in both the sizing and the converting pass; the code page
// 936 side exactly what the reference copy gives, and neither may write past
// the count it returns when given more room.
#include <unicode/ustring.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "platform/testing/reference_codepage.h"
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
  // Room for 17 units more than needed, which must stay as they were.
  std::vector<char16_t> wide(static_cast<std::size_t>(w) + 17, u'\xDFFF');
  if (platform::MultiByteToWideChar(platform::kCodePageUtf8, 0, data, size,
                                    wide.data(),
                                    static_cast<int>(wide.size())) != w) {
    std::abort();
  }
  if (std::memcmp(wide.data(), expected.data(),
                  static_cast<std::size_t>(w) * sizeof(char16_t)) != 0) {
    std::abort();
  }
  for (std::size_t k = static_cast<std::size_t>(w); k < wide.size(); ++k) {
    if (wide[k] != u'\xDFFF') std::abort();
  }
  if (w > 1 && platform::MultiByteToWideChar(platform::kCodePageUtf8, 0, data,
                                             size, wide.data(), w - 1) != 0) {
    std::abort();
  }
}

// The 936 side on the units, against the reference, into a buffer with room
// to spare that must stay as it was past the count.
void checkGbkAgainstReference(const std::vector<char16_t>& units) {
  const int u = static_cast<int>(units.size());
  const int a = reference::WideCharToMultiByte(936, 0, units.data(), u, nullptr,
                                               0, nullptr, nullptr);
  if (platform::WideCharToMultiByte(platform::kCodePageGbk, 0, units.data(), u,
                                    nullptr, 0, nullptr, nullptr) != a) {
    std::abort();
  }
  std::vector<char> expected(static_cast<std::size_t>(a) + 1);
  std::vector<char> actual(static_cast<std::size_t>(a) + 9, '\x5A');
  reference::WideCharToMultiByte(936, 0, units.data(), u, expected.data(), a,
                                 nullptr, nullptr);
  if (platform::WideCharToMultiByte(
          platform::kCodePageGbk, 0, units.data(), u, actual.data(),
          static_cast<int>(actual.size()), nullptr, nullptr) != a) {
    std::abort();
  }
  if (std::memcmp(actual.data(), expected.data(),
                  static_cast<std::size_t>(a)) != 0) {
    std::abort();
  }
  for (std::size_t k = static_cast<std::size_t>(a); k < actual.size(); ++k) {
    if (actual[k] != '\x5A') std::abort();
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
  // The same bytes read as UTF-16 units, lone surrogates and all.
  std::vector<char16_t> units(size / 2);
  if (!units.empty()) {
    std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    checkGbkAgainstReference(units);
  }
  return 0;
}
