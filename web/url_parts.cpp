// URL parts: host, port and request object of an address.
#include "web/url_parts.h"

#include "text/marker_cuts.h"
#include "text/text.h"

namespace {

// Every search here is exact; the texts urlHost searches are lower case
// already.

// The port cut shared by both methods of urlHost: without `keepPort`, the
// host part loses everything from its first ":" on.
Text cutPort(const Text& hostPart, bool keepPort) {
  if (keepPort) return hostPart;
  const int colon = findText(hostPart, ":");
  if (colon == -1) return hostPart;
  return leftText(hostPart, colon - 1);
}

// Where `url` goes on after a leading "http://" or "https://" (any case), or
// 1 when it begins with neither.
int afterLeadingScheme(const Text& url) {
  const Text head = toLowerText(leftText(url, 8));
  if (head == "https://") return 9;
  return leftText(head, 7) == "http://" ? 8 : 1;
}

// Default method: the text after the scheme marker up to the next "/".
// "http://" is looked for anywhere in the address, so a scheme-less address
// whose query holds one yields the host of that inner address.
Text hostByDefaultMethod(const Text& url, bool mainDomainOnly, bool keepPort) {
  Text u = toLowerText(url);
  if (rightText(u, 1) != "/") u += "/";

  Text hostPart;
  if (leftText(u, 8) == "https://") {
    hostPart = textBetween(u, "https://", "/");
  } else {
    if (findText(u, "http://") == -1) u = "http://" + u;
    hostPart = textBetween(u, "http://", "/");
  }

  if (mainDomainOnly) {
    // A port stays attached to the last label; a final "." yields no part
    // and is thereby dropped.
    const TextArray labels = splitText(hostPart, ".");
    const std::size_t count = labels.size();
    if (count >= 2) hostPart = labels[count - 2] + "." + labels[count - 1];
  }
  return cutPort(hostPart, keepPort);
}

// Label walk: keeps the last levels + 1 labels (mainDomainOnly) or
// levels + 2 labels, counted from the end of the text before the first "/".
Text hostByLabelWalk(const Text& url, bool mainDomainOnly, bool keepPort,
                     int levels) {
  Text u = toLowerText(url);
  u = replaceText(u, "http://", "", 1, -1, true);
  u = replaceText(u, "https://", "", 1, -1, true);
  const int slash = findText(u, "/");
  if (slash != -1) u = leftText(u, slash - 1);

  const int n = textLength(u);
  int position = n;
  // Once no "." is left the position stays -1, so the remaining steps can
  // be skipped; this keeps a huge `levels` from looping for nothing.
  for (int step = 0; step < levels && position != -1; ++step)
    position = findTextBackward(u, ".", position);
  const int q = findTextBackward(u, ".", position);

  if (mainDomainOnly) {
    u = rightText(u, n - q);  // q == -1 keeps the whole of u
  } else if (q != -1) {
    const int r = findTextBackward(u, ".", q);
    if (r != -1) u = rightText(u, n - r);
  }
  return cutPort(u, keepPort);
}

}  // namespace

Text valueAfterColon(const Text& line) {
  const int colon = findText(line, ":");
  if (colon == -1) return Text();
  return trimSpaces(rightText(line, textLength(line) - colon));
}

Text urlHost(const Text& url, bool mainDomainOnly, bool keepPort,
             std::optional<int> levels) {
  if (levels.has_value())
    return hostByLabelWalk(url, mainDomainOnly, keepPort, *levels);
  return hostByDefaultMethod(url, mainDomainOnly, keepPort);
}

int urlPort(const Text& url) {
  const Text host = urlHost(url, false, true);
  const int colon = findTextBackward(host, ":");
  if (colon != -1) return toInteger(rightText(host, textLength(host) - colon));
  return toLowerText(leftText(url, 5)) == "https" ? 443 : 80;
}

Text urlPath(const Text& url) {
  const Text host = urlHost(url);
  // The first occurrence of the host, ignoring case (the host is lower case,
  // the address as written), except that one inside a leading scheme marker
  // is skipped: a host such as "h" or "tp" would be found inside "http://"
  // and the object would begin with "//". A host that is not found (-1)
  // makes the "/" search start at 1.
  const int hostAt = findText(url, host, afterLeadingScheme(url), true);
  const int slash = findText(url, "/", hostAt, true);
  if (slash == -1) return "/";
  return rightText(url, textLength(url) - slash + 1);
}
