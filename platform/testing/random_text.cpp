/*
 * Builds random UTF-8 and UTF-16 texts by appending randomly chosen pieces until the requested
 * size is reached. Both generators draw one of sixteen kinds per pass and share the character
 * pickers; they differ in how a code point is encoded and in which malformed units they mix in.
 * The caller's generator is the only state that changes, so the order of draws shapes the text.
 */
#include "platform/testing/random_text.h"

#include <vector>

namespace reference {
namespace {

// A code point in [low, high].
char32_t pick(std::mt19937& random, char32_t low, char32_t high) {
  // Both ends are included, hence the + 1: for 0x80 to 0x7FF the remainder runs from 0 to 1919.
  // Needs low <= high.
  return low + static_cast<char32_t>(random() % (high - low + 1));
}

// Does not reject surrogates, so callers must pass other code points. U+4E00 becomes E4 B8 80.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// A character of one of the lengths that UTF-8 has, surrogates excluded.
char32_t anyCharacter(std::mt19937& random) {
  // Choosing the range first keeps the small two-byte range as frequent as the huge four-byte one.
  switch (random() % 4) {
    case 0:
      return pick(random, 0x80, 0x7FF);
    case 1:
      return pick(random, 0x800, 0xD7FF);
    case 2:
      return pick(random, 0xE000, 0xFFFF);
    default:
      return pick(random, 0x10000, 0x10FFFF);
  }
}

// Sequences that are not well-formed UTF-8, the edges of each range among
// them.
const std::vector<std::string>& illFormed() {
  static const std::vector<std::string> pieces = {
      "\x80",         "\xBF",         "\xC0\xAF",     "\xC1\xBF",
      "\xC2",         "\xDF",         "\xE0\x80\x80", "\xE0\x9F\xBF",
      "\xE4\xB8",     "\xE4",         "\xED\xA0\x80", "\xED\xBF\xBF",
      "\xF0\x80\x80", "\xF0\x8F\xBF", "\xF0\x9F\x98", "\xF0\x9F",
      "\xF4\x90\x80", "\xF5\x80",     "\xFE",         "\xFF"};
  return pieces;
}

}  // namespace

std::string randomUtf8(std::mt19937& random, std::size_t size) {
  std::string out;
  while (out.size() < size) {
    const unsigned kind = random() % 16;
    if (kind < 5) {
      // The run may be empty, in which case the loop simply draws again.
      out.append(random() % 70, static_cast<char>('a' + random() % 26));
    } else if (kind < 10) {
      for (unsigned k = 1 + random() % 30; k > 0; --k) {
        appendUtf8(out, pick(random, 0x4E00, 0x9FA5));
      }
    } else if (kind < 13) {
      appendUtf8(out, anyCharacter(random));
    } else if (kind < 15) {
      // A cut-short piece can be completed by the next one: E4 B8 followed by 80 reads as U+4E00.
      out += illFormed()[random() % illFormed().size()];
    } else {
      out += random() % 4 == 0 ? '\0' : static_cast<char>(random() % 256);
    }
  }
  return out;
}

std::u16string randomUtf16(std::mt19937& random, std::size_t size) {
  static const char16_t kSpecial[] = {0x0000, 0x007F, 0x0080, 0x20AC, 0x3000,
                                      0xFF01, 0xFFFD, 0xAC00, 0x200B, 0xFFFF};
  std::u16string out;
  while (out.size() < size) {
    const unsigned kind = random() % 16;
    if (kind < 5) {
      out.append(random() % 70, static_cast<char16_t>('a' + random() % 26));
    } else if (kind < 10) {
      for (unsigned k = 1 + random() % 30; k > 0; --k) {
        out += static_cast<char16_t>(pick(random, 0x4E00, 0x9FA5));
      }
    } else if (kind < 13) {
      appendUtf16(out, anyCharacter(random));
    } else if (kind < 15) {
      // Two such units in a row can still form a valid pair.
      out += static_cast<char16_t>(pick(random, 0xD800, 0xDFFF));  // lone
    } else {
      out += kSpecial[random() % (sizeof kSpecial / sizeof kSpecial[0])];
    }
  }
  return out;
}

}  // namespace reference
