// Serves the sample course site on loopback until killed.
//
//   sample_site --lessons N [--port P]
//
// Prints two lines on stdout: the course address to paste into the tool, then
// the site root to build the tool against (SITE_ROOT). Exits 0 on SIGINT or
// SIGTERM, 2 on bad arguments, 1 when the port cannot be bound.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/sample_site.h"

namespace {

// A whole decimal number in [low, high], else -1.
long number(const char* text, long low, long high) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) return -1;
  return value;
}

int usage() {
  std::fprintf(stderr, "usage: sample_site --lessons N [--port P]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long lessons = -1;
  long port = 0;
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && std::strcmp(argv[i], "--lessons") == 0) {
      lessons = number(argv[++i], 0, 1000000);
      if (lessons < 0) return usage();
    } else if (i + 1 < argc && std::strcmp(argv[i], "--port") == 0) {
      port = number(argv[++i], 0, 65535);
      if (port < 0) return usage();
    } else {
      return usage();
    }
  }
  if (lessons < 0) return usage();

  // Signals wait for sigwait() below; the server's threads never see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  sample_site::SampleSite site(static_cast<int>(lessons));
  if (!site.start(static_cast<int>(port))) {
    std::fprintf(stderr, "sample_site: cannot listen on 127.0.0.1:%ld\n", port);
    return 1;
  }
  std::printf("%s\n%s\n", site.courseAddress().c_str(),
              site.siteRoot().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  site.stop();
  return 0;
}
