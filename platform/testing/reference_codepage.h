// The UTF-8 to UTF-16 and UTF-16 to code page 936 conversions exactly as they
// stood before their passes were vectorised, kept as the reference that the
// faster ones must match byte for byte. For tests only, never the program.
//
// Thread rules: one thread, like the whole program.
#pragma once

namespace reference {

// platform::MultiByteToWideChar for code page 65001 only; 0 for any other.
int MultiByteToWideChar(unsigned codePage, unsigned long flags,
                        const char* source, int sourceBytes, char16_t* output,
                        int capacity);

// platform::WideCharToMultiByte for code page 936 only; 0 for any other.
int WideCharToMultiByte(unsigned codePage, unsigned long flags,
                        const char16_t* source, int sourceUnits, char* output,
                        int capacity, const char* defaultChar,
                        bool* usedDefault);

}  // namespace reference
