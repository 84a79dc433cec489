// ASCII letter case for protocol text (header names, schemes, proxy entries).
// Only the bytes A-Z and a-z fold; every other byte, 0x80 and above included,
// compares exactly. Plain functions over views: safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace base {

// The byte with A-Z made a-z. asciiLower('Q') == 'q', asciiLower('\xC4') is
// '\xC4'.
constexpr char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `a` and `b` have the same length and the same bytes once A-Z are
// folded. asciiEqualsIgnoreCase("Content-Length", "content-length") is true.
constexpr bool asciiEqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

// Whether `text` begins with `prefix`, A-Z folded.
// asciiStartsWithIgnoreCase("HTTPS://h/", "https:") is true.
constexpr bool asciiStartsWithIgnoreCase(std::string_view text,
                                         std::string_view prefix) {
  return text.size() >= prefix.size() &&
         asciiEqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace base
