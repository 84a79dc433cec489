// Tests of the cookie-string routines.
#include "web/cookie_strings.h"

#include <gtest/gtest.h>

namespace {

// Runs the cookie-string routines over rows of input and expected text, comparing bytes exactly.
// mergeCookies rewrites both arguments, so its rows hold the jar and the fresh string before the
// call and both again afterwards. Literals are split after some hex escapes because a following
// digit or letter such as "b" would be read as part of the escape. No test leaves state behind for
// another.
struct MergeRow {
  const char* name;
  Text jarBefore;
  Text freshBefore;
  Text merged;  // the result, and jar afterwards
  Text freshAfter;
};

TEST(CookieStringsTest, MergeTable) {
  // Names are compared before "=deleted" parts go: in "a=deleted; a=1" the first part takes the
  // name a, the second is refused, then the first is dropped, leaving nothing. For jar ";" and
  // fresh "b=2" the joined text is "b=2; ; ", cut by two bytes to "b=2; ", whose trailing
  // separator then vanishes.
  const MergeRow rows[] = {
      {"replace, delete, add", "a=1; b=2; c=3", "b=20; c=deleted; d=4",
       "b=20; d=4; a=1", "b=20;c=deleted;d=4"},
      {"fresh repeat dropped", "", "a=1;b=2;a=1", "a=1; b=2", "a=1;b=2;a=1"},
      {"first old of a name wins", "a=1; b=2; a=3", "", "a=1; b=2", ""},
      {"names are case-sensitive", "Lang=1", "lang=2", "lang=2; Lang=1",
       "lang=2"},
      {"deleted part claims its name", "a=deleted; a=1", "", "", ""},
      {"fresh names not compared", "x=1", "a=1; a=2", "a=1; a=2; x=1",
       "a=1;a=2"},
      {"marker exact and last", "a=DELETED; b=x=deleted", "", "a=DELETED", ""},
      {"marker inside a part is kept", "a=x=deletedy; b=1", "c=deleted2",
       "c=deleted2; a=x=deletedy; b=1", "c=deleted2"},
      {"name alone", "flag; a=1", "flag=0", "flag=0; a=1", "flag=0"},
      {"spaces inside value", "a = 1 2", "", "a=12", ""},
      {"full-width spaces",
       "a\xA1\xA1=\xA1\xA1"
       "1",
       "b=\xA1\xA1"
       "2\xA1\xA1",
       "b=2; a=1", "b=2"},
      {"leading empty part", ";a=1", "b=2", "b=2; ; a=1", "b=2"},
      {"empty part last", ";", "b=2", "b=2", "b=2"},
      {"trailing separator", "a=1;", "", "a=1", ""},
      {"both empty", "", "", "", ""},
  };
  for (const MergeRow& row : rows) {
    SCOPED_TRACE(row.name);
    Text jar = row.jarBefore;
    Text fresh = row.freshBefore;
    EXPECT_EQ(mergeCookies(jar, fresh), row.merged);
    EXPECT_EQ(jar, row.merged);
    EXPECT_EQ(fresh, row.freshAfter);
  }
}

TEST(CookieStringsTest, MergeComparesNamesWithSpacesRemoved) {
  // Spaces, full-width ones too, go before names are compared, so "a b" and
  // "ab" are one name; a lone lead byte at the end of either side is dropped.
  Text jar =
      "a\xA1\xA1"
      "b=1; c=3\x81";
  Text fresh = "ab=2\xB0";
  EXPECT_EQ(mergeCookies(jar, fresh), "ab=2; c=3");
  EXPECT_EQ(fresh, "ab=2");
}

TEST(CookieStringsTest, MergeKeepsSeparatorInsideTwoByteCharacter) {
  // 0x81 0x3B is one character: its second byte is no separator.
  Text jar = "a=\x81;b=1";
  // An empty fresh string splits into no parts, so the jar's one part stands alone. Were 0x3B
  // taken for a separator, the merge would show a space after it.
  Text fresh;
  EXPECT_EQ(mergeCookies(jar, fresh), "a=\x81;b=1");
}

struct SpacesRow {
  const char* name;
  Text text;
  Text expected;
};

TEST(CookieStringsTest, RemoveSpacesTable) {
  // Bytes are read in pairs from each lead byte: B0 A1 | A1 62 holds no full-width space although
  // A1 A1 stands in it. Three A1 bytes give one removed pair and one dropped lead byte. The
  // zero-byte row passes lengths because a plain literal would end at the zero.
  const SpacesRow rows[] = {
      {"ASCII spaces anywhere", " a = 1 2 ", "a=12"},
      {"full-width spaces",
       "\xA1\xA1"
       "a\xA1\xA1"
       "b",
       "ab"},
      {"A1 A1 across two characters stays",
       "a\xB0\xA1\xA1"
       "b",
       "a\xB0\xA1\xA1"
       "b"},
      {"space as second byte stays", "\x81 x", "\x81 x"},
      {"lone lead byte at end dropped", "a \x81", "a"},
      {"odd run of A1", "\xA1\xA1\xA1", ""},
      {"tabs and line ends stay", "a\t\r\nb", "a\t\r\nb"},
      {"zero byte stays", Text("a\0 b", 4), Text("a\0b", 3)},
  };
  for (const SpacesRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(removeSpaces(row.text), row.expected);
  }
}

TEST(CookieStringsTest, CookieNameTable) {
  // Positions are 1-based: in "a =1" the "=" is at 3, so the first 2 bytes, "a ", are trimmed to
  // "a".
  const std::pair<Text, Text> rows[] = {
      {"a =1", "a"},
      {"a=b=c", "a"},
      {"=x", ""},
      {"", ""},
      {"flag", "flag"},
      {" flag ", "flag"},
      {"\xA1\xA1"
       "a\xA1\xA1=1",
       "a"},
      {"\x81=a=1", "\x81=a"},  // "=" as a second byte is no "="
  };
  for (const auto& [part, name] : rows) {
    SCOPED_TRACE(part);
    EXPECT_EQ(cookieName(part), name);
  }
}

TEST(CookieStringsTest, HasCookieNamedComparesExactly) {
  const TextArray parts = {"A=1", " b =2", "flag"};
  EXPECT_TRUE(hasCookieNamed(parts, "b"));
  EXPECT_TRUE(hasCookieNamed(parts, "flag"));
  EXPECT_FALSE(hasCookieNamed(parts, "a"));
  EXPECT_FALSE(hasCookieNamed(parts, " b"));  // the name is not trimmed
  EXPECT_FALSE(hasCookieNamed({}, ""));
  EXPECT_TRUE(hasCookieNamed({"=x"}, ""));
}

struct RepeatsRow {
  const char* name;
  Text joined;
  Text separator;
  Text expected;
};

TEST(CookieStringsTest, RemoveDuplicatePartsTable) {
  // "; a; ; b" splits into "", "a", "" and "b"; only the second empty part is a repeat, so the
  // leading separator survives.
  const RepeatsRow rows[] = {
      {"case counts", "a; b; a; A", "; ", "a; b; A"},
      {"empty", "", "; ", ""},
      {"empty separator", "a; b", "", "a; b"},
      {"trailing separator", "a; b; ", "; ", "a; b"},
      {"empty parts are equal", "; a; ; b", "; ", "; a; b"},
      {"other separator", "x,y,x", ",", "x,y"},
  };
  for (const RepeatsRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(removeDuplicateParts(row.joined, row.separator), row.expected);
  }
}

TEST(CookieStringsTest, IndexOfText) {
  const TextArray items = {"x", "y", "x"};
  EXPECT_EQ(indexOfText(items, "x"), 1);
  EXPECT_EQ(indexOfText(items, "y"), 2);
  EXPECT_EQ(indexOfText(items, "X"), -1);
  EXPECT_EQ(indexOfText({}, "x"), -1);
  EXPECT_EQ(indexOfText({}, ""), -1);
  // An empty value is searched for like any other text.
  EXPECT_EQ(indexOfText({"a", ""}, ""), 2);
}

}  // namespace
