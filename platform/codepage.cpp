#include "platform/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The code units that code page 936 gives two bytes each, without exception
// in ICU's table: the CJK Unified Ideographs of Unicode 1.1. The sizing pass
// counts runs of them, and of ASCII, eight units at a time.
constexpr char16_t kHanFirst = 0x4E00;
constexpr char16_t kHanLast = 0x9FA5;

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
  // Whether every ideograph from kHanFirst to kHanLast has two bytes.
  bool hanTwoBytes = false;
};

constexpr std::uint32_t entryLength(std::uint32_t e) { return e >> 16; }

bool hanAllTwoBytes(const GbkTable& table) {
  for (std::uint32_t cp = kHanFirst; cp <= kHanLast; ++cp) {
    if (entryLength(table.entry[cp]) != 2) return false;
  }
  return true;
}

const GbkTable& gbkTable() {
  static const GbkTable table = [] {
    GbkTable t{std::vector<std::uint32_t>(0x10000, 0), false, false};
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
    t.hanTwoBytes = hanAllTwoBytes(t);
    return t;
  }();
  return table;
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

// The code page 936 bytes of the character at source[*i], or the substitute
// for it: how many (0 when the table has no entry: the caller writes the
// substitute), with the table entry in *e. Steps *i past the character.
inline std::int64_t gbkCharacter(const std::uint32_t* entry,
                                 const char16_t* source, std::int64_t* i,
                                 std::int64_t units, std::uint32_t* e) {
  *e = entry[source[*i]];
  const std::int64_t n = entryLength(*e);
  if (n == 0) skipPair(source, i, units);
  ++*i;
  return n;
}

// The sizing pass of the 936 side from source[i] on, one character at a
// time, until `stop` (or the end) is reached: adds the bytes to *bytes and
// returns where it stopped, which may be one past `stop` after a pair.
std::int64_t countGbkFrom(const std::uint32_t* entry, const char16_t* source,
                          std::int64_t i, std::int64_t stop, std::int64_t units,
                          std::int64_t substituteLength, std::int64_t* bytes,
                          bool* used) {
  while (i < stop) {
    std::uint32_t e;
    const std::int64_t n = gbkCharacter(entry, source, &i, units, &e);
    if (n == 0) *used = true;
    *bytes += n == 0 ? substituteLength : n;
  }
  return i;
}

#if defined(__SSE2__)
// The bytes that code page 936 gives the eight units at p when each is ASCII
// or one of the ideographs above; -1 when any is something else.
inline int gbkBytesOfSimpleUnits(const char16_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
  // Unsigned comparisons as signed ones on units moved by 0x8000.
  const __m128i ascii =
      _mm_cmplt_epi16(_mm_xor_si128(v, bias), _mm_set1_epi16(0x80 - 0x8000));
  const __m128i han = _mm_cmplt_epi16(
      _mm_xor_si128(_mm_sub_epi16(v, _mm_set1_epi16(kHanFirst)), bias),
      _mm_set1_epi16(kHanLast - kHanFirst + 1 - 0x8000));
  if (_mm_movemask_epi8(_mm_or_si128(ascii, han)) != 0xFFFF) return -1;
  const __m128i sums =
      _mm_sad_epu8(_mm_and_si128(han, _mm_set1_epi16(1)), _mm_setzero_si128());
  return 8 + _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
}
#endif

// The sizing pass of the 936 side: the bytes that `source` gives. Eight units
// at a time where they are ASCII and ideographs only, else one character at
// a time up to the end of those eight.
std::int64_t countGbk(const char16_t* source, std::int64_t units,
                      std::int64_t substituteLength, bool* used) {
  const GbkTable& table = gbkTable();
  const std::uint32_t* entry = table.entry.data();
  std::int64_t bytes = 0;
  std::int64_t i = 0;
#if defined(__SSE2__)
  if (table.asciiIdentity && table.hanTwoBytes) {
    while (i + 8 <= units) {
      const int n = gbkBytesOfSimpleUnits(source + i);
      if (n >= 0) {
        bytes += n;
        i += 8;
      } else {
        i = countGbkFrom(entry, source, i, i + 8, units, substituteLength,
                         &bytes, used);
      }
    }
  }
#endif
  countGbkFrom(entry, source, i, units, units, substituteLength, &bytes, used);
  return bytes;
}

// Copies the run of units below U+0080 at source[*i] (at least one) to
// output[*pos], as far as there is room, and steps both past what it copied.
// Returns false when the run does not fit. Writes nothing past the run.
inline bool copyAsciiUnits(const char16_t* source, std::int64_t* i,
                           std::int64_t units, char* output, std::int64_t* pos,
                           std::int64_t capacity) {
#if defined(__SSE2__)
  while (*i + 16 <= units && *pos + 16 <= capacity) {
    const auto* p = reinterpret_cast<const __m128i*>(source + *i);
    const __m128i low = _mm_loadu_si128(p);
    const __m128i high = _mm_loadu_si128(p + 1);
    const __m128i over = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i ascii = _mm_packs_epi16(
        _mm_cmpeq_epi16(_mm_and_si128(low, over), _mm_setzero_si128()),
        _mm_cmpeq_epi16(_mm_and_si128(high, over), _mm_setzero_si128()));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ascii));
    if (mask != 0xFFFF) break;  // the rest of the run one by one
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + *pos),
                     _mm_packus_epi16(low, high));
    *i += 16;
    *pos += 16;
  }
#endif
  for (; *i < units && source[*i] < 0x80; ++*i, ++*pos) {
    if (*pos >= capacity) return false;
    output[*pos] = static_cast<char>(source[*i]);
  }
  return true;
}

// Writes the run of units at source[*i] that code page 936 gives two bytes
// each (the form of most CJK text) to output[*pos], as far as there is room,
// and steps both past what it wrote. Returns whether the run held any.
inline bool encodeTwoByteRun(const std::uint32_t* entry, const char16_t* source,
                             std::int64_t* i, std::int64_t units, char* output,
                             std::int64_t* pos, std::int64_t capacity) {
  std::int64_t at = *i;
  std::int64_t out = *pos;
  while (at < units && out + 2 <= capacity) {
    const std::uint32_t e = entry[source[at]];
    if (entryLength(e) != 2) break;
    output[out] = static_cast<char>(e & 0xFF);
    output[out + 1] = static_cast<char>((e >> 8) & 0xFF);
    out += 2;
    ++at;
  }
  const bool any = at != *i;
  *i = at;
  *pos = out;
  return any;
}

// The converting pass of the 936 side: writes the bytes of `source` to
// `output` and returns their number, or -1 when they pass `capacity`.
// Writes nothing past the count it returns.
std::int64_t writeGbk(const char16_t* source, std::int64_t units, char* output,
                      std::int64_t capacity, const char* substitute,
                      std::int64_t substituteLength, bool* used) {
  const GbkTable& table = gbkTable();
  const std::uint32_t* entry = table.entry.data();
  std::int64_t pos = 0;
  std::int64_t i = 0;
  while (i < units) {
    if (source[i] < 0x80 && table.asciiIdentity) {
      if (!copyAsciiUnits(source, &i, units, output, &pos, capacity)) {
        return -1;
      }
      continue;
    }
    if (encodeTwoByteRun(entry, source, &i, units, output, &pos, capacity)) {
      continue;
    }
    std::uint32_t e;
    const std::int64_t n = gbkCharacter(entry, source, &i, units, &e);
    const std::int64_t length = n == 0 ? substituteLength : n;
    if (pos + length > capacity) return -1;
    if (n == 0) {
      *used = true;
      std::memcpy(output + pos, substitute, static_cast<std::size_t>(length));
    } else {
      output[pos] = static_cast<char>(e & 0xFF);
      if (n == 2) output[pos + 1] = static_cast<char>((e >> 8) & 0xFF);
    }
    pos += length;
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
      capacity > 0 ? writeGbk(source, units, output, capacity, substitute,
                              substituteLength, &used)
                   : countGbk(source, units, substituteLength, &used);
  if (pos < 0 || pos > INT32_MAX) return 0;
  if (usedDefault != nullptr) *usedDefault = used;
  return static_cast<int>(pos);
}

// ICU ends its output with a zero when there is room for one. The caller's
// room past the count stays untouched: each ICU conversion is sized first and
// then given exactly the room it needs.
int toUtf8(const char16_t* source, int units, char* output, int capacity) {
  const auto* units16 = reinterpret_cast<const UChar*>(source);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8WithSub(nullptr, 0, &length, units16, units, 0xFFFD, nullptr,
                     &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return 0;
  if (capacity == 0) return length;
  if (length > capacity) return 0;
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(output, length, &length, units16, units, 0xFFFD, nullptr,
                     &status);
  return U_FAILURE(status) ? 0 : length;
}

inline bool isTrail(unsigned char b) { return (b & 0xC0) == 0x80; }

// What one step of UTF-8 decoding gives: one or two code units for the
// `length` bytes it took.
struct Decoded {
  char16_t first;
  char16_t second;  // only when `units` is 2
  int units;
  int length;
};

// The sequence at s[i] when it is none of the common well-formed two- and
// three-byte forms: a four-byte form (two units), or U+FFFD for the maximal
// subpart of an ill-formed sequence, that is, the longest start of a
// well-formed sequence that the input holds there, or one byte when no such
// start is there. "\xE4\xB8" "a" gives U+FFFD for two bytes; "\xED\xA0"
// gives U+FFFD for one byte (no well-formed sequence begins ED A0).
Decoded decodeUncommon(const unsigned char* s, std::int64_t i, std::int64_t n) {
  const unsigned char b = s[i];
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
    return {0xFFFD, 0, 1, 1};  // lone lead byte, trail byte or invalid
  }
  // The second byte fits; every further one must be a trail byte.
  int have = 2;
  while (have < length && i + have < n && isTrail(s[i + have])) ++have;
  if (have < length) return {0xFFFD, 0, 1, have};  // cut short
  char32_t c = b & (0x7F >> length);
  for (int k = 1; k < length; ++k) c = (c << 6) | (s[i + k] & 0x3F);
  if (c < 0x10000) return {static_cast<char16_t>(c), 0, 1, length};
  c -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (c >> 10)),
          static_cast<char16_t>(0xDC00 + (c & 0x3FF)), 2, length};
}

// The UTF-16 form of the sequence that starts with the byte of 0x80 or more
// at s[i], as ICU's u_strFromUTF8WithSub gives it with U+FFFD as the
// substitute. "\xE4\xB8\xAD" gives U+4E2D for three bytes.
inline Decoded decodeSequence(const unsigned char* s, std::int64_t i,
                              std::int64_t n) {
  const unsigned char b = s[i];
  if (b >= 0xE0 && b <= 0xEF && i + 2 < n) {
    const char32_t c =
        ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
    if (isTrail(s[i + 1]) && isTrail(s[i + 2]) && c >= 0x800 &&
        (c < 0xD800 || c > 0xDFFF)) {
      return {static_cast<char16_t>(c), 0, 1, 3};
    }
  } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n && isTrail(s[i + 1])) {
    return {static_cast<char16_t>(((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu)), 0,
            1, 2};
  }
  return decodeUncommon(s, i, n);
}

// The sizing pass of the 65001 side from s[i] on, one sequence at a time,
// until `stop` (or the end) is reached: adds the units to *units and returns
// where it stopped, which may be up to three bytes past `stop`.
std::int64_t countUtf16From(const unsigned char* s, std::int64_t i,
                            std::int64_t stop, std::int64_t n,
                            std::int64_t* units) {
  while (i < stop) {
    if (s[i] < 0x80) {
      ++*units;
      ++i;
      continue;
    }
    const Decoded d = decodeSequence(s, i, n);
    *units += d.units;
    i += d.length;
  }
  return i;
}

#if defined(__SSE2__)
// The units that the 16 bytes at p give, counted at the first byte of each
// sequence (two for a four-byte form), when each of them is where a
// well-formed sequence may hold it, looking back at the three bytes before
// p when `lookBack` is true; -1 otherwise. A sequence that goes on past the
// 16 is checked with the next 16. Without `lookBack`, p must begin a
// sequence, so a trail byte first is ill-formed.
inline int utf16UnitsOfBlock(const unsigned char* p, bool lookBack) {
  const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto before = [&](int k) {
    return lookBack ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - k))
           : k == 1 ? _mm_slli_si128(cur, 1)
           : k == 2 ? _mm_slli_si128(cur, 2)
                    : _mm_slli_si128(cur, 3);
  };
  const __m128i prev1 = before(1);
  const __m128i prev3 = before(3);
  if (_mm_movemask_epi8(_mm_or_si128(cur, prev3)) == 0) return 16;  // ASCII
  const __m128i prev2 = before(2);
  auto atLeast = [](__m128i v, int b) {
    return _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(b))),
                          v);
  };
  auto is = [](__m128i v, int b) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)));
  };
  // A byte must be a trail byte exactly when a lead byte before it asks for
  // one there; 0x80-0xBF are the bytes below -64 as signed.
  const __m128i trail = _mm_cmplt_epi8(cur, _mm_set1_epi8(-64));
  const __m128i asked =
      _mm_add_epi8(_mm_add_epi8(atLeast(prev1, 0xC0), atLeast(prev2, 0xE0)),
                   atLeast(prev3, 0xF0));
  __m128i bad = _mm_xor_si128(_mm_cmpeq_epi8(asked, trail),
                              _mm_set1_epi8(static_cast<char>(0xFF)));
  // Bytes that no well-formed sequence holds.
  bad = _mm_or_si128(bad, _mm_or_si128(is(cur, 0xC0), is(cur, 0xC1)));
  bad = _mm_or_si128(bad, atLeast(cur, 0xF5));
  // The narrower ranges of the byte after E0, ED, F0 and F4.
  const __m128i a0 = atLeast(cur, 0xA0);
  const __m128i b90 = atLeast(cur, 0x90);
  bad = _mm_or_si128(bad, _mm_andnot_si128(a0, is(prev1, 0xE0)));
  bad = _mm_or_si128(bad, _mm_and_si128(a0, is(prev1, 0xED)));
  bad = _mm_or_si128(bad, _mm_andnot_si128(b90, is(prev1, 0xF0)));
  bad = _mm_or_si128(bad, _mm_and_si128(b90, is(prev1, 0xF4)));
  if (_mm_movemask_epi8(bad) != 0) return -1;
  // Per byte 1 for a lead or ASCII byte, 1 more for a four-byte lead.
  const __m128i perByte = _mm_sub_epi8(
      _mm_andnot_si128(trail, _mm_set1_epi8(1)), atLeast(cur, 0xF0));
  const __m128i sums = _mm_sad_epu8(perByte, _mm_setzero_si128());
  return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
}
#endif

// Where the sequence that holds s[i - 1] begins, when it goes on at s[i],
// given that s[0, i) was counted block by block: i itself when none does.
inline std::int64_t openSequenceStart(const unsigned char* s, std::int64_t i) {
  if (i >= 1 && s[i - 1] >= 0xC0) return i - 1;
  if (i >= 2 && s[i - 2] >= 0xE0) return i - 2;
  if (i >= 3 && s[i - 3] >= 0xF0) return i - 3;
  return i;
}

// The sizing pass of the 65001 side: the UTF-16 units that s[0, n) gives.
// Sixteen bytes at a time while they are well-formed; where they are not,
// one sequence at a time from the start of the sequence that the sixteen
// begin in until past their end, and in blocks again from there.
std::int64_t countUtf16(const unsigned char* s, std::int64_t n) {
  std::int64_t units = 0;
  std::int64_t i = 0;
  bool inBlocks = false;  // whether s[i - 3, i) was counted in blocks
  // One sequence at a time from s[i] to past `stop`, after taking back the
  // units of a sequence that a block counted but did not see end.
  auto oneByOne = [&](std::int64_t stop) {
    std::int64_t from = i;
    if (inBlocks) {
      from = openSequenceStart(s, i);
      if (from < i) units -= s[from] >= 0xF0 ? 2 : 1;
    }
    i = countUtf16From(s, from, stop, n, &units);
    inBlocks = false;
  };
#if defined(__SSE2__)
  while (i + 16 <= n) {
    const int k = utf16UnitsOfBlock(s + i, inBlocks);
    if (k >= 0) {
      units += k;
      i += 16;
      inBlocks = true;
    } else {
      oneByOne(i + 16);
    }
  }
#endif
  oneByOne(n);
  return units;
}

// Copies the run of ASCII bytes at s[*i] (at least one) to output[*pos] as
// UTF-16 units, as far as there is room, and steps both past what it
// copied. Returns false when the run does not fit. Writes nothing past the
// run.
inline bool copyAsciiBytes(const unsigned char* s, std::int64_t* i,
                           std::int64_t n, char16_t* output, std::int64_t* pos,
                           std::int64_t capacity) {
#if defined(__SSE2__)
  while (*i + 16 <= n && *pos + 16 <= capacity) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + *i));
    if (_mm_movemask_epi8(v) != 0) break;  // the rest of the run one by one
    auto* out = reinterpret_cast<__m128i*>(output + *pos);
    _mm_storeu_si128(out, _mm_unpacklo_epi8(v, _mm_setzero_si128()));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(v, _mm_setzero_si128()));
    *i += 16;
    *pos += 16;
  }
#endif
  for (; *i < n && s[*i] < 0x80; ++*i, ++*pos) {
    if (*pos >= capacity) return false;
    output[*pos] = s[*i];
  }
  return true;
}

// Decodes the run of well-formed three-byte sequences at s[*i] (the form of
// most CJK text; none when s[*i] begins none) to output[*pos], as far as
// there is room, and steps both past what it decoded.
inline void decodeThreeByteRun(const unsigned char* s, std::int64_t* i,
                               std::int64_t n, char16_t* output,
                               std::int64_t* pos, std::int64_t capacity) {
  std::int64_t at = *i;
  std::int64_t out = *pos;
  auto wellFormed = [](std::uint32_t c) {
    return (c >= 0x800) &
           ((c - 0xD800) >= 0x800);  // not overlong, no surrogate
  };
  if constexpr (std::endian::native == std::endian::little) {
    // Two at a time from one eight-byte load.
    while (at + 8 <= n && out + 2 <= capacity) {
      std::uint64_t w;
      std::memcpy(&w, s + at, sizeof w);
      if ((w & 0xC0C0F0C0C0F0ull) != 0x8080E08080E0ull) break;
      const auto c0 = static_cast<std::uint32_t>(
          ((w & 0x0F) << 12) | ((w >> 2) & 0xFC0) | ((w >> 16) & 0x3F));
      const auto c1 = static_cast<std::uint32_t>(
          ((w >> 12) & 0xF000) | ((w >> 26) & 0xFC0) | ((w >> 40) & 0x3F));
      if (!(wellFormed(c0) & wellFormed(c1))) break;
      output[out] = static_cast<char16_t>(c0);
      output[out + 1] = static_cast<char16_t>(c1);
      at += 6;
      out += 2;
    }
  }
  while (at + 3 <= n && out < capacity) {
    const unsigned b0 = s[at];
    const unsigned b1 = s[at + 1];
    const unsigned b2 = s[at + 2];
    const unsigned c = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
    if (!(((b0 & 0xF0) == 0xE0) & ((b1 & 0xC0) == 0x80) &
          ((b2 & 0xC0) == 0x80) & wellFormed(c))) {
      break;
    }
    output[out++] = static_cast<char16_t>(c);
    at += 3;
  }
  *i = at;
  *pos = out;
}

// The converting pass of the 65001 side: writes the UTF-16 units of s[0, n)
// to `output` and returns their number, or -1 when they pass `capacity`.
// Writes nothing past the count it returns.
std::int64_t writeUtf16(const unsigned char* s, std::int64_t n,
                        char16_t* output, std::int64_t capacity) {
  std::int64_t pos = 0;
  std::int64_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      if (!copyAsciiBytes(s, &i, n, output, &pos, capacity)) return -1;
      continue;
    }
    const std::int64_t runStart = i;
    decodeThreeByteRun(s, &i, n, output, &pos, capacity);
    if (i != runStart) continue;
    const Decoded d = decodeSequence(s, i, n);
    if (pos + d.units > capacity) return -1;
    output[pos] = d.first;
    if (d.units == 2) output[pos + 1] = d.second;
    pos += d.units;
    i += d.length;
  }
  return pos;
}

int fromUtf8(const char* source, int bytes, char16_t* output, int capacity) {
  const auto* s = reinterpret_cast<const unsigned char*>(source);
  const std::int64_t length = capacity > 0
                                  ? writeUtf16(s, bytes, output, capacity)
                                  : countUtf16(s, bytes);
  return length < 0 ? 0 : static_cast<int>(length);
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
  // Sized first, then given exactly its room, as toUtf8 is.
  int32_t length =
      ucnv_toUChars(converter.get(), nullptr, 0, source, bytes, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return 0;
  if (capacity == 0) return length;
  if (length > capacity) return 0;
  ucnv_resetToUnicode(converter.get());
  status = U_ZERO_ERROR;
  length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(output),
                         length, source, bytes, &status);
  return U_FAILURE(status) ? 0 : length;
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

namespace {

// The platform functions count in ints; a longer input is cut there.
int intLength(std::size_t size) {
  return size > static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                  : static_cast<int>(size);
}

}  // namespace

std::u16string gbkToUtf16(std::string_view gbk) {
  const int bytes = intLength(gbk.size());
  const int units =
      MultiByteToWideChar(kCodePageGbk, 0, gbk.data(), bytes, nullptr, 0);
  if (units <= 0) return std::u16string();
  std::u16string out(static_cast<std::size_t>(units), u'\0');
  const int written = MultiByteToWideChar(kCodePageGbk, 0, gbk.data(), bytes,
                                          out.data(), units);
  out.resize(written < 0 ? 0 : static_cast<std::size_t>(written));
  return out;
}

std::string utf16ToGbk(std::u16string_view units, bool* exact) {
  if (exact != nullptr) *exact = true;
  const int count = intLength(units.size());
  const int bytes = WideCharToMultiByte(kCodePageGbk, 0, units.data(), count,
                                        nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<std::size_t>(bytes), '\0');
  bool usedDefault = false;
  const int written =
      WideCharToMultiByte(kCodePageGbk, 0, units.data(), count, out.data(),
                          bytes, nullptr, &usedDefault);
  out.resize(written < 0 ? 0 : static_cast<std::size_t>(written));
  if (exact != nullptr) *exact = !usedDefault;
  return out;
}

}  // namespace platform
