// The whole road against the sample site: from the click on the button to the
// last row, in the real window on the offscreen platform, for courses of 100
// and of 1,000 lessons. Two references fetch the same addresses (the
// directory, then every lesson) one after another in the same run:
//
//   - the curl program, all addresses in one process, with keep-alive;
//   - a tight libcurl loop on one reused easy handle, sending the same
//     request lines as the program (the limit for sequential requests).
//
// Repetitions are interleaved (curl, libcurl, extraction, curl, ...); each
// row gives the ratio of the minimum and of the median extraction time to
// those of its reference. Paint counts per extraction show how much each
// row repaints.
#include <curl/curl.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPaintEvent>
#include <QScrollBar>
#include <QtTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/settings_testing.h"
#include "app/start_window.h"
#include "bench/ratio.h"
#include "platform/window/window_runtime.h"
#include "platform/window/window_runtime_testing.h"
#include "tools/sample_site.h"
#include "web/http_request.h"

namespace {

constexpr int kRepetitions = 7;

// Counts the paint events a widget gets and the pixels they cover.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* watched) : QObject(watched) {
    watched->installEventFilter(this);
  }
  long long events = 0;
  long long pixels = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++events;
      for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
        pixels += static_cast<long long>(r.width()) * r.height();
    }
    return false;
  }
};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string directoryAddress(const sample_site::SampleSite& site) {
  return site.siteRoot() +
         "?mod=course&act=show&do=dirBrief&sid=12&courseid=34&"
         "r=0.27450832135372777";
}

// The addresses an extraction of `lessons` lessons requests, in order.
std::vector<std::string> addresses(const sample_site::SampleSite& site,
                                   int lessons) {
  std::vector<std::string> all{directoryAddress(site)};
  for (int i = 1; i <= lessons; ++i) all.push_back(site.lessonAddress(i));
  return all;
}

// The curl program fetching every address in one process; its config file
// is written once per course size.
class CurlProgram {
 public:
  explicit CurlProgram(const std::vector<std::string>& urls)
      : config_("/tmp/courselinks-bench-curl-" + std::to_string(urls.size()) +
                ".cfg") {
    std::ofstream out(config_);
    out << "silent\ncookie = \"/dev/null\"\n";  // the session cookie
    for (const std::string& url : urls)
      out << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
  }
  ~CurlProgram() { std::remove(config_.c_str()); }

  // Seconds for one run, or -1 when curl failed.
  double run() const {
    const std::string command = "curl -K " + config_;
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return secondsSince(start);
  }

 private:
  std::string config_;
};

size_t appendBody(char* p, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(p, size * n);
  return size * n;
}

// Every address through one easy handle, kept for the whole run as the
// program keeps its connections, with its cookie engine on; each body is
// collected as the program collects it, with the program's request lines.
class LibcurlLoop {
 public:
  LibcurlLoop() : handle_(curl_easy_init()) {
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &body_);
    curl_easy_setopt(handle_, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(handle_, CURLOPT_USERAGENT, defaultUserAgent.c_str());
  }
  ~LibcurlLoop() { curl_easy_cleanup(handle_); }

  // Seconds for one run, or -1 when a request failed.
  double run(const std::vector<std::string>& urls) {
    const auto start = Clock::now();
    bool ok = true;
    for (const std::string& url : urls) {
      curl_slist* headers = nullptr;
      for (const std::string& line :
           {std::string("Accept: */*"), "Referer: " + url,
            std::string("Accept-Language: zh-cn"),
            std::string("Content-Type: application/x-www-form-urlencoded")})
        headers = curl_slist_append(headers, line.c_str());
      curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
      curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers);
      body_.clear();
      ok = curl_easy_perform(handle_) == CURLE_OK && ok;
      curl_slist_free_all(headers);
    }
    return ok ? secondsSince(start) : -1;
  }

 private:
  CURL* handle_;
  std::string body_;
};

// One extraction through a click on the button; -1 when not every lesson
// was listed.
double extraction(int lessons) {
  QWidget* button = platform::testing::widgetOf(startWindow().按钮1);
  const auto start = Clock::now();
  QTest::mouseClick(button, Qt::LeftButton);
  const double seconds = secondsSince(start);
  return platform::listItemCount(startWindow().超级列表框1) == lessons ? seconds
                                                                       : -1;
}

bool benchCourse(sample_site::SampleSite& site, LibcurlLoop& loop,
                 int lessons) {
  site.setLessons(lessons);
  const std::vector<std::string> urls = addresses(site, lessons);
  const CurlProgram curl(urls);
  auto* list = static_cast<QAbstractScrollArea*>(
      platform::testing::widgetOf(startWindow().超级列表框1));
  PaintCounter viewport(list->viewport());
  PaintCounter bar(list->verticalScrollBar());
  extraction(lessons);  // warm: fonts, glyphs, connections
  loop.run(urls);
  viewport.events = viewport.pixels = bar.events = bar.pixels = 0;

  std::vector<double> curlRuns, loopRuns, ours;
  for (int i = 0; i < kRepetitions; ++i) {
    curlRuns.push_back(curl.run());
    loopRuns.push_back(loop.run(urls));
    ours.push_back(extraction(lessons));
  }
  for (const auto* runs : {&curlRuns, &loopRuns, &ours}) {
    for (double s : *runs) {
      if (s <= 0) {
        std::fprintf(stderr, "app_bench: a run of %d lessons failed\n",
                     lessons);
        return false;
      }
    }
  }
  const double runs = kRepetitions;
  std::printf(
      "# %d lessons: extraction %.1f ms, curl %.1f ms, libcurl loop %.1f ms "
      "(medians); per extraction %.0f item-area paints (%.0f pixels), %.0f "
      "scroll bar paints (%.0f pixels)\n",
      lessons, bench::median(ours) * 1e3, bench::median(curlRuns) * 1e3,
      bench::median(loopRuns) * 1e3, viewport.events / runs,
      viewport.pixels / runs, bar.events / runs, bar.pixels / runs);
  const std::string size = std::to_string(lessons);
  bench::printCost("extraction_" + size + "_vs_curl", ours, curlRuns,
                   bench::atMost(1.25));
  bench::printCost("extraction_" + size + "_vs_libcurl_loop", ours, loopRuns,
                   bench::atMost(1.3));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  sample_site::SampleSite site(1000);
  if (!site.start()) return 1;
  setSettingsForTesting(site.siteRoot(), "http://video.example.com/vedio/");
  buildStartWindow();
  platform::setEditText(startWindow().编辑框1, site.courseAddress());
  curl_global_init(CURL_GLOBAL_DEFAULT);
  bool ok = true;
  {
    LibcurlLoop loop;
    for (int lessons : {100, 1000}) ok = benchCourse(site, loop, lessons) && ok;
  }
  curl_global_cleanup();
  return ok ? 0 : 1;
}
