// Code-page conversion in the manner of the platform's two functions.
// Supported code pages: 65001 (UTF-8) and 936 (GBK, ICU's "windows-936"),
// in both directions. Flags are accepted for the calls' sake and ignored:
// neither function ever fails on input it cannot convert cleanly.
//
// Used from the user-interface thread only. The functions are pure: they
// hold no state between calls (the GBK table is built once on first use and
// only read after that).
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr unsigned kCodePageUtf8 = 65001;
inline constexpr unsigned kCodePageGbk = 936;

// Converts `sourceBytes` bytes of `source` in `codePage` to UTF-16 (a zero
// byte is converted like any other). With `capacity` 0 nothing is written and
// the number of code units needed is returned; otherwise returns the number
// written, 0 when they do not fit. Returns 0 for an unknown code page, a null
// `source`, `sourceBytes` <= 0, a negative `capacity`, or a null `output`
// with a capacity. An ill-formed sequence becomes U+FFFD, one per maximal
// ill-formed subpart: "a\xE4\xB8" gives u"a\uFFFD", "\xC0\xAF" two U+FFFD.
// Nothing is written past the count returned, whatever room `capacity`
// gives.
int MultiByteToWideChar(unsigned codePage, unsigned long flags,
                        const char* source, int sourceBytes, char16_t* output,
                        int capacity);

// Converts `sourceUnits` UTF-16 code units to `codePage`. With `capacity` 0
// nothing is written and the number of bytes needed is returned; otherwise
// returns the number written, 0 when they do not fit; 0 also for the cases
// listed above. For 936, a character the code page lacks (a character beyond
// the BMP and a lone surrogate included) becomes "?" (0x3F), or the bytes of
// `defaultChar` (a zero-terminated string of one or two bytes) when given,
// and `*usedDefault` (when given) reports whether that happened. For 65001 a
// lone surrogate becomes U+FFFD and `defaultChar` is not used. Nothing is
// written past the count returned, whatever room `capacity` gives.
// u"\u4E2D\uAC00" (中, a Hangul syllable) to 936 gives "\xD6\xD0?".
int WideCharToMultiByte(unsigned codePage, unsigned long flags,
                        const char16_t* source, int sourceUnits, char* output,
                        int capacity, const char* defaultChar,
                        bool* usedDefault);

// The two conversions between code page 936 text and UTF-16 that callers
// need, each through the functions above (size, then convert). Input beyond
// INT_MAX bytes or units is cut there, as those functions count in ints.
//
// gbkToUtf16: every byte is converted, a zero byte too; an ill-formed
// sequence becomes U+FFFD. Example: "\xD6\xD0a\xD6" gives u"\u4E2Da\uFFFD".
std::u16string gbkToUtf16(std::string_view gbk);

// utf16ToGbk: a character the code page lacks (a character beyond the BMP and
// a lone surrogate included) becomes "?". `*exact` (when given) is true when
// every character had its own code page 936 form, false when one became "?".
// Example: u"\u4E2D\uAC00" gives "\xD6\xD0?" with *exact false; u"" gives ""
// with *exact true.
std::string utf16ToGbk(std::u16string_view units, bool* exact = nullptr);

}  // namespace platform
