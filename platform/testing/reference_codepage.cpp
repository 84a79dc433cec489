#include "platform/testing/reference_codepage.h"

#include <unicode/ucnv.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace reference {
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
  // Per code unit: the first byte in bits 0-7, the second (written only for
  // a two-byte character) in bits 8-15, and how many there are in bits
  // 16-23: 1, 2, or 0 for what the code page lacks and for surrogates.
  std::vector<std::uint32_t> entry;
  // Whether U+0000-U+007F map to the bytes 00-7F, so that runs of them can
  // be copied without lookups.
  bool asciiIdentity = false;
};

constexpr std::uint32_t entryLength(std::uint32_t e) { return e >> 16; }

const GbkTable& gbkTable() {
  static const GbkTable table = [] {
    GbkTable t{std::vector<std::uint32_t>(0x10000, 0), false};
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
        const auto b0 = static_cast<unsigned char>(out[0]);
        const auto b1 = n == 2 ? static_cast<unsigned char>(out[1]) : 0u;
        t.entry[cp] = b0 | (b1 << 8) | (static_cast<std::uint32_t>(n) << 16);
      }
    }
    t.asciiIdentity = true;
    for (std::uint32_t cp = 0; cp < 0x80; ++cp) {
      if (t.entry[cp] != (cp | (1u << 16))) t.asciiIdentity = false;
    }
    return t;
  }();
  return table;
}

// The bits of the four code units at `p` (in memory order) that are set
// only in units of U+0080 and above: 0 when all four are below U+0080.
inline std::uint64_t nonAscii4(const char16_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word & 0xFF80FF80FF80FF80ull;
}

// Given a result of nonAscii4, how many units before the first one of U+0080
// and above: 4 for none (countr_zero of 0 is 64).
inline std::int64_t leadingUnits(std::uint64_t high) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::countr_zero(high) / 16;
  } else {
    return std::countl_zero(high) / 16;
  }
}

// The substitute for a code unit whose table length is 0 at source[*i]:
// a surrogate pair is one character beyond the BMP, which code page 936
// lacks, and a lone surrogate is no character; each gives one substitute.
// Steps *i over the pair's second unit.
inline void skipPair(const char16_t* source, std::int64_t* i,
                     std::int64_t units) {
  const char16_t unit = source[*i];
  if (unit >= 0xD800 && unit <= 0xDBFF && *i + 1 < units &&
      source[*i + 1] >= 0xDC00 && source[*i + 1] <= 0xDFFF) {
    ++*i;
  }
}

// Both passes of the 936 side: with kWrite false only counts the bytes;
// with kWrite true writes them and returns -1 when they pass `capacity`.
template <bool kWrite>
std::int64_t encodeGbk(const char16_t* source, std::int64_t units, char* output,
                       std::int64_t capacity, const char* substitute,
                       std::int64_t substituteLength, bool* used) {
  const GbkTable& table = gbkTable();
  const std::uint32_t* entry = table.entry.data();
  const bool asciiRuns = table.asciiIdentity;
  std::int64_t pos = 0;
  std::int64_t i = 0;
  while (i < units) {
    if (asciiRuns) {
      // Runs of U+0000-U+007F, four units at a time.
      while (i + 4 <= units) {
        const std::uint64_t high = nonAscii4(source + i);
        const std::int64_t k = leadingUnits(high);
        if constexpr (kWrite) {
          if (pos + 4 <= capacity) {
            // All four, always; those past the run are overwritten.
            for (int j = 0; j < 4; ++j) {
              output[pos + j] = static_cast<char>(source[i + j]);
            }
          } else {
            if (pos + k > capacity) return -1;
            for (int j = 0; j < k; ++j) {
              output[pos + j] = static_cast<char>(source[i + j]);
            }
          }
        }
        i += k;
        pos += k;
        if (k < 4) break;
      }
      if (i == units) break;
    }
    const char16_t unit = source[i];
    const std::uint32_t e = entry[unit];
    const std::int64_t n = entryLength(e);
    if (n == 0) {
      *used = true;
      skipPair(source, &i, units);
      if constexpr (kWrite) {
        if (pos + substituteLength > capacity) return -1;
        std::memcpy(output + pos, substitute,
                    static_cast<std::size_t>(substituteLength));
      }
      pos += substituteLength;
      ++i;
      continue;
    }
    if constexpr (kWrite) {
      if (pos + 2 <= capacity) {
        // Both bytes, always; a one-byte character's second is overwritten.
        output[pos] = static_cast<char>(e & 0xFF);
        output[pos + 1] = static_cast<char>((e >> 8) & 0xFF);
      } else if (pos + n <= capacity) {
        output[pos] = static_cast<char>(e & 0xFF);
      } else {
        return -1;  // does not fit
      }
    }
    pos += n;
    ++i;
  }
  return pos;
}

int toGbk(const char16_t* source, int units, char* output, int capacity,
          const char* defaultChar, bool* usedDefault) {
  char substitute[2] = {'?', 0};
  std::int64_t substituteLength = 1;
  if (defaultChar != nullptr && defaultChar[0] != 0) {
    substituteLength = static_cast<std::int64_t>(strnlen(defaultChar, 2));
    std::memcpy(substitute, defaultChar,
                static_cast<std::size_t>(substituteLength));
  }
  bool used = false;
  const std::int64_t pos =
      capacity > 0 ? encodeGbk<true>(source, units, output, capacity,
                                     substitute, substituteLength, &used)
                   : encodeGbk<false>(source, units, nullptr, 0, substitute,
                                      substituteLength, &used);
  if (pos < 0 || pos > INT32_MAX) return 0;
  if (usedDefault != nullptr) *usedDefault = used;
  return static_cast<int>(pos);
}

inline bool isTrail(unsigned char b) { return (b & 0xC0) == 0x80; }

// Given the high bits of eight bytes read in memory order, how many bytes
// before the first one of 0x80 and above: 8 for none (countr_zero of 0 is
// 64).
inline std::int64_t leadingBytes(std::uint64_t high) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::countr_zero(high) / 8;
  } else {
    return std::countl_zero(high) / 8;
  }
}

// UTF-8 to UTF-16 as ICU's u_strFromUTF8WithSub gives it with U+FFFD as the
// substitute: a well-formed sequence is its code point (two units beyond the
// BMP); otherwise one U+FFFD stands for each maximal subpart of an
// ill-formed sequence, that is, the longest start of a well-formed sequence
// that the input holds there, or one byte when no such start is there. For
// instance "\xE4\xB8" "a" is U+FFFD "a", "\xED\xA0\x80" three U+FFFD (no
// well-formed sequence begins ED A0). Both passes: with kWrite false only
// counts the units; with kWrite true writes them and returns -1 when they
// pass `capacity`. Runs of ASCII bytes go eight at a time.
template <bool kWrite>
std::int64_t decodeUtf8(const unsigned char* s, std::int64_t n,
                        char16_t* output, std::int64_t capacity) {
  std::int64_t pos = 0;
  std::int64_t i = 0;
  auto put = [&](char16_t unit) {
    if constexpr (kWrite) {
      if (pos >= capacity) return false;
      output[pos] = unit;
    }
    ++pos;
    return true;
  };
  while (i < n) {
    // Runs of ASCII bytes, eight at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s + i, sizeof word);
      const std::uint64_t high = word & 0x8080808080808080ull;
      const std::int64_t k = leadingBytes(high);
      if constexpr (kWrite) {
        if (pos + 8 <= capacity) {
          // All eight, always; those past the run are overwritten.
          for (int j = 0; j < 8; ++j) output[pos + j] = s[i + j];
        } else {
          if (pos + k > capacity) return -1;
          for (int j = 0; j < k; ++j) output[pos + j] = s[i + j];
        }
      }
      i += k;
      pos += k;
      if (k < 8) break;
    }
    if (i == n) break;
    const unsigned char b = s[i];
    if (b < 0x80) {
      if (!put(b)) return -1;
      ++i;
      continue;
    }
    // The common well-formed two- and three-byte forms first.
    if (b >= 0xE0 && b <= 0xEF && i + 2 < n) {
      const char32_t c =
          ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      if (isTrail(s[i + 1]) && isTrail(s[i + 2]) && c >= 0x800 &&
          (c < 0xD800 || c > 0xDFFF)) {
        if (!put(static_cast<char16_t>(c))) return -1;
        i += 3;
        continue;
      }
    } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n && isTrail(s[i + 1])) {
      if (!put(
              static_cast<char16_t>(((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu)))) {
        return -1;
      }
      i += 2;
      continue;
    }
    // The range that the byte after a lead byte must lie in.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    int length = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;   // no overlong forms
      if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;   // no overlong forms
      if (b == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    }
    if (length == 0 || i + 1 >= n || s[i + 1] < low || s[i + 1] > high) {
      if (!put(0xFFFD)) return -1;  // lone lead byte, trail byte or invalid
      ++i;
      continue;
    }
    // The second byte fits; every further one must be a trail byte.
    int have = 2;
    while (have < length && i + have < n && isTrail(s[i + have])) ++have;
    if (have < length) {
      if (!put(0xFFFD)) return -1;  // a well-formed start, cut short
      i += have;
      continue;
    }
    char32_t c = b & (0x7F >> length);
    for (int k = 1; k < length; ++k) c = (c << 6) | (s[i + k] & 0x3F);
    if (c < 0x10000) {
      if (!put(static_cast<char16_t>(c))) return -1;
    } else {
      c -= 0x10000;
      if (!put(static_cast<char16_t>(0xD800 + (c >> 10))) ||
          !put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)))) {
        return -1;
      }
    }
    i += length;
  }
  return pos;
}

int fromUtf8(const char* source, int bytes, char16_t* output, int capacity) {
  const auto* s = reinterpret_cast<const unsigned char*>(source);
  const std::int64_t length = capacity > 0
                                  ? decodeUtf8<true>(s, bytes, output, capacity)
                                  : decodeUtf8<false>(s, bytes, nullptr, 0);
  return length < 0 ? 0 : static_cast<int>(length);
}

}  // namespace

int MultiByteToWideChar(unsigned codePage, unsigned long /*flags*/,
                        const char* source, int sourceBytes, char16_t* output,
                        int capacity) {
  if (source == nullptr || sourceBytes <= 0 || capacity < 0) return 0;
  if (capacity > 0 && output == nullptr) return 0;
  return codePage == 65001 ? fromUtf8(source, sourceBytes, output, capacity)
                           : 0;
}

int WideCharToMultiByte(unsigned codePage, unsigned long /*flags*/,
                        const char16_t* source, int sourceUnits, char* output,
                        int capacity, const char* defaultChar,
                        bool* usedDefault) {
  if (usedDefault != nullptr) *usedDefault = false;
  if (source == nullptr || sourceUnits <= 0 || capacity < 0) return 0;
  if (capacity > 0 && output == nullptr) return 0;
  return codePage == 936 ? toGbk(source, sourceUnits, output, capacity,
                                 defaultChar, usedDefault)
                         : 0;
}

}  // namespace reference
