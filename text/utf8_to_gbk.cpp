#include "text/utf8_to_gbk.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/codepage.h"
#include "platform/memory.h"
#include "text/text.h"

namespace {

// A new text of `size` bytes that fill(data, size) writes and cuts to the
// length it returns. Where the library allows it, the text's storage is not
// cleared first, so large texts take the system's fresh pages as they are.
template <typename Fill>
Text makeText(std::size_t size, Fill fill) {
  Text text;
  text.reserve(size);
  platform::adviseLargePages(text.data(), size);
#if defined(__cpp_lib_string_resize_and_overwrite)
  text.resize_and_overwrite(size, fill);
#else
  text.resize(size);
  text.resize(fill(text.data(), size));
#endif
  return text;
}

}  // namespace

int bytesLength(const ByteBuffer& bytes) {
  // The platform functions count in ints; a longer buffer is cut there.
  return bytes.size() > static_cast<std::size_t>(INT_MAX)
             ? INT_MAX
             : static_cast<int>(bytes.size());
}

ByteBuffer zeroBytes(int n) {
  return n <= 0 ? ByteBuffer() : ByteBuffer(static_cast<std::size_t>(n), 0);
}

Text readBytesValue(const ByteBuffer& bytes, int typeCode) {
  if (typeCode != kTextValue) return Text();
  return toText(bytes);  // up to the first zero byte
}

// The two buffers of the four calls are made uncleared, and each converting
// call is followed by zeroing what it left unwritten. A converting call
// writes exactly what its sizing call counted, so this is the same as
// converting into buffers that are zero when made, without writing every
// byte twice.
Text utf8ToGbk(const ByteBuffer& utf8Bytes) {
  if (utf8Bytes.empty()) return Text();
  const int n = bytesLength(utf8Bytes);
  const char* source = reinterpret_cast<const char*>(utf8Bytes.data());

  // UTF-16 form: sized, then converted into a buffer of exactly w units.
  const int w = platform::MultiByteToWideChar(platform::kCodePageUtf8, 0,
                                              source, n, nullptr, 0);
  const int u = std::max(w, 0);
  const auto wide =
      std::make_unique_for_overwrite<char16_t[]>(static_cast<std::size_t>(u));
  char16_t* units = u > 0 ? wide.get() : nullptr;
  platform::adviseLargePages(units, static_cast<std::size_t>(u) * 2);
  const int unitsWritten = platform::MultiByteToWideChar(
      platform::kCodePageUtf8, 0, source, n, units, u);
  std::fill(wide.get() + std::max(unitsWritten, 0), wide.get() + u, u'\0');

  // Code page 936 form, likewise, straight into the result's own storage;
  // no default character of our own. The result ends at its first zero.
  const int a = platform::WideCharToMultiByte(platform::kCodePageGbk, 0, units,
                                              u, nullptr, 0, nullptr, nullptr);
  if (a <= 0) return Text();
  return makeText(static_cast<std::size_t>(a), [&](char* gbk, std::size_t) {
    const int written = platform::WideCharToMultiByte(
        platform::kCodePageGbk, 0, units, u, gbk, a, nullptr, nullptr);
    std::memset(gbk + std::max(written, 0), 0,
                static_cast<std::size_t>(a - std::max(written, 0)));
    return strnlen(gbk, static_cast<std::size_t>(a));
  });
}
