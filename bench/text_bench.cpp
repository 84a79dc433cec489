// Text helpers on generated pages of 1 MiB and 64 MiB: findText against
// memmem, collectBetween against a plain memmem loop, utf8ToGbk against one
// direct ICU conversion. After the runs it prints each one's time as a ratio
// to its reference, and the per-byte time at 64 MiB against that at 1 MiB.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "text/marker_cuts.h"
#include "text/text.h"
#include "text/utf8_to_gbk.h"

namespace {

constexpr std::size_t kMiB = 1 << 20;
const std::size_t kSizes[] = {1 * kMiB, 64 * kMiB};

enum class Kind { kAscii, kGbk, kUtf8 };

// Chinese characters in UTF-8 for the mixed pages.
const char* const kHan[] = {"\xE4\xB8\xAD", "\xE6\x96\x87", "\xE8\xAF\xBE",
                            "\xE7\xA8\x8B", "\xE8\xA7\x86", "\xE9\xA2\x91",
                            "\xE7\xAC\xAC", "\xE8\x8A\x82"};

std::string toGbk(const std::string& utf8) {
  std::string out(utf8.size() + 16, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_convert("windows-936", "UTF-8", out.data(),
                                 static_cast<int32_t>(out.size()), utf8.data(),
                                 static_cast<int32_t>(utf8.size()), &status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
  return out;
}

// HTML rows, one lesson link in every `linkEvery`-th row; the mixed kinds
// carry a few Chinese characters in each row.
std::string makePage(std::size_t size, Kind kind, int linkEvery = 8) {
  std::string page = "<html><body>\n";
  unsigned seed = 1;
  int row = 0;
  while (page.size() < size) {
    seed = seed * 1103515245u + 12345u;
    page += "<div class=\"row\"><span>";
    if (kind == Kind::kAscii) {
      page += "lesson title";
    } else {
      for (int i = 0; i < 4; ++i) page += kHan[(seed >> (8 + 3 * i)) & 7];
    }
    page += "</span>";
    if (++row % linkEvery == 0) {
      page += "<a href=\"http://site/?mod=course&id=" +
              std::to_string(seed % 100000) + "\" class=\"l\">go</a>";
    }
    page += "</div>\n";
  }
  page.resize(size);
  if (kind == Kind::kGbk) page = toGbk(page);
  return page;
}

const std::string& page(std::size_t size, Kind kind, int linkEvery = 8) {
  static std::map<std::tuple<std::size_t, Kind, int>, std::string> pages;
  auto key = std::make_tuple(size, kind, linkEvery);
  auto it = pages.find(key);
  if (it == pages.end()) {
    it = pages.emplace(key, makePage(size, kind, linkEvery)).first;
  }
  return it->second;
}

const Text kAbsent = "<a href=\"http://elsewhere/";

void BM_FindText(benchmark::State& state, Kind kind) {
  const Text& text = page(static_cast<std::size_t>(state.range(0)), kind);
  for (auto _ : state) {
    benchmark::DoNotOptimize(findText(text, kAbsent));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}

void BM_Memmem(benchmark::State& state, Kind kind) {
  const Text& text = page(static_cast<std::size_t>(state.range(0)), kind);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        memmem(text.data(), text.size(), kAbsent.data(), kAbsent.size()));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}

const Text kLinkLeft = "<a href=\"";
const Text kLinkRight = "\" ";

void BM_CollectBetween(benchmark::State& state, int linkEvery) {
  const Text& text =
      page(static_cast<std::size_t>(state.range(0)), Kind::kGbk, linkEvery);
  TextArray links;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        collectBetween(text, kLinkLeft, kLinkRight, links));
  }
  state.counters["links"] = static_cast<double>(links.size());
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}

// The same links, case-sensitive and untrimmed, with memmem.
void BM_CollectMemmem(benchmark::State& state, int linkEvery) {
  const Text& text =
      page(static_cast<std::size_t>(state.range(0)), Kind::kGbk, linkEvery);
  TextArray links;
  for (auto _ : state) {
    links.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    for (;;) {
      const char* l = static_cast<const char*>(
          memmem(p, end - p, kLinkLeft.data(), kLinkLeft.size()));
      if (l == nullptr) break;
      const char* start = l + kLinkLeft.size();
      const char* r = static_cast<const char*>(
          memmem(start, end - start, kLinkRight.data(), kLinkRight.size()));
      if (r == nullptr) break;
      links.emplace_back(start, r);
      p = r;
    }
    benchmark::DoNotOptimize(links.data());
  }
  state.counters["links"] = static_cast<double>(links.size());
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}

void BM_Utf8ToGbk(benchmark::State& state) {
  const Text& text =
      page(static_cast<std::size_t>(state.range(0)), Kind::kUtf8);
  const ByteBuffer bytes(text.begin(), text.end());
  for (auto _ : state) {
    benchmark::DoNotOptimize(utf8ToGbk(bytes));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}

// One ucnv_convert call into a buffer made once, outside the loop.
void BM_IcuConvert(benchmark::State& state) {
  const Text& text =
      page(static_cast<std::size_t>(state.range(0)), Kind::kUtf8);
  const ByteBuffer bytes(text.begin(), text.end());
  std::string out(bytes.size() + 16, '\0');
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    benchmark::DoNotOptimize(ucnv_convert(
        "windows-936", "UTF-8", out.data(), static_cast<int32_t>(out.size()),
        reinterpret_cast<const char*>(bytes.data()),
        static_cast<int32_t>(bytes.size()), &status));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}

// The same call into a new output buffer each time, as a caller producing a
// fresh Text would make it.
void BM_IcuConvertFresh(benchmark::State& state) {
  const Text& text =
      page(static_cast<std::size_t>(state.range(0)), Kind::kUtf8);
  const ByteBuffer bytes(text.begin(), text.end());
  for (auto _ : state) {
    std::string out(bytes.size() + 16, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_convert("windows-936", "UTF-8", out.data(),
                                   static_cast<int32_t>(out.size()),
                                   reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<int32_t>(bytes.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}

void registerAll() {
  auto sizes = [](benchmark::internal::Benchmark* b) {
    for (std::size_t s : kSizes) b->Arg(static_cast<int64_t>(s));
    b->Unit(benchmark::kMillisecond);
  };
  sizes(benchmark::RegisterBenchmark("findText/ascii", BM_FindText,
                                     Kind::kAscii));
  sizes(benchmark::RegisterBenchmark("memmem/ascii", BM_Memmem, Kind::kAscii));
  sizes(benchmark::RegisterBenchmark("findText/gbk", BM_FindText, Kind::kGbk));
  sizes(benchmark::RegisterBenchmark("memmem/gbk", BM_Memmem, Kind::kGbk));
  // A link in every 12th row: about 100,000 links in the 64 MiB page and
  // 1,550 in the 1 MiB one.
  sizes(benchmark::RegisterBenchmark("collectBetween", BM_CollectBetween, 12));
  sizes(benchmark::RegisterBenchmark("collectMemmem", BM_CollectMemmem, 12));
  sizes(benchmark::RegisterBenchmark("utf8ToGbk", BM_Utf8ToGbk));
  sizes(benchmark::RegisterBenchmark("icuConvert", BM_IcuConvert));
  sizes(benchmark::RegisterBenchmark("icuConvert/fresh", BM_IcuConvertFresh));
}

// Keeps the time per iteration of every run, by name.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

void printSummary(const std::map<std::string, double>& times) {
  auto at = [&](const std::string& name, std::size_t size) {
    auto it = times.find(name + "/" + std::to_string(size));
    return it == times.end() ? 0.0 : it->second;
  };
  const std::pair<const char*, const char*> pairs[] = {
      {"findText/ascii", "memmem/ascii"},
      {"findText/gbk", "memmem/gbk"},
      {"collectBetween", "collectMemmem"},
      {"utf8ToGbk", "icuConvert"},
      {"utf8ToGbk", "icuConvert/fresh"}};
  std::printf("\n%-24s %-22s %12s %12s %14s\n", "benchmark", "reference",
              "speed 1MiB", "speed 64MiB", "per-byte 64/1");
  for (const auto& [name, reference] : pairs) {
    const double small = at(name, kSizes[0]);
    const double large = at(name, kSizes[1]);
    const double refSmall = at(reference, kSizes[0]);
    const double refLarge = at(reference, kSizes[1]);
    if (small == 0 || large == 0 || refSmall == 0 || refLarge == 0) continue;
    // Speed relative to the reference: reference time / own time.
    std::printf("%-24s %-22s %11.2fx %11.2fx %13.2fx\n", name, reference,
                refSmall / small, refLarge / large,
                (large / static_cast<double>(kSizes[1])) /
                    (small / static_cast<double>(kSizes[0])));
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter.times);
  benchmark::Shutdown();
  return 0;
}
