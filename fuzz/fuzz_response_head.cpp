// Feeds arbitrary network bytes to the HTTP client's own handling of them:
// the response-head parser (interim answers, the final block, trailers and
// its byte bound, the refusal of transfer codings) in random piece sizes, the
// status line, and the split of a header block into the lines that go out
// (to the caller's host and to others).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/http/http_wire.h"
#include "platform/http/response_head.h"

namespace {

// Small enough that the bound is often passed.
constexpr std::size_t kMaxBytes = 4096;

struct Parsed {
  bool ok = true;
  bool complete = false;
  std::string block;
};

// Feeds `stream` in lines ended by LF, as libcurl does, or, with a non-zero
// `seed`, in pieces of 1 to 64 bytes drawn from it.
Parsed parse(std::string_view stream, std::uint32_t seed) {
  platform::ResponseHeadParser parser(kMaxBytes);
  Parsed out;
  while (!stream.empty() && out.ok) {
    std::size_t n;
    if (seed != 0) {
      seed = seed * 1103515245u + 12345u;
      n = 1 + (seed >> 16) % 64;
    } else {
      const std::size_t lf = stream.find('\n');
      n = lf == std::string_view::npos ? stream.size() : lf + 1;
    }
    n = std::min(n, stream.size());
    out.ok = parser.feed(stream.substr(0, n));
    stream.remove_prefix(n);
  }
  out.complete = parser.complete();
  out.block = parser.block();
  return out;
}

// Each line of the block is non-empty and ends with CR LF; no other LF.
void checkBlock(const std::string& block) {
  std::size_t start = 0;
  while (start < block.size()) {
    const std::size_t lf = block.find('\n', start);
    check(lf != std::string::npos && lf > start + 1 && block[lf - 1] == '\r');
    start = lf + 1;
  }
}

void checkHeaderLines(std::string_view stream) {
  const std::vector<std::string> lines = platform::headerLines(
      stream.data(), static_cast<std::uint32_t>(stream.size()));
  for (const std::string& line : lines) {
    check(line.find_first_of(std::string_view("\r\n\0", 3)) ==
          std::string::npos);
    check(line.find(':') != std::string::npos || line.back() == ';');
  }
  for (const std::string& line : platform::linesForHop(lines, {false, false})) {
    check(!platform::hasHeaderName(line, "Cookie"));
    check(!platform::hasHeaderName(line, "Authorization"));
    check(!platform::hasHeaderName(line, "Proxy-Authorization"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 1 || size > 2 * kMaxBytes) return 0;
  const std::uint32_t seed = data[0] | 1u;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1,
                                size - 1);

  const Parsed lines = parse(stream, 0);
  const Parsed pieces = parse(stream, seed);
  // Within the bound only a final block with a transfer coding besides
  // chunked ends the transfer, and such a block always does.
  if (stream.size() <= kMaxBytes) {
    check(lines.ok != (lines.complete &&
                       platform::hasTransferCodingBesidesChunked(lines.block)));
  }
  check(pieces.ok == lines.ok);
  if (lines.ok) {
    // The piece sizes change nothing.
    check(pieces.complete == lines.complete);
    check(pieces.block == lines.block);
  }
  checkBlock(lines.block);
  checkBlock(pieces.block);
  check(lines.block.size() <= 2 * stream.size());
  if (lines.complete) {
    const int code = platform::statusCode(lines.block);
    check(code < 100 || code >= 200);
  }
  checkHeaderLines(stream);
  return 0;
}
