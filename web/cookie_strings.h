// Cookie strings: parts joined by "; ", and merging a fresh one into a jar.
//
// A part is as a rule a name, "=" and a value; its name is the text before
// its first "=", trimmed (a part without "=" is a name alone). Names and
// parts are compared byte for byte, case-sensitive.
#pragma once

#include "base/types.h"

// Cookie parts joined by "; " with no separator before the first part or
// after the last: "a=1; b=2".
using CookieString = Text;

// `text` with every ASCII space and every full-width space (0xA1 0xA1 where
// a character begins) removed, inside names and values too. Steps over
// two-byte characters; a lone lead byte at the end is dropped; all other
// bytes stay in order. removeSpaces("a = 1 2") == "a=12".
Text removeSpaces(const Text& text);

// Merges `fresh` into `jar`: fresh parts first in their order, then the old
// parts whose name no fresh part (nor an earlier old part) has; parts ending
// in "=deleted" dropped from either side, then byte-equal repeats dropped.
// Both inputs lose their spaces first and are read as parts split at ";".
// Rewrites `jar` to the merge and `fresh` to itself without spaces; returns
// a copy of the merge.
// jar "a=1; b=2; c=3", fresh "b=20; c=deleted; d=4" give "b=20; d=4; a=1"
// and leave fresh "b=20;c=deleted;d=4".
Text mergeCookies(Text& jar, Text& fresh);

// The name of a cookie part: the text before its first "=" (the whole part
// without one), trimmed. Steps over two-byte characters.
// cookieName("a =1") == "a"; cookieName("=x") == "".
Text cookieName(const Text& part);

// Whether some element's cookieName equals `name` exactly (`name` itself is
// not trimmed).
bool hasCookieNamed(const TextArray& parts, const Text& name);

// The parts of `joined` split at `separator`, each first occurrence kept in
// its place and later byte-equal ones dropped, joined by `separator`. A
// trailing separator leaves no trace; an empty separator gives `joined`.
// removeDuplicateParts("a; b; a; A", "; ") == "a; b; A".
Text removeDuplicateParts(const Text& joined, const Text& separator);

// 1-based position of the first element equal to `value`, else -1 (always
// for an empty array).
int indexOfText(const TextArray& items, const Text& value);
