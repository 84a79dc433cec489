/*
 * Checks the conversion from UTF-8 to code page 936 in two ways: fixed rows with the expected
 * bytes written out, and random texts whose result must equal the same chain of calls run on
 * separate reference conversions. Both go through one copying helper, because the converter takes
 * a ByteBuffer while the inputs are built as Text. The small buffer helpers are checked directly
 * at their empty, zero and negative ends.
 */
#include "text/utf8_to_gbk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/testing/random_text.h"
#include "platform/testing/reference_codepage.h"

namespace {

// Copies by range, so zero bytes inside the text are kept and reach the converter.
ByteBuffer buffer(const Text& bytes) {
  return ByteBuffer(bytes.begin(), bytes.end());
}

TEST(Utf8ToGbkTest, Cases) {
  struct Row {
    const char* name;
    Text utf8;
    Text expected;
  };
  // Rows with a zero byte give Text a length, since a plain literal would end there. "a\x80"
  // stands apart from "b" because a hex escape takes in each hex digit that follows.
  const Row rows[] = {
      {"empty", "", ""},
      {"ascii passes through", "abc", "abc"},
      {"chinese", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},  // 中文
      {"ends at the first zero byte", Text("a\0b", 3), "a"},
      {"zero byte first", Text("\0a", 2), ""},
      {"cut short at the end", "a\xE4\xB8", "a?"},  // U+FFFD is not in GBK
      {"stray continuation byte",
       "a\x80"
       "b",
       "a?b"},
      {"missing character",
       "\xEA\xB0\x80"
       "x",
       "?x"},  // a Hangul syllable
      {"beyond the BMP", "\xF0\x9F\x98\x80", "?"},
      {"full-width space", "\xE3\x80\x80", "\xA1\xA1"},
      {"html with text", "<a href=\"x\">\xE4\xB8\xAD</a>",
       "<a href=\"x\">\xD6\xD0</a>"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ByteBuffer in = buffer(r.utf8);
    const ByteBuffer before = in;
    const Text out = utf8ToGbk(in);
    EXPECT_EQ(out, r.expected);
    EXPECT_EQ(out.find('\0'), Text::npos);
    EXPECT_EQ(in, before);
  }
}

TEST(Utf8ToGbkTest, ByteBufferHelpers) {
  EXPECT_EQ(bytesLength(ByteBuffer{}), 0);
  EXPECT_EQ(bytesLength(ByteBuffer{1, 0, 2}), 3);
  EXPECT_EQ(zeroBytes(3), (ByteBuffer{0, 0, 0}));
  EXPECT_TRUE(zeroBytes(0).empty());
  EXPECT_TRUE(zeroBytes(-2).empty());
  EXPECT_EQ(readBytesValue(ByteBuffer{'a', 'b', 0, 'c'}, kTextValue), "ab");
  EXPECT_EQ(readBytesValue(ByteBuffer{'a', 'b'}, kTextValue), "ab");
  EXPECT_EQ(readBytesValue(ByteBuffer{}, kTextValue), "");
  EXPECT_EQ(readBytesValue(ByteBuffer{'a'}, 3), "");  // not the text type
}

// The four calls on the reference conversions, into zeroed vectors, cut at
// the first zero byte.
Text referenceUtf8ToGbk(const ByteBuffer& in) {
  if (in.empty()) return Text();
  const char* source = reinterpret_cast<const char*>(in.data());
  const int n = static_cast<int>(in.size());
  const int w = reference::MultiByteToWideChar(65001, 0, source, n, nullptr, 0);
  // A count of 0 or less becomes 0 here: a negative int cast to size_t would ask for a huge
  // vector.
  std::vector<char16_t> wide(static_cast<std::size_t>(w > 0 ? w : 0));
  reference::MultiByteToWideChar(65001, 0, source, n,
                                 w > 0 ? wide.data() : nullptr, w);
  const char16_t* units = w > 0 ? wide.data() : nullptr;
  const int a = reference::WideCharToMultiByte(936, 0, units, w, nullptr, 0,
                                               nullptr, nullptr);
  std::vector<char> gbk(static_cast<std::size_t>(a > 0 ? a : 0));
  reference::WideCharToMultiByte(936, 0, units, w, a > 0 ? gbk.data() : nullptr,
                                 a, nullptr, nullptr);
  // strnlen stops at the vector's end when the output holds no zero byte.
  return Text(gbk.data(), strnlen(gbk.data(), gbk.size()));
}

TEST(Utf8ToGbkTest, SameAsReferenceOnRandomTexts) {
  std::mt19937 random(9);
  for (int round = 0; round < 300; ++round) {
    Text utf8 = reference::randomUtf8(random, 1 + random() % 4000);
    // Keeps between one byte and all of them; the cut may fall inside a multi-byte character,
    // which tests broken endings too.
    utf8.resize(1 + random() % utf8.size());
    // Mostly without zero bytes, so that the result is not cut short early.
    if (round % 4 != 0) std::replace(utf8.begin(), utf8.end(), '\0', ' ');
    SCOPED_TRACE(round);
    const ByteBuffer in = buffer(utf8);
    ASSERT_EQ(utf8ToGbk(in), referenceUtf8ToGbk(in));
  }
}

}  // namespace
