// The text routines against references doing the same work, as RATIO lines
// (bench/ratio.h), every figure the reference's time over the routine's:
//
// - utf8ToGbk on a mixed HTML page and on a page of Chinese text only,
//   against one ICU conversion (ucnv_convert) into a fresh buffer, from
//   1 KiB to 256 MiB; and the routine's time per byte at 256 MiB over that
//   at 1 MiB, which should stay near 1.
// - findText against memmem and std::string_view::find, on an ASCII page
//   and a GBK page, for a text that is not there.
// - collectBetween against a plain memmem loop, on a page with a link in
//   every 12th row and on one with a link in every row.
//
// Each case and size runs in a process of its own (this program started
// again with --one), so that the heap that an earlier case left behind does
// not serve a later one. `text_bench [part of a name]` runs the cases whose
// name holds it; `text_bench --one <case> <bytes>` runs one.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratio.h"
#include "text/marker_cuts.h"
#include "text/text.h"
#include "text/utf8_to_gbk.h"

namespace {

constexpr std::size_t kKiB = 1 << 10;
constexpr std::size_t kMiB = 1 << 20;

enum class Kind { kAscii, kGbk, kUtf8, kChineseUtf8 };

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

// Lines of 40 ideographs drawn from all of U+4E00-U+9FA5, in UTF-8.
std::string makeChinesePage(std::size_t size) {
  std::string page;
  page.reserve(size + 128);
  unsigned seed = 1;
  while (page.size() < size) {
    for (int i = 0; i < 40; ++i) {
      seed = seed * 1103515245u + 12345u;
      const unsigned c = 0x4E00 + (seed >> 8) % (0x9FA6 - 0x4E00);
      page += static_cast<char>(0xE0 | (c >> 12));
      page += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      page += static_cast<char>(0x80 | (c & 0x3F));
    }
    page += '\n';
  }
  page.resize(size);
  return page;
}

// HTML rows, one lesson link in every `linkEvery`-th row; the mixed kinds
// carry a few Chinese characters in each row.
std::string makePage(std::size_t size, Kind kind, int linkEvery = 8) {
  if (kind == Kind::kChineseUtf8) return makeChinesePage(size);
  std::string page = "<html><body>\n";
  page.reserve(size + 256);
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

const Text kAbsent = "<a href=\"http://elsewhere/";
const Text kLinkLeft = "<a href=\"";
const Text kLinkRight = "\" ";

// One ucnv_convert call into a new buffer, uncleared, as large as ICU may
// need: the least that a caller making a new text from ICU has to do.
void icuIntoFreshBuffer(const ByteBuffer& bytes) {
  const std::size_t capacity = bytes.size() + 16;
  const auto out = std::make_unique_for_overwrite<char[]>(capacity);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_convert("windows-936", "UTF-8", out.get(),
                                 static_cast<int32_t>(capacity),
                                 reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<int32_t>(bytes.size()), &status);
  benchmark::DoNotOptimize(n);
  benchmark::DoNotOptimize(out.get());
}

bench::Timings utf8ToGbkAgainstIcu(Kind kind, std::size_t size, int reps) {
  const std::string page = makePage(size, kind);
  const ByteBuffer bytes(page.begin(), page.end());
  return bench::interleave(
      reps, [&] { icuIntoFreshBuffer(bytes); },
      [&] { benchmark::DoNotOptimize(utf8ToGbk(bytes).data()); });
}

bench::Timings findTextAgainst(Kind kind, bool stringView, std::size_t size,
                               int reps) {
  const Text text = makePage(size, kind);
  auto reference = [&] {
    if (stringView) {
      benchmark::DoNotOptimize(std::string_view(text).find(kAbsent));
    } else {
      benchmark::DoNotOptimize(
          memmem(text.data(), text.size(), kAbsent.data(), kAbsent.size()));
    }
  };
  return bench::interleave(reps, reference, [&] {
    benchmark::DoNotOptimize(findText(text, kAbsent));
  });
}

// The same links as collectBetween finds, case-sensitive and untrimmed.
void collectWithMemmem(const Text& text, TextArray& links) {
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

bench::Timings collectAgainstMemmem(int linkEvery, std::size_t size, int reps) {
  const Text text = makePage(size, Kind::kGbk, linkEvery);
  TextArray links;
  return bench::interleave(
      reps, [&] { collectWithMemmem(text, links); },
      [&] {
        benchmark::DoNotOptimize(
            collectBetween(text, kLinkLeft, kLinkRight, links));
      });
}

using Run = std::function<bench::Timings(std::size_t size, int reps)>;

struct Case {
  std::string name;  // routine/page:reference
  std::vector<std::size_t> sizes;
  Run run;
  std::map<std::size_t, bench::Aim> aims;  // by size
  bool perByte;  // also the routine's time per byte, 256 MiB over 1 MiB
};

const std::vector<Case>& cases() {
  using namespace std::placeholders;
  const std::vector<std::size_t> all = {kKiB, 64 * kKiB, kMiB, 64 * kMiB,
                                        256 * kMiB};
  const std::vector<std::size_t> three = {kKiB, kMiB, 64 * kMiB};
  static const std::vector<Case> list = {
      {"utf8ToGbk/mixed:icuFreshBuffer",
       all,
       std::bind(utf8ToGbkAgainstIcu, Kind::kUtf8, _1, _2),
       {{kMiB, bench::atLeast(0.9)}, {64 * kMiB, bench::atLeast(0.9)}},
       true},
      {"utf8ToGbk/chinese:icuFreshBuffer",
       all,
       std::bind(utf8ToGbkAgainstIcu, Kind::kChineseUtf8, _1, _2),
       {{kMiB, bench::atLeast(0.8)}, {64 * kMiB, bench::atLeast(0.8)}},
       true},
      {"findText/ascii:memmem",
       three,
       std::bind(findTextAgainst, Kind::kAscii, false, _1, _2),
       {},
       false},
      {"findText/gbk:memmem",
       three,
       std::bind(findTextAgainst, Kind::kGbk, false, _1, _2),
       {},
       false},
      {"findText/gbk:stringViewFind",
       three,
       std::bind(findTextAgainst, Kind::kGbk, true, _1, _2),
       {},
       false},
      {"collectBetween/linkEvery12thRow:memmemLoop",
       three,
       std::bind(collectAgainstMemmem, 12, _1, _2),
       {},
       false},
      {"collectBetween/linkEveryRow:memmemLoop",
       three,
       std::bind(collectAgainstMemmem, 1, _1, _2),
       {},
       false},
  };
  return list;
}

std::string sizeName(std::size_t size) {
  return size >= kMiB ? std::to_string(size / kMiB) + "MiB"
                      : std::to_string(size / kKiB) + "KiB";
}

// A row's name with the size after the page: "utf8ToGbk/mixed/1MiB:icu".
std::string rowName(const std::string& name, const std::string& size) {
  const std::size_t colon = name.find(':');
  return name.substr(0, colon) + "/" + size + name.substr(colon);
}

// In the process of its own: the RATIO line of one case and size, and a
// TIMES line with the routine's minimum and median seconds per call.
int runOne(const std::string& name, std::size_t size) {
  for (const Case& c : cases()) {
    if (c.name != name) continue;
    const int reps = size >= 64 * kMiB ? 5 : 7;
    const bench::Timings t = c.run(size, reps);
    const auto aim = c.aims.find(size);
    bench::printSpeed(rowName(name, sizeName(size)), t,
                      aim == c.aims.end() ? bench::Aim{} : aim->second);
    std::printf("TIMES %.9g %.9g\n", bench::minimum(t.measured),
                bench::median(t.measured));
    return 0;
  }
  std::fprintf(stderr, "text_bench: no case %s\n", name.c_str());
  return 1;
}

// Runs one case and size in a new process; passes its RATIO line on and
// returns its TIMES figures (zeros when it failed).
std::pair<double, double> runApart(const std::string& self, const Case& c,
                                   std::size_t size) {
  const std::string command =
      "'" + self + "' --one '" + c.name + "' " + std::to_string(size);
  FILE* child = popen(command.c_str(), "r");
  std::pair<double, double> times{0, 0};
  if (child == nullptr) return times;
  char line[512];
  while (std::fgets(line, sizeof line, child) != nullptr) {
    if (std::strncmp(line, "TIMES ", 6) == 0) {
      std::sscanf(line + 6, "%lf %lf", &times.first, &times.second);
    } else {
      std::fputs(line, stdout);
      std::fflush(stdout);
    }
  }
  if (pclose(child) != 0) times = {0, 0};
  return times;
}

int runAll(const std::string& self, const std::string& filter) {
  for (const Case& c : cases()) {
    if (c.name.find(filter) == std::string::npos) continue;
    std::map<std::size_t, std::pair<double, double>> times;
    for (std::size_t size : c.sizes) times[size] = runApart(self, c, size);
    if (!c.perByte) continue;
    const auto small = times[kMiB];
    const auto large = times[256 * kMiB];
    if (small.first <= 0 || large.first <= 0) continue;
    const double bytes = static_cast<double>(256 * kMiB / kMiB);
    bench::printRatio(
        rowName(c.name.substr(0, c.name.find(':')) + ":1MiB", "perByte256MiB"),
        large.first / bytes / small.first, large.second / bytes / small.second,
        bench::atMost(1.25));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--one") == 0) {
    return runOne(argv[2], std::strtoull(argv[3], nullptr, 10));
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;
  return runAll(self, argc > 1 ? argv[1] : "");
}
