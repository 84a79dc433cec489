// Tests of the sample course site as a client sees it.
#include "tools/sample_site.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace {

using sample_site::SampleSite;

// The sid and courseid are the ones the site accepts. It does not look at act or r, which are
// there to send the request in its full form.
const std::string kDirectoryQuery =
    "/?mod=course&act=show&do=dirBrief&sid=12&courseid=34"
    "&r=0.27450832135372777";

// Works byte by byte and keeps the length, so a position found in the result is valid in the
// original text. The unsigned char parameter matters: tolower() is undefined for negative values,
// which UTF-8 bytes could give as plain char.
std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The texts between <a href=" (any letter case) and the next double quote
// followed by a space, trimmed of spaces, empty ones left out.
std::vector<std::string> links(const std::string& page) {
  // The lowered copy serves only to find the tags; the addresses are cut from the page itself and
  // keep their case.
  const std::string lower = lowerCase(page);
  std::vector<std::string> found;
  size_t at = 0;
  while ((at = lower.find("<a href=\"", at)) != std::string::npos) {
    // 9 is the length of the marker, up to and including its opening quote.
    size_t start = at + 9;
    size_t end = page.find("\" ", start);
    if (end == std::string::npos) break;
    std::string link = page.substr(start, end - start);
    // For the empty link start and end are equal. Both searches then return npos: the first erase
    // clears nothing, and npos + 1 wraps to 0, which the second accepts. A text of spaces is
    // emptied the same way.
    link.erase(0, link.find_first_not_of(' '));
    link.erase(link.find_last_not_of(' ') + 1);
    if (!link.empty()) found.push_back(link);
    at = end + 2;
  }
  return found;
}

// Uses the first left mark and the first right mark after it. A missing mark gives "", as does
// nothing between them, so nested calls pass "" on.
std::string between(const std::string& text, const std::string& left,
                    const std::string& right) {
  size_t start = text.find(left);
  if (start == std::string::npos) return "";
  start += left.size();
  size_t end = text.find(right, start);
  return end == std::string::npos ? "" : text.substr(start, end - start);
}

// "course_session=..." out of the directory answer's Set-Cookie.
std::string sessionCookie(const httplib::Result& result) {
  std::string header = result->get_header_value("Set-Cookie");
  return header.substr(0, header.find(';'));
}

// Gives each test its own running site and a client for it, so recorded requests and lesson counts
// do not carry over between tests.
class SampleSiteTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running without a server. The port is known
    // only after start(), so the client comes second.
    ASSERT_TRUE(site_.start());
    client_ = std::make_unique<httplib::Client>("127.0.0.1", site_.port());
  }

  httplib::Result get(const std::string& target,
                      const std::string& cookie = "") {
    httplib::Headers headers;
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    return client_->Get(target.c_str(), headers);
  }

  // Four lessons cover the upper-case link, the page without a video, the link with spaces and a
  // plain one.
  SampleSite site_{4};
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(SampleSiteTest, DirectoryListsEveryLessonWithVariety) {
  EXPECT_NE(site_.port(), 0);
  EXPECT_EQ(site_.siteRoot(),
            "http://127.0.0.1:" + std::to_string(site_.port()) + "/");
  EXPECT_EQ(site_.courseAddress(), site_.siteRoot() + "12-34.html");

  auto result = get(kDirectoryQuery);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("Content-Type"),
            "text/html; charset=utf-8");
  // rfind() from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(sessionCookie(result).rfind("course_session=", 0), 0u);

  const std::string& page = result->body;
  const std::string one = site_.lessonAddress(1);
  // Searched in the page as sent, not in a lowered copy, since the upper case itself is being
  // checked.
  EXPECT_NE(page.find("<A HREF=\"" + one + "\" "), std::string::npos);
  EXPECT_NE(page.find("<a href=\"\" "), std::string::npos);
  EXPECT_NE(page.find("<a href=\"  " + site_.lessonAddress(3) + "  \" "),
            std::string::npos);
  EXPECT_NE(page.find("第1讲"), std::string::npos);  // UTF-8 as sent
  // Every link marker follows an odd run of bytes of 0x80 or more (a title),
  // which is what makes a skipped conversion lose the links.
  const std::string lower = lowerCase(page);
  int markers = 0;
  for (size_t at = lower.find("<a href="); at != std::string::npos;
       at = lower.find("<a href=", at + 1), ++markers) {
    size_t run = 0;
    // Walks back from the marker to the nearest ASCII byte, the space after the lesson number for
    // a lesson's link. A title of nine characters gives a run of 27 bytes.
    while (run < at && static_cast<unsigned char>(page[at - run - 1]) >= 0x80)
      ++run;
    EXPECT_EQ(run % 2, 1u) << "at " << at;
  }
  EXPECT_EQ(markers, 5);  // four lessons and the empty link

  std::vector<std::string> expected;
  for (int i = 1; i <= 4; ++i) expected.push_back(site_.lessonAddress(i));
  // Also shows that the links come in lesson order, with the spaces trimmed and the empty link
  // left out.
  EXPECT_EQ(links(page), expected);
}

TEST_F(SampleSiteTest, DirectoryOfTheLessonCountAndCourse) {
  // With no lessons the directory is still a valid page, so the status is 200. An empty or a
  // different course id is a 404.
  const struct {
    int lessons;
    std::string target;
    int status;
    size_t links;
  } cases[] = {
      {0, kDirectoryQuery, 200, 0},
      {1, kDirectoryQuery, 200, 1},
      {7, kDirectoryQuery, 200, 7},
      {7,
       "/?mod=course&act=show&do=dirBrief&sid=&courseid=&r=0.27450832135372777",
       404, 0},
      {7, "/?mod=course&act=show&do=dirBrief&sid=12&courseid=35", 404, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lessons) + " " + c.target);
    // Changes the running site; no restart is needed between rows.
    site_.setLessons(c.lessons);
    auto result = get(c.target);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(links(result->body).size(), c.links);
    // The refused courses must hand out the cookie too.
    EXPECT_FALSE(sessionCookie(result).empty());
  }
}

TEST_F(SampleSiteTest, LessonPagesNeedTheSessionCookie) {
  auto directory = get(kDirectoryQuery);
  ASSERT_TRUE(directory);
  const std::string cookie = sessionCookie(directory);
  const std::string lesson1 = "/?mod=lesson&id=1";

  // The last row puts the cookie between two others, which a plain comparison of the whole header
  // would fail.
  const struct {
    std::string cookie;
    int status;
  } cases[] = {
      {"", 403},
      {"course_session=wrong", 403},
      {cookie, 200},
      {"other=1; " + cookie + "; more=2", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cookie);
    auto result = get(lesson1, c.cookie);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    // The video list must be there exactly when the page is served, so a refusal may not leak it.
    EXPECT_EQ(result->body.find("var vlist") != std::string::npos,
              c.status == 200);
  }

  // A new start makes a new session: the old cookie no longer opens pages.
  site_.stop();
  ASSERT_TRUE(site_.start());
  // start() picks a free port anew, so the old client may point at the wrong one.
  client_ = std::make_unique<httplib::Client>("127.0.0.1", site_.port());
  auto stale = get(lesson1, cookie);
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 403);
}

TEST_F(SampleSiteTest, LessonKeysAreTheComputedOnes) {
  auto directory = get(kDirectoryQuery);
  ASSERT_TRUE(directory);
  const std::string cookie = sessionCookie(directory);
  // Spelled out here, so a change to the text the site sends makes the test fail.
  const std::string literal =
      "var vlist = ['/?mod=video&act=play&do=file&sf=bd&id=0&";
  for (int lesson = 1; lesson <= 4; ++lesson) {
    SCOPED_TRACE(lesson);
    auto page = get("/?mod=lesson&id=" + std::to_string(lesson), cookie);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The inner call cuts out the rest of the literal, the outer one the key in it. Lesson 2 has
    // no literal, so both give "".
    std::string key =
        between(between(page->body, literal, "'];"), "key1=", "&pv=");
    EXPECT_EQ(key, sample_site::lessonHasVideo(lesson)
                       ? sample_site::sampleKeyFor(lesson)
                       : "");
    // A key1 outside the literal stands in front of it, to be passed over.
    std::string first = between(page->body, "key1=", "&pv=");
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, key);
  }
  // One past the last lesson: the cookie is valid, so the answer is 404 and not 403.
  auto beyond = get("/?mod=lesson&id=5", cookie);
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->status, 404);
}

// Calls the key function twice per lesson to show that it keeps no state, and counts the set to
// show that 1000 lessons give 1000 keys.
TEST(SampleKeys, DeterministicDistinctAndLongEnough) {
  std::set<std::string> keys;
  for (int lesson = 1; lesson <= 1000; ++lesson) {
    std::string key = sample_site::sampleKeyFor(lesson);
    ASSERT_EQ(key.size(), 32u);
    ASSERT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    ASSERT_EQ(key, sample_site::sampleKeyFor(lesson));
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 1000u);

  const std::string key = sample_site::sampleKeyFor(1);
  EXPECT_EQ(sample_site::expectedDownloadAddress("http://v/vedio/", 1),
            "http://v/vedio/" + key.substr(0, 1) + "/" + key.substr(1, 2) +
                "/" + key.substr(3, 2) + "/" + key + ".mp4");
  // The root's own slash and the three of the empty pieces make four in a row.
  EXPECT_EQ(sample_site::expectedDownloadAddress("http://v/vedio/", 2),
            "http://v/vedio////.mp4");
}

TEST_F(SampleSiteTest, RecordsRequestsAsTheyCame) {
  auto directory = get(kDirectoryQuery);
  ASSERT_TRUE(directory);
  const std::string cookie = sessionCookie(directory);
  get("/?mod=lesson&id=2");
  get("/?mod=lesson&id=3", cookie);
  get("/12-34.html");

  // The calls run one after another, so the order is fixed. The lesson request without a cookie
  // was refused but still counts, which makes four.
  auto requests = site_.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].target, kDirectoryQuery);
  EXPECT_FALSE(requests[0].hadCookie);
  EXPECT_EQ(requests[1].target, "/?mod=lesson&id=2");
  EXPECT_FALSE(requests[1].hadCookie);
  EXPECT_EQ(requests[2].target, "/?mod=lesson&id=3");
  EXPECT_TRUE(requests[2].hadCookie);
  EXPECT_EQ(requests[3].target, "/12-34.html");

  site_.clearRequests();
  EXPECT_TRUE(site_.requests().empty());
}

TEST(SampleSiteLife, PortsStartAndStop) {
  SampleSite first;
  SampleSite second;
  EXPECT_EQ(first.port(), 0);
  ASSERT_TRUE(first.start());
  EXPECT_FALSE(first.start());  // already running
  ASSERT_TRUE(second.start());
  // Both sites are running here, so they cannot share a port.
  EXPECT_NE(first.port(), second.port());

  SampleSite taken;
  // Binding fails while the first site holds the port, and the failed site goes on reporting 0.
  EXPECT_FALSE(taken.start(first.port()));
  EXPECT_EQ(taken.port(), 0);

  // Read before stop(), which sets the reported port to 0.
  int port = first.port();
  first.stop();
  EXPECT_EQ(first.port(), 0);
  first.stop();                    // harmless
  ASSERT_TRUE(first.start(port));  // the given port, free again
  EXPECT_EQ(first.port(), port);
}

}  // namespace
