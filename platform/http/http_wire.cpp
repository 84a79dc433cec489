// Wire-format helpers of the HTTP client: status line, token, host, header
// lines.
#include "platform/http/http_wire.h"

#include <cstring>

#include "base/ascii.h"

namespace platform {
namespace {

// The bytes of `s` without the spaces and tabs around them.
std::string_view trimBlanks(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string_view();
  // The last search cannot fail here, since a byte that is not blank was found above.
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Takes the next line of a block with CR LF line ends off its front; the
// last line needs no CR LF.
std::string_view takeLine(std::string_view& block) {
  const std::size_t end = block.find("\r\n");
  const std::string_view line = block.substr(0, end);
  // Drops the CR LF along with the line. A non-empty block therefore shrinks on each call, which
  // is what ends the loops below. "A\r\nB" yields "A" and leaves "B".
  block.remove_prefix(end == std::string_view::npos ? block.size() : end + 2);
  return line;
}

}  // namespace

// Reads the three digits after the first space: in "HTTP/1.1 404 Not Found" the space is at 8 and
// the digits at 9 to 11. Returns 0 when there is no space, fewer than three bytes follow it, or
// one of them is not a digit.
int statusCode(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  int code = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

bool isToken(std::string_view verb) {
  if (verb.empty()) return false;
  for (char c : verb) {
    const auto b = static_cast<unsigned char>(c);
    // Refuses controls, space, DEL, bytes beyond ASCII and the separators, so "GET /" fails at its
    // space.
    if (b <= 0x20 || b >= 0x7F || std::strchr("()<>@,;:\\\"/[]?={}", c)) {
      return false;
    }
  }
  return true;
}

// Returns the host as it is written in an address, or an empty string when it is refused. A colon
// outside brackets marks an IPv6 literal, which gains them: "::1" becomes "[::1]".
std::string addressHost(std::string_view host) {
  auto allOf = [](std::string_view s, const char* extra) {
    if (s.empty()) return false;
    for (char c : s) {
      const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9');
      if (!alnum && std::strchr(extra, c) == nullptr) return false;
    }
    return true;
  };
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    return allOf(host.substr(1, host.size() - 2), ":.") ? std::string(host)
                                                        : std::string();
  }
  if (host.find(':') != std::string_view::npos) {
    if (!allOf(host, ":.")) return std::string();
    std::string bracketed(1, '[');
    bracketed.append(host).push_back(']');
    return bracketed;
  }
  return allOf(host, "-._") ? std::string(host) : std::string();
}

std::vector<std::string> headerLines(const char* headers, std::uint32_t n) {
  std::vector<std::string> lines;
  bool accept = false, contentType = false, expect = false,
       proxyConnection = false;
  std::string_view block =
      headers != nullptr ? std::string_view(headers, n) : std::string_view();
  while (!block.empty()) {
    std::string_view line = takeLine(block);
    // Cuts at a stray CR, LF or zero byte, so one entry cannot carry a second header line. The
    // explicit length 3 keeps the zero byte in the search set.
    line = line.substr(0, line.find_first_of(std::string_view("\r\n\0", 3)));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // These flags record names the caller gave, even with a blank value, so that no removal line
    // is added for them below.
    accept = accept || base::asciiStartsWithIgnoreCase(line, "Accept:");
    contentType =
        contentType || base::asciiStartsWithIgnoreCase(line, "Content-Type:");
    expect = expect || base::asciiStartsWithIgnoreCase(line, "Expect:");
    proxyConnection = proxyConnection || base::asciiStartsWithIgnoreCase(
                                             line, "Proxy-Connection:");
    const std::string_view value = line.substr(colon + 1);
    if (value.find_first_not_of(" \t") == std::string_view::npos) {
      // libcurl drops "Name:" with a blank value; "Name;" sends "Name:".
      lines.push_back(std::string(line.substr(0, colon)) + ";");
    } else {
      lines.emplace_back(line);
    }
  }
  // "Name:" alone removes a line libcurl would add by itself.
  if (!accept) lines.emplace_back("Accept:");
  if (!contentType) lines.emplace_back("Content-Type:");
  if (!expect) lines.emplace_back("Expect:");
  if (!proxyConnection) lines.emplace_back("Proxy-Connection:");
  return lines;
}

// Compares names without regard to case and ignores blanks before the colon: "Cookie : a" matches
// "Cookie". A line without a colon never matches.
bool hasHeaderName(std::string_view line, std::string_view name) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view lineName = line.substr(0, colon);
  while (!lineName.empty() &&
         (lineName.back() == ' ' || lineName.back() == '\t')) {
    lineName.remove_suffix(1);
  }
  return base::asciiEqualsIgnoreCase(lineName, name);
}

std::vector<std::string> linesForHop(std::vector<std::string> lines,
                                     const HopTarget& to) {
  std::erase_if(lines, [&](const std::string& line) {
    // headerLines spells a blank value "Name;".
    std::string named = line;
    // Restores the colon that hasHeaderName needs, in a copy, so the kept line stays as it was.
    // "Cookie;" is tested as "Cookie:", while "X: a;" already has a colon and is left alone.
    if (named.find(':') == std::string::npos && named.ends_with(';')) {
      named.back() = ':';
    }
    // Credentials are bound to their target: Authorization needs the same origin, Cookie only the
    // same host. Proxy-Authorization also survives a change of host when the hop goes through a
    // plain proxy.
    return (!to.sameOrigin && hasHeaderName(named, "Authorization")) ||
           (!to.sameHost && hasHeaderName(named, "Cookie")) ||
           (!to.sameHost && !to.throughPlainProxy &&
            hasHeaderName(named, "Proxy-Authorization"));
  });
  return lines;
}

namespace {

// Whether a comma-separated list of transfer codings names any but chunked.
bool namesCodingBesidesChunked(std::string_view list) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view coding = trimBlanks(list.substr(0, comma));
    // Empty list items are skipped: ", chunked" gives false, "gzip, chunked" gives true.
    if (!coding.empty() && !base::asciiEqualsIgnoreCase(coding, "chunked")) {
      return true;
    }
    list.remove_prefix(comma == std::string_view::npos ? list.size()
                                                       : comma + 1);
  }
  return false;
}

}  // namespace

bool hasTransferCodingBesidesChunked(std::string_view block) {
  while (!block.empty()) {
    const std::string_view line = takeLine(block);
    // Goes through repeated header lines too. A match guarantees a colon, so the find cannot miss.
    if (hasHeaderName(line, "Transfer-Encoding") &&
        namesCodingBesidesChunked(line.substr(line.find(':') + 1))) {
      return true;
    }
  }
  return false;
}

std::optional<std::uint64_t> contentLength(std::string_view block,
                                           std::uint64_t limit) {
  while (!block.empty()) {
    const std::string_view line = takeLine(block);
    if (!base::asciiStartsWithIgnoreCase(line, "Content-Length:")) continue;
    // 15 is the length of "Content-Length:". The first such line decides; later ones are not read.
    const std::string_view value = trimBlanks(line.substr(15));
    if (value.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : value) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
      // Checking after each digit stops a long number early, before it can wrap, provided `limit`
      // is below a tenth of the 64-bit range. With a limit of 100, "1234" ends at 123.
      if (n > limit) return std::nullopt;
    }
    return n;
  }
  return std::nullopt;
}

}  // namespace platform
