// Tests of textBetween and collectBetween.
#include "text/marker_cuts.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/process_events.h"

namespace {

// A pump that runs `each` and ends the test with an exception once it has
// been called 1,000 times: collectBetween pumps once per pair it finds, so a
// loop that stops advancing fails at once rather than at CTest's time-out.
std::function<void()> guardedPump(std::function<void()> each = {}) {
  // The count lives inside the closure, so `mutable` is needed to raise it, and a pump from a new
  // guardedPump call starts again at 0.
  return [each = std::move(each), calls = 0]() mutable {
    // The count is raised before the comparison: calls 1 to 1000 pass and call 1001 throws.
    if (++calls > 1000)
      throw std::runtime_error("the search stopped advancing");
    // With the default argument `each` is an empty std::function, and calling that would throw
    // std::bad_function_call.
    if (each) each();
  };
}

// Every collectBetween test runs under a guarded pump.
class CollectBetweenTest : public ::testing::Test {
 protected:
  // This one pump serves the whole test body, so all rows of Cases share a single budget of 1,000
  // calls. The pump tests install their own later, inside the body.
  void SetUp() override { platform::installEventPump(guardedPump()); }
  // Some tests install pumps that hold references to locals of the test body. Those locals are
  // gone by the time TearDown runs, so the pump must be taken out before anything pumps again.
  void TearDown() override { platform::installEventPump(nullptr); }
};

// Written as byte escapes so that the two bytes do not depend on the encoding of the source file.
const Text kZhong = "\xD6\xD0";  // 中
const Text kWen = "\xCE\xC4";    // 文

// A plain TEST is enough here: textBetween has no loop and never pumps events, so it needs no
// guarded pump.
TEST(TextBetweenTest, Cases) {
  struct Row {
    const char* name;
    Text source;
    Text left;
    Text right;
    // Counted from 1. In "[a][b]" a start of 2 passes over the "[" at 1 and finds the one at 4;
    // the content starts at 5, the "]" is at 6, and 6 - 5 = 1 byte gives "b".
    int startPos;
    bool ignoreCase;
    // An empty text stands both for a missing marker and for markers with nothing between them;
    // the return value cannot tell the two apart.
    Text expected;
  };
  // The row with an empty left marker starts at 4, yet the marker is found at 1 and has length 0.
  // The search for "]" therefore starts at 1 and finds the one at 3, not the one at 6, which gives
  // the 2 bytes "ab".
  const Row rows[] = {
      {"simple", "x<b>y</b>z", "<b>", "</b>", 1, false, "y"},
      {"adjacent markers", "<b></b>", "<b>", "</b>", 1, false, ""},
      {"missing left", "y</b>", "<b>", "</b>", 1, false, ""},
      {"right only before left", "</b><b>y", "<b>", "</b>", 1, false, ""},
      {"only first left counts", "<b>y<b>z</b>", "<b>", "</b>", 1, false,
       "y<b>z"},
      {"spaces kept", "[ a ]", "[", "]", 1, false, " a "},
      {"left ends source", "ab[", "[", "]", 1, false, ""},
      {"same marker both sides", "|a|b|", "|", "|", 1, false, "a"},
      {"start behind first left", "[a][b]", "[", "]", 2, false, "b"},
      {"start below 1", "[a]", "[", "]", -4, false, "a"},
      {"start past end", "[a]", "[", "]", 4, false, ""},
      {"empty left is position 1", "ab]cd]", "", "]", 4, false, "ab"},
      {"empty left, start past end", "ab]", "", "]", 9, false, ""},
      {"empty left, empty source", "", "", "]", 1, false, ""},
      {"empty right", "[ab", "[", "", 1, false, ""},
      {"case kept by default", "<B>y</B>", "<b>", "</b>", 1, false, ""},
      {"ignore case", "<B>y</B>", "<b>", "</b>", 1, true, "y"},
      {"placeholder is a quote", "href=\"v\" x", "href=" + quotePlaceholder,
       quotePlaceholder + " ", 1, false, "v"},
      {"placeholder never found literally", "a" + quotePlaceholder + "v\"",
       "a" + quotePlaceholder, "\"", 1, false, ""},
      {"placeholder exact under ignore case", "A\"v\"", "a" + quotePlaceholder,
       quotePlaceholder, 1, true, "v"},
      {"two-byte text kept whole", "[" + kZhong + kWen + "]", "[", "]", 1,
       false, kZhong + kWen},
      // 中文 holds 0xD0 0xCE across its boundary, never a marker.
      {"marker not inside a character",
       kZhong + kWen +
           "\xD0\xCE"
           "x]",
       "\xD0\xCE", "]", 1, false, "x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // EXPECT rather than ASSERT, so a failing row does not keep the later rows from running.
    EXPECT_EQ(textBetween(r.source, r.left, r.right, r.startPos, r.ignoreCase),
              r.expected);
  }
}

// Fields from `source` to `startPos` follow the parameter order of collectBetween, without
// `results`. The rows use designated initializers, which must keep the order of declaration, so
// moving a field means reordering the rows too.
struct CollectRow {
  const char* name;
  Text source;
  Text left;
  Text right;
  // From here to `startPos` the defaults equal those in the declaration of collectBetween, so a
  // row that leaves a field out behaves like a caller that leaves the argument out. Change both
  // together.
  bool caseSensitive = false;
  // The limit is exclusive and applies to the finished text, with prefix, suffix and added
  // markers: "[ab]" has length 4 and fails a limit of 4. No length is below a negative limit, so
  // -1 rejects everything.
  int maxLength = 0;
  // Prefix and suffix join the text before the test for blank, so "[ ]" with prefix "p" yields
  // "p". Markers join after it and cannot rescue a blank pair.
  Text prefix = Text();
  Text suffix = Text();
  bool includeLeft = false;
  bool includeRight = false;
  int startPos = 1;
  TextArray expected = {};
};

TEST_F(CollectBetweenTest, Cases) {
  // In "|a|b|c|" the first pair is at 1 and 3. The search resumes at 3, so that same "|" serves as
  // the next left marker. The last one, at 7, has no right marker after it, which ends the loop
  // with three texts.
  const CollectRow rows[] = {
      {.name = "four separators, three texts",
       .source = "|a|b|c|",
       .left = "|",
       .right = "|",
       .expected = {"a", "b", "c"}},
      {.name = "trimmed",
       .source = "[ a ][\xA1\xA1"
                 "b]",
       .left = "[",
       .right = "]",
       .expected = {"a", "b"}},
      {.name = "blank pair skipped",
       .source = "[ ][x]",
       .left = "[",
       .right = "]",
       .expected = {"x"}},
      // After a blank pair the next left marker may begin before the right
      // marker just found: that right marker is not consumed.
      {.name = "blank pair: right marker not consumed",
       .source = " < <x<",
       .left = " <",
       .right = "<",
       .expected = {"x"}},
      {.name = "blank pair with prefix",
       .source = "[ ]",
       .left = "[",
       .right = "]",
       .prefix = "p",
       .expected = {"p"}},
      {.name = "prefix and suffix",
       .source = "[a]",
       .left = "[",
       .right = "]",
       .prefix = "<",
       .suffix = ">",
       .expected = {"<a>"}},
      {.name = "maxLength 5",
       .source = "[abcd][abcde]",
       .left = "[",
       .right = "]",
       .maxLength = 5,
       .expected = {"abcd"}},
      // "abc[de" is too long; the search goes on at its right marker, so
      // the "[" inside it starts nothing.
      {.name = "rejected text still consumed",
       .source = "[abc[de][x]",
       .left = "[",
       .right = "]",
       .maxLength = 5,
       .expected = {"x"}},
      {.name = "maxLength counts markers",
       .source = "[ab]",
       .left = "[",
       .right = "]",
       .maxLength = 4,
       .includeLeft = true,
       .includeRight = true,
       .expected = {}},
      {.name = "negative maxLength",
       .source = "[a][b]",
       .left = "[",
       .right = "]",
       .maxLength = -1,
       .expected = {}},
      {.name = "empty right, no prefix",
       .source = "[a][b]",
       .left = "[",
       .right = "",
       .expected = {}},
      {.name = "left inside a stored text",
       .source = "<a <a>",
       .left = "<a",
       .right = ">",
       .expected = {"<a"}},
      {.name = "ignores case by default",
       .source = "<A HREF=x>",
       .left = "<a href=",
       .right = ">",
       .expected = {"x"}},
      {.name = "case sensitive",
       .source = "<A HREF=x><a href=y>",
       .left = "<a href=",
       .right = ">",
       .caseSensitive = true,
       .expected = {"y"}},
      {.name = "markers added as passed",
       .source = "<A HREF=x>",
       .left = "<a href=",
       .right = ">",
       .includeLeft = true,
       .includeRight = true,
       .expected = {"<a href=x>"}},
      {.name = "order of the composed text",
       .source = "[a]",
       .left = "[",
       .right = "]",
       .prefix = "p",
       .suffix = "s",
       .includeLeft = true,
       .includeRight = true,
       .expected = {"[pas]"}},
      {.name = "markers not added to blank",
       .source = "[ ]",
       .left = "[",
       .right = "]",
       .includeLeft = true,
       .expected = {}},
      {.name = "placeholder literal",
       .source = "a\"x\"a" + quotePlaceholder + "y" + quotePlaceholder,
       .left = "a" + quotePlaceholder,
       .right = quotePlaceholder,
       .expected = {"y"}},
      {.name = "start position",
       .source = "[a][b]",
       .left = "[",
       .right = "]",
       .startPos = 2,
       .expected = {"b"}},
      {.name = "start past end",
       .source = "[a]",
       .left = "[",
       .right = "]",
       .startPos = 4,
       .expected = {}},
      {.name = "no markers",
       .source = "abc",
       .left = "[",
       .right = "]",
       .expected = {}},
      {.name = "lesson links",
       .source = "<a href=\"/l/1\" x><A HREF=\" \" >"
                 "<a href=\"/l/2\" >",
       .left = "<a href=\"",
       .right = "\" ",
       .expected = {"/l/1", "/l/2"}},
      // Calls that would otherwise never end stop after the first pass.
      {.name = "empty left: first pass only",
       .source = " a ]b]",
       .left = "",
       .right = "]",
       .expected = {"a"}},
      {.name = "empty left, blank first pass",
       .source = " ]b]",
       .left = "",
       .right = "]",
       .expected = {}},
      {.name = "empty left and right",
       .source = "ab",
       .left = "",
       .right = "",
       .prefix = "p",
       .expected = {"p"}},
      {.name = "empty right with prefix",
       .source = "[a][b]",
       .left = "[",
       .right = "",
       .prefix = "p",
       .expected = {"p"}},
      {.name = "empty right with suffix",
       .source = "[a][b]",
       .left = "[",
       .right = "",
       .suffix = "s",
       .includeLeft = true,
       .expected = {"[s"}},
  };
  for (const CollectRow& r : rows) {
    SCOPED_TRACE(r.name);
    // Starts non-empty so that rows expecting nothing also prove that old contents are cleared.
    TextArray results = {"old"};
    const int count = collectBetween(
        r.source, r.left, r.right, results, r.caseSensitive, r.maxLength,
        r.prefix, r.suffix, r.includeLeft, r.includeRight, r.startPos);
    EXPECT_EQ(results, r.expected);
    EXPECT_EQ(count, static_cast<int>(r.expected.size()));
  }
}

using CollectBetweenPumpTest = CollectBetweenTest;

TEST_F(CollectBetweenPumpTest, PumpsOncePerPairFound) {
  struct Row {
    const char* name;
    Text source;
    Text left;
    Text right;
    Text prefix;
    // Counts pairs found, not texts stored: a blank pair pumps too, while a left marker without a
    // right one ends the loop before the pump.
    int pumps;
  };
  // In the last row both "[" of "[a[b" give a blank pair, and the search moves past each, hence 2.
  // With prefix "p" the candidate is not blank and the call stops after one pass.
  const Row rows[] = {
      {"stored, skipped and stored", "[a][ ][b]", "[", "]", "", 3},
      {"right marker missing at the end", "[a][b", "[", "]", "", 1},
      {"nothing found", "abc", "[", "]", "", 0},
      {"empty left", "a]b]", "", "]", "", 1},
      {"empty right with prefix", "[a[b", "[", "", "p", 1},
      {"empty right, no prefix", "[a[b", "[", "", "", 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    int pumps = 0;
    // Installed anew for each row, because the previous pump refers to a `pumps` variable that no
    // longer exists.
    platform::installEventPump(guardedPump([&pumps] { ++pumps; }));
    TextArray results;
    collectBetween(r.source, r.left, r.right, results, false, 0, r.prefix);
    EXPECT_EQ(pumps, r.pumps);
  }
}

TEST_F(CollectBetweenPumpTest, PumpSeesEachTextStoredBeforeIt) {
  TextArray results;
  std::vector<std::size_t> seen;
  platform::installEventPump(
      guardedPump([&] { seen.push_back(results.size()); }));
  collectBetween("[a][ ][b]", "[", "]", results);
  // "a" is stored before the first pump, the blank pair adds nothing before the second, and "b" is
  // stored before the third.
  EXPECT_EQ(seen, (std::vector<std::size_t>{1, 1, 2}));
}

TEST_F(CollectBetweenPumpTest, NestedCallDoesNotDisturbOuterOne) {
  const Text outerSource = "[a][b][c]";
  // The two calls need separate arrays, since collectBetween clears its results first and a shared
  // array would lose the outer texts.
  TextArray outer;
  TextArray inner;
  int nested = 0;
  // Three outer pairs pump once each and start a nested call that pumps twice, so the guard counts
  // 3 + 3 * 2 = 9 calls.
  platform::installEventPump(guardedPump([&] {
    // A handler running inside the collection starts a collection of its
    // own; the pump is re-entered from the nested call and must not recurse
    // further.
    if (nested > 0) return;
    ++nested;
    const int count = collectBetween("<x><y>", "<", ">", inner);
    EXPECT_EQ(count, 2);
    // Lowered again so that the next outer pair starts a nested call too.
    --nested;
  }));
  EXPECT_EQ(collectBetween(outerSource, "[", "]", outer), 3);
  EXPECT_EQ(outer, (TextArray{"a", "b", "c"}));
  // The nested collection runs three times, but each run clears `inner` first, so two texts remain
  // rather than six.
  EXPECT_EQ(inner, (TextArray{"x", "y"}));
}

}  // namespace
