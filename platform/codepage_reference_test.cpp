// The UTF-8 and code page 936 conversions against the reference copy of
// them: every count, every byte written and every used-default report must
// be the same on random texts, for each capacity a caller may pass; and
// nothing may be written past the count returned, however much room the
// caller gives.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/codepage.h"
#include "platform/testing/random_text.h"
#include "platform/testing/reference_codepage.h"

namespace {

using platform::kCodePageGbk;
using platform::kCodePageUtf8;

// A unit that no conversion writes: a lone low surrogate.
constexpr char16_t kUntouched = 0xDFFF;

// Capacities around the exact one: 0 (sizing), one short, exact, and spare.
int capacityFor(int needed, int variant) {
  switch (variant) {
    case 0:
      return 0;
    case 1:
      return needed - 1;
    case 2:
      return needed;
    default:
      return needed + 37;
  }
}

void expectSameWide(const std::string& in) {
  const int n = static_cast<int>(in.size());
  const int needed = reference::MultiByteToWideChar(kCodePageUtf8, 0, in.data(),
                                                    n, nullptr, 0);
  for (int variant = 0; variant < 4; ++variant) {
    SCOPED_TRACE(variant);
    const int capacity = capacityFor(needed, variant);
    if (capacity < 0) continue;
    std::u16string expected(static_cast<std::size_t>(capacity), u'\0');
    std::u16string actual(static_cast<std::size_t>(capacity), kUntouched);
    const int e = reference::MultiByteToWideChar(
        kCodePageUtf8, 0, in.data(), n, capacity ? expected.data() : nullptr,
        capacity);
    const int a = platform::MultiByteToWideChar(
        kCodePageUtf8, 0, in.data(), n, capacity ? actual.data() : nullptr,
        capacity);
    ASSERT_EQ(a, e);
    ASSERT_TRUE(actual.substr(0, a) == expected.substr(0, e));
    if (a > 0) {  // nothing written past the count, spare room or not
      ASSERT_EQ(actual.find_first_not_of(kUntouched, a), std::u16string::npos);
    }
  }
}

void expectSameGbk(const std::u16string& in, const char* defaultChar) {
  const int n = static_cast<int>(in.size());
  const int needed = reference::WideCharToMultiByte(
      kCodePageGbk, 0, in.data(), n, nullptr, 0, defaultChar, nullptr);
  for (int variant = 0; variant < 4; ++variant) {
    SCOPED_TRACE(variant);
    const int capacity = capacityFor(needed, variant);
    if (capacity < 0) continue;
    std::string expected(static_cast<std::size_t>(capacity), '\0');
    std::string actual(static_cast<std::size_t>(capacity), '\xFF');
    bool expectedUsed = false;
    bool actualUsed = true;
    const int e = reference::WideCharToMultiByte(
        kCodePageGbk, 0, in.data(), n, capacity ? expected.data() : nullptr,
        capacity, defaultChar, &expectedUsed);
    const int a = platform::WideCharToMultiByte(
        kCodePageGbk, 0, in.data(), n, capacity ? actual.data() : nullptr,
        capacity, defaultChar, &actualUsed);
    ASSERT_EQ(a, e);
    ASSERT_EQ(actualUsed, expectedUsed);
    ASSERT_TRUE(actual.substr(0, a) == expected.substr(0, e));
    if (a > 0) {  // nothing written past the count, spare room or not
      ASSERT_EQ(actual.find_first_not_of('\xFF', a), std::string::npos);
    }
  }
}

TEST(CodePageReferenceTest, Utf8ToWideOnRandomTexts) {
  std::mt19937 random(3);
  for (int round = 0; round < 400; ++round) {
    std::string in = reference::randomUtf8(random, 1 + random() % 3000);
    in.resize(1 + random() % in.size());  // may cut a character short
    SCOPED_TRACE(round);
    expectSameWide(in);
    if (HasFatalFailure()) return;
  }
}

TEST(CodePageReferenceTest, WideToGbkOnRandomTexts) {
  const char* const defaults[] = {nullptr, "*", "\xA1\xA1"};
  std::mt19937 random(5);
  for (int round = 0; round < 400; ++round) {
    std::u16string in = reference::randomUtf16(random, 1 + random() % 3000);
    in.resize(1 + random() % in.size());  // may cut a pair in two
    SCOPED_TRACE(round);
    expectSameGbk(in, defaults[round % 3]);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
