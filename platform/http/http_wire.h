// Wire-format helpers of the HTTP client: reading a status line, checking a
// method name, turning a host into its address form and a caller's header
// block into the lines handed to libcurl. Pure functions over bytes.
//
// Used from the user-interface thread only; nothing here takes a lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The three-digit status code after the first space of a status line, or 0
// when no space is followed by three digits. Bytes after the code are not
// looked at. statusCode("HTTP/1.1 404 Not Found") == 404;
// statusCode("HTTP/1.1 20") == 0.
int statusCode(std::string_view statusLine);

// True when `verb` is a non-empty HTTP token: bytes 0x21..0x7E other than
// the separators ()<>@,;:\"/[]?={}. isToken("PROPFIND") is true,
// isToken("GE T") false.
bool isToken(std::string_view verb);

// The host as it goes into an address: a DNS name or IPv4 address of ASCII
// letters, digits, "-", "." and "_" unchanged, an IPv6 literal of hex digits,
// ":" and "." bracketed (brackets given or not). Empty for anything else, so
// that no other byte reaches an address. addressHost("::1") == "[::1]";
// addressHost("a/b") == "".
std::string addressHost(std::string_view host);

// The `n` bytes at `headers` (null: none) as libcurl custom header lines, in
// their order: the block is split at CR LF only, and each line is cut at its
// first lone CR, lone LF or zero byte, the rest of the line dropped, so that
// no byte of the block can start a line of its own (a cookie value a site
// set with a CR in it among them); then empty lines and lines without ":"
// are dropped. A line
// whose value is blank goes out as "Name;" (libcurl's spelling of an empty
// value). Then "Accept:", "Content-Type:", "Expect:" and "Proxy-Connection:"
// are added for each name the block lacks, which keeps libcurl from sending
// a line of its own. The block "X: 1\r\nAccept: a\rB: 2" gives {"X: 1",
// "Accept: a", "Content-Type:", "Expect:", "Proxy-Connection:"}.
std::vector<std::string> headerLines(const char* headers, std::uint32_t n);

// Whether header line `line` is named `name`: the bytes before its first
// ":", blanks (spaces and tabs) at their end dropped, equal `name` with A-Z
// folded. hasHeaderName("cookie \t: a=1", "Cookie") is true;
// hasHeaderName("Cookie2: a", "Cookie") false.
bool hasHeaderName(std::string_view line, std::string_view name);

// Where a hop of a redirect chain goes, measured against the address the
// caller gave.
struct HopTarget {
  bool sameOrigin = true;  // scheme, host and port all the caller's
  bool sameHost = true;    // the caller's host, whichever scheme and port
  bool throughPlainProxy = false;  // a proxy reads the hop as plain HTTP
};

// `lines` without the caller's credentials that are not for `to`, each
// matched by hasHeaderName ("Name;", headerLines' spelling of a blank value,
// too): Authorization goes only to the caller's origin and Cookie only to
// its host, as browsers send them; Proxy-Authorization goes to another host
// only through a proxy that reads the hop, since directly or inside a TLS
// tunnel that host itself would receive it. Every other line stays.
// linesForHop({"Cookie: a=1", "X: 1", "authorization : b"}, {false, true})
// gives {"Cookie: a=1", "X: 1"}.
std::vector<std::string> linesForHop(std::vector<std::string> lines,
                                     const HopTarget& to);

// Whether a response header block with CR LF line ends has a
// Transfer-Encoding line (hasHeaderName) that names any coding other than
// "chunked" (any letter case; empty list elements and blanks aside).
// "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n" gives true;
// "...Transfer-Encoding: Chunked\r\n" false.
bool hasTransferCodingBesidesChunked(std::string_view block);

// The value of the first "Content-Length" line (any letter case) of a
// response header block with CR LF line ends, when it is digits only
// (blanks around them aside) and at most `limit`. "HTTP/1.1 200 OK\r\n
// Content-Length: 12\r\n" gives 12; "Content-Length: 1x" gives none.
std::optional<std::uint64_t> contentLength(std::string_view block,
                                           std::uint64_t limit);

}  // namespace platform
