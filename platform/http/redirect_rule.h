// The redirect policy of the HTTP client: given the response a hop just read,
// whether the exchange goes on, and where and how. A pure function, so that
// every rule can be checked without a socket.
//
// Used from the user-interface thread only; nothing here takes a lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The hop that has just been answered.
struct RedirectFrom {
  int status = 0;               // status code of its response
  std::string_view location{};  // its Location, made absolute; "": none
  std::string_view url{};       // the address it was sent to
  std::string_view method{};    // the verb it was sent with
  std::uint32_t flags = 0;      // the request's INTERNET_FLAG_* word
  int hopsSoFar = 0;            // redirects followed before it
  std::string_view firstUrl{};  // the address the caller gave; "": `url`
};

// The hop to send next.
struct RedirectHop {
  std::string url;         // absolute http or https address
  std::string method;      // verb to send there
  bool keepsBody = false;  // the request body goes out again
  // The next address names the host of the caller's address (letters in any
  // case; port and scheme aside): only then do the caller's own Cookie lines
  // go with it.
  bool sameHostAsFirst = false;
  // It also has the caller's scheme and port (given, or the scheme's own):
  // only then do the caller's own Authorization lines go with it.
  bool sameOriginAsFirst = false;
};

// The next hop of a redirect chain, or none when the response in `from` is
// the result. A hop follows only a 301, 302, 303, 307 or 308 response without
// INTERNET_FLAG_NO_AUTO_REDIRECT, while fewer than kMaxRedirects redirects
// have been followed, to an "http://" or "https://" location (scheme letters
// in any case). Never from https to http; from http to https only with
// INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS. As browsers do, 303 turns every
// method but HEAD into GET and 301 and 302 turn POST into GET, dropping the
// body; otherwise method and body are kept. Methods compare byte for byte.
// Example: {302, "http://b/x", "http://a/", "POST", 0, 0, "http://a/"} gives
// {"http://b/x", "GET", false, false, false}.
std::optional<RedirectHop> nextRedirectHop(const RedirectFrom& from);

}  // namespace platform
