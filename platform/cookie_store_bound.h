// The bounds of the HTTP client's own cookie store: at most a browser's
// number of cookies per host and a fixed number in all, the oldest dropped
// first, so that no site can make later requests slower or the process
// larger without end. Works on the store's cookie-file lines, with no socket
// and no libcurl.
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
};

class CookieStoreBound {
 public:
  explicit CookieStoreBound(const CookieStoreLimits& limits = {})
      : limits_(limits) {}

  void setLimits(const CookieStoreLimits& limits) { limits_ = limits; }

  // Takes the store's cookies as cookie-file lines ("[#HttpOnly_]domain TAB
  // tailmatch TAB path TAB secure TAB expires TAB name TAB value"), in the
  // store's order. A cookie is known by its domain, path and name; one not
  // seen by an earlier call is younger than every cookie seen before, and
  // among those new in one call the earlier line is the older. Returns none
  // when the store is within the limits; else the lines to keep, oldest
  // first: the newest `perHost` of each host (the domain without a leading
  // "." and with A-Z folded), and of those the newest `total`.
  std::optional<std::vector<std::string>> prune(
      const std::vector<std::string_view>& lines);

 private:
  CookieStoreLimits limits_;
  std::unordered_map<std::string, std::uint64_t> ages_;  // by cookie key
  std::uint64_t nextAge_ = 0;
};

}  // namespace platform
