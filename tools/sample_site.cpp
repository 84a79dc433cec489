// The sample course site over cpp-httplib.
#include "tools/sample_site.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include "platform/testing/httplib_listen.h"

namespace sample_site {
namespace {

// Ends in "&" so that lessonPage() can append its parameters directly; that method also closes the
// quote and the bracket.
constexpr const char* kLiteralStart =
    "var vlist = ['/?mod=video&act=play&do=file&sf=bd&id=0&";

// Lesson titles, cycled through; UTF-8 as the site sends them. Each has an
// odd number of characters, so its UTF-8 bytes are odd in number too: read
// unconverted as code page 936, the title's last byte and the "<" of the link
// right after it make one two-byte character, and the link is not found.
constexpr const char* kTitles[] = {
    "课程导论与学习方法", "基本概念：从零开始", "典型案例分析（上）",
    "典型案例分析（下）", "实验演示与讨论",     "单元小结与习题讲解",
};

// Mixes x by xor-shifts and odd multipliers, wrapping modulo 2^64. Each step can be undone, so
// different inputs never give the same output.
uint64_t splitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Lesson 1 takes entry 0 and lesson 7, as (7 - 1) % 6 = 0, takes it again. The space after the
// number ends the run of non-ASCII bytes there, so the run in front of a link is the title's
// alone.
std::string title(int lesson) {
  return "第" + std::to_string(lesson) + "讲 " +
         kTitles[(lesson - 1) % (sizeof kTitles / sizeof *kTitles)];
}

// Two 32-bit values of 8 hex digits each: 16 characters and the terminator fill the buffer.
std::string newToken() {
  std::random_device device;
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%08x%08x", device(), device());
  return buffer;
}

// Whether the Cookie header holds name=value exactly as one of its parts.
bool hasCookie(const httplib::Request& request, const std::string& pair) {
  std::string header = request.get_header_value("Cookie");
  size_t start = 0;
  // With <=, an absent header, read as "", still makes one pass, which matches nothing. On the
  // last part end is the header's size, so start passes it and the loop ends.
  while (start <= header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    size_t first = header.find_first_not_of(' ', start);
    // With end 0, end - 1 would wrap round and search the whole header.
    size_t last = header.find_last_not_of(' ', end == 0 ? 0 : end - 1);
    // In a blank part the search for a first character runs on to end or beyond, so first < end
    // drops it. The whole trimmed part must equal the pair; a longer name or value does not match.
    if (first < end && last != std::string::npos && last >= first &&
        header.compare(first, last - first + 1, pair) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// A lesson number of up to 9 decimal digits, else 0.
int lessonNumber(const std::string& id) {
  // Nine digits give at most 999999999, which fits a 32-bit int, so the sum below cannot overflow.
  // 0 can mean "invalid" because lessons count from 1.
  if (id.empty() || id.size() > 9) return 0;
  int number = 0;
  for (char c : id) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

// Two zero-padded halves of 16 hex digits and a terminator fill the 33 bytes. The first half alone
// differs for each lesson, because splitMix() maps no two inputs to one output.
std::string sampleKeyFor(int lesson) {
  uint64_t n = static_cast<uint64_t>(static_cast<int64_t>(lesson));
  char buffer[33];
  std::snprintf(buffer, sizeof buffer, "%016llx%016llx",
                static_cast<unsigned long long>(splitMix(n)),
                static_cast<unsigned long long>(splitMix(n ^ 0x5EED)));
  return buffer;
}

bool lessonHasVideo(int lesson) { return lesson != 2; }

// A key starting "abcde" gives "a/bc/de/" before the full key. Without a video the key's pieces
// are empty and just the slashes stay: "v/" becomes "v////.mp4".
std::string expectedDownloadAddress(const std::string& videoRoot, int lesson) {
  if (!lessonHasVideo(lesson)) return videoRoot + "///.mp4";
  std::string key = sampleKeyFor(lesson);
  return videoRoot + key.substr(0, 1) + "/" + key.substr(1, 2) + "/" +
         key.substr(3, 2) + "/" + key + ".mp4";
}

// Shared by the server's handlers and the threads that call SampleSite. The mutex covers lessons,
// token and requests, which both sides use while the site runs.
struct SiteState {
  mutable std::mutex mutex;
  int lessons = 0;
  int port = 0;
  std::string token;
  std::vector<RecordedRequest> requests;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;

  // Takes no lock; the caller must hold the mutex, since start() replaces the token.
  std::string cookiePair() const {
    return std::string(kCookieName) + "=" + token;
  }

  std::string root() const {
    return "http://127.0.0.1:" + std::to_string(port) + "/";
  }

  std::string directoryPage(int count) const {
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
        "<title>课程目录</title></head>\n<body>\n<div class=\"dir\">\n"
        "<h2>课程目录（共 " +
        std::to_string(count) + " 讲）</h2>\n<ul>\n";
    // Each link stands right behind its lesson's title, as course sites
    // write them.
    for (int i = 1; i <= count; ++i) {
      std::string link = root() + "?mod=lesson&id=" + std::to_string(i);
      page += "<li>" + title(i);
      // The upper-case tag makes a reader ignore letter case. The locked row's title has nine
      // characters, 27 bytes, and so keeps the odd run in front of its link. With no lessons
      // neither row is written.
      if (i == 1) {
        page +=
            "<A HREF=\"" + link + "\" TARGET=\"_blank\">进入学习</A></li>\n";
        // A lesson not yet open: its link is empty.
        page +=
            "<li>拓展阅读（未开放）<a href=\"\" class=\"locked\">进入学习</a>"
            "</li>\n";
      } else if (i == 3) {
        page += "<a href=\"  " + link +
                "  \" target=\"_blank\">进入学习</a></li>\n";
      } else {
        // The title attribute follows the address, so here too the address ends in a quote and a
        // space.
        page += "<a href=\"" + link + "\" target=\"_blank\" title=\"" +
                title(i) + "\">进入学习</a></li>\n";
      }
    }
    page += "</ul>\n</div>\n</body></html>\n";
    return page;
  }

  // Depends on the lesson number alone, so it needs no lock.
  static std::string lessonPage(int lesson) {
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
        title(lesson) +
        "</title>\n<script>\n"
        // Not the video list: a share link whose key must not be used.
        "var shareUrl = '/?mod=video&act=share&key1=0000decoy0000&pv=0';\n"
        "</script></head>\n<body>\n<h1>" +
        title(lesson) + "</h1>\n";
    if (lessonHasVideo(lesson)) {
      page += "<div id=\"player\"></div>\n<script>\n";
      // For lesson 1 the literal goes on "vid=1&key1=", then the key, then "&pv=1&t=mp4'];". The
      // key therefore ends at "&pv=".
      page += std::string(kLiteralStart) + "vid=" + std::to_string(lesson) +
              "&key1=" + sampleKeyFor(lesson) + "&pv=1&t=mp4'];\n";
      page += "player.load(vlist[0]);\n</script>\n";
    } else {
      page += "<p>本讲暂无视频。</p>\n";
    }
    page += "</body></html>\n";
    return page;
  }

  // Picks the answer by the "mod" parameter. A course request without do=dirBrief, or a bare "/",
  // falls through to the last 404.
  void serve(const httplib::Request& request, httplib::Response& response) {
    const char* html = "text/html; charset=utf-8";
    std::string mod = request.get_param_value("mod");
    if (mod == "course" && request.get_param_value("do") == "dirBrief") {
      int count;
      std::string cookie;
      {
        // Copies taken in this short scope let the answer be built after the mutex is released.
        std::lock_guard<std::mutex> lock(mutex);
        count = lessons;
        cookie = cookiePair();
      }
      // Set before the course is checked, so the 404 for another course carries the cookie as
      // well.
      response.set_header("Set-Cookie", cookie + "; Path=/; HttpOnly");
      if (request.get_param_value("sid") == kSid &&
          request.get_param_value("courseid") == kCourseId) {
        response.set_content(directoryPage(count), html);
      } else {
        response.status = 404;
        response.set_content("<html><body>课程不存在。</body></html>\n", html);
      }
      return;
    }
    if (mod == "lesson") {
      std::string cookie;
      int count;
      {
        std::lock_guard<std::mutex> lock(mutex);
        cookie = cookiePair();
        count = lessons;
      }
      // Tested before the lesson number: without the cookie even an unknown lesson gets 403, not
      // 404.
      if (!hasCookie(request, cookie)) {
        response.status = 403;
        response.set_content("<html><body>请先登录。</body></html>\n", html);
        return;
      }
      int lesson = lessonNumber(request.get_param_value("id"));
      // lessonNumber() gives 0 for malformed ids, so they end here with those past the last
      // lesson.
      if (lesson < 1 || lesson > count) {
        response.status = 404;
        response.set_content("<html><body>课程不存在。</body></html>\n", html);
        return;
      }
      response.set_content(lessonPage(lesson), html);
      return;
    }
    response.status = 404;
    response.set_content("<html><body>页面不存在。</body></html>\n", html);
  }
};

SampleSite::SampleSite(int lessons) : state_(std::make_unique<SiteState>()) {
  setLessons(lessons);
}

// The handlers hold a bare pointer to the state, so serving must end before state_ is destroyed.
SampleSite::~SampleSite() { stop(); }

// The routes of the site: every request recorded first, then the directory,
// the lessons and the course home page.
static void addRoutes(httplib::Server& server, SiteState* state) {
  // Runs before routing, so refused and unknown requests are recorded too. Unhandled passes the
  // request on to its route.
  server.set_pre_routing_handler(
      [state](const httplib::Request& request, httplib::Response&) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->requests.push_back(
            {request.target, hasCookie(request, state->cookiePair())});
        return httplib::Server::HandlerResponse::Unhandled;
      });
  // Routes match the path without the query, so directory and lesson requests both arrive here.
  server.Get("/", [state](const httplib::Request& request,
                          httplib::Response& response) {
    state->serve(request, response);
  });
  server.Get("/" + std::string(kSid) + "-" + kCourseId + ".html",
             [state](const httplib::Request&, httplib::Response& response) {
               response.set_content(
                   "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                   "<title>示例课程</title></head><body><h1>示例课程</h1>"
                   "</body></html>\n",
                   "text/html; charset=utf-8");
             });
}

bool SampleSite::start(int port) {
  // A second start leaves the running site, its port and its token as they are.
  if (state_->server) return false;
  auto server = std::make_unique<httplib::Server>();
  loopback::configureForLoopback(*server);
  addRoutes(*server, state_.get());
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Set before listening begins, so the first request already meets the new token.
    state_->token = newToken();
  }
  const int bound = loopback::listenOnLoopback(*server, port, state_->thread);
  // The local server is dropped and state_->server stays empty, so start() can be tried again.
  if (bound == 0) return false;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->server = std::move(server);
  state_->port = bound;
  return true;
}

void SampleSite::stop() {
  if (!state_->server) return;
  // Called without the mutex: a handler still at work may need it to finish, and waiting for that
  // handler while holding it would deadlock. Lessons and recorded requests outlast the stop.
  loopback::stopListening(*state_->server, state_->thread);
  state_->server.reset();
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->port = 0;
}

int SampleSite::port() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->port;
}

std::string SampleSite::siteRoot() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->root();
}

// Takes no lock itself: siteRoot() does, and a std::mutex must not be locked twice by one thread.
std::string SampleSite::courseAddress() const {
  return siteRoot() + kSid + "-" + kCourseId + ".html";
}

std::string SampleSite::lessonAddress(int lesson) const {
  return siteRoot() + "?mod=lesson&id=" + std::to_string(lesson);
}

// A negative count becomes 0. Lesson requests read the count as well, so after a cut from 7 to 4
// lesson 5 answers 404.
void SampleSite::setLessons(int lessons) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->lessons = lessons < 0 ? 0 : lessons;
}

int SampleSite::lessons() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->lessons;
}

// Returns a copy made under the lock, so the caller can walk it while new requests are appended.
std::vector<RecordedRequest> SampleSite::requests() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->requests;
}

void SampleSite::clearRequests() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->requests.clear();
}

}  // namespace sample_site
