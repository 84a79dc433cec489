// Cutting texts out from between two markers.
//
// Both routines search with findText, so they step over two-byte characters:
// a marker never matches from the second byte of a character.
#pragma once

#include "base/types.h"

// "#引号" in code page 936. Inside the markers of textBetween, and nowhere
// else, it stands for one double quote.
inline const Text quotePlaceholder = "\x23\xD2\xFD\xBA\xC5";

// The bytes between the first `leftMarker` at or after `startPos` (below 1
// acts as 1) and the next `rightMarker` after it, exactly as they stand
// (untrimmed); "" when either is missing. Only that first left marker counts.
// In both markers every quotePlaceholder is first replaced by a double quote
// (exactly, whatever `ignoreCase` says); `ignoreCase` makes both searches fold
// A-Z/a-z. An empty left marker is found at position 1 whenever `startPos`
// lies within `source`; an empty right marker always gives "".
// textBetween("x<b>y</b>", "<b>", "</b>") == "y";
// textBetween("a=\"v\"", "a=#引号", "#引号") == "v".
Text textBetween(const Text& source, const Text& leftMarker,
                 const Text& rightMarker, int startPos = 1,
                 bool ignoreCase = false);

// Empties `results`, then walks `source` from `startPos` (below 1 acts as 1)
// and appends every text between a left and the next right marker: trimmed
// (trimSpaces), with `prefix` in front and `suffix` behind; when that is
// empty the pair is skipped and the next search starts right after the left
// marker. Otherwise `leftMarker` (includeLeft) and `rightMarker`
// (includeRight) are added as passed, the text is stored when `maxLength` is
// 0 or its length is less than `maxLength`, and the next search starts at the
// right marker. Markers are taken literally (no quotePlaceholder) and match
// regardless of A-Z/a-z case unless `caseSensitive`. Returns the number of
// texts in `results`. Calls platform::processEvents() once after each pair of
// markers found, so window handlers (nested calls included) may run inside.
//
// An empty `leftMarker`, or an empty `rightMarker` while `prefix` or `suffix`
// is non-empty, would be found again at the same place on every pass; such a
// call ends after its first pass, which stores at most one text (for an empty
// left marker the trimmed text from the first byte up to the first right
// marker; for an empty right marker `prefix` + `suffix`).
// collectBetween("[a] [ ] [b]", "[", "]", r) == 2 with r == {"a", "b"}.
int collectBetween(const Text& source, const Text& leftMarker,
                   const Text& rightMarker, TextArray& results,
                   bool caseSensitive = false, int maxLength = 0,
                   const Text& prefix = Text(), const Text& suffix = Text(),
                   bool includeLeft = false, bool includeRight = false,
                   int startPos = 1);
