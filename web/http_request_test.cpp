// Tests of httpRequest against loopback servers.
#include "web/http_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/http/http_client.h"
#include "platform/http/http_client_testing.h"
#include "platform/testing/loopback_server.h"

namespace {

using platform::HINTERNET;

// Checks httpRequest at two levels. The HttpRequestCalls tests install a RecordingClient through
// WithClient and compare the arguments and the order of calls that reach it. The HttpRequestTest
// tests send real requests to loopback servers: raw() answers with scripted bytes, while plain()
// and tls() serve ordinary routes. Those servers are started on first use and shared by later
// tests, so a test that reads recorded requests clears the record first. The client's own cookie
// store also lives across calls, which is why the routes set their cookie paths with care.
Text str(const ByteBuffer& bytes) { return Text(bytes.begin(), bytes.end()); }
ByteBuffer bytes(const Text& text) {
  return ByteBuffer(text.begin(), text.end());
}

// Keeps a null pointer apart from an empty string. httpRequest passes null for an empty agent or
// host but "" as the proxy bypass, and building a std::string from null is undefined.
std::optional<std::string> maybe(const char* s) {
  return s != nullptr ? std::optional<std::string>(s) : std::nullopt;
}

// A client that records what the routine passes and can fail any open.
class RecordingClient : public platform::HttpClient {
 public:
  // One value for each of the three handles whose failure makes httpRequest return early.
  enum class Fail { kNone, kOpen, kConnect, kRequest };
  Fail fail = Fail::kNone;
  // The calls in order. Reads are not logged, so the expected lists do not depend on how many
  // reads the body takes.
  std::vector<std::string> calls;
  // An empty optional means that null was passed, or that the call was never made.
  std::optional<std::string> agent, proxyList, bypass, host;
  std::uint32_t access = 0, flags = 0;
  int port = 0;
  std::string verb, object, sentHeaders;
  std::optional<std::string> sentBody;
  // What is left to read. InternetReadFile consumes it, so one client object serves this body to
  // one request.
  std::string body = "answer";

  HINTERNET InternetOpenA(const char* a, std::uint32_t type, const char* proxy,
                          const char* proxyBypass, std::uint32_t) override {
    // Logged before the result is chosen, so a failed open still shows in the list. The other two
    // opening calls do the same.
    calls.push_back("open");
    agent = maybe(a);
    access = type;
    proxyList = maybe(proxy);
    bypass = maybe(proxyBypass);
    return fail == Fail::kOpen ? nullptr : kInternet;
  }
  HINTERNET InternetConnectA(HINTERNET, const char* name, int p, const char*,
                             const char*, std::uint32_t, std::uint32_t,
                             std::uintptr_t) override {
    calls.push_back("connect");
    host = maybe(name);
    port = p;
    return fail == Fail::kConnect ? nullptr : kConnection;
  }
  HINTERNET HttpOpenRequestA(HINTERNET, const char* v, const char* o,
                             const char*, const char*, const char* const*,
                             std::uint32_t f, std::uintptr_t) override {
    calls.push_back("request");
    verb = v;
    object = o;
    flags = f;
    return fail == Fail::kRequest ? nullptr : kRequest;
  }
  bool HttpSendRequestA(HINTERNET, const char* h, std::uint32_t n,
                        const void* optional, std::uint32_t length) override {
    calls.push_back("send");
    // Takes exactly the length passed, so a wrong block length would show as cut or extra text.
    sentHeaders.assign(h, n);
    // Keeps "no body" (null) apart from an empty one, and copies by length so that a body with a
    // zero byte, such as "z\0z", arrives whole.
    sentBody = optional != nullptr
                   ? std::optional<std::string>(std::string(
                         static_cast<const char*>(optional), length))
                   : std::nullopt;
    return true;
  }
  bool InternetReadFile(HINTERNET, void* buffer, std::uint32_t size,
                        std::uint32_t* read) override {
    *read =
        static_cast<std::uint32_t>(std::min<std::size_t>(size, body.size()));
    // Hands out the front of the body and removes it. "answer" goes out as 6 bytes, and the next
    // read reports 0, which is what ends the loop in httpRequest.
    std::copy_n(body.data(), *read, static_cast<char*>(buffer));
    body.erase(0, *read);
    return true;
  }
  // Fails without writing to the buffer. So no room is reserved for the body, and the response
  // headers stay the 5000 spaces they were filled with.
  bool HttpQueryInfoA(HINTERNET, std::uint32_t level, void*, std::uint32_t*,
                      std::uint32_t*) override {
    calls.push_back(level == platform::HTTP_QUERY_RAW_HEADERS_CRLF
                        ? "query"
                        : "query length");
    return false;
  }
  bool InternetCloseHandle(HINTERNET h) override {
    // Names the handle closed, so that a wrong handle or a wrong order shows in the list.
    calls.push_back(h == kInternet     ? "close internet"
                    : h == kConnection ? "close connection"
                    : h == kRequest    ? "close request"
                                       : "close ?");
    return true;
  }

 private:
  // Only the addresses of these elements are used, as three distinct handles that are not null.
  // What they hold is never read.
  inline static int handles_[3];
  inline static HINTERNET const kInternet = &handles_[0];
  inline static HINTERNET const kConnection = &handles_[1];
  inline static HINTERNET const kRequest = &handles_[2];
};

// Installs a client for the length of a scope. Declare it after the client it points to: locals
// are destroyed in reverse order, so the pointer is withdrawn before the client goes.
class WithClient {
 public:
  explicit WithClient(platform::HttpClient* c) {
    platform::installHttpClient(c);
  }
  ~WithClient() { platform::installHttpClient(nullptr); }
};

constexpr std::uint32_t kReload = platform::INTERNET_FLAG_RELOAD;
constexpr std::uint32_t kNeedFile = platform::INTERNET_FLAG_NEED_FILE;
constexpr std::uint32_t kNoCookies = platform::INTERNET_FLAG_NO_COOKIES;
constexpr std::uint32_t kNoRedirect = platform::INTERNET_FLAG_NO_AUTO_REDIRECT;
constexpr std::uint32_t kSecure = platform::INTERNET_FLAG_SECURE;
constexpr std::uint32_t kToHttps =
    platform::INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;

TEST(HttpRequestCalls, RequestFlags) {
  // The scheme test lowercases the first five characters, so "HTTPS" and "Https" count as secure,
  // while "a.example/x" gives "a.exa" and is treated as plain.
  const struct {
    Text url;
    bool cookies, noRedirect;
    std::uint32_t flags;
  } cases[] = {
      {"http://a.example/", false, false, kReload | kNeedFile | kToHttps},
      {"https://a.example/", false, false, kReload | kNeedFile | kSecure},
      {"HTTPS://a.example/", false, false, kReload | kNeedFile | kSecure},
      {"Https://a.example/", false, false, kReload | kNeedFile | kSecure},
      {"http://a.example/", true, true,
       kReload | kNeedFile | kNoCookies | kNoRedirect | kToHttps},
      {"https://a.example/", true, true,
       kReload | kNeedFile | kNoCookies | kNoRedirect | kSecure},
      {"a.example/x", false, false, kReload | kNeedFile | kToHttps},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    RecordingClient client;
    WithClient use(&client);
    // Stays empty on purpose: kNoCookies must follow from the pointer being given, not from what
    // the jar holds.
    CookieString jar;
    httpRequest(c.url, 0, Text(), c.cookies ? &jar : nullptr, nullptr, nullptr,
                nullptr, c.noRedirect);
    EXPECT_EQ(client.flags, c.flags);
    EXPECT_EQ(client.verb, "GET");
    EXPECT_EQ(client.host, "a.example");
  }
}

TEST(HttpRequestCalls, AgentAndProxy) {
  // In the second user-agent row the name starts at position 12 of 29 and no CR LF follows, so the
  // line is the last 29 - 12 + 1 = 18 characters and its trimmed value is "V 2". A User-Agent line
  // with a blank value gives a null agent, not the default one. Access 1 is direct and 3 is by
  // proxy; a plain address puts "http=" before the proxy, a secure one passes it unchanged.
  const struct {
    Text url, headers, proxy;
    std::optional<std::string> agent;
    std::uint32_t access;
    std::optional<std::string> proxyList, bypass;
  } cases[] = {
      {"http://a/", "", "", defaultUserAgent, 1, std::nullopt, std::nullopt},
      {"http://a/", "User-Agent: V 1", "", "V 1", 1, std::nullopt,
       std::nullopt},
      {"http://a/", "Accept: x\r\nuser-agent:  V 2  ", "", "V 2", 1,
       std::nullopt, std::nullopt},
      {"http://a/", "User-Agent: V 3\r\nX: y", "", "V 3", 1, std::nullopt,
       std::nullopt},
      {"http://a/", "User-Agent:   \r\nX: y", "", std::nullopt, 1, std::nullopt,
       std::nullopt},
      {"http://a/", "", "p.example:8080", defaultUserAgent, 3,
       "http=p.example:8080", ""},
      {"HTTPS://a/", "", "p.example:8080", defaultUserAgent, 3,
       "p.example:8080", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers + " " + c.proxy);
    RecordingClient client;
    WithClient use(&client);
    Text headers = c.headers;
    httpRequest(c.url, 0, Text(), nullptr, nullptr, &headers, nullptr, false,
                nullptr, c.proxy);
    EXPECT_EQ(client.agent, c.agent);
    EXPECT_EQ(client.access, c.access);
    EXPECT_EQ(client.proxyList, c.proxyList);
    EXPECT_EQ(client.bypass, c.bypass);
    // A caller's User-Agent line stays in the block.
    EXPECT_EQ(client.sentHeaders.rfind(c.headers, 0), 0u);
  }
}

TEST(HttpRequestCalls, MethodAndBody) {
  // An absent postBytes means the pointer is omitted, while an empty one is given and gets filled.
  // POST and HEAD copy postText into an empty buffer, and bytes already there win over the text.
  // GET, which -1 and 3 turn into, sends nothing and leaves the buffer as it was. With both
  // sources empty the body pointer is null.
  const struct {
    HttpMethod method;
    Text postText;
    std::optional<Text> postBytes;
    std::string verb;
    std::optional<std::string> sent;
    std::optional<Text> postBytesAfter;
  } cases[] = {
      {-1, "t", std::nullopt, "GET", std::nullopt, std::nullopt},
      {3, "t", Text("b"), "GET", std::nullopt, Text("b")},
      {0, "t", Text(""), "GET", std::nullopt, Text("")},
      {1, "a=1", Text(""), "POST", "a=1", Text("a=1")},
      {1, "a=1", Text("bytes"), "POST", "bytes", Text("bytes")},
      {1, Text("z\0z", 3), std::nullopt, "POST", Text("z\0z", 3), std::nullopt},
      {1, "", Text(""), "POST", std::nullopt, Text("")},
      {2, "h=1", Text(""), "HEAD", "h=1", Text("h=1")},
      {2, "h=1", Text("hb"), "HEAD", "hb", Text("hb")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.method) + " " + c.postText);
    RecordingClient client;
    WithClient use(&client);
    ByteBuffer postBytes = c.postBytes ? bytes(*c.postBytes) : ByteBuffer();
    httpRequest("http://a/", c.method, c.postText, nullptr, nullptr, nullptr,
                nullptr, false, c.postBytes ? &postBytes : nullptr);
    EXPECT_EQ(client.verb, c.verb);
    EXPECT_EQ(client.sentBody, c.sent);
    if (c.postBytesAfter) {
      EXPECT_EQ(str(postBytes), *c.postBytesAfter);
    }
  }
}

TEST(HttpRequestCalls, HandlesAreClosedInReverseOrderOnEveryPath) {
  using Fail = RecordingClient::Fail;
  // The length query comes before the header query because room for the body is reserved before
  // the first read. Each failure row closes only the handles opened so far, the newest first.
  const struct {
    Fail fail;
    std::vector<std::string> calls;
  } cases[] = {
      {Fail::kOpen, {"open"}},
      {Fail::kConnect, {"open", "connect", "close internet"}},
      {Fail::kRequest,
       {"open", "connect", "request", "close connection", "close internet"}},
      {Fail::kNone,
       {"open", "connect", "request", "send", "query length", "query",
        "close request", "close connection", "close internet"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calls.size());
    RecordingClient client;
    client.fail = c.fail;
    WithClient use(&client);
    // Every output starts with a value of its own, so the checks after an early return can tell
    // "left alone" from "cleared".
    CookieString jar = "j=1", received = "r=1";
    Text requestHeaders = "X: 1", responseHeaders = "old";
    ByteBuffer postBytes = bytes("pb");
    const ByteBuffer result =
        httpRequest("http://a/", 1, "text", &jar, &received, &requestHeaders,
                    &responseHeaders, false, &postBytes);
    EXPECT_EQ(client.calls, c.calls);
    if (c.fail == Fail::kNone) {
      EXPECT_EQ(str(result), "answer");
      // 5000 is the size of the header buffer: the failed query writes no zero byte, so nothing
      // shortens the block of spaces.
      EXPECT_EQ(responseHeaders, Text(5000, ' '));
      continue;
    }
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(jar, "j=1");
    EXPECT_EQ(received, "r=1");
    EXPECT_EQ(requestHeaders, "X: 1");
    EXPECT_EQ(responseHeaders, "old");
    EXPECT_EQ(str(postBytes), "pb");
  }
}

TEST(HttpRequestCalls, EmptyHostReachesTheClientAsNoHost) {
  RecordingClient client;
  WithClient use(&client);
  httpRequest("http:///x");
  EXPECT_EQ(client.host, std::nullopt);
}

// --- Against real servers on loopback. ---

// Scripted answers, for the wire-level checks and the network faults. Its
// addresses use "localhost", so its cookies stay apart from those of the
// httplib servers on 127.0.0.1.
loopback::RawServer& raw() {
  // The lambda answers each request by its path. The /cookies paths come first and confine their
  // cookies to /cookies, since a stored cookie sent to another path would upset the tests that
  // compare the exact header lines.
  static loopback::RawServer server([](const loopback::RawRequest& r,
                                       loopback::RawConnection& c) {
    const std::string path = r.path();
    // The caller's header lines must each end in CR LF, because Content-Length is added straight
    // after them.
    auto reply = [&](const std::string& headers, const std::string& body) {
      c.send("HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    if (path == "/cookies/two-cases") {
      reply("set-cookie: P1=1; Path=/cookies\r\nSET-COOKIE: P2=2\r\n", "ok");
    } else if (path == "/cookies/space") {
      // The space before the colon is deliberate: the line still contains "Set-Cookie", but not
      // the "Set-Cookie:" that the value is cut after.
      reply("Set-Cookie : bad=1; Path=/cookies\r\n", "ok");
    } else if (path == "/cookies/space-then-good") {
      reply(
          "Set-Cookie : bad=1; Path=/cookies\r\n"
          "Set-Cookie: P=3; Path=/cookies\r\n",
          "ok");
    } else if (path == "/cookies/bare-cr") {
      reply("Set-Cookie: a=1\rX-Injected: yes\r\n", "ok");
    } else if (path == "/reset") {
      loopback::answerThenReset(c, 4000, 'r');
    } else if (path == "/silent") {
      loopback::answerThenGoSilent(c, 3000, 's');
    } else if (r.requestLine().rfind("HEAD ", 0) == 0) {
      // Announces two bytes and sends none, as a HEAD answer does. httpRequest therefore reserves
      // nothing from the length when the method is HEAD.
      c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n");
    } else {
      reply("", "ok");
    }
  });
  return server;
}

std::string rawUrl(const std::string& path) {
  return "http://localhost:" + std::to_string(raw().port()) + path;
}

const std::string& bigBody() {
  // Built once and returned by reference, so the /big route can send slices of these 64 MiB
  // without copying the whole.
  static const std::string body = loopback::patternBody(64u << 20);
  return body;
}

void addRoutes(httplib::Server& s) {
  s.Get("/page", [](const httplib::Request& req, httplib::Response& res) {
    // The text names the kind of server that answered, which lets the redirect tests see where a
    // request ended up.
    res.set_content(req.ssl != nullptr ? "secure page" : "plain page",
                    "text/plain");
  });
  s.Get("/redirect", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", req.get_param_value("to"));
    res.set_content("redirect", "text/plain");
  });
  s.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/loop");
    res.set_content("loop", "text/plain");
  });
  s.Get("/set-cookie", [](const httplib::Request& req, httplib::Response& res) {
    // Path=/ lets the client's store send the cookie to /echo as well.
    res.set_header("Set-Cookie", req.get_param_value("name") + "=" +
                                     req.get_param_value("value") + "; Path=/");
    res.set_content("set", "text/plain");
  });
  s.Get("/echo", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("echo", "text/plain");
  });
  s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such page", "text/plain");
  });
  s.Get("/big-headers", [](const httplib::Request&, httplib::Response& res) {
    // The narrow path matters: the test for this route gives no jar, so the client's store is in
    // use, and a wider path could add "lost" to the Cookie header that other tests compare whole.
    res.set_header("Set-Cookie", "lost=1; Path=/big-headers");
    // The filler alone is as long as the 5000-byte header buffer, so the block with its other
    // lines cannot fit.
    res.set_header("X-Filler", std::string(5000, 'f'));
    res.set_content("body after big headers", "text/plain");
  });
  s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(
        bigBody().size(), "application/octet-stream",
        [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          // Sends at most 1 MiB from the given offset. The server calls again with a new offset
          // until the announced size is reached.
          sink.write(bigBody().data() + offset,
                     std::min<std::size_t>(length, 1 << 20));
          return true;
        });
  });
}

loopback::HttpServer& plain() {
  // The initializer of a static runs once, so the routes are added and the server is started a
  // single time, routes first.
  static loopback::HttpServer& server = []() -> loopback::HttpServer& {
    static loopback::HttpServer s;
    addRoutes(s.server());
    s.start();
    return s;
  }();
  return server;
}

loopback::HttpServer& tls(const std::string& cert, const std::string& key) {
  // Servers stay alive until the program ends. They are held by pointer, so a reference returned
  // earlier stays valid when the vector grows.
  static std::vector<std::unique_ptr<loopback::HttpServer>> servers;
  servers.push_back(std::make_unique<loopback::HttpServer>(cert, key));
  addRoutes(servers.back()->server());
  servers.back()->start();
  return *servers.back();
}

loopback::HttpServer& tls() {
  // Caches the reference, because each call of the two-argument overload starts another server.
  static loopback::HttpServer& server =
      tls(loopback::testCertificates().serverCert,
          loopback::testCertificates().serverKey);
  return server;
}

class HttpRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Short limits keep the fault tests quick: the /silent answer ends only when the idle limit
    // runs out.
    platform::setHttpTimeouts(
        {std::chrono::seconds(5), std::chrono::seconds(1)});
    // Being static, this adds the test authority once even if the suite is set up again in the
    // same process.
    static const bool trusted = platform::trustAdditionalCertificates(
        loopback::testCertificates().caFile);
    ASSERT_TRUE(trusted);
    // Built now rather than inside the server's handler, where building it
    // could outlast the client's 1 s idle time-out on a busy machine.
    bigBody();
  }
};

// The lines that follow Referer when the caller gave neither of them. A row whose block already
// holds one of the two spells out its ending instead.
const Text kDefaultBlockTail =
    "\r\nAccept-Language: zh-cn"
    "\r\nContent-Type: application/x-www-form-urlencoded";

std::vector<std::string> linesOf(const Text& block) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = block.find("\r\n", start);
    // Without a further CR LF, end is npos and the length is huge; substr cuts it to what is left,
    // so the last line comes out whole. An empty block gives one empty line.
    lines.push_back(block.substr(start, end - start));
    if (end == Text::npos) return lines;
    start = end + 2;
  }
}

TEST_F(HttpRequestTest, HeaderBlockAsBuiltAndAsReceived) {
  const Text url = rawUrl("/wire?a=1");
  const Text referer = "Referer: " + url;
  // The search for "Accept:" respects case and includes the colon, so neither "accept: text/html"
  // nor "Accept-Language: zh-cn" counts as an Accept line and one is added after each. An omitted
  // jar and an empty one both give no Cookie line.
  const struct {
    Text given;
    std::optional<CookieString> cookies;
    Text block;
  } cases[] = {
      {"", std::nullopt, "Accept: */*\r\n" + referer + kDefaultBlockTail},
      {"accept: text/html", std::nullopt,
       "accept: text/html\r\nAccept: */*\r\n" + referer + kDefaultBlockTail},
      {"Accept-Language: zh-cn", std::nullopt,
       "Accept-Language: zh-cn\r\nAccept: */*\r\n" + referer +
           "\r\nContent-Type: application/x-www-form-urlencoded"},
      {"User-Agent: Tester/2", std::nullopt,
       "User-Agent: Tester/2\r\nAccept: */*\r\n" + referer + kDefaultBlockTail},
      {"Referer: http://elsewhere/", std::nullopt,
       "Referer: http://elsewhere/\r\nAccept: */*" + kDefaultBlockTail},
      {"", CookieString(""), "Accept: */*\r\n" + referer + kDefaultBlockTail},
      {"", CookieString("a=1; b=2"),
       "Accept: */*\r\n" + referer + kDefaultBlockTail +
           "\r\nCookie: a=1; b=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    raw().clear();
    Text headers = c.given;
    CookieString jar = c.cookies.value_or("");
    const ByteBuffer body = httpRequest(
        url, 0, Text(), c.cookies ? &jar : nullptr, nullptr, &headers);
    EXPECT_EQ(str(body), "ok");
    // httpRequest builds the block in this variable, so afterwards it holds the added lines too.
    EXPECT_EQ(headers, c.block);
    const auto requests = raw().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine(), "GET /wire?a=1 HTTP/1.1");
    // On the wire Host comes first, then the client's own User-Agent line if the block has none,
    // then the lines of the block in their order.
    std::vector<std::string> expected = {"Host: localhost:" +
                                         std::to_string(raw().port())};
    if (c.given.find("User-Agent") == Text::npos) {
      expected.push_back("User-Agent: " + defaultUserAgent);
    }
    for (const std::string& line : linesOf(c.block)) expected.push_back(line);
    EXPECT_EQ(requests[0].headerLines(), expected);
  }
}

TEST_F(HttpRequestTest, BodiesGoWithPostAndHeadOnly) {
  const struct {
    HttpMethod method;
    Text postText;
    Text postBytes;
    std::string requestLine;
    std::string received;
  } cases[] = {
      {0, "t=1", "b=1", "GET /body HTTP/1.1", ""},
      {1, "t=1", "", "POST /body HTTP/1.1", "t=1"},
      {1, "t=1", "b=1", "POST /body HTTP/1.1", "b=1"},
      {2, "t=1", "", "HEAD /body HTTP/1.1", "t=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requestLine + " " + c.received);
    raw().clear();
    ByteBuffer postBytes = bytes(c.postBytes);
    httpRequest(rawUrl("/body"), c.method, c.postText, nullptr, nullptr,
                nullptr, nullptr, false, &postBytes);
    const auto requests = raw().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine(), c.requestLine);
    EXPECT_EQ(requests[0].body, c.received);
    bool hasLength = false;
    for (const std::string& line : requests[0].headerLines()) {
      hasLength = hasLength || line.rfind("Content-Length:", 0) == 0;
    }
    // GET carries no Content-Length at all, not even a zero one, although both body sources were
    // given.
    EXPECT_EQ(hasLength, c.method != 0);
  }
}

TEST_F(HttpRequestTest, Redirects) {
  // A plain request carries the flag that allows a move to https, so that redirect is followed. A
  // secure one carries kSecure instead, and a redirect down to http comes back as the 302 answer
  // with its own body. The same happens with a scheme other than http or https, and with the last
  // answer of a loop.
  const struct {
    const char* name;
    Text url;
    bool noRedirect;
    Text body;
    Text statusLine;
  } cases[] = {
      {"followed", plain().url("/redirect?to=/page"), false, "plain page",
       "HTTP/1.1 200 OK"},
      {"noRedirect", plain().url("/redirect?to=/page"), true, "redirect",
       "HTTP/1.1 302 Found"},
      {"http to https", plain().url("/redirect?to=" + tls().url("/page")),
       false, "secure page", "HTTP/1.1 200 OK"},
      {"https to http", tls().url("/redirect?to=" + plain().url("/page")),
       false, "redirect", "HTTP/1.1 302 Found"},
      {"another scheme", plain().url("/redirect?to=ftp://127.0.0.1/f"), false,
       "redirect", "HTTP/1.1 302 Found"},
      {"loop", plain().url("/loop"), false, "loop", "HTTP/1.1 302 Found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Text responseHeaders;
    const ByteBuffer body =
        httpRequest(c.url, 0, Text(), nullptr, nullptr, nullptr,
                    &responseHeaders, c.noRedirect);
    EXPECT_EQ(str(body), c.body);
    EXPECT_EQ(responseHeaders.substr(0, responseHeaders.find("\r\n")),
              c.statusLine);
  }
  // The loop ends after a bounded number of redirects.
  plain().clear();
  httpRequest(plain().url("/loop"));
  // The first request is not a redirect, hence the one added to the limit.
  EXPECT_EQ(plain().requestsFor("/loop").size(),
            static_cast<std::size_t>(platform::kMaxRedirects + 1));
}

TEST_F(HttpRequestTest, CookieStoreAcrossCallsUnlessCookiesAreGiven) {
  // Returns the Cookie header that one request to /echo carried, or an empty text without one. The
  // record is cleared first, so element 0 is this request.
  auto cookieSent = [](CookieString* jar) {
    plain().clear();
    httpRequest(plain().url("/echo"), 0, Text(), jar);
    return plain().requestsFor("/echo").at(0).header("Cookie");
  };
  // No jar is given, so the client's store keeps this cookie for the calls below.
  httpRequest(plain().url("/set-cookie?name=stored&value=1"), 0);
  EXPECT_EQ(cookieSent(nullptr), "stored=1");

  // Given, even empty: the store is neither used nor fed.
  CookieString jar;
  CookieString received;
  httpRequest(plain().url("/set-cookie?name=given&value=2"), 0, Text(), &jar,
              &received);
  EXPECT_EQ(received, "given=2");
  EXPECT_EQ(jar, "given=2");
  EXPECT_EQ(cookieSent(&jar), "given=2");
  CookieString empty;
  // The store still holds stored=1 at this point; an empty header shows that a given jar, even an
  // empty one, shuts it out.
  EXPECT_EQ(cookieSent(&empty), "");
  // Only stored=1 comes back: given=2 went into the caller's jar and not into the store.
  EXPECT_EQ(cookieSent(nullptr), "stored=1");
}

TEST_F(HttpRequestTest, ResponseHeadersAndCookies) {
  // "; P=3" arises because a line with a space before the colon yields an empty value, and each
  // value is followed by "; ": "" and "P=3" give "; P=3; ", less the last two bytes. No jar is
  // given, so no merge touches the string. P2=2 has no ";" and takes the branch that removes the
  // name instead of cutting between two marks.
  const struct {
    std::string path;
    std::string headersHold;
    CookieString cookies;
  } cases[] = {
      {"/cookies/two-cases",
       "Set-Cookie: P1=1; Path=/cookies\r\nSet-Cookie: P2=2\r\n", "P1=1; P2=2"},
      {"/cookies/space", "Set-Cookie : bad=1; Path=/cookies\r\n", ""},
      {"/cookies/space-then-good",
       "Set-Cookie : bad=1; Path=/cookies\r\nSet-Cookie: P=3; "
       "Path=/cookies\r\n",
       "; P=3"},
      {"/plain", "Content-Length: 2\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Text headers;
    CookieString cookies = "old";
    const ByteBuffer body = httpRequest(rawUrl(c.path), 0, Text(), nullptr,
                                        &cookies, nullptr, &headers);
    EXPECT_EQ(str(body), "ok");
    EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(headers.find(c.headersHold), Text::npos) << headers;
    EXPECT_EQ(cookies, c.cookies);
  }
}

TEST_F(HttpRequestTest, HeaderBlockTooLargeGivesSpaces) {
  Text headers;
  CookieString cookies = "old";
  const ByteBuffer body = httpRequest(plain().url("/big-headers"), 0, Text(),
                                      nullptr, &cookies, nullptr, &headers);
  EXPECT_EQ(str(body), "body after big headers");
  EXPECT_EQ(headers, Text(5000, ' '));
  // The cookies are read from the header block, and 5000 spaces hold no Set-Cookie line, so "old"
  // is replaced by nothing while the body still arrives.
  EXPECT_EQ(cookies, "");
}

TEST_F(HttpRequestTest, BodiesArriveWhole) {
  // The status is not looked at: the body of a 404 is returned like that of a 200.
  EXPECT_EQ(str(httpRequest(plain().url("/missing"))), "no such page");
  const ByteBuffer big = httpRequest(plain().url("/big"));
  // Checked first and fatally, so a short body is reported by its size.
  ASSERT_EQ(big.size(), bigBody().size());
  EXPECT_TRUE(str(big) == bigBody());  // not EXPECT_EQ: 64 MiB to print
}

TEST_F(HttpRequestTest, NetworkFaults) {
  int refusedPort;
  {
    loopback::RawServer gone(
        [](const loopback::RawRequest&, loopback::RawConnection&) {});
    // The server is destroyed at the end of this block, which leaves a port that was just in use
    // and now has no listener.
    refusedPort = gone.port();
  }
  Text requestHeaders, responseHeaders;
  CookieString cookies = "old";
  const Text refusedUrl =
      "http://127.0.0.1:" + std::to_string(refusedPort) + "/";
  EXPECT_TRUE(httpRequest(refusedUrl, 0, Text(), nullptr, &cookies,
                          &requestHeaders, &responseHeaders)
                  .empty());
  // The outputs were rewritten, so the handles opened and the fault came later. A failed open
  // would have left "old" in place.
  EXPECT_EQ(responseHeaders, Text(5000, ' '));
  EXPECT_EQ(cookies, "");
  EXPECT_EQ(requestHeaders,
            "Accept: */*\r\nReferer: " + refusedUrl + kDefaultBlockTail);

  // The answer promised 100,000 bytes: what the reserve took for them goes
  // back once fewer arrived.
  const ByteBuffer broken = httpRequest(rawUrl("/reset"));
  EXPECT_EQ(str(broken), std::string(4000, 'r'));
  // Half of the reserved 100,000 bytes is 50,000, more than the 4000 received plus one read of
  // 1024, so the spare room is given back.
  EXPECT_LT(broken.capacity(), 50000u);
  // Once the idle limit ends the wait, the bytes that had arrived are still returned.
  EXPECT_EQ(str(httpRequest(rawUrl("/silent"))), std::string(3000, 's'));
}

TEST_F(HttpRequestTest, BadCertificatesGiveTheEmptyResult) {
  const auto& pki = loopback::testCertificates();
  // The good certificate goes first: it shows that the test authority is accepted, so the empty
  // results below come from the certificates and not from the set-up.
  EXPECT_EQ(str(httpRequest(tls().url("/page"))), "secure page");
  for (auto* server : {&tls(pki.wrongNameCert, pki.wrongNameKey),
                       &tls(pki.strangerCert, pki.strangerKey)}) {
    Text headers;
    EXPECT_TRUE(httpRequest(server->url("/page"), 0, Text(), nullptr, nullptr,
                            nullptr, &headers)
                    .empty());
    EXPECT_EQ(headers, Text(5000, ' '));
  }
}

TEST_F(HttpRequestTest, ALinkWithCrLfAddsNoHeaderLine) {
  raw().clear();
  // Holds a space, two line breaks and two bytes above 0x7F. All of them must appear
  // percent-encoded in both the request line and the Referer line.
  const Text link = rawUrl("/x y\r\nX-Injected: 1\r\n\xC4\xE3");
  Text headers;
  httpRequest(link, 0, Text(), nullptr, nullptr, &headers);
  const auto requests = raw().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine(),
            "GET /x%20y%0D%0AX-Injected:%201%0D%0A%C4%E3 HTTP/1.1");
  const std::string referer =
      "Referer: " + rawUrl("/x%20y%0D%0AX-Injected:%201%0D%0A%C4%E3");
  bool refererSeen = false;
  for (const std::string& line : requests[0].headerLines()) {
    // Only the start of a line is tested, because the encoded address rightly contains the text
    // "X-Injected" inside the Referer line.
    EXPECT_NE(line.rfind("X-Injected", 0), 0u) << line;
    refererSeen = refererSeen || line == referer;
  }
  EXPECT_TRUE(refererSeen);
  EXPECT_NE(headers.find(referer), Text::npos);
}

TEST_F(HttpRequestTest, ProxyForPlainRequests) {
  raw().clear();
  // Names under .invalid are reserved and do not resolve, so an answer can come only through the
  // proxy, a part that raw() plays here.
  const ByteBuffer body = httpRequest(
      "http://origin.invalid/p?q=1", 0, Text(), nullptr, nullptr, nullptr,
      nullptr, false, nullptr, "localhost:" + std::to_string(raw().port()));
  EXPECT_EQ(str(body), "ok");
  const auto requests = raw().requests();
  ASSERT_EQ(requests.size(), 1u);
  // A proxy receives the whole address in the request line, and the Host line names the origin,
  // not the proxy.
  EXPECT_EQ(requests[0].requestLine(),
            "GET http://origin.invalid/p?q=1 HTTP/1.1");
  EXPECT_EQ(requests[0].headerLines().at(0), "Host: origin.invalid");
}

// A line break a site puts into a Set-Cookie line ends that cookie: it never
// reaches the jar, so it can neither become a header line of a later request
// nor cut the jar's other cookies off its Cookie line.
TEST_F(HttpRequestTest, ABareCrEndsTheCookieItStandsIn) {
  CookieString jar = "pre=1";
  CookieString received;
  httpRequest(rawUrl("/cookies/bare-cr"), 0, "", &jar, &received);
  // The line is cut at the CR to "Set-Cookie: a=1" before its value is taken.
  EXPECT_EQ(received, "a=1");
  EXPECT_EQ(jar.find_first_of("\r\n"), Text::npos) << jar;
  EXPECT_EQ(jar.find("X-Injected"), Text::npos) << jar;
  raw().clear();
  // Sends the merged jar back, since a stray line break would do its harm in this later request.
  // The record was cleared, so this is requests[0].
  EXPECT_EQ(str(httpRequest(rawUrl("/page"), 0, "", &jar)), "ok");
  const auto requests = raw().requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& head = requests[0].head;
  EXPECT_EQ(head.find("X-Injected"), std::string::npos) << head;
  const std::vector<std::string> lines = requests[0].headerLines();
  const auto cookie = std::find_if(lines.begin(), lines.end(), [](auto& l) {
    return l.rfind("Cookie: ", 0) == 0;
  });
  // Fatal, because the checks below dereference the iterator.
  ASSERT_NE(cookie, lines.end()) << head;
  EXPECT_NE(cookie->find("a=1"), std::string::npos) << *cookie;
  EXPECT_NE(cookie->find("pre=1"), std::string::npos) << *cookie;
}

// A lone line break in the caller's User-Agent line ends the agent, as it
// ends any header line: nothing after it reaches the wire.
TEST_F(HttpRequestTest, ALineBreakInTheAgentAddsNoHeaderLine) {
  raw().clear();
  // Holds a lone CR and a lone LF but no CR LF pair, so a split at CR LF alone would see one
  // single line.
  Text headers = "X-A: 1\rUser-Agent: evil\nX-Injected-By-UA: yes";
  EXPECT_EQ(
      str(httpRequest(rawUrl("/page"), 0, "", nullptr, nullptr, &headers)),
      "ok");
  const auto requests = raw().requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& head = requests[0].head;
  EXPECT_EQ(head.find("X-Injected"), std::string::npos) << head;
  const std::vector<std::string> lines = requests[0].headerLines();
  // The agent before the break must survive: without this check, a request that dropped the
  // User-Agent line altogether would pass too.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "User-Agent: evil"),
            lines.end())
      << head;
}

}  // namespace
