// The shared text helpers over code page 936 byte strings.
#include "text/text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Byte = unsigned char;
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

inline bool isLead(Byte b) { return b >= 0x80; }

// Width of the character that starts at `i`, as the scans step over it.
inline std::size_t stepAt(const Byte* p, std::size_t i) {
  return isLead(p[i]) ? 2 : 1;
}

constexpr std::array<Byte, 256> makeFoldTable() {
  std::array<Byte, 256> table{};
  for (int i = 0; i < 256; ++i) {
    table[i] = static_cast<Byte>(i >= 'A' && i <= 'Z' ? i + 32 : i);
  }
  return table;
}
constexpr std::array<Byte, 256> kFold = makeFoldTable();

inline bool isAsciiLetter(Byte b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

inline bool equalAt(const Byte* p, const Byte* s, std::size_t m,
                    bool ignoreCase) {
  if (!ignoreCase) return std::memcmp(p, s, m) == 0;
  for (std::size_t k = 0; k < m; ++k) {
    if (kFold[p[k]] != kFold[s[k]]) return false;
  }
  return true;
}

#if defined(__SSE2__)
inline __m128i load16(const Byte* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline std::uint64_t movemask64(const __m128i v[4]) {
  std::uint64_t bits = 0;
  for (int k = 0; k < 4; ++k) {
    bits |= static_cast<std::uint64_t>(
                static_cast<unsigned>(_mm_movemask_epi8(v[k])))
            << (16 * k);
  }
  return bits;
}
#endif

// Given the bytes of 0x80 or more of a 64-byte block (`high`) and whether its
// first byte is the trail byte of a character begun before it (`carry`),
// returns the trail bytes of the block and sets `carry` for the next block.
// Within a run of high bytes the leads are the run's first byte and every
// second one after it; the byte after each lead is its trail.
inline std::uint64_t trailMask64(std::uint64_t high, std::uint64_t& carry) {
  constexpr std::uint64_t kEven = 0x5555555555555555ULL;
  const std::uint64_t h = high & ~carry;
  const std::uint64_t starts = h & ~(h << 1);
  const std::uint64_t evenStarts = starts & kEven;
  const std::uint64_t oddStarts = starts & ~kEven;
  // Adding a run's start bit clears the whole run: what is cleared is it.
  const std::uint64_t evenRuns = h & ~(h + evenStarts);
  const std::uint64_t oddRuns = h & ~(h + oddStarts);
  const std::uint64_t leads = (evenRuns & kEven) | (oddRuns & ~kEven);
  const std::uint64_t trails = (leads << 1) | carry;
  carry = leads >> 63;
  return trails;
}

// The index of the first match of `s` (m > 0 bytes) in p[0, n) whose start is
// reached by stepping from `from` (taken as a character start), or kNotFound.
// Blocks of 64 bytes are filtered on the sought text's first and last byte,
// and candidates on trail bytes are masked out, so the scan never steps byte
// by byte through long texts.
std::size_t findCore(const Byte* p, std::size_t n, const Byte* s, std::size_t m,
                     std::size_t from, bool ignoreCase) {
  if (m == 0 || m > n) return kNotFound;
  const std::size_t lastStart = n - m;
  std::size_t pos = from;
  std::uint64_t carry = 0;  // p[pos] is the trail byte of a character

#if defined(__SSE2__)
  // A letter in the sought text compares equal to either case of itself:
  // (b | 0x20) == (c | 0x20) holds only for the two cases of letter c.
  const Byte first = s[0];
  const Byte last = s[m - 1];
  const Byte firstMask = (ignoreCase && isAsciiLetter(first)) ? 0x20 : 0;
  const Byte lastMask = (ignoreCase && isAsciiLetter(last)) ? 0x20 : 0;
  const __m128i vFirst = _mm_set1_epi8(static_cast<char>(first | firstMask));
  const __m128i vLast = _mm_set1_epi8(static_cast<char>(last | lastMask));
  const __m128i vFirstMask = _mm_set1_epi8(static_cast<char>(firstMask));
  const __m128i vLastMask = _mm_set1_epi8(static_cast<char>(lastMask));

  // Every start in [pos, pos + 64) must be a possible match start.
  while (pos <= lastStart && lastStart - pos >= 63) {
    __m128i head[4];
    __m128i hits[4];
    for (int k = 0; k < 4; ++k) {
      head[k] = load16(p + pos + 16 * k);
      const __m128i tail = load16(p + pos + m - 1 + 16 * k);
      hits[k] = _mm_and_si128(
          _mm_cmpeq_epi8(_mm_or_si128(head[k], vFirstMask), vFirst),
          _mm_cmpeq_epi8(_mm_or_si128(tail, vLastMask), vLast));
    }
    // Most blocks hold neither a candidate nor a byte of 0x80 or more.
    const __m128i any =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(hits[0], hits[1]),
                                  _mm_or_si128(hits[2], hits[3])),
                     _mm_or_si128(_mm_or_si128(head[0], head[1]),
                                  _mm_or_si128(head[2], head[3])));
    if (carry == 0 && _mm_movemask_epi8(any) == 0) {
      pos += 64;
      continue;
    }
    std::uint64_t candidates = movemask64(hits);
    const std::uint64_t high = movemask64(head);
    if ((high | carry) != 0) candidates &= ~trailMask64(high, carry);
    while (candidates != 0) {
      const std::size_t i =
          pos + static_cast<unsigned>(__builtin_ctzll(candidates));
      if (equalAt(p + i, s, m, ignoreCase)) return i;
      candidates &= candidates - 1;
    }
    pos += 64;
  }
#endif

  pos += carry;
  while (pos <= lastStart) {
    if (equalAt(p + pos, s, m, ignoreCase)) return pos;
    pos += stepAt(p, pos);
  }
  return kNotFound;
}

inline const Byte* bytes(const Text& text) {
  return reinterpret_cast<const Byte*>(text.data());
}

// Positions are ints; texts longer than INT_MAX bytes are out of reach.
inline int toPosition(std::size_t index) {
  return index >= static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                    : static_cast<int>(index);
}

inline bool isSpaceAt(const Byte* p, std::size_t i, std::size_t n) {
  return p[i] == ' ' || (p[i] == 0xA1 && i + 1 < n && p[i + 1] == 0xA1);
}

}  // namespace

int textLength(const Text& text) { return toPosition(text.size()); }

Text leftText(const Text& text, int n) {
  if (n <= 0) return Text();
  return text.substr(0, static_cast<std::size_t>(n));
}

Text rightText(const Text& text, int n) {
  if (n <= 0) return Text();
  const std::size_t take = std::min(text.size(), static_cast<std::size_t>(n));
  return text.substr(text.size() - take);
}

Text middleText(const Text& text, int start, int n) {
  if (start < 1 || n <= 0 || static_cast<std::size_t>(start) > text.size()) {
    return Text();
  }
  return text.substr(static_cast<std::size_t>(start) - 1,
                     static_cast<std::size_t>(n));
}

int findText(const Text& text, const Text& sought, int start, bool ignoreCase) {
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (from >= text.size()) return -1;
  if (sought.empty()) return 1;
  const std::size_t i = findCore(bytes(text), text.size(), bytes(sought),
                                 sought.size(), from, ignoreCase);
  return i == kNotFound ? -1 : toPosition(i) + 1;
}

int findTextBackward(const Text& text, const Text& sought,
                     std::optional<int> start, bool ignoreCase) {
  std::size_t limit = text.size();
  if (start.has_value()) {
    if (*start <= 1) return -1;
    limit = std::min(limit, static_cast<std::size_t>(*start) - 1);
  }
  if (limit == 0) return -1;
  if (sought.empty()) return 1;
  // Forward over the first `limit` bytes, keeping the last match; after a
  // match the scan goes on from the next character, so overlaps count.
  const Byte* p = bytes(text);
  std::size_t found = kNotFound;
  std::size_t from = 0;
  for (;;) {
    const std::size_t i =
        findCore(p, limit, bytes(sought), sought.size(), from, ignoreCase);
    if (i == kNotFound) break;
    found = i;
    from = i + stepAt(p, i);
  }
  return found == kNotFound ? -1 : toPosition(found) + 1;
}

Text replaceText(const Text& text, const Text& sought, const Text& replacement,
                 int start, int count, bool caseSensitive) {
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (text.empty() || sought.empty() || from >= text.size() || count == 0) {
    return text;
  }
  Text out;
  out.reserve(text.size());
  std::size_t copied = 0;
  std::size_t pos = from;
  int left = count;
  while (left != 0) {
    const std::size_t i = findCore(bytes(text), text.size(), bytes(sought),
                                   sought.size(), pos, !caseSensitive);
    if (i == kNotFound) break;
    out.append(text, copied, i - copied);
    out.append(replacement);
    copied = pos = i + sought.size();
    if (left > 0) --left;
  }
  out.append(text, copied, Text::npos);
  return out;
}

TextArray splitText(const Text& text, const Text& delimiter,
                    std::optional<int> maxParts) {
  TextArray parts;
  if (text.empty() || (maxParts.has_value() && *maxParts <= 0)) return parts;
  if (delimiter.empty()) {
    parts.push_back(text);
    return parts;
  }
  const std::size_t limit = maxParts.has_value()
                                ? static_cast<std::size_t>(*maxParts)
                                : static_cast<std::size_t>(-1);
  std::size_t pos = 0;
  while (parts.size() < limit) {
    const std::size_t i = findCore(bytes(text), text.size(), bytes(delimiter),
                                   delimiter.size(), pos, false);
    if (i == kNotFound) {
      // The rest after the last delimiter; none after a trailing delimiter.
      if (pos < text.size()) parts.push_back(text.substr(pos));
      break;
    }
    parts.push_back(text.substr(pos, i - pos));
    pos = i + delimiter.size();
  }
  return parts;
}

Text trimSpaces(const Text& text) {
  const Byte* p = bytes(text);
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Leading spaces, character by character.
  while (i < n && isSpaceAt(p, i, n)) i += stepAt(p, i);
  const std::size_t begin = i;
  std::size_t end = begin;  // end of the last character that is not a space
  bool loneLead = false;
  while (i < n) {
    if (isLead(p[i]) && i + 1 == n) {
      loneLead = true;
      break;
    }
    const std::size_t w = stepAt(p, i);
    if (!isSpaceAt(p, i, n)) end = i + w;
    i += w;
  }
  // A lone lead byte at the very end is dropped and the spaces in front of
  // it stay.
  if (loneLead) return text.substr(begin, n - 1 - begin);
  return text.substr(begin, end - begin);
}

Text toLowerText(const Text& text) {
  Text out = text;
  const std::size_t n = out.size();
  std::size_t i = 0;
  while (i < n) {
    const Byte b = static_cast<Byte>(out[i]);
    if (isLead(b)) {
      i += 2;
      continue;
    }
    if (b >= 'A' && b <= 'Z') out[i] = static_cast<char>(b + 32);
    ++i;
  }
  return out;
}

std::int32_t toInteger(const Text& text) {
  const Byte* p = bytes(text);
  const std::size_t n = text.size();
  std::size_t i = 0;
  // The character at i, full-width digits, signs and space made half-width;
  // other two-byte characters give 0, which is nothing toInteger reads.
  auto halfWidthAt = [&](std::size_t at, std::size_t* width) -> Byte {
    if (!isLead(p[at])) {
      *width = 1;
      return p[at];
    }
    *width = 2;
    if (at + 1 >= n) return 0;
    const Byte lead = p[at];
    const Byte trail = p[at + 1];
    if (lead == 0xA1 && trail == 0xA1) return ' ';
    if (lead == 0xA3) {
      if (trail >= 0xB0 && trail <= 0xB9)
        return static_cast<Byte>('0' + trail - 0xB0);
      if (trail == 0xAB) return '+';
      if (trail == 0xAD) return '-';
    }
    return 0;
  };
  std::size_t w = 0;
  Byte c = 0;
  while (i < n) {
    c = halfWidthAt(i, &w);
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' &&
        c != '\f') {
      break;
    }
    i += w;
  }
  bool negative = false;
  if (i < n) {
    c = halfWidthAt(i, &w);
    if (c == '+' || c == '-') {
      negative = c == '-';
      i += w;
    }
  }
  std::uint32_t value = 0;  // unsigned, so that overflow wraps around
  while (i < n) {
    c = halfWidthAt(i, &w);
    if (c < '0' || c > '9') break;
    value = value * 10u + static_cast<std::uint32_t>(c - '0');
    i += w;
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

Text toText(int value) { return std::to_string(value); }

Text toText(const ByteBuffer& bytes) {
  if (bytes.empty()) return Text();
  const void* zero = std::memchr(bytes.data(), 0, bytes.size());
  const std::size_t n =
      zero == nullptr
          ? bytes.size()
          : static_cast<std::size_t>(static_cast<const unsigned char*>(zero) -
                                     bytes.data());
  return Text(reinterpret_cast<const char*>(bytes.data()), n);
}
