// Shared text helpers over code page 936 byte strings.
//
// Positions count bytes and start at 1; -1 means "not found". Where a
// function "steps over two-byte characters", its scan treats a byte of 0x80
// or more together with the byte after it as one unit, so a match never
// begins on such a trail byte. Functions that do not say so work on raw
// bytes. The full-width space is the byte pair 0xA1 0xA1.
#pragma once

#include <cstdint>
#include <optional>

#include "base/types.h"

// Number of bytes of `text`. Raw bytes.
int textLength(const Text& text);

// The first min(n, length) bytes; n <= 0 gives "". Raw bytes: may split a
// two-byte character. leftText("abc", 2) == "ab".
Text leftText(const Text& text, int n);

// The last min(n, length) bytes; n <= 0 gives "". Raw bytes.
// rightText("abc", 2) == "bc".
Text rightText(const Text& text, int n);

// min(n, length - start + 1) bytes from position `start`; start < 1,
// start > length or n <= 0 give "". Raw bytes: may split a two-byte character.
// middleText("abcdef", 2, 2) == "bc".
Text middleText(const Text& text, int start, int n);

// Position of the first occurrence of `sought` at or after `start` (below 1
// acts as 1), else -1. The scan begins at the start byte itself and from
// there steps over two-byte characters. `ignoreCase` folds A-Z/a-z wherever
// they stand, trail bytes included. An empty `sought` gives 1 (not the start)
// when the part from the start to the end is non-empty, else -1; a start
// past the end gives -1. findText("a-b-c", "-", 3) == 4.
int findText(const Text& text, const Text& sought, int start = 1,
             bool ignoreCase = false);

// Position of the last occurrence lying wholly within the first start - 1
// bytes (the whole text when `start` is omitted), else -1. A start of 1 or
// less gives -1; an empty `sought` gives 1 when that part is non-empty.
// Steps over two-byte characters as findText does.
// findTextBackward("a.b.c", ".") == 4; findTextBackward("a.b.c", ".", 4) == 2.
int findTextBackward(const Text& text, const Text& sought,
                     std::optional<int> start = std::nullopt,
                     bool ignoreCase = false);

// A copy of `text` with occurrences of `sought` replaced left to right from
// `start` (below 1 acts as 1), at most `count` of them (negative: all),
// replaced parts not scanned again. Steps over two-byte characters. Unless
// `caseSensitive`, A-Z/a-z match regardless of case. An empty text or sought
// text, a start past the end or a count of 0 give the text unchanged.
// replaceText("aXbx", "x", "-") == "a-b-".
Text replaceText(const Text& text, const Text& sought,
                 const Text& replacement = Text(), int start = 1,
                 int count = -1, bool caseSensitive = false);

// The parts between delimiters. A leading or doubled delimiter gives an
// empty part, a trailing one gives none. Delimiters match byte for byte and
// the scan steps over two-byte characters, so a delimiter is never found
// inside one. An empty text or maxParts <= 0 gives no parts; an empty
// delimiter gives the whole text as one part. With maxParts k splitting
// stops after the k-th delimiter and the rest is dropped.
// splitText(",a,,b,") == {"", "a", "", "b"}.
TextArray splitText(const Text& text, const Text& delimiter = ",",
                    std::optional<int> maxParts = std::nullopt);

// `text` without leading and trailing spaces (ASCII space and 0xA1 0xA1).
// Steps over two-byte characters. A lone byte of 0x80 or more at the very
// end is dropped, and the spaces in front of it are then not trimmed.
Text trimSpaces(const Text& text);

// ASCII A-Z made a-z; two-byte characters untouched (steps over them).
Text toLowerText(const Text& text);

// The text read as a decimal integer after full-width digits, signs and the
// full-width space are made half-width: leading white space (space, tab, CR,
// LF, VT, FF), an optional sign and digits, up to the first other character.
// No digits give 0. Accumulated in 32 bits, wrapping around on overflow.
// toInteger(" \xA3\xAB" "12x") == 12 (full-width plus sign).
std::int32_t toInteger(const Text& text);

// An integer as decimal text: toText(-12) == "-12".
Text toText(int value);

// A byte buffer's bytes up to its first zero byte (all of them without one).
Text toText(const ByteBuffer& bytes);
