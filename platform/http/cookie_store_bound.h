// The bounds of the HTTP client's own cookie store: at most a browser's
// number of cookies per host and a fixed number in all, the oldest dropped
// first, so that no site can make later requests slower or the process
// larger without end. Works on the store's cookie-file lines, with no socket
// and no libcurl.
//
// Listing the store costs about as much as the store is large, so it is
// listed only when the answers since the last listing may have taken it past
// a bound, and a purge leaves room for one more answer's cookies, as
// browsers do.
//
// Used from the user-interface thread only; nothing here takes a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

struct CookieStoreLimits {
  std::size_t perHost = 180;  // what browsers keep; RFC 6265 asks for 50
  std::size_t total = 3000;
  // What one answer may add (libcurl takes at most 50 cookies from one
  // transfer); a purge leaves this much room. Less than both limits.
  std::size_t perAnswer = 50;
};

class CookieStoreBound {
 public:
  explicit CookieStoreBound(const CookieStoreLimits& limits = {})
      : limits_(clamped(limits)) {}

  // New limits; the next answer's cookies lead to a listing. `perAnswer` is
  // taken as less than both limits.
  void setLimits(const CookieStoreLimits& limits);

  // An answer has come in whose header lines named Set-Cookie `lines` times;
  // it added at most that many cookies, and at most `perAnswer`.
  void sawAnswer(std::size_t lines);

  // Whether the store may be past a limit, so that it is to be listed and
  // given to prune().
  bool mayBeOver() const;

  // Takes the store's cookies as cookie-file lines ("[#HttpOnly_]domain TAB
  // tailmatch TAB path TAB secure TAB expires TAB name TAB value"), in the
  // store's order. A cookie is known by its domain, path and name; one not
  // seen by an earlier call is younger than every cookie seen before, and
  // among those new in one call the earlier line is the older. That is
  // exact within a host, as libcurl lists a host's cookies in the order they
  // were set; across hosts it holds between calls only, since libcurl lists
  // host by host. Returns none
  // when the store is within the limits; else the lines to keep, oldest
  // first: of each host (the domain without a leading "." and with A-Z
  // folded) past `perHost` its newest `perHost - perAnswer`, of the others
  // all; and of those, when they are more than `total`, the newest
  // `total - perAnswer`.
  std::optional<std::vector<std::string>> prune(
      const std::vector<std::string_view>& lines);

 private:
  static CookieStoreLimits clamped(CookieStoreLimits limits);

  CookieStoreLimits limits_;
  std::unordered_map<std::string, std::uint64_t> ages_;  // by cookie key
  std::uint64_t nextAge_ = 0;
  // Since the last listing: its largest host's count and its total, and an
  // upper bound of the cookies added after it.
  std::size_t largestHost_ = 0;
  std::size_t total_ = 0;
  std::size_t added_ = 0;
};

}  // namespace platform
