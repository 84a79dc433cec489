// The cookie store's bounds: ages by first sight, the newest kept.
#include "platform/http/cookie_store_bound.h"

#include <algorithm>
#include <numeric>

#include "base/ascii.h"

namespace platform {
namespace {

struct Parsed {
  std::string key;   // domain, path and name, as the store tells cookies apart
  std::string host;  // the domain without its leading ".", A-Z folded
};

// The first `n` tab-separated fields of a cookie-file line.
std::vector<std::string_view> fields(std::string_view line, std::size_t n) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < n) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) break;
    out.push_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  out.push_back(line);
  return out;
}

Parsed parse(std::string_view line) {
  constexpr std::string_view kHttpOnly = "#HttpOnly_";
  if (line.starts_with(kHttpOnly)) line.remove_prefix(kHttpOnly.size());
  const std::vector<std::string_view> f = fields(line, 7);
  Parsed out;
  std::string_view domain = f[0];
  if (f.size() < 7) {
    out.key = std::string(line);  // no cookie-file line: its own key
  } else {
    out.key.append(domain).append("\t").append(f[2]).append("\t").append(f[5]);
  }
  if (domain.starts_with('.')) domain.remove_prefix(1);
  for (char c : domain) out.host.push_back(base::asciiLower(c));
  return out;
}

// The largest count of `perHost`; 0 when empty.
std::size_t largest(
    const std::unordered_map<std::string, std::size_t>& perHost) {
  std::size_t n = 0;
  for (const auto& entry : perHost) n = std::max(n, entry.second);
  return n;
}

}  // namespace

CookieStoreLimits CookieStoreBound::clamped(CookieStoreLimits limits) {
  limits.perHost = std::max<std::size_t>(limits.perHost, 1);
  limits.total = std::max<std::size_t>(limits.total, 1);
  limits.perAnswer =
      std::min(limits.perAnswer, std::min(limits.perHost, limits.total) - 1);
  return limits;
}

void CookieStoreBound::setLimits(const CookieStoreLimits& limits) {
  limits_ = clamped(limits);
  added_ = limits_.perHost + limits_.total;  // unknown: list at the next one
}

void CookieStoreBound::sawAnswer(std::size_t lines) {
  added_ += std::min(lines, limits_.perAnswer);
}

bool CookieStoreBound::mayBeOver() const {
  return added_ > 0 && (largestHost_ + added_ > limits_.perHost ||
                        total_ + added_ > limits_.total);
}

std::optional<std::vector<std::string>> CookieStoreBound::prune(
    const std::vector<std::string_view>& lines) {
  std::vector<Parsed> cookies;
  cookies.reserve(lines.size());
  std::vector<std::uint64_t> ages;
  ages.reserve(lines.size());
  std::unordered_map<std::string, std::uint64_t> seen;
  std::unordered_map<std::string, std::size_t> perHost;
  for (std::string_view line : lines) {
    cookies.push_back(parse(line));
    auto it = ages_.find(cookies.back().key);
    ages.push_back(it != ages_.end() ? it->second : nextAge_++);
    seen.emplace(cookies.back().key, ages.back());
    ++perHost[cookies.back().host];
  }
  ages_ = std::move(seen);  // forgets the cookies the store no longer has
  added_ = 0;
  largestHost_ = largest(perHost);
  total_ = lines.size();
  if (largestHost_ <= limits_.perHost && total_ <= limits_.total) {
    return std::nullopt;
  }

  // Newest first: each host's newest up to what it may keep, up to the
  // total it may keep.
  std::vector<std::size_t> order(lines.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(
      order.begin(), order.end(),
      [&](std::size_t a, std::size_t b) { return ages[a] > ages[b]; });
  std::unordered_map<std::string, std::size_t> room;
  std::size_t keepAtMost = 0;
  for (const auto& [host, n] : perHost) {
    room[host] = n > limits_.perHost ? limits_.perHost - limits_.perAnswer : n;
    keepAtMost += room[host];
  }
  if (keepAtMost > limits_.total)
    keepAtMost = limits_.total - limits_.perAnswer;
  std::vector<std::size_t> keep;
  for (std::size_t i : order) {
    if (keep.size() == keepAtMost) break;
    std::size_t& left = room[cookies[i].host];
    if (left == 0) continue;
    --left;
    keep.push_back(i);
  }
  std::vector<std::string> out;
  out.reserve(keep.size());
  for (auto it = keep.rbegin(); it != keep.rend(); ++it) {
    out.emplace_back(lines[*it]);
  }
  // A dropped cookie that a site sets again is a new one.
  ages_.clear();
  perHost.clear();
  for (std::size_t i : keep) {
    ages_.emplace(cookies[i].key, ages[i]);
    ++perHost[cookies[i].host];
  }
  largestHost_ = largest(perHost);
  total_ = keep.size();
  return out;
}

}  // namespace platform
