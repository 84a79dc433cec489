// The redirect rule of the HTTP client, as a pure function.
#include "platform/http/redirect_rule.h"

#include "base/ascii.h"
#include "platform/http/http_client.h"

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
  if (!isSecure(to) && !base::asciiStartsWithIgnoreCase(to, "http://")) {
    return false;  // ftp:, file: and the like are never followed
  }
  if (isSecure(from)) return isSecure(to);  // never down to http
  return !isSecure(to) || (flags & INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS) != 0;
}

// The host and port of an absolute address: after "://" and any user part,
// up to the path, query or fragment; "" without "://".
std::string_view authorityOf(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string_view();
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t at = rest.rfind('@');
  if (at != std::string_view::npos) rest.remove_prefix(at + 1);
  return rest;
}

// The host of an absolute address, up to its port; an IPv6 literal keeps its
// brackets.
std::string_view hostOf(std::string_view url) {
  const std::string_view authority = authorityOf(url);
  if (!authority.empty() && authority.front() == '[') {
    return authority.substr(0, authority.find(']') + 1);
  }
  return authority.substr(0, authority.find(':'));
}

// The port of an absolute http or https address, leading zeros dropped: the
// one it gives after its host, else the scheme's own.
std::string_view portOf(std::string_view url) {
  std::string_view port = authorityOf(url).substr(hostOf(url).size());
  if (port.size() < 2 || port.front() != ':') {
    return isSecure(url) ? "443" : "80";
  }
  port.remove_prefix(1);
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  return port;
}

}  // namespace

std::optional<RedirectHop> nextRedirectHop(const RedirectFrom& from) {
  if ((from.flags & INTERNET_FLAG_NO_AUTO_REDIRECT) != 0) return std::nullopt;
  if (!isRedirectStatus(from.status)) return std::nullopt;
  if (from.hopsSoFar >= kMaxRedirects) return std::nullopt;
  if (!schemeMayChange(from.url, from.location, from.flags)) {
    return std::nullopt;
  }
  const bool toGet =
      (from.status == 303 && from.method != "HEAD") ||
      ((from.status == 301 || from.status == 302) && from.method == "POST");
  const std::string_view first =
      from.firstUrl.empty() ? from.url : from.firstUrl;
  const bool sameHost =
      base::asciiEqualsIgnoreCase(hostOf(from.location), hostOf(first));
  return RedirectHop{std::string(from.location),
                     toGet ? std::string("GET") : std::string(from.method),
                     !toGet, sameHost,
                     sameHost && isSecure(from.location) == isSecure(first) &&
                         portOf(from.location) == portOf(first)};
}

}  // namespace platform
