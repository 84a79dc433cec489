// Cookie strings: merging a jar with fresh cookies.
#include "web/cookie_strings.h"

#include "text/text.h"

namespace {

// The deletion marker a server puts on a cookie it removes; exact case.
const Text kDeleted = "=deleted";

}  // namespace

Text removeSpaces(const Text& text) {
  Text out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte != ' ') out += text[i];
      ++i;
      continue;
    }
    if (i + 1 == n) break;  // a lead byte without its second byte
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (!(byte == 0xA1 && second == 0xA1)) out.append(text, i, 2);
    i += 2;
  }
  return out;
}

Text mergeCookies(Text& jar, Text& fresh) {
  jar = removeSpaces(jar);
  fresh = removeSpaces(fresh);

  const TextArray oldParts = splitText(jar, ";");
  TextArray merged = splitText(fresh, ";");
  // Each old part is tested against the parts appended before it too, so of
  // several old parts with one name only the first can come through.
  for (const Text& part : oldParts)
    if (!hasCookieNamed(merged, cookieName(part))) merged.push_back(part);

  Text joined;
  for (const Text& part : merged)
    if (rightText(part, 8) != kDeleted) joined += part + "; ";
  joined = leftText(joined, textLength(joined) - 2);

  jar = removeDuplicateParts(joined, "; ");
  return jar;
}

Text cookieName(const Text& part) {
  const int equals = findText(part, "=");
  return trimSpaces(equals == -1 ? part : leftText(part, equals - 1));
}

bool hasCookieNamed(const TextArray& parts, const Text& name) {
  for (const Text& part : parts)
    if (cookieName(part) == name) return true;
  return false;
}

Text removeDuplicateParts(const Text& joined, const Text& separator) {
  TextArray seen;
  Text result;
  for (const Text& part : splitText(joined, separator)) {
    if (indexOfText(seen, part) != -1) continue;
    seen.push_back(part);
    result += part + separator;
  }
  return leftText(result, textLength(result) - textLength(separator));
}

int indexOfText(const TextArray& items, const Text& value) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == value) return static_cast<int>(i) + 1;
  return -1;
}
