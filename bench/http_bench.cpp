// httpRequest against its limit: sequential GETs of a 10 KiB page from a
// loopback server, through httpRequest and through a bare libcurl loop on one
// reused easy handle sending the same lines, in interleaved repetitions.
//
// `http_bench --huge` instead makes one httpRequest of a 256 MiB body in a
// fresh process and prints the peak resident memory as a multiple of the
// body; `http_bench` runs that five times, each in a process of its own.
#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "platform/testing/loopback_server.h"
#include "web/http_request.h"

namespace {

constexpr std::size_t kPageSize = 10 * 1024;
constexpr std::size_t kHugeSize = std::size_t{256} << 20;
constexpr int kRepetitions = 7;
constexpr int kHugeRuns = 5;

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

// runHuge() in a fresh process of its own; -1 when it failed.
double hugePeakInChild(const char* self) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    execl(self, self, "--huge", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char text[64] = {};
  const ssize_t n = read(out[0], text, sizeof text - 1);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::strtod(text, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--huge") == 0) return runHuge();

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
  return 0;
}
