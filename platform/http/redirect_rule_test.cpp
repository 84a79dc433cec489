// Tests of the redirect rule, no socket needed.
#include "platform/http/redirect_rule.h"

#include <gtest/gtest.h>

#include "platform/http/http_client.h"

namespace platform {
namespace {

// Checks the redirect policy through three tables: whether a hop follows at all, what becomes of
// its method and body, and whether its address still belongs to the caller's host and origin. Each
// row fills a RedirectFrom, calls nextRedirectHop and compares the hop it returns. Whether there
// is a hop is asserted before its fields are read.
constexpr std::uint32_t kToHttps = INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;

// The part of a RedirectHop that the first table compares. A row holding no Expected means that
// the response itself is the result and nothing is sent next.
struct Expected {
  std::string url;
  std::string method;
  bool keepsBody;
};

TEST(NextRedirectHop, FollowsOnlyTheRedirectsTheFlagsAndSchemesAllow) {
  // The rows keep string views of these two strings, so they must outlive the table. A temporary
  // string written inside a row would be gone before the loop reads it.
  const std::string plain = "http://a.example/x";
  const std::string secure = "https://a.example/x";
  const struct {
    const char* name;
    RedirectFrom from;
    std::optional<Expected> hop;
  } cases[] = {
      {"301", {301, "http://b/1", plain, "GET"}, {{"http://b/1", "GET", true}}},
      {"302", {302, "http://b/1", plain, "GET"}, {{"http://b/1", "GET", true}}},
      {"303",
       {303, "http://b/1", plain, "GET"},
       {{"http://b/1", "GET", false}}},
      {"307", {307, "http://b/1", plain, "GET"}, {{"http://b/1", "GET", true}}},
      {"308", {308, "http://b/1", plain, "GET"}, {{"http://b/1", "GET", true}}},
      {"300 is kept", {300, "http://b/1", plain, "GET"}, std::nullopt},
      {"304 is kept", {304, "http://b/1", plain, "GET"}, std::nullopt},
      {"200 with Location", {200, "http://b/1", plain, "GET"}, std::nullopt},
      {"no Location", {302, "", plain, "GET"}, std::nullopt},
      {"NO_AUTO_REDIRECT",
       {302, "http://b/1", plain, "GET", INTERNET_FLAG_NO_AUTO_REDIRECT},
       std::nullopt},
      {"hop 20 still followed",
       {302, "http://b/1", plain, "GET", 0, kMaxRedirects - 1},
       {{"http://b/1", "GET", true}}},
      {"21st redirect kept",
       {302, "http://b/1", plain, "GET", 0, kMaxRedirects},
       std::nullopt},
      {"https to http", {302, "http://b/1", secure, "GET"}, std::nullopt},
      {"https to http with IGNORE_REDIRECT_TO_HTTPS",
       {302, "http://b/1", secure, "GET", kToHttps},
       std::nullopt},
      {"https to https",
       {302, "https://b/1", secure, "GET"},
       {{"https://b/1", "GET", true}}},
      {"http to https without IGNORE_REDIRECT_TO_HTTPS",
       {302, "https://b/1", plain, "GET"},
       std::nullopt},
      {"http to https with IGNORE_REDIRECT_TO_HTTPS",
       {302, "https://b/1", plain, "GET", kToHttps},
       {{"https://b/1", "GET", true}}},
      {"scheme in upper case",
       {302, "HTTPS://b/1", "HTTPS://a/", "GET"},
       {{"HTTPS://b/1", "GET", true}}},
      {"upper-case https is no way down",
       {302, "HTTP://b/1", "HTTPS://a/", "GET"},
       std::nullopt},
      {"ftp", {302, "ftp://b/1", plain, "GET", kToHttps}, std::nullopt},
      {"file",
       {302, "file:///etc/passwd", plain, "GET", kToHttps},
       std::nullopt},
      {"scheme without slashes", {302, "http:b/1", plain, "GET"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<RedirectHop> hop = nextRedirectHop(c.from);
    // ASSERT leaves the test here when only one side has a hop; going on would read an empty
    // optional below.
    ASSERT_EQ(hop.has_value(), c.hop.has_value());
    if (!hop) continue;
    EXPECT_EQ(hop->url, c.hop->url);
    EXPECT_EQ(hop->method, c.hop->method);
    EXPECT_EQ(hop->keepsBody, c.hop->keepsBody);
  }
}

TEST(NextRedirectHop, RewritesMethodsAsBrowsersDo) {
  // keepsBody is the opposite of the rewrite to GET, so HEAD after a 303 reports true. PUT is
  // rewritten by 303 but not by 302. Lower-case "post" is not taken for POST and goes on unchanged
  // with its body.
  const struct {
    int status;
    const char* method;
    const char* next;
    bool keepsBody;
  } cases[] = {
      {301, "POST", "GET", false}, {302, "POST", "GET", false},
      {303, "POST", "GET", false}, {307, "POST", "POST", true},
      {308, "POST", "POST", true}, {303, "HEAD", "HEAD", true},
      {303, "PUT", "GET", false},  {301, "HEAD", "HEAD", true},
      {302, "PUT", "PUT", true},   {302, "post", "post", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
    const std::optional<RedirectHop> hop =
        nextRedirectHop({c.status, "http://b/next", "http://a/", c.method});
    ASSERT_TRUE(hop.has_value());
    EXPECT_EQ(hop->method, c.next);
    EXPECT_EQ(hop->keepsBody, c.keepsBody);
  }
}

TEST(NextRedirectHop, TellsWhetherTheNextHostAndOriginAreTheCallersOwn) {
  const struct {
    const char* first;
    const char* location;
    bool same, sameOrigin;
  } cases[] = {
      {"http://a.example/x", "http://a.example/y", true, true},
      {"http://a.example/x", "http://A.Example:80/y", true, true},
      {"http://a.example:080/x", "http://a.example/y", true, true},
      {"https://a.example:443/x", "HTTPS://a.example/y", true, true},
      {"http://[::1]:80/x", "http://[::1]/y", true, true},
      {"http://a.example/x", "http://user@a.example/y", true, true},
      {"http://a.example/x", "http://A.Example:8080/y", true, false},
      {"http://a.example/x", "https://a.example/y", true, false},
      {"http://a.example:81/x", "http://a.example?q", true, false},
      {"http://[::1]:81/x", "http://[::1]/y", true, false},
      {"http://127.0.0.1:80/x", "http://127.0.0.2:80/x", false, false},
      {"http://a.example/x", "http://b.example/y", false, false},
      {"http://a.example/x", "http://a.example.evil/y", false, false},
      {"http://a.example/x", "http://evil/a.example", false, false},
      {"http://a.example/x", "http://a.example@evil/", false, false},
      {"http://[::1]/x", "http://[::2]/x", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " -> " + c.location);
    // The hop was sent to a third host, so comparing the location with `url` instead of `firstUrl`
    // would fail every row that expects the same host. The flag lets the https locations through,
    // as `url` is plain http.
    const std::optional<RedirectHop> hop =
        nextRedirectHop({.status = 307,
                         .location = c.location,
                         .url = "http://elsewhere.example/",
                         .method = "GET",
                         .flags = INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS,
                         .firstUrl = c.first});
    ASSERT_TRUE(hop.has_value());
    EXPECT_EQ(hop->sameHostAsFirst, c.same);
    EXPECT_EQ(hop->sameOriginAsFirst, c.sameOrigin);
  }
  // Without a first address the hop's own counts.
  EXPECT_TRUE(nextRedirectHop({302, "http://a/2", "http://a/1", "GET"})
                  ->sameHostAsFirst);
}

}  // namespace
}  // namespace platform
