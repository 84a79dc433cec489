/*
 * Checks the conversions between UTF-8, code page 936 and UTF-16 in two ways: against small tables
 * of hand-written results, and against ICU on large generated inputs. The table tests mostly go
 * through toWide and toBytes, which make a sizing call and then convert into a buffer of exactly
 * that size, so a disagreement between the two passes shows as a failure. The ICU comparisons use
 * a converter with its own substitution callback for 936, and expectLikeIcu for UTF-8. The tests
 * share no state, and the random ones use fixed seeds.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <random>
#include <string>
#include <vector>

namespace {

using platform::kCodePageGbk;
using platform::kCodePageUtf8;

// Both passes, as callers use them: size, then convert into exactly that.
std::u16string toWide(unsigned codePage, const std::string& in) {
  const int n = static_cast<int>(in.size());
  const int w =
      platform::MultiByteToWideChar(codePage, 0, in.data(), n, nullptr, 0);
  // An input that needs no units leaves this empty, and the second call is then another sizing
  // call with capacity 0 that has to return 0 again.
  std::u16string out(static_cast<std::size_t>(w), u'\0');
  const int written =
      platform::MultiByteToWideChar(codePage, 0, in.data(), n, out.data(), w);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // be used in a function that returns a string.
  EXPECT_EQ(written, w);
  return out;
}

std::string toBytes(unsigned codePage, const std::u16string& in,
                    const char* defaultChar = nullptr,
                    bool* usedDefault = nullptr) {
  const int n = static_cast<int>(in.size());
  // The sizing pass is given no default, so it counts one byte for each missing character.
  // `defaultChar` must therefore be a single byte: with a two-byte one and a missing character the
  // second pass would not fit in `a` bytes.
  const int a = platform::WideCharToMultiByte(codePage, 0, in.data(), n,
                                              nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(a), '\0');
  const int written = platform::WideCharToMultiByte(
      codePage, 0, in.data(), n, out.data(), a, defaultChar, usedDefault);
  EXPECT_EQ(written, a);
  return out;
}

TEST(CodePageTest, Utf8ToWide) {
  struct Row {
    const char* name;
    std::string in;
    std::u16string expected;
  };
  // The count of U+FFFD depends on how far a sequence could still be valid. After E0 the second
  // byte must be A0 to BF, so E0 80 AF breaks at once and each byte is replaced by itself: three.
  // E4 B8 is a good start that merely stops, so it gives one. Literals are split before "a" and
  // "b" because a hex escape would take those letters as further digits.
  const Row rows[] = {
      {"ascii", "abc", u"abc"},
      {"chinese", "\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
      {"beyond the BMP", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"zero byte is data", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"cut short at the end", "a\xE4\xB8", u"a\uFFFD"},
      {"cut short in the middle",
       "\xE4\xB8"
       "a",
       u"\uFFFD"
       "a"},
      {"stray continuation bytes", "\x80\x80", u"\uFFFD\uFFFD"},
      {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid byte",
       "a\xFF"
       "b",
       u"a\uFFFD"
       "b"},
  };
  for (const Row& r : rows) {
    // Names the row in a failure message; EXPECT lets the remaining rows run after a mismatch.
    SCOPED_TRACE(r.name);
    EXPECT_EQ(toWide(kCodePageUtf8, r.in), r.expected);
  }
}

TEST(CodePageTest, WideToGbk) {
  struct Row {
    const char* name;
    std::u16string in;
    std::string expected;
    bool usedDefault;
  };
  // The last column is what `usedDefault` must report. It matters for text that already holds a
  // "?" of its own, where the output alone cannot tell a replacement from a real character. A
  // surrogate pair is one missing character and gives one "?", while a lone surrogate gives one by
  // itself.
  const Row rows[] = {
      {"ascii", u"abc", "abc", false},
      {"chinese", u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4", false},
      {"full-width space", u"\u3000", "\xA1\xA1", false},
      {"euro sign", u"\u20AC", "\x80", false},
      {"zero unit", std::u16string(u"a\0b", 3), std::string("a\0b", 3), false},
      {"missing character", u"\u4E2D\uAC00", "\xD6\xD0?", true},
      {"missing ignorable character", u"a\u200Bb", "a?b", true},
      {"replacement character", u"\uFFFD", "?", true},
      {"beyond the BMP is one character", u"a\U0001F600b", "a?b", true},
      {"lone high surrogate",
       u"a\xD800"
       "b",
       "a?b", true},
      {"lone low surrogate", u"\xDC00", "?", true},
      {"high surrogate at the end", u"a\xD83D", "a?", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Starts as the opposite of the expected value, so a call that leaves the flag unwritten fails
    // the check below.
    bool used = !r.usedDefault;
    EXPECT_EQ(toBytes(kCodePageGbk, r.in, nullptr, &used), r.expected);
    EXPECT_EQ(used, r.usedDefault);
  }
  // "*" takes the place of "?" and is also one byte, so the size found without it still holds.
  EXPECT_EQ(toBytes(kCodePageGbk, u"a\uAC00", "*"), "a*");
}

TEST(CodePageTest, GbkToWide) {
  struct Row {
    const char* name;
    std::string in;
    std::u16string expected;
  };
  // 7F cannot be a trail byte, so in "\x81\x7F" only the lead byte 81 is replaced and 7F is then
  // read afresh as ASCII. Swallowing both would lose a valid character.
  const Row rows[] = {
      {"chinese", "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
      {"ascii", "a1", u"a1"},
      {"euro", "\x80", u"\u20AC"},
      {"lead byte at the end", "a\xD6", u"a\uFFFD"},
      {"bad trail byte keeps the ascii", "\x81\x7F", u"\uFFFD\x7F"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(toWide(kCodePageGbk, r.in), r.expected);
  }
}

// The string pair over the two functions, both ways.
TEST(CodePageTest, GbkUtf16Pair) {
  struct Row {
    const char* name;
    std::string gbk;
    std::u16string wide;
    bool exact;  // whether utf16ToGbk(wide) gives gbk back without a "?"
  };
  // Rows with `exact` false are tested from UTF-16 to bytes only: their "?" would decode to a
  // plain question mark, not to the character that was lost.
  const Row rows[] = {
      {"empty", "", u"", true},
      {"chinese and ascii",
       "\xD6\xD0"
       "a",
       u"\u4E2D"
       "a",
       true},
      {"zero byte kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3),
       true},
      {"euro", "\x80", u"\u20AC", true},
      {"hangul lacks a form", "\xD6\xD0?", u"\u4E2D\uAC00", false},
      {"beyond the bmp", "?", u"\U0001F600", false},
      {"lone surrogate", "a?", u"a\xD800", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Set to the wrong answer first, so the call has to write it in the true and the false case
    // alike.
    bool exact = !r.exact;
    EXPECT_EQ(platform::utf16ToGbk(r.wide, &exact), r.gbk);
    EXPECT_EQ(exact, r.exact);
    // Leaving out the flag must not change the bytes.
    EXPECT_EQ(platform::utf16ToGbk(r.wide), r.gbk);
    if (r.exact) {
      EXPECT_EQ(platform::gbkToUtf16(r.gbk), r.wide);
    }
  }
  // Ill-formed GBK becomes U+FFFD; it does not come back.
  EXPECT_EQ(platform::gbkToUtf16("\xD6\xD0"
                                 "a\xD6"),
            u"\u4E2D"
            "a\uFFFD");
}

TEST(CodePageTest, WideToUtf8) {
  // One, three and four bytes: the surrogate pair must be joined into a single four-byte
  // character, not encoded as two halves.
  EXPECT_EQ(toBytes(kCodePageUtf8, u"a\u4E2D\U0001F600"),
            "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
  // The lone surrogate becomes the three bytes of U+FFFD, and the "a" after it must survive.
  EXPECT_EQ(toBytes(kCodePageUtf8,
                    u"\xD800"
                    "a"),
            "\xEF\xBF\xBD"
            "a");
}

TEST(CodePageTest, CapacityAndArguments) {
  const char* in =
      "\xE4\xB8\xAD"
      "ab";  // 中ab: three units
  // Filled by the successful call below and then used as the source of the 936 conversions, so the
  // calls that return 0 in between must leave its first three units alone.
  char16_t wide[8] = {};
  EXPECT_EQ(platform::MultiByteToWideChar(kCodePageUtf8, 0, in, 5, nullptr, 0),
            3);
  // Three units are needed and two are offered: the result is 0, not a partial count.
  EXPECT_EQ(platform::MultiByteToWideChar(kCodePageUtf8, 0, in, 5, wide, 2), 0);
  EXPECT_EQ(platform::MultiByteToWideChar(kCodePageUtf8, 0, in, 5, wide, 8), 3);
  EXPECT_EQ(platform::MultiByteToWideChar(kCodePageUtf8, 0, in, 0, wide, 8), 0);
  EXPECT_EQ(
      platform::MultiByteToWideChar(kCodePageUtf8, 0, nullptr, 5, wide, 8), 0);
  EXPECT_EQ(platform::MultiByteToWideChar(kCodePageUtf8, 0, in, 5, nullptr, 8),
            0);
  EXPECT_EQ(platform::MultiByteToWideChar(1252, 0, in, 5, wide, 8), 0);

  // The three units 中ab need 2 + 1 + 1 = 4 bytes in code page 936, hence the capacities 3 (too
  // small) and 4 (exact) below.
  char out[8] = {};
  EXPECT_EQ(platform::WideCharToMultiByte(kCodePageGbk, 0, wide, 3, nullptr, 0,
                                          nullptr, nullptr),
            4);
  EXPECT_EQ(platform::WideCharToMultiByte(kCodePageGbk, 0, wide, 3, out, 3,
                                          nullptr, nullptr),
            0);
  EXPECT_EQ(platform::WideCharToMultiByte(kCodePageGbk, 0, wide, 3, out, 4,
                                          nullptr, nullptr),
            4);
  EXPECT_EQ(std::string(out, 4),
            "\xD6\xD0"
            "ab");
  EXPECT_EQ(platform::WideCharToMultiByte(kCodePageGbk, 0, wide, 0, out, 8,
                                          nullptr, nullptr),
            0);
  EXPECT_EQ(
      platform::WideCharToMultiByte(1252, 0, wide, 3, out, 8, nullptr, nullptr),
      0);
}

// Writes "?" for whatever the converter cannot map. ICU's own substitution
// callback would drop default-ignorable characters (U+200B and the like)
// instead; a character that code page 936 lacks is always "?" here.
void substituteQuestionMark(const void*, UConverterFromUnicodeArgs* args,
                            const UChar*, int32_t, UChar32,
                            UConverterCallbackReason reason,
                            UErrorCode* status) {
  // The reasons up to UCNV_IRREGULAR are the ones that stand for a character needing a substitute.
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  *status = U_ZERO_ERROR;
  // ICU enters the callback with an error in the status. Clearing it first marks the character as
  // handled, and is also needed for this call, which writes nothing when the status is a failure.
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, status);
}

// The code page 936 side answers from a table taken from ICU's converter;
// on any UTF-16 input it must give what the converter itself gives.
TEST(CodePageTest, GbkAgreesWithIcuConverter) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("windows-936", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  ucnv_setFromUCallBack(converter, substituteQuestionMark, nullptr, nullptr,
                        nullptr, &status);
  ASSERT_TRUE(U_SUCCESS(status));
  std::mt19937 random(7);
  std::u16string all;
  // The counter is wider than a code unit because a char16_t would wrap to 0 after 0xFFFF and the
  // loop would not end. In this ascending text DBFF and DC00 meet and form one pair; the other
  // surrogates stand alone.
  for (char32_t c = 0; c < 0x10000; ++c) all += static_cast<char16_t>(c);
  std::u16string inputs[] = {all, {}};
  for (int i = 0; i < 20000; ++i) {
    // About a quarter of the units are drawn from D800 to DFFF, so that pairs, lone halves and
    // reversed halves turn up often; an even draw would give a surrogate only once in 32.
    inputs[1] += static_cast<char16_t>(
        random() % 4 == 0 ? 0xD800 + random() % 0x800 : random() % 0x10000);
  }
  for (const std::u16string& in : inputs) {
    // A unit gives at most two bytes in this code page, so twice the length is enough, with a
    // little to spare.
    std::string expected(in.size() * 2 + 8, '\0');
    // ICU functions return at once when handed a failure status, so each conversion starts from a
    // clean one.
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(converter, expected.data(),
                                      static_cast<int32_t>(expected.size()),
                                      reinterpret_cast<const UChar*>(in.data()),
                                      static_cast<int32_t>(in.size()), &status);
    ASSERT_TRUE(U_SUCCESS(status));
    expected.resize(static_cast<std::size_t>(n));
    // Compared through a bool, so a mismatch does not print texts of many thousands of bytes.
    EXPECT_TRUE(toBytes(kCodePageGbk, in) == expected);
  }
  ucnv_close(converter);
}

// ICU's own UTF-8 decoding with U+FFFD, the reference for code page 65001.
std::u16string icuFromUtf8(const std::string& in) {
  // UTF-8 never decodes to more units than it has bytes: four bytes give two units, and an
  // ill-formed byte at most one. The extra unit leaves room for ICU's terminator.
  std::u16string out(in.size() + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()),
                       static_cast<int32_t>(out.size()), &length, in.data(),
                       static_cast<int32_t>(in.size()), 0xFFFD, nullptr,
                       &status);
  EXPECT_TRUE(U_SUCCESS(status));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// The sizing pass, the converting pass into exactly that many units, and a
// pass into one unit fewer (which must fail) all agree with ICU.
void expectLikeIcu(const std::string& in) {
  const std::u16string expected = icuFromUtf8(in);
  const int n = static_cast<int>(in.size());
  const int w =
      platform::MultiByteToWideChar(kCodePageUtf8, 0, in.data(), n, nullptr, 0);
  ASSERT_EQ(w, static_cast<int>(expected.size()));
  // One unit more than the call is told about, holding a marker that shows whether it wrote beyond
  // `w`.
  std::u16string out(static_cast<std::size_t>(w) + 1, u'\x5A5A');
  ASSERT_EQ(platform::MultiByteToWideChar(kCodePageUtf8, 0, in.data(), n,
                                          out.data(), w),
            w);
  ASSERT_EQ(out[static_cast<std::size_t>(w)], u'\x5A5A');  // nothing past w
  out.resize(static_cast<std::size_t>(w));
  ASSERT_TRUE(out == expected);
  // With `w` equal to 1, one unit fewer would be capacity 0, which asks for the size and returns 1
  // instead of failing.
  if (w > 1) {
    ASSERT_EQ(platform::MultiByteToWideChar(kCodePageUtf8, 0, in.data(), n,
                                            out.data(), w - 1),
              0);
  }
}

// Every sequence of up to four bytes drawn from the bytes at the edges of
// the well-formed ranges, alone and between ASCII runs that put it on
// either side of an eight-byte boundary.
TEST(CodePageTest, Utf8AgreesWithIcuOnEdgeBytes) {
  // Several leads narrow the range of their second byte: E0 starts at A0, ED ends at 9F, F0 starts
  // at 90 and F4 ends at 8F. The list has both sides of those limits, and leads such as C0, C1 and
  // F5 that are never valid.
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1,
                                 0xF3, 0xF4, 0xF5, 0xFF};
  const int count = static_cast<int>(sizeof edges);
  std::string seq;
  for (int length = 1; length <= 4; ++length) {
    // With 25 edge bytes this comes to 25, 625, 15625 and 390625 sequences for lengths 1 to 4.
    int total = 1;
    for (int k = 0; k < length; ++k) total *= count;
    for (int code = 0; code < total; ++code) {
      seq.clear();
      // Reads `code` as a number in base 25, lowest digit first. For length 2, code 27 gives
      // digits 2 and 1, so the bytes 7F 41.
      for (int k = 0, c = code; k < length; ++k, c /= count) {
        seq += static_cast<char>(edges[c % count]);
      }
      SCOPED_TRACE(::testing::PrintToString(seq));
      expectLikeIcu(seq);
      // Every seventh sequence is also tried inside ASCII, after 0 to 10 letters: code 14 gets
      // three. The nine letters behind it are enough to hold a full eight-byte step.
      if (code % 7 == 0)
        expectLikeIcu(std::string(code % 11, 'a') + seq + "bcdefghij");
      // A failed ASSERT leaves expectLikeIcu only, so the loop has to stop itself or it would
      // repeat the failure for thousands of sequences.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Long texts: ASCII runs of every length around the eight-byte step mixed
// with well-formed characters of every length, cut-short sequences and
// random bytes.
TEST(CodePageTest, Utf8AgreesWithIcuOnRandomTexts) {
  // The well-formed entries include the first and last characters of each encoded length and those
  // on either side of the surrogates (U+D7FF, U+E000). The zero byte is built by count, because a
  // "\0" literal would convert to an empty string.
  const std::vector<std::string> chunks = {"\xC2\x80",
                                           "\xDF\xBF",
                                           "\xE0\xA0\x80",
                                           "\xE4\xB8\xAD",
                                           "\xED\x9F\xBF",
                                           "\xEE\x80\x80",
                                           "\xEF\xBF\xBF",
                                           "\xF0\x90\x80\x80",
                                           "\xF4\x8F\xBF\xBF",
                                           "\xF0\x9F\x98\x80",
                                           "\xE4\xB8",
                                           "\xF0\x9F\x98",
                                           "\xF0\x9F",
                                           "\xC0\xAF",
                                           "\xED\xA0\x80",
                                           "\x80",
                                           "\xFF",
                                           std::string(1, '\0')};
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    std::string in;
    while (in.size() < 2000) {
      switch (random() % 3) {
        case 0:
          // A run of 0 to 19 equal letters, so that the chunks around it start at varying offsets
          // from an eight-byte step.
          in.append(random() % 20, static_cast<char>('a' + random() % 26));
          break;
        case 1:
          in += chunks[random() % chunks.size()];
          break;
        default:
          // Adds 0 to 3 bytes; the count is drawn once, in the initialiser, and not again on each
          // turn.
          for (unsigned k = random() % 4; k > 0; --k) {
            in += static_cast<char>(random() % 256);
          }
      }
    }
    // The new length lies between 1 and the present size, so the text is never empty and never
    // padded.
    in.resize(random() % in.size() + 1);  // may cut a character short
    SCOPED_TRACE(round);
    expectLikeIcu(in);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace

namespace {

// Every direction leaves the caller's spare room as it was.
TEST(CodePageTest, NothingWrittenPastTheCount) {
  const std::string gbk = "a\xD6\xD0z";  // a中z
  const std::string utf8 =
      "a\xE4\xB8\xAD"
      "z";  // a中z
  const std::u16string wide = u"a\u4E2Dz";
  // The same three units serve both code pages, while the byte side is five long in UTF-8 and four
  // in 936.
  for (const unsigned codePage : {kCodePageUtf8, kCodePageGbk}) {
    SCOPED_TRACE(codePage);
    const std::string& bytes = codePage == kCodePageGbk ? gbk : utf8;
    const int n = static_cast<int>(bytes.size());

    std::u16string units(16, u'#');
    EXPECT_EQ(platform::MultiByteToWideChar(codePage, 0, bytes.data(), n,
                                            units.data(), 16),
              3);
    // The whole buffer is compared, so one check covers the three converted units and the 13 that
    // must still hold the filler.
    EXPECT_EQ(units, std::u16string(u"a\u4E2Dz") + std::u16string(13, u'#'));

    std::string out(16, '#');
    EXPECT_EQ(platform::WideCharToMultiByte(codePage, 0, wide.data(), 3,
                                            out.data(), 16, nullptr, nullptr),
              n);
    // The untouched tail is 11 bytes for UTF-8 and 12 for 936.
    EXPECT_EQ(out, bytes + std::string(16 - bytes.size(), '#'));
  }
}

}  // namespace
