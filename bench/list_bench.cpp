// Appending 100,000 rows to the list of the real window (offscreen), as an
// extraction does: insert, the two texts, processEvents. The figure is the
// time per row over the last 10,000 rows against the time per row over the
// first 10,000 of the same run (the reference, timed first): 1.0 when
// appending stays linear. Each run goes in a fresh process (the heap and the
// list of one run would shape the next); the row gives the ratio of the
// minimum and of the median times over the runs. The resident memory the
// rows add is reported per row on a MEMORY line.
//
// `list_bench --one` makes one run and prints "first last bytes": the two
// per-row times in seconds and the resident growth in bytes.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/start_window.h"
#include "bench/ratio.h"
#include "bench/resident.h"
#include "platform/window/window_runtime.h"

namespace {

constexpr int kRows = 100000;
constexpr int kBlock = 10000;
constexpr int kRuns = 5;

// One run in this process; prints its three figures.
int runOnce(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  buildStartWindow();
  const platform::ListView list = startWindow().超级列表框1;
  platform::processEvents();
  const std::string address =
      "http://video.example.com/vedio/0/12/34/"
      "0123456789abcdef0123456789abcdef.mp4";
  const long before = bench::residentBytes();
  std::vector<double> blocks;
  auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= kRows; ++i) {
    const int row = platform::insertListItem(list);
    platform::setListItemText(list, row, 0, std::to_string(i));
    platform::setListItemText(list, row, 1, address);
    platform::processEvents();
    if (i % kBlock == 0) {
      blocks.push_back(bench::secondsSince(start) / kBlock);
      start = std::chrono::steady_clock::now();
    }
  }
  const long growth = bench::residentBytes() - before;
  if (platform::listItemCount(list) != kRows) return 1;
  std::printf("%.9g %.9g %ld\n", blocks.front(), blocks.back(), growth);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--one") == 0)
    return runOnce(argc, argv);
  std::vector<double> first, last, bytesPerRow;
  // The toolkit's start-up notes on standard error are not wanted here.
  const std::string command = std::string(argv[0]) + " --one 2>/dev/null";
  for (int run = 0; run < kRuns; ++run) {
    FILE* child = popen(command.c_str(), "r");
    double head = 0, tail = 0;
    long growth = 0;
    const bool read =
        child && std::fscanf(child, "%lf %lf %ld", &head, &tail, &growth) == 3;
    if (!child || pclose(child) != 0 || !read || head <= 0) {
      std::fprintf(stderr, "list_bench: run %d failed\n", run + 1);
      return 1;
    }
    first.push_back(head);
    last.push_back(tail);
    bytesPerRow.push_back(static_cast<double>(growth) / kRows);
  }
  std::printf(
      "# per row: first 10,000 rows %.1f us, last 10,000 %.1f us "
      "(medians)\n",
      bench::median(first) * 1e6, bench::median(last) * 1e6);
  bench::printRatio("list_append_last_vs_first_10k",
                    bench::minimum(last) / bench::minimum(first),
                    bench::median(last) / bench::median(first),
                    bench::atMost(1.25));
  std::printf(
      "MEMORY list_append %.0f bytes per row (resident growth over "
      "100,000 rows, median of %d runs)\n",
      bench::median(bytesPerRow), kRuns);
  return 0;
}
