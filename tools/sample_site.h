// A sample course site on loopback, for the tests, the benchmarks and the
// demo. It answers as an online course site does:
//
//   GET /?mod=course&act=show&do=dirBrief&sid=12&courseid=34&r=...
//       The lesson directory in UTF-8, with one link per lesson written as
//       <a href="http://127.0.0.1:PORT/?mod=lesson&id=N" (a double quote and
//       a space end it) right behind the lesson's Chinese title, and some
//       variety: lesson 1 written <A HREF=", lesson 3 with spaces inside the
//       quotes, and an empty link <a href="" after lesson 1. Read without
//       conversion to code page 936, the titles hide every link. It sets the
//       session cookie. Another sid or courseid gets a page without lesson
//       links.
//   GET /?mod=lesson&id=N
//       Served only to a request that sends the session cookie back (403
//       without it). Holds the script literal
//       var vlist =
//       ['/?mod=video&act=play&do=file&sf=bd&id=0&...&key1=KEY&pv=...']; with
//       KEY = sampleKeyFor(N), and a decoy "key1=" outside the literal. Lesson
//       2 has no video list.
//   GET /12-34.html
//       The course home page, the address to paste.
//
// Lessons are numbered from 1 and stand in the directory in that order, so
// lesson N becomes row N of an extraction.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace sample_site {

// The course that the directory request must name.
inline constexpr const char* kSid = "12";
inline constexpr const char* kCourseId = "34";

// The session cookie's name; its value changes with every start.
inline constexpr const char* kCookieName = "course_session";

// The video key of lesson `lesson`: 32 lower-case hex digits, the same for
// the same number in every run. Example: sampleKeyFor(1) is fixed and
// differs from sampleKeyFor(2).
std::string sampleKeyFor(int lesson);

// Whether lesson `lesson`'s page holds a video list: every lesson but 2.
bool lessonHasVideo(int lesson);

// The download address the tool is to list for `lesson` with `videoRoot`:
// videoRoot + k[0] + "/" + k[1..2] + "/" + k[3..4] + "/" + k + ".mp4" with
// k = sampleKeyFor(lesson), or videoRoot + "///.mp4" for a lesson without a
// video.
std::string expectedDownloadAddress(const std::string& videoRoot, int lesson);

// One request the site received.
struct RecordedRequest {
  std::string target;  // path and query as sent, e.g. "/?mod=lesson&id=1"
  bool hadCookie;      // whether the valid session cookie came with it
};

// What a running site keeps: its lessons, port, session token and requests.
// Defined in sample_site.cpp.
struct SiteState;

// The site itself. Not copyable; stop() (or the destructor) ends it.
class SampleSite {
 public:
  explicit SampleSite(int lessons = 3);
  ~SampleSite();
  SampleSite(const SampleSite&) = delete;
  SampleSite& operator=(const SampleSite&) = delete;

  // Starts serving on 127.0.0.1:`port` (0 picks a free port). Returns false
  // when the port cannot be bound or the site already runs.
  bool start(int port = 0);
  // Stops serving and waits for the server thread. Harmless when stopped.
  void stop();

  // The bound port, 0 while stopped.
  int port() const;
  // "http://127.0.0.1:PORT/", the program's siteRoot.
  std::string siteRoot() const;
  // siteRoot() + "12-34.html", the address a user pastes.
  std::string courseAddress() const;
  // The address the directory links to for `lesson`.
  std::string lessonAddress(int lesson) const;

  // The number of lessons of the course (0 or more); takes effect with the
  // next directory request.
  void setLessons(int lessons);
  int lessons() const;

  // The requests received so far, in the order they arrived.
  std::vector<RecordedRequest> requests() const;
  void clearRequests();

 private:
  std::unique_ptr<SiteState> state_;
};

}  // namespace sample_site
