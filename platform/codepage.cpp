#include "platform/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

static_assert(sizeof(UChar) == sizeof(char16_t));

constexpr const char* kGbkConverterName = "windows-936";

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openGbk() {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(kGbkConverterName, &status));
  if (U_FAILURE(status)) converter.reset();
  return converter;
}

// The code page 936 form of every BMP code point, taken once from ICU's
// converter. The converter is stateless, so converting a text equals
// converting its code points one by one; the table makes each code unit a
// lookup, which keeps the sizing pass as cheap as a count.
struct GbkTable {
  // The bytes in the order they are written (a second byte is written only
  // for a two-byte character), and how many there are: 1, 2, or 0 for what
  // the code page lacks and for surrogates.
  std::vector<std::array<char, 2>> bytes;
  std::vector<std::uint8_t> length;
};

const GbkTable& gbkTable() {
  static const GbkTable table = [] {
    GbkTable t{std::vector<std::array<char, 2>>(0x10000, {0, 0}),
               std::vector<std::uint8_t>(0x10000, 0)};
    Converter converter = openGbk();
    if (!converter) return t;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr,
                          nullptr, nullptr, &status);
    for (std::uint32_t cp = 0; cp < 0x10000; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      const UChar unit = static_cast<UChar>(cp);
      char out[8];
      status = U_ZERO_ERROR;
      const int32_t n =
          ucnv_fromUChars(converter.get(), out, sizeof out, &unit, 1, &status);
      ucnv_reset(converter.get());
      if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
        continue;
      }
      if (n == 1 || n == 2) {
        t.bytes[cp] = {out[0], n == 2 ? out[1] : '\0'};
        t.length[cp] = static_cast<std::uint8_t>(n);
      }
    }
    return t;
  }();
  return table;
}

// The substitute for a code unit whose table length is 0 at source[*i]:
// a surrogate pair is one character beyond the BMP, which code page 936
// lacks, and a lone surrogate is no character; each gives one substitute.
// Steps *i over the pair's second unit.
inline void skipPair(const char16_t* source, int* i, int units) {
  const char16_t unit = source[*i];
  if (unit >= 0xD800 && unit <= 0xDBFF && *i + 1 < units &&
      source[*i + 1] >= 0xDC00 && source[*i + 1] <= 0xDFFF) {
    ++*i;
  }
}

int toGbk(const char16_t* source, int units, char* output, int capacity,
          const char* defaultChar, bool* usedDefault) {
  const GbkTable& table = gbkTable();
  const std::array<char, 2>* bytes = table.bytes.data();
  const std::uint8_t* length = table.length.data();
  char substitute[2] = {'?', 0};
  std::int64_t substituteLength = 1;
  if (defaultChar != nullptr && defaultChar[0] != 0) {
    substituteLength = static_cast<std::int64_t>(strnlen(defaultChar, 2));
    std::memcpy(substitute, defaultChar,
                static_cast<std::size_t>(substituteLength));
  }
  bool used = false;
  std::int64_t pos = 0;
  for (int i = 0; i < units; ++i) {
    const char16_t unit = source[i];
    const std::int64_t n = length[unit];
    if (n == 0) {
      used = true;
      skipPair(source, &i, units);
      if (capacity > 0) {
        if (pos + substituteLength > capacity) return 0;
        std::memcpy(output + pos, substitute,
                    static_cast<std::size_t>(substituteLength));
      }
      pos += substituteLength;
      continue;
    }
    if (capacity > 0) {
      if (pos + 2 <= capacity) {
        // Both bytes, always; a one-byte character's second is overwritten.
        output[pos] = bytes[unit][0];
        output[pos + 1] = bytes[unit][1];
      } else if (pos + n <= capacity) {
        output[pos] = bytes[unit][0];
      } else {
        return 0;  // does not fit
      }
    }
    pos += n;
  }
  if (pos > INT32_MAX) return 0;
  if (usedDefault != nullptr) *usedDefault = used;
  return static_cast<int>(pos);
}

int toUtf8(const char16_t* source, int units, char* output, int capacity) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8WithSub(capacity > 0 ? output : nullptr, capacity, &length,
                     reinterpret_cast<const UChar*>(source), units, 0xFFFD,
                     nullptr, &status);
  if (capacity == 0 && status == U_BUFFER_OVERFLOW_ERROR) return length;
  if (U_FAILURE(status)) return 0;
  return length;
}

int fromUtf8(const char* source, int bytes, char16_t* output, int capacity) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(
      capacity > 0 ? reinterpret_cast<UChar*>(output) : nullptr, capacity,
      &length, source, bytes, 0xFFFD, nullptr, &status);
  if (capacity == 0 && status == U_BUFFER_OVERFLOW_ERROR) return length;
  if (U_FAILURE(status)) return 0;
  return length;
}

int fromGbk(const char* source, int bytes, char16_t* output, int capacity) {
  Converter converter = openGbk();
  if (!converter) return 0;
  UErrorCode status = U_ZERO_ERROR;
  // An ill-formed sequence becomes U+FFFD, whatever the converter's own
  // substitution would be.
  const UChar replacement = 0xFFFD;
  ucnv_setSubstString(converter.get(), &replacement, 1, &status);
  status = U_ZERO_ERROR;
  const int32_t length = ucnv_toUChars(
      converter.get(),
      capacity > 0 ? reinterpret_cast<UChar*>(output) : nullptr, capacity,
      source, bytes, &status);
  if (capacity == 0 && status == U_BUFFER_OVERFLOW_ERROR) return length;
  if (U_FAILURE(status)) return 0;
  return length;
}

}  // namespace

int MultiByteToWideChar(unsigned codePage, unsigned long /*flags*/,
                        const char* source, int sourceBytes, char16_t* output,
                        int capacity) {
  if (source == nullptr || sourceBytes <= 0 || capacity < 0) return 0;
  if (capacity > 0 && output == nullptr) return 0;
  switch (codePage) {
    case kCodePageUtf8:
      return fromUtf8(source, sourceBytes, output, capacity);
    case kCodePageGbk:
      return fromGbk(source, sourceBytes, output, capacity);
    default:
      return 0;
  }
}

int WideCharToMultiByte(unsigned codePage, unsigned long /*flags*/,
                        const char16_t* source, int sourceUnits, char* output,
                        int capacity, const char* defaultChar,
                        bool* usedDefault) {
  if (usedDefault != nullptr) *usedDefault = false;
  if (source == nullptr || sourceUnits <= 0 || capacity < 0) return 0;
  if (capacity > 0 && output == nullptr) return 0;
  switch (codePage) {
    case kCodePageUtf8:
      return toUtf8(source, sourceUnits, output, capacity);
    case kCodePageGbk:
      return toGbk(source, sourceUnits, output, capacity, defaultChar,
                   usedDefault);
    default:
      return 0;
  }
}

}  // namespace platform
