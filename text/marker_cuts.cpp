// Marker cuts: textBetween and collectBetween.
#include "text/marker_cuts.h"

#include <utility>

#include "platform/process_events.h"
#include "text/text.h"

Text textBetween(const Text& source, const Text& leftMarker,
                 const Text& rightMarker, int startPos, bool ignoreCase) {
  // The placeholder is replaced exactly, whatever `ignoreCase` says.
  const Text left =
      replaceText(leftMarker, quotePlaceholder, "\"", 1, -1, true);
  const Text right =
      replaceText(rightMarker, quotePlaceholder, "\"", 1, -1, true);
  const int leftPos = findText(source, left, startPos, ignoreCase);
  if (leftPos == -1) return Text();
  const int contentStart = leftPos + textLength(left);
  const int rightPos = findText(source, right, contentStart, ignoreCase);
  if (rightPos == -1) return Text();
  return middleText(source, contentStart, rightPos - contentStart);
}

int collectBetween(const Text& source, const Text& leftMarker,
                   const Text& rightMarker, TextArray& results,
                   bool caseSensitive, int maxLength, const Text& prefix,
                   const Text& suffix, bool includeLeft, bool includeRight,
                   int startPos) {
  results.clear();
  const bool ignoreCase = !caseSensitive;
  // With these markers findText finds the empty marker at position 1 on every
  // pass, so the search position would never move on: stop after one pass.
  const bool onePassOnly =
      leftMarker.empty() ||
      (rightMarker.empty() && (!prefix.empty() || !suffix.empty()));
  int searchPos = startPos < 1 ? 1 : startPos;
  for (;;) {
    const int leftPos = findText(source, leftMarker, searchPos, ignoreCase);
    if (leftPos == -1) break;
    const int contentStart = leftPos + textLength(leftMarker);
    const int rightPos =
        findText(source, rightMarker, contentStart, ignoreCase);
    if (rightPos == -1) break;
    Text candidate =
        prefix +
        trimSpaces(middleText(source, contentStart, rightPos - contentStart)) +
        suffix;
    if (candidate.empty()) {
      // Nothing but spaces between: the right marker is not consumed.
      searchPos = contentStart;
    } else {
      if (includeLeft) candidate.insert(0, leftMarker);
      if (includeRight) candidate.append(rightMarker);
      if (maxLength == 0 || textLength(candidate) < maxLength) {
        results.push_back(std::move(candidate));
      }
      searchPos = rightPos;
    }
    platform::processEvents();
    if (onePassOnly) break;
  }
  return static_cast<int>(results.size());
}
