// Feeds arbitrary jar and fresh cookie strings to mergeCookies and checks
// what every merge must keep, besides crashes and sanitizer reports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "fuzz/fuzz_check.h"
#include "text/text.h"
#include "web/cookie_strings.h"

namespace {

// The merge is quadratic in the number of parts; longer inputs only slow
// the run down without reaching new code.
constexpr std::size_t kMaxInput = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size > kMaxInput) return 0;
  // A zero byte, if any, splits the input into jar and fresh.
  const Text input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\0');
  const Text jarIn = input.substr(0, cut);
  const Text freshIn = cut == Text::npos ? Text() : input.substr(cut + 1);

  Text jar = jarIn;
  Text fresh = freshIn;
  const Text merged = mergeCookies(jar, fresh);
  check(merged == jar);
  check(fresh == removeSpaces(freshIn));
  check(removeSpaces(fresh) == fresh);
  // Nothing is invented: the merge is never longer than both inputs joined
  // with a separator after each part.
  check(merged.size() <= 2 * (jarIn.size() + freshIn.size()) + 2);

  // Read back, the merge holds no repeated part and no deleted one.
  std::set<Text> parts;
  for (const Text& part : splitText(merged, "; ")) {
    check(parts.insert(part).second);
    check(rightText(part, 8) != "=deleted");
  }
  return 0;
}
