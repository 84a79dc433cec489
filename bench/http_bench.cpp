// httpRequest against its limit: 1,000 sequential GETs of a 10 KiB page from
// a loopback server, through httpRequest and through a bare libcurl loop on
// one reused easy handle. Prints the ratio of the two.
//
// `http_bench --huge` instead makes one httpRequest of a 256 MiB body and
// exits; run it under /usr/bin/time -v for the peak resident memory.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/testing/loopback_server.h"
#include "web/http_request.h"

namespace {

constexpr std::size_t kPageSize = 10 * 1024;
constexpr std::size_t kHugeSize = std::size_t{256} << 20;
constexpr int kRequests = 1000;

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

double routineSeconds = 0;
double bareSeconds = 0;

void BM_HttpRequest(benchmark::State& state) {
  const Text url = server().url("/page");
  httpRequest(url);  // warm: connection open
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      ByteBuffer body = httpRequest(url);
      bytes += body.size();
      benchmark::DoNotOptimize(body.data());
    }
  }
  routineSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count() /
      static_cast<double>(state.iterations());
  if (bytes != kPageSize * kRequests * state.iterations()) {
    state.SkipWithError("short body");
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_HttpRequest)->Unit(benchmark::kMillisecond)->Iterations(5);

size_t appendBody(char* p, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(p, size * n);
  return size * n;
}

void BM_BareCurlReusedHandle(benchmark::State& state) {
  const std::string url = server().url("/page");
  CURL* e = curl_easy_init();
  std::string body;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &appendBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
  // The same request as httpRequest sends, so that only the overhead of the
  // routine and its client layer is measured.
  curl_easy_setopt(e, CURLOPT_USERAGENT, defaultUserAgent.c_str());
  curl_slist* headers = nullptr;
  for (const std::string& line :
       {std::string("Accept: */*"), "Referer: " + url,
        std::string("Accept-Language: zh-cn"),
        std::string("Content-Type: application/x-www-form-urlencoded")}) {
    headers = curl_slist_append(headers, line.c_str());
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  curl_easy_perform(e);  // warm: connection open
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      body.clear();
      curl_easy_perform(e);
      bytes += body.size();
    }
  }
  bareSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count() /
      static_cast<double>(state.iterations());
  curl_easy_cleanup(e);
  curl_slist_free_all(headers);
  if (bytes != kPageSize * kRequests * state.iterations()) {
    state.SkipWithError("short body");
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_BareCurlReusedHandle)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--huge") == 0) {
    const ByteBuffer body = httpRequest(server().url("/huge"));
    std::printf("httpRequest of a %zu MiB body: %zu bytes\n", kHugeSize >> 20,
                body.size());
    return body.size() == kHugeSize ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (bareSeconds > 0 && routineSeconds > 0) {
    std::printf(
        "1,000 GETs of 10 KiB: httpRequest %.1f ms, bare libcurl "
        "%.1f ms, ratio %.2fx (aim: 1.25x or better)\n",
        routineSeconds * 1e3, bareSeconds * 1e3, routineSeconds / bareSeconds);
  }
  return 0;
}
