// textBetween and collectBetween with every option, empty markers included.
// Every call must end; what collectBetween stores must obey its options.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "fuzz/fuzz_check.h"
#include "platform/process_events.h"
#include "text/marker_cuts.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzedDataProvider in(data, size);
  // The options are drawn first and the source takes what is left, so reordering these calls
  // changes what a saved input means.
  const bool caseSensitive = in.ConsumeBool();
  const bool includeLeft = in.ConsumeBool();
  const bool includeRight = in.ConsumeBool();
  const bool usePlaceholder = in.ConsumeBool();
  const int maxLength = in.ConsumeIntegralInRange<int>(-1, 40);
  const int startPos = in.ConsumeIntegralInRange<int>(-2, 200);
  Text left = in.ConsumeRandomLengthString(6);
  Text right = in.ConsumeRandomLengthString(6);
  const Text prefix = in.ConsumeRandomLengthString(3);
  const Text suffix = in.ConsumeRandomLengthString(3);
  const Text source = in.ConsumeRemainingBytesAsString();
  if (usePlaceholder) left += quotePlaceholder;

  const Text between =
      textBetween(source, left, right, startPos, !caseSensitive);
  check(between.size() <= source.size());
  if (!between.empty()) check(source.find(between) != Text::npos);

  long pumps = 0;
  platform::installEventPump([&pumps] { ++pumps; });
  // The stale entry must be gone afterwards: if it stayed beside the new results, size() would
  // exceed the returned count.
  TextArray results = {"stale"};
  const int count =
      collectBetween(source, left, right, results, caseSensitive, maxLength,
                     prefix, suffix, includeLeft, includeRight, startPos);
  // The pump refers to the local counter, so it must be removed before this function returns.
  platform::installEventPump(nullptr);

  check(count == static_cast<int>(results.size()));
  check(count <= pumps);
  // The work is bounded by the source: 10 bytes allow at most 11 pumps, an empty source one.
  check(pumps <= static_cast<long>(source.size()) + 1);
  for (const Text& text : results) {
    check(!text.empty());
    // Zero means no limit. Otherwise the limit is exclusive: 40 allows 39 at most, and -1 allows
    // no result at all.
    if (maxLength != 0) check(textLength(text) < maxLength);
    if (includeLeft) check(text.compare(0, left.size(), left) == 0);
  }
  return 0;
}
