#include "text/utf8_to_gbk.h"

#include <gtest/gtest.h>

namespace {

ByteBuffer buffer(const Text& bytes) {
  return ByteBuffer(bytes.begin(), bytes.end());
}

TEST(Utf8ToGbkTest, Cases) {
  struct Row {
    const char* name;
    Text utf8;
    Text expected;
  };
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

}  // namespace
