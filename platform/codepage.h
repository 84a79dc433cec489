// Code-page conversion in the manner of the platform's two functions.
// Supported code pages: 65001 (UTF-8) and 936 (GBK, ICU's "windows-936").
#pragma once

namespace platform {

inline constexpr unsigned kCodePageUtf8 = 65001;
inline constexpr unsigned kCodePageGbk = 936;

// Converts `sourceBytes` bytes of `source` in `codePage` to UTF-16. With
// `capacity` 0 nothing is written and the number of code units needed is
// returned; otherwise returns the number written, 0 when they do not fit or
// the code page is unknown. Never fails on malformed input: an ill-formed
// sequence becomes U+FFFD.
int MultiByteToWideChar(unsigned codePage, unsigned long flags,
                        const char* source, int sourceBytes, char16_t* output,
                        int capacity);

// Converts `sourceUnits` UTF-16 code units to `codePage`. With `capacity` 0
// nothing is written and the number of bytes needed is returned. A character
// the code page lacks becomes "?" (or `defaultChar` when given), and
// `*usedDefault` (when given) reports whether that happened.
int WideCharToMultiByte(unsigned codePage, unsigned long flags,
                        const char16_t* source, int sourceUnits, char* output,
                        int capacity, const char* defaultChar,
                        bool* usedDefault);

}  // namespace platform
