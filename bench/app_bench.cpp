// A 1,000-lesson course from the sample site, from the click on the button to
// the last row, in the real window on the offscreen platform, against the
// curl program fetching the same 1,001 addresses one after another in one
// process (the limit: the same requests with nothing else around them).
#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPaintEvent>
#include <QPushButton>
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
#include "platform/window_runtime.h"
#include "platform/window_runtime_testing.h"
#include "tools/sample_site.h"

namespace {

constexpr int kLessons = 1000;
sample_site::SampleSite* site = nullptr;
std::vector<double> extractionSeconds;
std::vector<double> curlSeconds;

// Counts the paint events a widget gets and the pixels they cover, to show
// how much of the list each appended row repaints.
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

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_ExtractionInWindow(benchmark::State& state) {
  QWidget* button = platform::testing::widgetOf(startWindow().按钮1);
  auto* list = static_cast<QAbstractScrollArea*>(
      platform::testing::widgetOf(startWindow().超级列表框1));
  PaintCounter viewportPaints(list->viewport());
  PaintCounter scrollBarPaints(list->verticalScrollBar());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    QTest::mouseClick(button, Qt::LeftButton);
    extractionSeconds.push_back(secondsSince(start));
  }
  const int rows = platform::listItemCount(startWindow().超级列表框1);
  state.counters["rows"] = rows;
  // Per extraction: paint events of the item area and the pixels they cover,
  // and paint events of the vertical scroll bar.
  const double runs = static_cast<double>(state.iterations());
  state.counters["viewportPaints"] =
      static_cast<double>(viewportPaints.events) / runs;
  state.counters["viewportPixels"] =
      static_cast<double>(viewportPaints.pixels) / runs;
  state.counters["scrollBarPaints"] =
      static_cast<double>(scrollBarPaints.events) / runs;
  if (rows != kLessons) state.SkipWithError("not every lesson was listed");
}

void BM_CurlSameAddresses(benchmark::State& state) {
  // The directory first (it sets the session cookie), then every lesson.
  const std::string config = "/tmp/courselinks-bench-curl.cfg";
  {
    std::ofstream out(config);
    out << "silent\ncookie = \"/dev/null\"\n";
    const std::string directory = site->siteRoot() +
                                  "?mod=course&act=show&do=dirBrief&sid=12&"
                                  "courseid=34&r=0.27450832135372777";
    out << "url = \"" << directory << "\"\noutput = \"/dev/null\"\n";
    for (int i = 1; i <= kLessons; ++i)
      out << "url = \"" << site->lessonAddress(i)
          << "\"\noutput = \"/dev/null\"\n";
  }
  const std::string command = "curl -K " + config;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    curlSeconds.push_back(secondsSince(start));
  }
  std::remove(config.c_str());
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

BENCHMARK(BM_ExtractionInWindow)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CurlSameAddresses)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  sample_site::SampleSite sampleSite(kLessons);
  if (!sampleSite.start()) return 1;
  site = &sampleSite;
  setSettingsForTesting(sampleSite.siteRoot(),
                        "http://video.example.com/vedio/");
  buildStartWindow();
  platform::setEditText(startWindow().编辑框1, sampleSite.courseAddress());

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double ours = median(extractionSeconds);
  const double limit = median(curlSeconds);
  if (ours > 0 && limit > 0)
    std::printf(
        "extraction %.3f s, curl %.3f s: %.2fx the curl time (aim: 1.25x or "
        "better)\n",
        ours, limit, ours / limit);
  return 0;
}
