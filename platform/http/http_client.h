// The HTTP client: the seven operations the program's one request routine
// performs, with the handle model, flag values and results it relies on, and
// a real backend over libcurl.
//
// Handles form a tree: an internet handle (agent, proxy settings) opens
// connections (host, port), a connection opens requests (verb, object, flags).
// A request is sent once with its header block and optional body; its body is
// then read in chunks and its raw response header block queried. Every handle
// is closed with InternetCloseHandle, children before their parents as a rule;
// a child outlives a closed parent safely. Null means failure throughout.
//
// The real client keeps one cookie store and one pool of live connections for
// the whole process, in memory; nothing is written to disk and nothing is
// cached. The store keeps at most 180 cookies per host and 3,000 in all, the
// oldest dropped first (cookie_store_bound.h). TLS peers are always verified
// against the system's trust store.
// No exchange holds its caller for long without data flowing: see
// HttpSendRequestA for the bounds.
//
// Used from the user-interface thread only; nothing here takes a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// An open client handle; null means "none" or "failed to open".
using HINTERNET = void*;

// InternetOpenA access types.
inline constexpr std::uint32_t INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr std::uint32_t INTERNET_OPEN_TYPE_PROXY = 3;

// InternetConnectA service and the "scheme's default port".
inline constexpr std::uint32_t INTERNET_SERVICE_HTTP = 3;
inline constexpr int INTERNET_DEFAULT_PORT = 0;

// HttpOpenRequestA flags.
inline constexpr std::uint32_t INTERNET_FLAG_RELOAD = 0x80000000u;
inline constexpr std::uint32_t INTERNET_FLAG_NEED_FILE = 0x00000010u;
inline constexpr std::uint32_t INTERNET_FLAG_NO_COOKIES = 0x00080000u;
inline constexpr std::uint32_t INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000u;
inline constexpr std::uint32_t INTERNET_FLAG_SECURE = 0x00800000u;
inline constexpr std::uint32_t INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS =
    0x00004000u;

// HttpQueryInfoA levels: the raw response header block with CR LF line ends;
// the Content-Length value, as a 32-bit number with HTTP_QUERY_FLAG_NUMBER.
inline constexpr std::uint32_t HTTP_QUERY_RAW_HEADERS_CRLF = 22;
inline constexpr std::uint32_t HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr std::uint32_t HTTP_QUERY_FLAG_NUMBER = 0x20000000u;

// The most redirects one request follows before it keeps the redirect
// response it has as its result.
inline constexpr int kMaxRedirects = 20;

// The most body bytes one answer keeps, after every decoding: far more than
// any web page, far less than the address space of the process.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 30;

// The client interface. The real backend is curlHttpClient(); tests install
// a recording or failing one through http_client_testing.h.
class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Opens an internet handle. `agent` is sent as the User-Agent line, cut
  // at its first CR or LF as a header line is; null or "" sends none.
  // `accessType` DIRECT ignores every proxy (environment variables included);
  // PROXY takes `proxy`, a list of entries separated by spaces: "http=ADDR"
  // names the proxy for plain HTTP requests only, "https=ADDR" for HTTPS
  // requests only, a bare "ADDR" for every request. `proxyBypass` must be null
  // or "" (nothing bypassed). `flags` must be 0. Any other access type, flags
  // or bypass list gives null.
  virtual HINTERNET InternetOpenA(const char* agent, std::uint32_t accessType,
                                  const char* proxy, const char* proxyBypass,
                                  std::uint32_t flags) = 0;

  // Opens a connection to `serverName` at `port` (INTERNET_DEFAULT_PORT: 443
  // for requests flagged secure, else 80). Null for a null or empty name, a
  // port outside 0..65535, a service other than INTERNET_SERVICE_HTTP, a user
  // name or password (not supported) or a bad parent. Nothing is resolved or
  // connected yet: a host that is no valid host name fails the send.
  virtual HINTERNET InternetConnectA(HINTERNET internet, const char* serverName,
                                     int port, const char* userName,
                                     const char* password,
                                     std::uint32_t service, std::uint32_t flags,
                                     std::uintptr_t context) = 0;

  // Opens a request for `objectName` (null: "/") with `verb` (null: "GET"; a
  // verb must be an HTTP token) and `version` (null or "HTTP/1.1"; or
  // "HTTP/1.0"). `referrer` and `acceptTypes` must be null (the program puts
  // those lines into its header block). Bytes below 0x21, 0x7F and bytes of
  // 0x80 or more in the object are sent percent-encoded, so an object can
  // never split the request line.
  virtual HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb,
                                     const char* objectName,
                                     const char* version, const char* referrer,
                                     const char* const* acceptTypes,
                                     std::uint32_t flags,
                                     std::uintptr_t context) = 0;

  // Sends the request and receives the response: the whole exchange,
  // redirects included, runs inside this call. `headers` holds
  // `headersLength` bytes of header lines joined by CR LF; they go out in
  // their order after the Host line. Lines are split at CR LF only; a line
  // is cut at its first lone CR, lone LF or zero byte (the rest of the line
  // is dropped), and empty lines and lines without ":" are dropped, so no
  // byte of the block can start a line of its own. On a redirect, the
  // block's credentials go only where they are meant for (names in any
  // letter case, blanks before the colon allowed): Cookie lines to the host
  // of the request's own address, Authorization lines to its scheme, host
  // and port, Proxy-Authorization lines to another host only through a
  // plain-HTTP proxy (http_wire.h, linesForHop). The client adds Host,
  // Content-Length for a body, the User-Agent of the internet handle and Cookie
  // from its store, nothing else. `optional` (`optionalLength` bytes, may be
  // null) is the request body. True when a response arrived, even if its body
  // then broke off.
  //
  // An answer keeps at most kMaxBodyBytes of body: past them the exchange
  // ends as a broken-off body does, keeping those bytes. The request offers
  // no transfer coding, so an answer whose Transfer-Encoding names any but
  // chunked ends the exchange once its header block is in, with no body: a
  // failed read, the header block kept.
  //
  // Every exchange ends: connecting may take 60 s; after that a hop ends
  // when nothing arrives for 30 s (header lines up to the body and body
  // bytes count, trailers after the body do not), the exchange ends when
  // fewer than 1,024 body bytes flow in one of the back-to-back 60 s windows
  // that run from its first request on, and a hop ends when its
  // header lines, interim answers and trailers pass 1 MiB. An exchange that
  // ends so keeps the header block and the body bytes that arrived. While a
  // transfer runs, the client also calls pumpDuringTransfer()
  // (process_events.h) about every 10 ms, whether or not data flows; once
  // that gives false (no window is left) the exchange ends at once in the
  // same way.
  virtual bool HttpSendRequestA(HINTERNET request, const char* headers,
                                std::uint32_t headersLength,
                                const void* optional,
                                std::uint32_t optionalLength) = 0;

  // Sets *read to 0 first, then copies up to `toRead` bytes of the body that
  // follow those already read into `buffer` and sets *read to their number.
  // True with *read 0 at the end of a complete body; false when the request
  // was never answered or once the bytes that arrived before the transfer
  // failed (reset, silence past the idle time-out, no window left) are all
  // read.
  virtual bool InternetReadFile(HINTERNET file, void* buffer,
                                std::uint32_t toRead, std::uint32_t* read) = 0;

  // With HTTP_QUERY_RAW_HEADERS_CRLF: writes the last response's status line
  // and header lines, each ended by CR LF, followed by a zero byte into
  // `buffer`, and sets *bufferLength to the block's length without the zero
  // byte. With HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER: writes the
  // value of its first Content-Length line as a 32-bit number and sets
  // *bufferLength to 4; false when it has none or none that is digits only
  // below 2^32. When the result does not fit into *bufferLength bytes the
  // buffer is left untouched, *bufferLength is set to the size needed and
  // the result is false; false also without a response and for other levels.
  // `index` is ignored.
  virtual bool HttpQueryInfoA(HINTERNET request, std::uint32_t infoLevel,
                              void* buffer, std::uint32_t* bufferLength,
                              std::uint32_t* index) = 0;

  // Releases a handle; false for null or an unknown handle.
  virtual bool InternetCloseHandle(HINTERNET handle) = 0;
};

// The client the program uses: the one a test installed, else
// curlHttpClient().
HttpClient& httpClient();

// The real client over libcurl; one instance per process.
HttpClient& curlHttpClient();

// `bytes` with every byte below 0x21 (controls and the space), 0x7F and every
// byte of 0x80 or more written as "%XX" (upper-case hex); other bytes,
// "%" included, unchanged. Keeps an address from splitting a request line or
// a header line. encodeUnsafeUrlBytes("/a b\r\n") == "/a%20b%0D%0A".
std::string encodeUnsafeUrlBytes(std::string_view bytes);

}  // namespace platform
