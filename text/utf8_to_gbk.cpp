#include "text/utf8_to_gbk.h"

#include <climits>
#include <vector>

#include "platform/codepage.h"
#include "text/text.h"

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

Text utf8ToGbk(const ByteBuffer& utf8Bytes) {
  if (utf8Bytes.empty()) return Text();
  const int n = bytesLength(utf8Bytes);
  const char* source = reinterpret_cast<const char*>(utf8Bytes.data());

  // UTF-16 form: sized, then converted into a zeroed buffer of exactly w
  // units (2 * w bytes). It is held as char16_t so that the units are never
  // written through a pointer of another type.
  const int w = platform::MultiByteToWideChar(platform::kCodePageUtf8, 0,
                                              source, n, nullptr, 0);
  std::vector<char16_t> wide(w > 0 ? static_cast<std::size_t>(w) : 0, u'\0');
  platform::MultiByteToWideChar(platform::kCodePageUtf8, 0, source, n,
                                wide.empty() ? nullptr : wide.data(),
                                static_cast<int>(wide.size()));
  const int u = static_cast<int>(wide.size());

  // Code page 936 form, likewise; no default character of our own.
  const char16_t* units = wide.empty() ? nullptr : wide.data();
  const int a = platform::WideCharToMultiByte(platform::kCodePageGbk, 0, units,
                                              u, nullptr, 0, nullptr, nullptr);
  ByteBuffer gbk = zeroBytes(a);
  platform::WideCharToMultiByte(
      platform::kCodePageGbk, 0, units, u,
      gbk.empty() ? nullptr : reinterpret_cast<char*>(gbk.data()),
      bytesLength(gbk), nullptr, nullptr);

  return readBytesValue(gbk, kTextValue);
}
