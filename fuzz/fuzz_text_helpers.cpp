// The shared text helpers on arbitrary bytes, checked against plain
// character-by-character versions of their scans.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <optional>

#include "fuzz/fuzz_check.h"
#include "text/text.h"

namespace {

// Folds ASCII capitals only; bytes from 0x80 up stay as they are.
unsigned char fold(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

bool matchesAt(const Text& t, std::size_t i, const Text& s, bool ignoreCase) {
  // Without this bound the loop would read past the end of t.
  if (i + s.size() > t.size()) return false;
  for (std::size_t k = 0; k < s.size(); ++k) {
    const unsigned char a = t[i + k], b = s[k];
    if (ignoreCase ? fold(a) != fold(b) : a != b) return false;
  }
  return true;
}

// findText for a non-empty sought text and a start within the text.
int referenceFind(const Text& t, const Text& s, int start, bool ignoreCase) {
  // Positions are 1-based outside and 0-based here, so start must be at least 1.
  for (std::size_t i = static_cast<std::size_t>(start) - 1; i < t.size();) {
    if (matchesAt(t, i, s, ignoreCase)) return static_cast<int>(i) + 1;
    // A byte from 0x80 up is stepped over together with the next one, so no match begins at the
    // second byte of such a pair. In the bytes B0 41, a search for "A" from 1 goes from index 0 to
    // 2 and gives -1.
    i += static_cast<unsigned char>(t[i]) >= 0x80 ? 2 : 1;
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int start = in.ConsumeIntegralInRange<int>(-2, 300);
  const int n = in.ConsumeIntegralInRange<int>(-2, 300);
  const int count = in.ConsumeIntegralInRange<int>(-2, 4);
  const bool flag = in.ConsumeBool();
  const bool withStart = in.ConsumeBool();
  const Text sought = in.ConsumeRandomLengthString(8);
  const Text replacement = in.ConsumeRandomLengthString(8);
  const Text text = in.ConsumeRemainingBytesAsString();
  const int length = textLength(text);

  check(leftText(text, n).size() <= text.size());
  check(rightText(text, n).size() <= text.size());
  const Text middle = middleText(text, start, n);
  if (!middle.empty())
    check(text.compare(start - 1, middle.size(), middle) == 0);

  const int found = findText(text, sought, start, flag);
  // A start below 1 counts as 1. The test against the length comes before the one for an empty
  // sought text, so an empty text gives -1 even then.
  const int from = start < 1 ? 1 : start;
  if (from > length) {
    check(found == -1);
  } else if (sought.empty()) {
    check(found == 1);
  } else {
    check(found == referenceFind(text, sought, from, flag));
  }

  const std::optional<int> backStart =
      withStart ? std::optional<int>(start) : std::nullopt;
  const int back = findTextBackward(text, sought, backStart, flag);
  if (back > 0 && !sought.empty()) {
    check(matchesAt(text, static_cast<std::size_t>(back) - 1, sought, flag));
    // A match must end before the given start: with start 5 and two sought bytes, back may be 3 at
    // most, as 2 + 2 = 4.
    const int limit = withStart ? start - 1 : length;
    check(back - 1 + textLength(sought) <= limit);
  }

  const Text replaced =
      replaceText(text, sought, replacement, start, count, flag);
  if (count == 0 || sought.empty()) check(replaced == text);
  // Only the sizes are compared, because a match that ignores case can turn "a" into "A".
  if (sought == replacement) check(replaced.size() == text.size());

  const TextArray parts =
      splitText(text, sought.empty() ? "," : sought,
                withStart ? std::optional<int>(n) : std::nullopt);
  std::size_t total = 0;
  for (const Text& part : parts) total += part.size();
  // The parts leave out the separators, so together they can't outgrow the text.
  check(total <= text.size());

  const Text trimmed = trimSpaces(text);
  check(trimmed.size() <= text.size());
  check(text.find(trimmed) != Text::npos);

  const Text lower = toLowerText(text);
  check(lower.size() == text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char a = text[i], b = lower[i];
    // A capital may also stay unchanged, but any other byte must.
    check(a == b || (a >= 'A' && a <= 'Z' && b == a + 32));
  }

  (void)toInteger(text);
  (void)toText(start);
  (void)toText(ByteBuffer(text.begin(), text.end()));
  return 0;
}
