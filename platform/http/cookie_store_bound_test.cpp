// Tests of the cookie store's bounds on cookie-file lines.
#include "platform/http/cookie_store_bound.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

std::string line(std::string_view domain, std::string_view name,
                 std::string_view path = "/") {
  return std::string(domain) + "\tFALSE\t" + std::string(path) +
         "\tFALSE\t0\t" + std::string(name) + "\tv";
}

std::vector<std::string_view> views(const std::vector<std::string>& lines) {
  return std::vector<std::string_view>(lines.begin(), lines.end());
}

TEST(CookieStoreBound, WithinTheLimitsNothingIsDropped) {
  CookieStoreBound bound({.perHost = 2, .total = 3, .perAnswer = 0});
  const std::vector<std::string> store = {line("a", "1"), line("a", "2"),
                                          line("b", "1")};
  EXPECT_EQ(bound.prune(views(store)), std::nullopt);
}

// Cookies first seen in an earlier call are older than those of a later
// call, whatever the store's own order; within a call the earlier line is
// older. A host's domain is compared without its dot, A-Z folded.
TEST(CookieStoreBound, DropsEachHostsOldestThenTheOldestOfAll) {
  CookieStoreBound bound({.perHost = 2, .total = 3, .perAnswer = 0});
  const std::vector<std::string> first = {line("h", "old"), line("x", "1")};
  EXPECT_EQ(bound.prune(views(first)), std::nullopt);
  const std::vector<std::string> second = {
      line("h", "new1"), line(".H", "new2"), line("h", "old"), line("x", "1")};
  EXPECT_EQ(bound.prune(views(second)),
            (std::vector<std::string>{line("x", "1"), line("h", "new1"),
                                      line(".H", "new2")}));

  const std::vector<std::string> third = {line("x", "1"), line("h", "new1"),
                                          line(".H", "new2"), line("y", "1")};
  EXPECT_EQ(bound.prune(views(third)),
            (std::vector<std::string>{line("h", "new1"), line(".H", "new2"),
                                      line("y", "1")}));
}

// The same name under another path is another cookie; an HttpOnly line is
// the same cookie as its plain spelling; a replaced value keeps its age.
TEST(CookieStoreBound, KnowsACookieByDomainPathAndName) {
  CookieStoreBound bound({.perHost = 2, .total = 10, .perAnswer = 0});
  const std::vector<std::string> first = {line("h", "a", "/p")};
  EXPECT_EQ(bound.prune(views(first)), std::nullopt);
  const std::vector<std::string> second = {line("h", "a", "/q"),
                                           "#HttpOnly_" + line("h", "a", "/p"),
                                           line("h", "b")};
  EXPECT_EQ(bound.prune(views(second)),
            (std::vector<std::string>{line("h", "a", "/q"), line("h", "b")}));
}

// A cookie dropped once and set again is young again.
TEST(CookieStoreBound, ACookieSetAgainAfterItWasDroppedIsNew) {
  CookieStoreBound bound({.perHost = 1, .total = 10, .perAnswer = 0});
  const std::vector<std::string> both = {line("h", "a"), line("h", "b")};
  EXPECT_EQ(bound.prune(views(both)),
            (std::vector<std::string>{line("h", "b")}));
  const std::vector<std::string> again = {line("h", "b"), line("h", "a")};
  EXPECT_EQ(bound.prune(views(again)),
            (std::vector<std::string>{line("h", "a")}));
}

// A purge leaves room for one more answer's cookies: a host past its limit
// keeps `perHost - perAnswer`, a store past the total `total - perAnswer`;
// the store is listed again only once answers may have filled that room.
TEST(CookieStoreBound, APurgeLeavesRoomForOneAnswer) {
  CookieStoreBound bound({.perHost = 4, .total = 6, .perAnswer = 2});
  EXPECT_FALSE(bound.mayBeOver());
  bound.sawAnswer(9);  // counts as the most one answer adds
  bound.sawAnswer(2);
  EXPECT_FALSE(bound.mayBeOver());  // 4 at most: within both limits
  bound.sawAnswer(1);
  EXPECT_TRUE(bound.mayBeOver());

  std::vector<std::string> store;
  for (const char* name : {"1", "2", "3", "4", "5"}) {
    store.push_back(line("h", name));
  }
  store.push_back(line("x", "1"));
  EXPECT_EQ(bound.prune(views(store)),
            (std::vector<std::string>{line("h", "4"), line("h", "5"),
                                      line("x", "1")}));
  EXPECT_FALSE(bound.mayBeOver());
  bound.sawAnswer(1);
  EXPECT_FALSE(bound.mayBeOver());  // h: 2 + 1, 4 in all
  bound.sawAnswer(1);
  EXPECT_FALSE(bound.mayBeOver());  // h: 2 + 2, 5 in all
  bound.sawAnswer(1);
  EXPECT_TRUE(bound.mayBeOver());

  const std::vector<std::string> wide = {
      line("a", "1"), line("b", "1"), line("c", "1"), line("d", "1"),
      line("e", "1"), line("f", "1"), line("g", "1")};
  EXPECT_EQ(bound.prune(views(wide)),
            (std::vector<std::string>{line("d", "1"), line("e", "1"),
                                      line("f", "1"), line("g", "1")}));
}

}  // namespace
}  // namespace platform
