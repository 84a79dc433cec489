// httpRequest against its limit: sequential GETs of a 10 KiB page from a
// loopback server, through httpRequest and through a bare libcurl loop on one
// reused easy handle sending the same lines, in interleaved repetitions.
//
// `http_bench --huge` instead makes one httpRequest of a 256 MiB body in a
// fresh process and prints the peak resident memory as a multiple of the
// body; `http_bench` runs that five times, each in a process of its own.
//
// `http_bench --cookie-flood` makes 40 httpRequest calls, without a cookie
// string of the caller's, to a raw loopback site that redirects each of them
// 20 times and sets 50 new cookies of 4,000 bytes in every answer: the
// client's own cookie store takes all it may keep. It prints the calls made,
// the times of the first and of the last call and the resident growth over
// the calls. The store lives as long as the process, so `http_bench` runs
// that five times, each in a process of its own, and reports the last call's
// time over the first one's. A run stops early once its calls have taken 40 s
// (a store without a bound makes each call slower than the one before, to
// seconds a call); its last call then stands in for the 40th, and the
// figures are lower bounds, marked so. `http_bench --cookie-flood SECONDS`
// makes one run with another budget (0 for none).
#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "bench/resident.h"
#include "platform/testing/loopback_server.h"
#include "web/http_request.h"

namespace {

constexpr std::size_t kPageSize = 10 * 1024;
constexpr std::size_t kHugeSize = std::size_t{256} << 20;
constexpr int kRepetitions = 7;
constexpr int kHugeRuns = 5;

constexpr int kFloodCalls = 40;
constexpr int kFloodRedirects = 20;             // per call: 21 answers
constexpr int kFloodCookiesPerAnswer = 50;      // each with a name of its own
constexpr std::size_t kFloodCookieSize = 4000;  // "name=value"
constexpr double kFloodLastCallAim = 1;         // seconds
// Seconds of calls a run may take: a run whose calls all meet the aim for
// the last call never reaches it.
constexpr double kFloodRunBudget = kFloodCalls * kFloodLastCallAim;
constexpr int kFloodRuns = 5;

loopback::HttpServer& server() {
  static loopback::HttpServer& s = []() -> loopback::HttpServer& {
    static loopback::HttpServer srv;
    static const std::string page = loopback::patternBody(kPageSize);
    srv.server().Get("/page",
                     [](const httplib::Request&, httplib::Response& res) {
                       res.set_content(page, "application/octet-stream");
                     });
    // Made on the fly from one 1 MiB chunk, so that the server's own memory
    // stays out of the client's peak.
    static const std::string chunk = loopback::patternBody(1 << 20);
    srv.server().Get("/huge", [](const httplib::Request&,
                                 httplib::Response& res) {
      res.set_content_provider(
          kHugeSize, "application/octet-stream",
          [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            const std::size_t at = offset % chunk.size();
            sink.write(chunk.data() + at, std::min(length, chunk.size() - at));
            return true;
          });
    });
    srv.start();
    return srv;
  }();
  return s;
}

size_t appendBody(char* p, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(p, size * n);
  return size * n;
}

// One easy handle sending what httpRequest sends, so that only the overhead
// of the routine and its client layer is measured.
class BareLoop {
 public:
  explicit BareLoop(const std::string& url) : easy_(curl_easy_init()) {
    for (const std::string& line :
         {std::string("Accept: */*"), "Referer: " + url,
          std::string("Accept-Language: zh-cn"),
          std::string("Content-Type: application/x-www-form-urlencoded")}) {
      headers_ = curl_slist_append(headers_, line.c_str());
    }
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, defaultUserAgent.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
  }
  ~BareLoop() {
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
  }
  std::size_t get() {
    body_.clear();
    return curl_easy_perform(easy_) == CURLE_OK ? body_.size() : 0;
  }

 private:
  CURL* easy_;
  curl_slist* headers_ = nullptr;
  std::string body_;
};

// The peak resident memory of this process over the body, after one
// httpRequest of the huge body.
int runHuge() {
  const ByteBuffer body = httpRequest(server().url("/huge"));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peak = static_cast<double>(usage.ru_maxrss) * 1024;
  std::printf("%.4f\n", peak / static_cast<double>(kHugeSize));
  return body.size() == kHugeSize ? 0 : 1;
}

// The standard output of this program run with `option` in a fresh process;
// false when it failed.
bool outputOfChild(const char* self, const char* option, std::string& out) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    execl(self, self, option, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  char text[256];
  ssize_t n;
  while ((n = read(pipeFds[0], text, sizeof text)) > 0) {
    out.append(text, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// runHuge() in a fresh process of its own; -1 when it failed.
double hugePeakInChild(const char* self) {
  std::string out;
  if (!outputOfChild(self, "--huge", out) || out.empty()) return -1;
  return std::strtod(out.c_str(), nullptr);
}

// One answer of the flooding site to /flood/<hop>: a 302 to the next hop, or
// after the last redirect a 200 with a small body, setting 50 cookies whose
// names no other answer of the run uses.
std::string floodAnswer(int hop) {
  static std::atomic<long> cookiesSet{0};
  std::string a = hop < kFloodRedirects
                      ? "HTTP/1.1 302 Found\r\nLocation: /flood/" +
                            std::to_string(hop + 1) +
                            "\r\nContent-Length: 0\r\n"
                      : std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n");
  for (int i = 0; i < kFloodCookiesPerAnswer; ++i) {
    const std::string name = "c" + std::to_string(cookiesSet++);
    a += "Set-Cookie: " + name + "=" +
         std::string(kFloodCookieSize - name.size() - 1, 'v') + "; Path=/\r\n";
  }
  a += "\r\n";
  if (hop >= kFloodRedirects) a += "ok";
  return a;
}

// Whether the last request the site saw carried cookies from the store.
bool lastRequestHadCookies(const loopback::RawServer& site) {
  const std::vector<loopback::RawRequest> seen = site.requests();
  if (seen.empty()) return false;
  for (const std::string& line : seen.back().headerLines()) {
    if (line.rfind("Cookie: ", 0) == 0) return true;
  }
  return false;
}

// The flood in this process, its calls stopped after `budget` seconds unless
// that is 0; prints "calls first last growth".
int runCookieFlood(double budget) {
  loopback::RawServer site(
      [](const loopback::RawRequest& r, loopback::RawConnection& c) {
        const std::string path = r.path();
        if (path.rfind("/flood/", 0) != 0) {
          c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
          return;
        }
        c.send(floodAnswer(std::atoi(path.c_str() + 7)));
      });
  // Client start-up and the connection fall outside the first call's time.
  if (httpRequest(site.url("/warm-up")).size() != 2) return 1;
  const std::string url = site.url("/flood/0");
  const long before = bench::residentBytes();
  const auto start = std::chrono::steady_clock::now();
  std::vector<double> times;
  while (
      static_cast<int>(times.size()) < kFloodCalls &&
      (times.empty() || budget <= 0 || bench::secondsSince(start) < budget)) {
    const auto callStart = std::chrono::steady_clock::now();
    const ByteBuffer body = httpRequest(url);
    times.push_back(bench::secondsSince(callStart));
    if (body.size() != 2 || !lastRequestHadCookies(site)) return 1;
    site.clear();  // the site's record of requests is not the client's memory
  }
  std::printf("%zu %.9g %.9g %ld\n", times.size(), times.front(), times.back(),
              bench::residentBytes() - before);
  return 0;
}

// The cookie flood's rows over kFloodRuns fresh processes.
bool reportCookieFlood(const char* self) {
  std::vector<double> first, last, mebibytes;
  int fewestCalls = kFloodCalls;
  for (int run = 0; run < kFloodRuns; ++run) {
    std::string out;
    int calls = 0;
    double head = 0, tail = 0;
    long growth = 0;
    if (!outputOfChild(self, "--cookie-flood", out) ||
        std::sscanf(out.c_str(), "%d %lf %lf %ld", &calls, &head, &tail,
                    &growth) != 4 ||
        head <= 0) {
      std::fprintf(stderr, "http_bench: cookie flood run %d failed\n", run + 1);
      return false;
    }
    std::printf(
        "# cookie flood run %d: %d calls, first %.3f s, last %.3f s, "
        "%.1f MiB\n",
        run + 1, calls, head, tail, growth / 1048576.0);
    std::fflush(stdout);
    fewestCalls = std::min(fewestCalls, calls);
    first.push_back(head);
    last.push_back(tail);
    mebibytes.push_back(growth / 1048576.0);
  }
  const std::string calls =
      fewestCalls == kFloodCalls
          ? "40 calls"
          : "the calls made in " +
                std::to_string(static_cast<int>(kFloodRunBudget)) +
                " s, as few as " + std::to_string(fewestCalls) +
                " of 40: lower bounds";
  bench::printCost("cookie_flood_last_over_first", last, first,
                   bench::atMost(2));
  std::printf(
      "MEMORY cookie_flood %.1f MiB resident growth over %s (median of %d "
      "runs; aim < 96 MiB)\n",
      bench::median(mebibytes), calls.c_str(), kFloodRuns);
  std::printf(
      "TIME cookie_flood_last_call %.3f s min, %.3f s median, first call "
      "%.3f s median (%s; aim < 1 s)\n",
      bench::minimum(last), bench::median(last), bench::median(first),
      calls.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--huge") == 0) return runHuge();
  if (argc > 1 && std::strcmp(argv[1], "--cookie-flood") == 0)
    return runCookieFlood(argc > 2 ? std::strtod(argv[2], nullptr)
                                   : kFloodRunBudget);

  const std::string url = server().url("/page");
  BareLoop bare(url);
  bool whole = true;
  const bench::Timings t = bench::interleave(
      kRepetitions, [&] { whole = bare.get() == kPageSize && whole; },
      [&] { whole = httpRequest(url).size() == kPageSize && whole; }, 0.2);
  if (!whole) {
    std::fprintf(stderr, "http_bench: a body came back short\n");
    return 1;
  }
  std::printf(
      "# 10 KiB GET: httpRequest %.1f us, bare libcurl %.1f us "
      "(medians)\n",
      bench::median(t.measured) * 1e6, bench::median(t.reference) * 1e6);
  bench::printCost("httpRequest_10KiB_vs_libcurl_loop", t.measured, t.reference,
                   bench::atMost(1.25));

  std::vector<double> peaks;
  for (int i = 0; i < kHugeRuns; ++i) {
    const double peak = hugePeakInChild(argv[0]);
    if (peak < 0) {
      std::fprintf(stderr, "http_bench: the 256 MiB request failed\n");
      return 1;
    }
    peaks.push_back(peak);
  }
  // A memory row: the peak over the body it holds, less is better.
  bench::printRatio("peak_rss_of_256MiB_answer_over_body",
                    bench::minimum(peaks), bench::median(peaks),
                    bench::atMost(1.15));
  return reportCookieFlood(argv[0]) ? 0 : 1;
}
