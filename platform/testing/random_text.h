// Random texts for differential tests of the code-page conversions: the
// pieces that the conversions treat apart (ASCII runs of every length around
// the vector widths, runs of Chinese characters, every other length of
// character, ill-formed and cut-short sequences, zero units) in random order.
// For tests only, never the program.
//
// Thread rules: one thread, like the whole program.
#pragma once

#include <random>
#include <string>

namespace reference {

// About `size` bytes (a little more) of mostly well-formed UTF-8.
std::string randomUtf8(std::mt19937& random, std::size_t size);

// About `size` UTF-16 code units, lone surrogates included.
std::u16string randomUtf16(std::mt19937& random, std::size_t size);

}  // namespace reference
