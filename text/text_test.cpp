// Tests of the shared text helpers.
#include "text/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace {

// GBK characters used below.
const Text kZhong = "\xD6\xD0";      // 中
const Text kWen = "\xCE\xC4";        // 文
const Text kFullSpace = "\xA1\xA1";  // full-width space
// 丁 is 0xB6 0xA1: its trail byte is the first byte of a full-width space.
const Text kDing = "\xB6\xA1";
// 0x81 0x41 is a two-byte character whose trail byte is 'A'.
const Text kTrailA = "\x81\x41";

// Drives all three cuts with the same a, which is a byte count for leftText and rightText but a
// 1-based start for middleText. That is why a = 9 on "abcdef" gives the whole text twice and then
// an empty one.
TEST(TextTest, CutsCountRawBytes) {
  struct Row {
    Text text;
    int a;
    int n;
    Text left, right, middle;  // leftText(a), rightText(a), middleText(a, n)
  };
  // Texts holding a zero byte are built with an explicit length, because conversion from a plain
  // literal would stop at the zero and the row would test a shorter text.
  const Row rows[] = {
      {"abcdef", 2, 3, "ab", "ef", "bcd"},
      {"abcdef", 0, 1, "", "", ""},               // start 0 and n 0
      {"abcdef", -1, 2, "", "", ""},              // negatives
      {"abcdef", 9, 2, "abcdef", "abcdef", ""},   // past the end
      {"abcdef", 6, 9, "abcdef", "abcdef", "f"},  // cut at the end
      {"", 1, 1, "", "", ""},
      {kZhong + kWen, 1, 1, "\xD6", "\xC4", "\xD6"},  // splits a character
      {Text("a\0b", 3), 2, 2, "a" + Text(1, '\0'), Text("\0b", 2),
       Text("\0b", 2)},
  };
  // The trace carries a as well as the text, since "abcdef" stands in several rows.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text + " a=" + std::to_string(r.a));
    EXPECT_EQ(leftText(r.text, r.a), r.left);
    EXPECT_EQ(rightText(r.text, r.a), r.right);
    EXPECT_EQ(middleText(r.text, r.a, r.n), r.middle);
  }
  EXPECT_EQ(textLength(Text("a\0b", 3)), 3);
  // The huge n goes straight to substr, which clamps it to the two bytes left from index 1; no
  // start + n is ever summed that could overflow.
  EXPECT_EQ(middleText("abc", 2, INT_MAX), "bc");
  // rightText must clamp n to the length before it computes size - take, or the unsigned
  // difference would wrap.
  EXPECT_EQ(rightText("abc", INT_MAX), "abc");
}

// These texts are a few bytes long, so findCore never enters its 64-byte block loop here, which
// needs at least 64 possible starts. The rows pin down the stepping loop and the early returns of
// findText; the block loop is left to the random test below.
TEST(TextTest, FindText) {
  struct Row {
    const char* name;
    Text text;
    Text sought;
    int start;
    bool ignoreCase;
    int expected;
  };
  // The start byte decides how the bytes pair up: in 0x81 'a' 'a' a scan from 1 takes the first
  // 'a' as a trail byte and finds position 3, while a scan from 2 finds position 2. 0xC1 and 0xE1
  // differ by 0x20 just as ASCII cases do, but the fold table leaves both alone.
  const Row rows[] = {
      {"simple", "a-b-c", "-", 1, false, 2},
      {"from start", "a-b-c", "-", 3, false, 4},
      {"start on match", "a-b-c", "-", 4, false, 4},
      {"start below 1", "a-b-c", "-", -5, false, 2},
      {"start past end", "abc", "c", 4, false, -1},
      {"missing", "abc", "d", 1, false, -1},
      {"sought longer", "ab", "abc", 1, false, -1},
      {"empty sought gives 1", "abc", "", 3, false, 1},
      {"empty sought past end", "abc", "", 4, false, -1},
      {"empty text", "", "", 1, false, -1},
      {"case kept", "aBc", "bc", 1, false, -1},
      {"ignore case", "aBc", "bC", 1, true, 2},
      // 0xD6 0xD0 0xCE 0xC4 holds "\xD0\xCE" across the boundary: never found.
      {"no match on trail byte", kZhong + kWen, "\xD0\xCE", 1, false, -1},
      {"match on character", kZhong + kWen, kWen, 1, false, 3},
      // A scan that starts on a trail byte begins there.
      {"start on trail byte", kZhong + kWen, "\xD0\xCE", 2, false, 2},
      {"ascii after trail",
       "\x81"
       "aa",
       "a", 1, false, 3},
      {"ascii after trail, start 2",
       "\x81"
       "aa",
       "a", 2, false, 2},
      {"fold in trail byte", kTrailA,
       "\x81"
       "a",
       1, true, 1},
      {"no fold without flag", kTrailA,
       "\x81"
       "a",
       1, false, -1},
      {"only A-Z fold", "\xC1", "\xE1", 1, true, -1},
      {"zero bytes", Text("a\0b\0c", 5), Text("\0c", 2), 1, false, 4},
      {"lead at end", "ab\x81", "\x81", 1, false, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(findText(r.text, r.sought, r.start, r.ignoreCase), r.expected);
  }
}

// The block scan must agree with a plain character-by-character scan on
// long texts where candidates and two-byte characters meet block edges.
TEST(TextTest, FindTextLongTextsAgreeWithStepping) {
  // Expects start >= 1 and a non-empty s, as start - 1 becomes an unsigned index. The bound is
  // written as i + s.size() so that a sought text longer than t ends the loop at once instead of
  // wrapping a subtraction.
  auto reference = [](const Text& t, const Text& s, int start, bool ic) {
    auto fold = [](unsigned char c) {
      return c >= 'A' && c <= 'Z' ? c + 32 : c;
    };
    for (std::size_t i = start - 1; i + s.size() <= t.size();) {
      bool eq = true;
      for (std::size_t k = 0; k < s.size() && eq; ++k) {
        unsigned char a = t[i + k], b = s[k];
        eq = ic ? fold(a) == fold(b) : a == b;
      }
      if (eq) return static_cast<int>(i) + 1;
      // The cast is needed where char is signed: '\x81' would be negative there and never count as
      // a lead byte.
      i += static_cast<unsigned char>(t[i]) >= 0x80 ? 2 : 1;
    }
    return -1;
  };
  // A fixed seed gives the same texts on each run, so a failing round can be repeated.
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Uses the upper bits because the low bits of this generator have short cycles: its lowest
    // three bits repeat every eight calls, and next() % 8 would pick letters in a fixed loop.
    return (seed >> 16) & 0x7FFF;
  };
  // Holds both cases of a letter for folding and two high bytes that form runs of leads and
  // trails. Its size must stay equal to the 8 in the next() % 8 picks below.
  const char alphabet[] = {'a', 'B', 'b', '<', '\x81', '\xA1', 'A', '\0'};
  for (int round = 0; round < 2000; ++round) {
    Text text;
    // Lengths run from 0 to 199, so a text can fill up to three blocks and then a stepped tail.
    // That exercises the carry from block to block and from the last block into the tail.
    const int len = static_cast<int>(next() % 200);
    for (int i = 0; i < len; ++i) text += alphabet[next() % 8];
    Text sought;
    // Never 0, because findText answers 1 for an empty sought text while the reference would
    // answer start. At three bytes the middle one is checked by equalAt alone, as the block filter
    // compares just the first and last.
    const int slen = 1 + static_cast<int>(next() % 3);
    for (int i = 0; i < slen; ++i) sought += alphabet[next() % 8];
    // Varying the start shifts the block edges against the text and lets scans begin on a trail
    // byte.
    const int start = 1 + static_cast<int>(next() % 20);
    for (bool ic : {false, true}) {
      SCOPED_TRACE(round);
      if (start > textLength(text)) continue;
      // Stops at the first mismatch, so one broken rule does not flood the log with failures from
      // later rounds.
      ASSERT_EQ(findText(text, sought, start, ic),
                reference(text, sought, start, ic));
    }
  }
}

TEST(TextTest, FindTextBackward) {
  struct Row {
    const char* name;
    Text text;
    Text sought;
    std::optional<int> start;
    bool ignoreCase;
    int expected;
  };
  // The start sets a limit of start - 1 bytes, and a match must end inside it. In "a.b..c" a start
  // of 5 leaves "a.b.", too short for the double dot; a start of 6 leaves "a.b..", where it is
  // found at 4. In "aaa" the scan resumes one character after the match at 1, so the overlapping
  // match at 2 wins.
  const Row rows[] = {
      {"whole text", "a.b.c", ".", std::nullopt, false, 4},
      {"before start", "a.b.c", ".", 4, false, 2},
      {"wholly within", "a.b..c", "..", 5, false, -1},
      {"wholly within, fits", "a.b..c", "..", 6, false, 4},
      {"start 1", "a.b", ".", 1, false, -1},
      {"start 0", "a.b", ".", 0, false, -1},
      {"start far past", "a.b", ".", 99, false, 2},
      {"empty sought", "abc", "", 3, false, 1},
      {"empty sought, start 1", "abc", "", 1, false, -1},
      {"empty text", "", "a", std::nullopt, false, -1},
      {"overlapping", "aaa", "aa", std::nullopt, false, 2},
      {"ignore case", "xAx", "a", std::nullopt, true, 2},
      {"no match on trail byte", kZhong + kWen, "\xD0\xCE", std::nullopt, false,
       -1},
      {"last on character", kWen + "a" + kWen, kWen, std::nullopt, false, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(findTextBackward(r.text, r.sought, r.start, r.ignoreCase),
              r.expected);
  }
}

TEST(TextTest, ReplaceText) {
  struct Row {
    const char* name;
    Text text;
    Text sought;
    Text replacement;
    int start;
    int count;
    bool caseSensitive;
    Text expected;
  };
  // Unlike the backward search, a replacement resumes after the whole match: in "aaa" the first
  // "aa" becomes "b" and the single "a" left is copied. Bytes before start are copied too, so
  // "x.x.x" from 2 keeps its first x.
  const Row rows[] = {
      {"default ignores case", "aXbx", "x", "-", 1, -1, false, "a-b-"},
      {"case sensitive", "aXbx", "x", "-", 1, -1, true, "aXb-"},
      {"from start", "x.x.x", "x", "y", 2, -1, false, "x.y.y"},
      {"start below 1", "x.x", "x", "y", -3, -1, false, "y.y"},
      {"count", "x.x.x", "x", "y", 1, 2, false, "y.y.x"},
      {"count 0", "x.x", "x", "y", 1, 0, false, "x.x"},
      {"start past end", "x.x", "x", "y", 4, -1, false, "x.x"},
      {"empty sought", "abc", "", "y", 1, -1, false, "abc"},
      {"empty text", "", "x", "y", 1, -1, false, ""},
      {"replacement not rescanned", "aa", "a", "aa", 1, -1, true, "aaaa"},
      {"left to right, no overlap", "aaa", "aa", "b", 1, -1, true, "ba"},
      {"deletes", "a-b", "-", "", 1, -1, true, "ab"},
      {"not inside a character", kZhong + kWen, "\xD0\xCE", "!", 1, -1, true,
       kZhong + kWen},
      {"two-byte sought", kZhong + kWen, kWen, "!", 1, -1, true, kZhong + "!"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(replaceText(r.text, r.sought, r.replacement, r.start, r.count,
                          r.caseSensitive),
              r.expected);
  }
}

TEST(TextTest, SplitText) {
  struct Row {
    const char* name;
    Text text;
    Text delimiter;
    std::optional<int> maxParts;
    TextArray expected;
  };
  // In ",a,,b," the last delimiter ends at byte 6, the text's length, so nothing is left to add as
  // a part. With a limit of 2, "a,b,c" stops once "b" is stored, and "c" is never looked at.
  const Row rows[] = {
      {"leading, doubled, trailing",
       ",a,,b,",
       ",",
       std::nullopt,
       {"", "a", "", "b"}},
      {"no delimiter", "abc", ",", std::nullopt, {"abc"}},
      {"lone delimiter", ",", ",", std::nullopt, {""}},
      {"empty text", "", ",", std::nullopt, {}},
      {"max 0", "a,b", ",", 0, {}},
      {"max negative", "a,b", ",", -1, {}},
      {"empty delimiter", "a,b", "", std::nullopt, {"a,b"}},
      {"max 2 drops the rest", "a,b,c", ",", 2, {"a", "b"}},
      {"max above parts", "a,b,c", ",", 5, {"a", "b", "c"}},
      {"max 1", "a,b", ",", 1, {"a"}},
      {"long delimiter", "a::b", "::", std::nullopt, {"a", "b"}},
      {"exact case", "aXbxc", "x", std::nullopt, {"aXb", "c"}},
      // 0xB6 0xA1 0xA1 0xA1: the first 0xA1 is a trail byte.
      {"not inside a character",
       kDing + "\xA1" + "a",
       "\xA1",
       std::nullopt,
       {kDing, "a"}},
      {"two-byte delimiter", "a" + kWen + "b", kWen, std::nullopt, {"a", "b"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(splitText(r.text, r.delimiter, r.maxParts), r.expected);
  }
  // Relies on both default arguments. The parentheses around the expected value keep the macro
  // from splitting it at the comma.
  EXPECT_EQ(splitText("a,b"), (TextArray{"a", "b"}));
}

TEST(TextTest, TrimSpaces) {
  struct Row {
    const char* name;
    Text text;
    Text expected;
  };
  // In " a  \x81" the lone lead makes trimSpaces cut from index 1 up to that byte, which keeps
  // both inner spaces. For a text of spaces alone, begin and end both stop at its length and the
  // result is empty.
  const Row rows[] = {
      {"ascii", "  a b  ", "a b"},
      {"full width", kFullSpace + "a" + kFullSpace, "a"},
      {"mixed", " " + kFullSpace + " a " + kFullSpace, "a"},
      {"only spaces", "   ", ""},
      {"empty", "", ""},
      {"tabs stay", "\ta\n", "\ta\n"},
      {"lone lead dropped, spaces before it kept", " a  \x81", "a  "},
      {"lone lead alone", "\x81", ""},
      {"spaces then lone lead", "  \x81", ""},
      {"lone lead after a character", kZhong + "\x81", kZhong},
      // 0xB6 0xA1 0xA1 0xA1 ...: the pair after the character is a space,
      // the 0xA1 inside the character is not.
      {"trail byte is not a space", "a" + kDing + kFullSpace, "a" + kDing},
      {"half a full-width space", "a\xA1", "a"},  // lone lead at the end
      {"character ending in 0xA1 before the end", kDing, kDing},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(trimSpaces(r.text), r.expected);
  }
}

TEST(TextTest, ToLowerText) {
  // '@' and '[' are the neighbours of 'A' and 'Z', so they catch a range check that is off by one.
  EXPECT_EQ(toLowerText("AbC-Z@["), "abc-z@[");
  EXPECT_EQ(toLowerText(kTrailA + "A"), kTrailA + "a");  // trail 'A' kept
  // The step of 2 over the final lead passes the end and stops the loop; the byte stays, whereas
  // trimSpaces would drop it.
  EXPECT_EQ(toLowerText("A\x81"), "a\x81");
  EXPECT_EQ(toLowerText(Text("A\0B", 3)), Text("a\0b", 3));
}

TEST(TextTest, ToInteger) {
  struct Row {
    const char* name;
    Text text;
    std::int32_t expected;
  };
  // The value wraps modulo 2^32: 4294967297 is 2^32 + 1 and gives 1, and 2147483648 has just the
  // top bit set, which reads as INT32_MIN. In 0xB0 0xA3 0xB1 the first two bytes form one
  // character that ends the number; read one byte off, 0xA3 0xB1 would be a full-width 1.
  const Row rows[] = {
      {"plain", "42", 42},
      {"sign and rest", " -12x3", -12},
      {"plus", "+7", 7},
      {"white space", " \t\r\n\v\f9", 9},
      {"no digits", "abc", 0},
      {"empty", "", 0},
      {"sign alone", "-", 0},
      {"two signs", "--1", 0},
      {"space after sign", "- 1", 0},
      {"full-width digits", "\xA3\xB1\xA3\xB2", 12},
      {"full-width sign and space",
       kFullSpace + "\xA3\xAD"
                    "3",
       -3},
      {"full-width plus",
       " \xA3\xAB"
       "12x",
       12},
      {"other character stops", "1" + kZhong + "2", 1},
      {"max", "2147483647", INT32_MAX},
      {"min", "-2147483648", INT32_MIN},
      {"wraps", "2147483648", INT32_MIN},
      {"wraps further", "4294967297", 1},
      {"trail byte is not a digit", "\xB0\xA3\xB1", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(toInteger(r.text), r.expected);
  }
}

TEST(TextTest, ToText) {
  EXPECT_EQ(toText(-12), "-12");
  EXPECT_EQ(toText(INT_MIN), "-2147483648");
  // The zero at index 1 sets the length to 1, so 'b' is cut off.
  EXPECT_EQ(toText(ByteBuffer{'a', 0, 'b'}), "a");
  EXPECT_EQ(toText(ByteBuffer{'a', 'b'}), "ab");
  // An empty buffer returns before memchr is called, as its data pointer may be null.
  EXPECT_EQ(toText(ByteBuffer{}), "");
}

}  // namespace
