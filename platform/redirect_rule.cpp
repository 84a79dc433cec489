/*
 * Decides whether a redirect answer is followed and with which method. nextRedirectHop() checks
 * the flags, the status, the hop count and the schemes, and gives no hop at the first that fails.
 * It keeps no state, so the caller counts the hops.
 */
#include "platform/redirect_rule.h"

#include "base/ascii.h"
#include "platform/http_client.h"

namespace platform {
namespace {

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 ||
         status == 308;
}

bool isSecure(std::string_view url) {
  return base::asciiStartsWithIgnoreCase(url, "https://");
}

// Whether the scheme change from `from` to `to` is allowed.
bool schemeMayChange(std::string_view from, std::string_view to,
                     std::uint32_t flags) {
  // A relative location such as "/next" fails here too, so the caller must pass an absolute one.
  if (!isSecure(to) && !base::asciiStartsWithIgnoreCase(to, "http://")) {
    return false;  // ftp:, file: and the like are never followed
  }
  if (isSecure(from)) return isSecure(to);  // never down to http
  return !isSecure(to) || (flags & INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS) != 0;
}

}  // namespace

std::optional<RedirectHop> nextRedirectHop(const RedirectFrom& from) {
  if ((from.flags & INTERNET_FLAG_NO_AUTO_REDIRECT) != 0) return std::nullopt;
  if (!isRedirectStatus(from.status)) return std::nullopt;
  if (from.hopsSoFar >= kMaxRedirects) return std::nullopt;
  if (!schemeMayChange(from.url, from.location, from.flags)) {
    return std::nullopt;
  }
  // A 303 turns a PUT into GET, a 301 or 302 only a POST; 307 and 308 keep the method.
  const bool toGet =
      (from.status == 303 && from.method != "HEAD") ||
      ((from.status == 301 || from.status == 302) && from.method == "POST");
  return RedirectHop{std::string(from.location),
                     toGet ? std::string("GET") : std::string(from.method),
                     !toGet};
}

}  // namespace platform
