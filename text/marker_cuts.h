// Cutting texts out from between two markers.
#pragma once

#include "text/types.h"

// "#引号" in code page 936. Inside the markers of textBetween, and nowhere
// else, it stands for one double quote.
inline const Text quotePlaceholder = "\x23\xD2\xFD\xBA\xC5";

// The bytes between the first `leftMarker` at or after `startPos` and the
// next `rightMarker` after it, untrimmed; "" when either is missing.
Text textBetween(const Text& source, const Text& leftMarker,
                 const Text& rightMarker, int startPos = 1,
                 bool ignoreCase = false);

// Empties `results`, then appends every trimmed text between a left and a
// right marker, decorated as the options say; returns how many it stored.
// Calls platform::processEvents() after each pair of markers found.
int collectBetween(const Text& source, const Text& leftMarker,
                   const Text& rightMarker, TextArray& results,
                   bool caseSensitive = false, int maxLength = 0,
                   const Text& prefix = Text(), const Text& suffix = Text(),
                   bool includeLeft = false, bool includeRight = false,
                   int startPos = 1);
