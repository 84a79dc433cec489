// httpRequest: one request through the HTTP client, by its steps.
#include "web/http_request.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/http/http_client.h"
#include "text/marker_cuts.h"
#include "text/text.h"
#include "web/url_parts.h"

namespace {

using platform::HINTERNET;

constexpr std::uint32_t kReadSize = 1024;
constexpr std::uint32_t kHeaderBufferSize = 5000;
// The most a Content-Length may reserve: the site's word is taken for the
// size of a page, not for the address space of the process.
constexpr std::uint32_t kMaxReserve = 256u << 20;

// The User-Agent the request goes out with: the caller's User-Agent line,
// else the program's own.
Text chooseAgent(const Text& headers) {
  const int found = findText(headers, "User-Agent:", 1, true);
  if (found == -1) return defaultUserAgent;
  Text agent = trimSpaces(textBetween(headers, "User-Agent:", "\r\n"));
  if (!agent.empty()) return agent;
  // The line found regardless of case, up to its CR LF or the end.
  const int end = findText(headers, "\r\n", found);
  const Text line =
      end == -1 ? middleText(headers, found, textLength(headers) - found + 1)
                : middleText(headers, found, end - found);
  return valueAfterColon(line);
}

// The value parts of the Set-Cookie lines of `headers`, joined by "; ". A
// line ends at a lone CR or LF too: the rest belongs to no cookie, so no line
// break can enter a cookie string and cut a later Cookie line short.
CookieString cookiesSetBy(const Text& headers) {
  CookieString cookies;
  for (Text line : splitText(headers, "\r\n")) {
    line.resize(std::min(line.size(), line.find_first_of("\r\n")));
    if (findText(line, "Set-Cookie") == -1) continue;
    const Text value = findText(line, ";") != -1
                           ? trimSpaces(textBetween(line, "Set-Cookie:", ";"))
                           : trimSpaces(replaceText(line, "Set-Cookie:", Text(),
                                                    1, -1, false));
    cookies += value + "; ";
  }
  return leftText(cookies, textLength(cookies) - 2);
}

// Room for the body the answer announces, so that reading it does not copy
// it to ever larger buffers while the client still holds the rest: the peak
// stays near one copy of the body.
void reserveAnnouncedBody(platform::HttpClient& client, HINTERNET request,
                          bool bodyFollows, ByteBuffer& body) {
  std::uint32_t length = 0;
  std::uint32_t size = sizeof length;
  if (client.HttpQueryInfoA(request,
                            platform::HTTP_QUERY_CONTENT_LENGTH |
                                platform::HTTP_QUERY_FLAG_NUMBER,
                            &length, &size, nullptr) &&
      size == sizeof length && bodyFollows) {
    body.reserve(std::min(length, kMaxReserve));
  }
}

}  // namespace

ByteBuffer httpRequest(const Text& url, HttpMethod method, const Text& postText,
                       CookieString* cookies, CookieString* responseCookies,
                       Text* requestHeaders, Text* responseHeaders,
                       bool noRedirect, ByteBuffer* postBytes,
                       const Text& proxy) {
  platform::HttpClient& client = platform::httpClient();
  // Omitted outputs are worked out all the same, into these.
  CookieString ownResponseCookies;
  Text ownRequestHeaders;
  Text ownResponseHeaders;
  ByteBuffer ownPostBytes;
  CookieString& received =
      responseCookies != nullptr ? *responseCookies : ownResponseCookies;
  Text& block = requestHeaders != nullptr ? *requestHeaders : ownRequestHeaders;
  Text& answerHeaders =
      responseHeaders != nullptr ? *responseHeaders : ownResponseHeaders;
  ByteBuffer& postData = postBytes != nullptr ? *postBytes : ownPostBytes;

  // The verb, the scheme and the User-Agent.
  if (method < 0 || method > 2) method = 0;
  const char* verb = method == 1 ? "POST" : method == 2 ? "HEAD" : "GET";
  const bool secure = toLowerText(leftText(url, 5)) == "https";
  const Text agent = chooseAgent(block);

  // The internet handle: direct, or through the caller's proxy.
  HINTERNET internet;
  if (proxy.empty()) {
    internet = client.InternetOpenA(agent.empty() ? nullptr : agent.c_str(),
                                    platform::INTERNET_OPEN_TYPE_DIRECT,
                                    nullptr, nullptr, 0);
  } else {
    const Text proxyList = secure ? proxy : "http=" + proxy;
    internet = client.InternetOpenA(agent.empty() ? nullptr : agent.c_str(),
                                    platform::INTERNET_OPEN_TYPE_PROXY,
                                    proxyList.c_str(), "", 0);
  }
  if (internet == nullptr) return ByteBuffer();

  // The connection to the address's host and port.
  const Text host = urlHost(url);
  HINTERNET connection = client.InternetConnectA(
      internet, host.empty() ? nullptr : host.c_str(), urlPort(url), nullptr,
      nullptr, platform::INTERNET_SERVICE_HTTP, 0, 0);
  if (connection == nullptr) {
    client.InternetCloseHandle(internet);
    return ByteBuffer();
  }

  // The request for the address's object, with its flags.
  std::uint32_t flags =
      platform::INTERNET_FLAG_RELOAD | platform::INTERNET_FLAG_NEED_FILE;
  if (cookies != nullptr) flags |= platform::INTERNET_FLAG_NO_COOKIES;
  if (noRedirect) flags |= platform::INTERNET_FLAG_NO_AUTO_REDIRECT;
  flags |= secure ? platform::INTERNET_FLAG_SECURE
                  : platform::INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;

  const Text object = urlPath(url);
  HINTERNET request = client.HttpOpenRequestA(
      connection, verb, object.c_str(), "HTTP/1.1", nullptr, nullptr, flags, 0);
  if (request == nullptr) {
    client.InternetCloseHandle(connection);
    client.InternetCloseHandle(internet);
    return ByteBuffer();
  }

  // The header block, built in the caller's variable so that it shows the
  // block as sent. The address goes into the Referer line with the bytes
  // that could end or split a line percent-encoded.
  const Text referer = "Referer: " + platform::encodeUnsafeUrlBytes(url);
  if (block.empty()) {
    block = "Accept: */*";
  } else if (findText(block, "Accept:") == -1) {
    block += "\r\nAccept: */*";
  }
  if (findText(block, "Referer:") == -1) block += "\r\n" + referer;
  if (findText(block, "Accept-Language:") == -1) {
    block += "\r\nAccept-Language: zh-cn";
  }
  if (findText(block, "Content-Type:") == -1) {
    block += "\r\nContent-Type: application/x-www-form-urlencoded";
  }
  if (cookies != nullptr && !cookies->empty()) {
    block += "\r\nCookie: " + *cookies;
  }

  // Sending, with the body for POST and HEAD.
  const auto blockLength = static_cast<std::uint32_t>(block.size());
  if (method == 0) {
    client.HttpSendRequestA(request, block.data(), blockLength, nullptr, 0);
  } else {
    if (postData.empty()) postData.assign(postText.begin(), postText.end());
    client.HttpSendRequestA(request, block.data(), blockLength,
                            postData.empty() ? nullptr : postData.data(),
                            static_cast<std::uint32_t>(postData.size()));
  }

  // Reading the body until a read gives no bytes.
  ByteBuffer responseBody;
  // A HEAD answer announces the length of a body it does not send.
  reserveAnnouncedBody(client, request, method != 2, responseBody);
  std::array<unsigned char, kReadSize> buffer{};
  std::uint32_t count = 0;
  do {
    client.InternetReadFile(request, buffer.data(), kReadSize, &count);
    count = std::min(count, kReadSize);  // never trust a count past the buffer
    responseBody.insert(responseBody.end(), buffer.begin(),
                        buffer.begin() + count);
  } while (count != 0);
  // A site that announced more than it sent leaves no reserve behind.
  if (responseBody.capacity() / 2 > responseBody.size() + kReadSize) {
    responseBody.shrink_to_fit();
  }

  // The response's header block, its Set-Cookie name spelt one way.
  answerHeaders.assign(kHeaderBufferSize, ' ');
  std::uint32_t headerLength = kHeaderBufferSize;
  client.HttpQueryInfoA(request, platform::HTTP_QUERY_RAW_HEADERS_CRLF,
                        answerHeaders.data(), &headerLength, nullptr);
  const std::size_t end = answerHeaders.find('\0');
  if (end != Text::npos) answerHeaders.resize(end);
  answerHeaders =
      replaceText(answerHeaders, "Set-Cookie", "Set-Cookie", 1, -1, false);

  // Closing, request first; then the cookies the answer set.
  client.InternetCloseHandle(request);
  client.InternetCloseHandle(connection);
  client.InternetCloseHandle(internet);

  received = cookiesSetBy(answerHeaders);
  if (cookies != nullptr) mergeCookies(*cookies, received);
  return responseBody;
}
