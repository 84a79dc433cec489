// Feeds arbitrary bytes to the address routines: every method and option of
// urlHost, urlPort, urlPath and valueAfterColon. Besides crashes and
// sanitizer reports it checks the properties every address must keep.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "fuzz/fuzz_check.h"
#include "text/text.h"
#include "web/url_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // The first byte picks the options and the walk's step count; the rest is
  // the address. Steps range over negatives and past any label count.
  int levels = 0;
  unsigned flags = 0;
  if (size >= 1) {
    flags = data[0];
    levels = static_cast<int>(static_cast<std::int8_t>(data[0])) / 4;
    ++data;
    --size;
  }
  const Text url(reinterpret_cast<const char*>(data), size);
  const bool mainDomainOnly = flags & 1;
  const bool keepPort = flags & 2;

  const Text host = urlHost(url, mainDomainOnly, keepPort);
  const Text walked = urlHost(url, mainDomainOnly, keepPort, levels);
  // Hosts come out of the address: never longer, always lower case.
  check(host.size() <= url.size() && walked.size() <= url.size());
  check(toLowerText(host) == host && toLowerText(walked) == walked);
  if (!keepPort) {
    check(findText(host, ":") == -1);
    check(findText(walked, ":") == -1);
  }

  // Omitting levels and passing std::nullopt are the same call.
  check(urlHost(url, mainDomainOnly, keepPort, std::nullopt) == host);
  // Huge step counts must finish and leave the whole walked host.
  check(urlHost(url, mainDomainOnly, keepPort, 0x7FFFFFFF) ==
        urlHost(url, mainDomainOnly, keepPort, textLength(url) + 1));

  urlPort(url);

  const Text path = urlPath(url);
  // The object is "/" or a tail of the address that begins with "/".
  check(!path.empty() && path[0] == '/');
  check(path == "/" ||
        (path.size() <= url.size() &&
         url.compare(url.size() - path.size(), path.size(), path) == 0));

  const Text value = valueAfterColon(url);
  check(value.size() <= url.size());
  if (findText(url, ":") == -1) check(value.empty());
  return 0;
}
