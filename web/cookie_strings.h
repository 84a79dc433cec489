// Cookie strings: parts joined by "; ", and merging a fresh one into a jar.
#pragma once

#include "text/types.h"

using CookieString = Text;

// `text` with every ASCII space and every full-width space removed. Steps
// over two-byte characters; a lone lead byte at the end is dropped.
Text removeSpaces(const Text& text);

// Merges `fresh` into `jar`: fresh parts first, then old parts whose name no
// fresh part has; "=deleted" parts and byte-equal repeats dropped. Rewrites
// `jar` to the merge and `fresh` without spaces; returns a copy of the merge.
Text mergeCookies(Text& jar, Text& fresh);

// The name of a cookie part: the text before its first "=", trimmed.
Text cookieName(const Text& part);

// Whether some element's cookieName equals `name` exactly.
bool hasCookieNamed(const TextArray& parts, const Text& name);

// The parts of `joined` without repeats, joined by `separator`.
Text removeDuplicateParts(const Text& joined, const Text& separator);

// 1-based position of the first element equal to `value`, else -1.
int indexOfText(const TextArray& items, const Text& value);
