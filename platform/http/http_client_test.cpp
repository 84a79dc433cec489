// Tests of the curl client against loopback servers.
#include "platform/http/http_client.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/http/http_client_testing.h"
#include "platform/process_events.h"
#include "platform/testing/loopback_server.h"

namespace platform {
namespace {

using loopback::RawConnection;
using loopback::RawRequest;
using loopback::RawServer;

// Flags each Call starts with; tests that need more OR them on top, so a change here reaches
// nearly all requests in the suite.
constexpr std::uint32_t kBaseFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE;

// A chunked body "hello", then trailer lines without end: after 64 MiB the
// answer ends properly, so that a client which takes them all fails the test
// rather than hanging.
void floodTrailers(RawConnection& c) {
  // The chunk of size 0 ends the data but not the message: the trailer section stays open until a
  // blank line, which is sent only after the flood below.
  c.send(
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
      "5\r\nhello\r\n0\r\n");
  std::string lines;
  // Each line is 11 + 80 + 2 = 93 bytes, so the block stops growing at 89 lines, 8277 bytes.
  while (lines.size() < 8192) {
    lines += "X-Trailer: " + std::string(80, 't') + "\r\n";
  }
  // A failed send leaves the loop, so the server stops soon after the client hangs up. Otherwise
  // it takes 8108 blocks of 8277 bytes to pass 64 MiB.
  std::size_t sent = 0;
  while (sent < (64u << 20) && c.send(lines)) sent += lines.size();
  c.send("\r\n");
  c.close();
}

// A body of 100000 bytes promised, one byte sent every 100 ms: never idle,
// never done.
void dripBody(RawConnection& c) {
  c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
  // The send is tested before each pause, so the handler ends shortly after the client has gone
  // instead of dripping on for 10,000 seconds.
  for (int i = 0; i < 100000 && c.send("d"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  c.close();
}

// `data` in the gzip format, for a transfer coding the client never offered.
std::string gzip(const std::string& data) {
  // The value initialisation matters: null allocator fields make zlib use its own default
  // allocators.
  z_stream z{};
  // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer instead of its
  // own wrapper.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY),
            Z_OK);
  // deflateBound gives the worst-case size, so the single deflate call with Z_FINISH below has
  // room to finish and must return Z_STREAM_END. Anything else means a cut stream.
  std::string out(deflateBound(&z, data.size()), '\0');
  // The cast removes const only because next_in may be declared as a plain pointer; deflate does
  // not write to its input.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // total_out is the real compressed length; without the trim the rest of the worst-case buffer
  // would follow the stream as zero bytes.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// `body` as one chunk of a chunked body, with its last chunk.
std::string chunked(const std::string& body) {
  // Chunk sizes are written in hexadecimal: a body of 255 bytes begins with "ff" and CR LF. The
  // body must not be empty, since a size of 0 would itself be the last chunk and the one appended
  // after it would be surplus.
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", body.size());
  return size + body + "\r\n0\r\n\r\n";
}

// 3 MiB of body as fast as the socket takes it: with Content-Length, or
// chunked in 64 KiB chunks.
void sendBigBody(RawConnection& c, bool chunks) {
  // 48 pieces of 65536 bytes make the 3145728 promised in Content-Length, and 65536 is 10000 in
  // hexadecimal, the chunk size written below. The piece size, the count and both literals have to
  // change together.
  const std::string piece(64 * 1024, 'b');
  c.send(chunks ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                : "HTTP/1.1 200 OK\r\nContent-Length: 3145728\r\n\r\n");
  for (int i = 0; i < 48; ++i) {
    // A client that stops at its body limit closes the connection; the failed send then ends the
    // handler without the last chunk.
    if (!c.send(chunks ? "10000\r\n" + piece + "\r\n" : piece)) return;
  }
  if (chunks) c.send("0\r\n\r\n");
}

// Answers by path; a few paths play network faults.
RawServer& raw() {
  // One server, started at first use and shared by the tests. Its log of requests therefore
  // carries over from test to test, and a test that inspects the log clears it first.
  static RawServer server([](const RawRequest& r, RawConnection& c) {
    const std::string path = r.path();
    const std::string line = r.requestLine();
    // Looked at before the paths because a CONNECT request names a host and port, not a path. The
    // 502 refuses the tunnel, which lets a test see that the client asked its proxy for one and
    // that the send then fails.
    if (line.rfind("CONNECT ", 0) == 0) {
      c.send("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      c.close();
    } else if (path == "/reset") {
      answerThenReset(c, 5000, 'r');
    } else if (path == "/silent") {
      answerThenGoSilent(c, 3000, 's');
    } else if (path == "/bare-lf") {
      // Lines here end in a lone LF, to check that the client still parses them and reports them
      // with CR LF.
      c.send("HTTP/1.1 200 OK\nX-A: 1\nContent-Length: 2\n\nok");
    } else if (path == "/interim") {
      // The interim answer and the final one leave in a single send, so the client has to separate
      // them itself and report the head of the second one.
      c.send(
          "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nX-B: 2\r\n"
          "Content-Length: 2\r\n\r\nok");
    } else if (path == "/trailer-flood") {
      floodTrailers(c);
    } else if (path == "/drip") {
      dripBody(c);
    } else if (path == "/big" || path == "/big-chunked") {
      sendBigBody(c, path == "/big-chunked");
    } else if (path == "/gzip-twice") {
      // 8 MiB undone from a few kilobytes, were the coding ever undone.
      static const std::string coded =
          chunked(gzip(gzip(std::string(8 << 20, 'z'))));
      // The codings are listed in the order applied: gzip twice, then chunked outermost. The coded
      // body is static, so the 8 MiB are compressed once, on the first request for this path.
      c.send(
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, gzip, chunked\r\n"
          "\r\n" +
          coded);
    } else if (path == "/head") {
      // Right for HEAD, where Content-Length describes a body that is not sent. A client that
      // waited for those 10 bytes would run into its idle time-out.
      c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");  // no body
    } else {
      // The answer for all other paths, such as /wire, /post and /landing, and for requests the
      // server receives as a proxy. A body of "ok" thus shows that this kind of server answered.
      c.send("HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n\r\nok");
    }
  });
  return server;
}

// The server for ordinary exchanges, built on httplib, where raw() scripts the bytes itself. The
// immediately called lambda registers the routes and then starts the server, once, at first use;
// later calls return the same object along with its request log.
loopback::HttpServer& plain() {
  static loopback::HttpServer& server = []() -> loopback::HttpServer& {
    static loopback::HttpServer s;
    s.server().Get("/page",
                   [](const httplib::Request&, httplib::Response& res) {
                     res.set_content("plain page", "text/plain");
                   });
    s.server().Get("/pattern",
                   [](const httplib::Request&, httplib::Response& res) {
                     res.set_content(loopback::patternBody(100 * 1024),
                                     "application/octet-stream");
                   });
    s.server().Get(
        "/set-cookie", [](const httplib::Request& req, httplib::Response& res) {
          res.set_header("Set-Cookie", req.get_param_value("name") + "=" +
                                           req.get_param_value("value") +
                                           "; Path=/");
          res.set_content("set", "text/plain");
        });
    // The status and target come from the query, so one route serves each redirect case. The code
    // is repeated in the body, which lets a test tell a redirect handed to the caller from one
    // that was followed.
    auto redirect = [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::atoi(req.get_param_value("code").c_str());
      res.set_header("Location", req.get_param_value("to"));
      res.set_content("redirect " + req.get_param_value("code"), "text/plain");
    };
    s.server().Get("/redirect", redirect);
    s.server().Post("/redirect", redirect);
    // Returns the method, a space and the body, which shows what a redirect made of a POST. A GET
    // without a body gives "GET " with the trailing space, and the tests expect that space.
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + " " + req.body, "text/plain");
    };
    s.server().Get("/echo", echo);
    s.server().Post("/echo", echo);
    s.start();
    return s;
  }();
  return server;
}

// Starts a new server on each call and keeps it until the process ends. The vector holds pointers,
// so references returned earlier stay valid when it grows; callers store the result in a static to
// avoid starting another server each time.
loopback::HttpServer& tlsServer(const std::string& cert,
                                const std::string& key) {
  static std::vector<std::unique_ptr<loopback::HttpServer>> servers;
  auto server = std::make_unique<loopback::HttpServer>(cert, key);
  server->server().Get("/page",
                       [](const httplib::Request&, httplib::Response& res) {
                         res.set_content("secure page", "text/plain");
                       });
  server->server().Get("/redirect",
                       [](const httplib::Request& req, httplib::Response& res) {
                         res.status = 302;
                         res.set_header("Location", req.get_param_value("to"));
                         res.set_content("tls redirect", "text/plain");
                       });
  server->start();
  servers.push_back(std::move(server));
  return *servers.back();
}

// The TLS server whose certificate the client is expected to accept, because the fixture adds the
// matching authority to the client's trust before the tests run.
loopback::HttpServer& tls() {
  static loopback::HttpServer& s =
      tlsServer(loopback::testCertificates().serverCert,
                loopback::testCertificates().serverKey);
  return s;
}

// What fetch() is to do, with defaults for a plain GET, so a test names just the fields it cares
// about. Designated initialisers must follow the order of declaration: moving a field breaks the
// calls that name it together with its neighbours.
struct Call {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string object = "/";
  std::uint32_t flags = kBaseFlags;
  std::string headers{};
  // No value passes a null agent and an empty string passes an empty one. The two are kept apart
  // because both have to lead to a request without a User-Agent line.
  std::optional<std::string> agent = "agent/1";
  std::string verb = "GET";
  std::string body{};
  std::uint32_t access = INTERNET_OPEN_TYPE_DIRECT;
  // Used only when access is INTERNET_OPEN_TYPE_PROXY; otherwise fetch() passes null in its place.
  std::string proxy{};
  // Both the size of the read buffer and the count asked for in each read.
  std::uint32_t chunk = 1024;
};

// What the caller of the client would see. A body ends with a read of zero bytes whether it is
// complete or broken off; lastReadOk tells the two apart, true for a proper end and false for a
// failure, with body holding what came before.
struct Result {
  bool sent = false;
  std::string body{};
  bool lastReadOk = true;
  bool readTooMuch = false;
  std::optional<std::string> headers;  // HTTP_QUERY_RAW_HEADERS_CRLF
};

// Runs one request through the whole handle sequence: open, connect, request, send, read to the
// end, query the head, close. It goes on reading after a failed send, so tests can check what
// reads then report. It uses EXPECT rather than ASSERT because ASSERT can leave only a function
// that returns void.
Result fetch(const Call& call) {
  HttpClient& client = curlHttpClient();
  Result out;
  HINTERNET internet = client.InternetOpenA(
      call.agent ? call.agent->c_str() : nullptr, call.access,
      call.access == INTERNET_OPEN_TYPE_PROXY ? call.proxy.c_str() : nullptr,
      call.access == INTERNET_OPEN_TYPE_PROXY ? "" : nullptr, 0);
  EXPECT_NE(internet, nullptr);
  HINTERNET connection =
      client.InternetConnectA(internet, call.host.c_str(), call.port, nullptr,
                              nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  EXPECT_NE(connection, nullptr);
  HINTERNET request = client.HttpOpenRequestA(connection, call.verb.c_str(),
                                              call.object.c_str(), "HTTP/1.1",
                                              nullptr, nullptr, call.flags, 0);
  EXPECT_NE(request, nullptr);
  // An empty body goes as a null pointer with length 0. The header block goes with an explicit
  // length, so the client need not search for its end.
  out.sent =
      client.HttpSendRequestA(request, call.headers.data(),
                              static_cast<std::uint32_t>(call.headers.size()),
                              call.body.empty() ? nullptr : call.body.data(),
                              static_cast<std::uint32_t>(call.body.size()));
  std::vector<char> buffer(call.chunk);
  // The loop ends on a count of zero, for a finished transfer and a failed one alike. It relies on
  // InternetReadFile setting the count to zero on failure; a count left over from the previous
  // read would append old bytes for ever.
  std::uint32_t count = 0;
  do {
    out.lastReadOk =
        client.InternetReadFile(request, buffer.data(), call.chunk, &count);
    // Kept once set, so a single read that returned more than was asked for is not hidden by later
    // ones.
    out.readTooMuch = out.readTooMuch || count > call.chunk;
    out.body.append(buffer.data(), count);
  } while (count != 0);
  // On the way in, length is the capacity; on success it comes back as the length of the block
  // without its closing zero byte. A head that does not fit in 8000 bytes with that zero leaves
  // headers without a value.
  std::string block(8000, ' ');
  std::uint32_t length = 8000;
  if (client.HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, block.data(),
                            &length, nullptr)) {
    EXPECT_EQ(block[length], '\0');
    out.headers = block.substr(0, length);
  }
  // Children are closed before their parents, and each close must succeed, so a handle that became
  // invalid during the transfer fails the test here.
  EXPECT_TRUE(client.InternetCloseHandle(request));
  EXPECT_TRUE(client.InternetCloseHandle(connection));
  EXPECT_TRUE(client.InternetCloseHandle(internet));
  return out;
}

// Fixture for the tests that use the network. The time-outs, cookie store, body limit and transfer
// pump are shared by the whole process, so a test that changes one has to set it back before the
// next test runs.
class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Connect time-out first, then idle. The one-second idle limit keeps the tests of silent
    // servers short. Tests with other limits end by setting these same two values.
    setHttpTimeouts({std::chrono::seconds(5), std::chrono::seconds(1)});
    // Static, so the authority is added once per process even if the suite is set up again, as
    // when gtest repeats the tests.
    static const bool trusted =
        trustAdditionalCertificates(loopback::testCertificates().caFile);
    ASSERT_TRUE(trusted);
  }
};

TEST(EncodeUnsafeUrlBytes, EncodesControlsSpacesAndHighBytes) {
  // The fields are std::string because one case holds a zero byte: its explicit length of 6 keeps
  // the text from ending after "/n". The first case shows that an existing escape such as %41
  // stays as it is and does not become %2541.
  const struct {
    std::string in, out;
  } cases[] = {
      {"/a/b?c=d&e=%41", "/a/b?c=d&e=%41"},
      {"/a b", "/a%20b"},
      {"/x\r\nHost: evil", "/x%0D%0AHost:%20evil"},
      {std::string("/n\0l\x1F\x7F", 6), "/n%00l%1F%7F"},
      {"/\xC4\xE3\xBA\xC3", "/%C4%E3%BA%C3"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(encodeUnsafeUrlBytes(c.in), c.out);
  }
}

TEST_F(HttpClientTest, HandlesAreNullWhenTheyCannotOpen) {
  HttpClient& client = curlHttpClient();
  // Three ways to get no session: access type 0, proxy access with an empty proxy, and a flag
  // value the client does not accept.
  EXPECT_EQ(client.InternetOpenA("a", 0, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(client.InternetOpenA("a", INTERNET_OPEN_TYPE_PROXY, "", "", 0),
            nullptr);
  EXPECT_EQ(client.InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr,
                                 nullptr, 0x10000000),
            nullptr);
  HINTERNET internet =
      client.InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  ASSERT_NE(internet, nullptr);

  // The ports beyond the range would look valid if cut to 16 bits: 65536 + 80 would become 80,
  // 65536 would become 0 and -1 would become 65535. Port 0 itself opens, as it stands for the
  // default port.
  const struct {
    const char* host;
    int port;
    std::uint32_t service;
    bool opens;
  } connects[] = {
      {"127.0.0.1", 0, INTERNET_SERVICE_HTTP, true},
      {"127.0.0.1", 65535, INTERNET_SERVICE_HTTP, true},
      {"", 80, INTERNET_SERVICE_HTTP, false},
      {nullptr, 80, INTERNET_SERVICE_HTTP, false},
      {"127.0.0.1", -1, INTERNET_SERVICE_HTTP, false},
      {"127.0.0.1", 65536, INTERNET_SERVICE_HTTP, false},
      {"127.0.0.1", 65536 + 80, INTERNET_SERVICE_HTTP, false},
      {"127.0.0.1", 80, 1, false},
  };
  for (const auto& c : connects) {
    // The null host needs its own text, since adding a null char pointer to a std::string is
    // undefined.
    SCOPED_TRACE(std::to_string(c.port) + (c.host ? c.host : "(null)"));
    HINTERNET connection = client.InternetConnectA(
        internet, c.host, c.port, nullptr, nullptr, c.service, 0, 0);
    EXPECT_EQ(connection != nullptr, c.opens);
    if (connection != nullptr) client.InternetCloseHandle(connection);
  }

  HINTERNET connection = client.InternetConnectA(
      internet, "127.0.0.1", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  ASSERT_NE(connection, nullptr);
  // A space inside the method would add a field to the request line, so the handle is refused
  // before anything is sent.
  EXPECT_EQ(client.HttpOpenRequestA(connection, "GE T", "/", "HTTP/1.1",
                                    nullptr, nullptr, 0, 0),
            nullptr);
  EXPECT_EQ(client.HttpOpenRequestA(connection, "GET", "/", "HTTP/2", nullptr,
                                    nullptr, 0, 0),
            nullptr);
  // A handle of the wrong kind is no parent.
  EXPECT_EQ(client.HttpOpenRequestA(internet, "GET", "/", "HTTP/1.1", nullptr,
                                    nullptr, 0, 0),
            nullptr);
  // A closed handle has to be recognised as closed: the second close returns false, and a closed
  // session can no longer be the parent of a connection.
  EXPECT_TRUE(client.InternetCloseHandle(connection));
  EXPECT_FALSE(client.InternetCloseHandle(connection));
  EXPECT_TRUE(client.InternetCloseHandle(internet));
  EXPECT_EQ(client.InternetConnectA(internet, "127.0.0.1", 80, nullptr, nullptr,
                                    INTERNET_SERVICE_HTTP, 0, 0),
            nullptr);
  EXPECT_FALSE(client.InternetCloseHandle(nullptr));
}

// The request as it arrives, line by line: the client's own lines are only
// Host, User-Agent (when there is an agent) and Content-Length (for a body).
TEST_F(HttpClientTest, SendsExactlyTheHeaderLinesGiven) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(raw().port());
  const std::string defaults =
      "Accept: */*\r\nReferer: http://x/\r\nAccept-Language: zh-cn\r\n"
      "Content-Type: application/x-www-form-urlencoded";
  // The expected lines also fix the order: Host, User-Agent, the caller's lines, then
  // Content-Length. In the case with lone line ends, "X-A: 1\nX-B: 2" is sent as "X-A: 1" and
  // "X-C: 3\rX-D: 4" as "X-C: 3": what follows the lone character is dropped up to the next CR LF.
  const struct {
    const char* name;
    Call call;
    std::string requestLine;
    std::vector<std::string> lines;
    std::string body;
  } cases[] = {
      {"default block",
       {.object = "/wire", .headers = defaults},
       "GET /wire HTTP/1.1",
       {host, "User-Agent: agent/1", "Accept: */*", "Referer: http://x/",
        "Accept-Language: zh-cn",
        "Content-Type: application/x-www-form-urlencoded"},
       ""},
      {"no agent",
       {.object = "/wire", .headers = "X-One: 1", .agent = std::nullopt},
       "GET /wire HTTP/1.1",
       {host, "X-One: 1"},
       ""},
      {"empty agent",
       {.object = "/wire", .headers = "X-One: 1", .agent = ""},
       "GET /wire HTTP/1.1",
       {host, "X-One: 1"},
       ""},
      {"blank value kept, a lone CR or LF cuts its line",
       {.object = "/wire",
        .headers = "User-Agent:   \r\nX-A: 1\nX-B: 2\r\nX-C: 3\rX-D: 4",
        .agent = std::nullopt},
       "GET /wire HTTP/1.1",
       {host, "User-Agent:", "X-A: 1", "X-C: 3"},
       ""},
      {"POST without Accept or Content-Type",
       {.object = "/post",
        .headers = "X-One: 1",
        .verb = "POST",
        .body = std::string("a\0b", 3)},
       "POST /post HTTP/1.1",
       {host, "User-Agent: agent/1", "X-One: 1", "Content-Length: 3"},
       std::string("a\0b", 3)},
      {"large POST gets no Expect",
       {.object = "/post",
        .headers = "X-One: 1",
        .verb = "POST",
        .body = loopback::patternBody(2 << 20)},
       "POST /post HTTP/1.1",
       {host, "User-Agent: agent/1", "X-One: 1", "Content-Length: 2097152"},
       loopback::patternBody(2 << 20)},
      {"HEAD with a body",
       {.object = "/head",
        .headers = "X-One: 1",
        .verb = "HEAD",
        .body = "abc"},
       "HEAD /head HTTP/1.1",
       {host, "User-Agent: agent/1", "X-One: 1", "Content-Length: 3"},
       "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    raw().clear();
    // A copy, because the table is constant and does not hold the port the server was given at run
    // time.
    Call call = c.call;
    call.port = raw().port();
    const Result result = fetch(call);
    EXPECT_TRUE(result.sent);
    const auto requests = raw().requests();
    // An assertion that ends the test, because the lines below index the first request. Exactly
    // one also means that the client did not send the request twice.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine(), c.requestLine);
    // Compares the whole list, so an added line such as Accept or Expect fails as surely as a
    // missing or reordered one.
    EXPECT_EQ(requests[0].headerLines(), c.lines);
    EXPECT_EQ(requests[0].body, c.body);
  }
}

TEST_F(HttpClientTest, AnObjectCannotSplitTheRequest) {
  raw().clear();
  // The object holds a space, line ends, high bytes and a control byte. Sent raw, its CR LF would
  // end the request line and turn the rest into a header line of its own; encoded, it all stays in
  // the path.
  const Result result =
      fetch({.port = raw().port(),
             .object = "/p a\r\nX-Injected: 1\r\n\xC4\xE3\x01"});
  EXPECT_EQ(result.body, "ok");
  const auto requests = raw().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine(),
            "GET /p%20a%0D%0AX-Injected:%201%0D%0A%C4%E3%01 HTTP/1.1");
  for (const std::string& line : requests[0].headerLines()) {
    EXPECT_EQ(line.find("X-Injected"), std::string::npos);
  }
}

TEST_F(HttpClientTest, ReadsTheBodyInChunksOfAtMostTheAskedSize) {
  // The body is 102400 bytes. The sizes cover single bytes, 1000, which does not divide the body
  // and leaves a last read of at most 400, and 1 MiB, more than the whole body.
  for (std::uint32_t chunk : {1u, 1000u, 65536u, 1u << 20}) {
    SCOPED_TRACE(chunk);
    const Result result =
        fetch({.port = plain().port(), .object = "/pattern", .chunk = chunk});
    EXPECT_FALSE(result.readTooMuch);
    EXPECT_TRUE(result.lastReadOk);
    EXPECT_EQ(result.body, loopback::patternBody(100 * 1024));
  }
}

TEST_F(HttpClientTest, ReadCountIsZeroedBeforeAnythingElse) {
  // Starts at a value other than zero, so that the zero afterwards proves a write. The loop in
  // fetch() needs this even when the handle is null.
  std::uint32_t count = 77;
  char byte;
  EXPECT_FALSE(curlHttpClient().InternetReadFile(nullptr, &byte, 1, &count));
  EXPECT_EQ(count, 0u);
}

TEST_F(HttpClientTest, RawHeaderBlockEndsEachLineWithCrLf) {
  // The blocks are the final answer's head alone: the interim 100 is left out, lone LF ends come
  // back as CR LF, and the blank line that closes the head is not part of the block.
  const struct {
    const char* path;
    std::string block;
  } cases[] = {
      {"/plain", "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n"},
      {"/bare-lf", "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n"},
      {"/interim", "HTTP/1.1 200 OK\r\nX-B: 2\r\nContent-Length: 2\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Result result = fetch({.port = raw().port(), .object = c.path});
    EXPECT_EQ(result.body, "ok");
    EXPECT_EQ(result.headers, c.block);
  }
}

TEST_F(HttpClientTest, HeaderQueryLeavesATooSmallBufferUntouched) {
  HttpClient& client = curlHttpClient();
  HINTERNET internet =
      client.InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET connection =
      client.InternetConnectA(internet, "127.0.0.1", raw().port(), nullptr,
                              nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = client.HttpOpenRequestA(
      connection, "GET", "/plain", "HTTP/1.1", nullptr, nullptr, kBaseFlags, 0);
  ASSERT_TRUE(client.HttpSendRequestA(request, "", 0, nullptr, 0));
  const std::string block =
      "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n";

  // The block is 17 + 8 + 19 = 44 bytes. A buffer of 44 is one short because the zero byte needs a
  // place too; the call fails, writes nothing into the buffer and sets length to the 45 it needs.
  std::string buffer(block.size(), '#');  // no room for the zero byte
  std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
  EXPECT_FALSE(client.HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF,
                                     buffer.data(), &length, nullptr));
  EXPECT_EQ(buffer, std::string(block.size(), '#'));
  EXPECT_EQ(length, block.size() + 1);

  // length still holds the 45 reported by the failed call and now serves as the capacity. The
  // refused query for another item in between must leave it large enough for the query that
  // follows.
  buffer.assign(block.size() + 1, '#');
  EXPECT_FALSE(
      client.HttpQueryInfoA(request, 19, buffer.data(), &length, nullptr));
  EXPECT_TRUE(client.HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF,
                                    buffer.data(), &length, nullptr));
  EXPECT_EQ(length, block.size());
  // Adding the zero character makes the comparison cover all 45 bytes, the terminator included.
  EXPECT_EQ(buffer, block + '\0');
  client.InternetCloseHandle(request);
  client.InternetCloseHandle(connection);
  client.InternetCloseHandle(internet);
}

TEST_F(HttpClientTest, FailedTransfersEndInAFailedRead) {
  // A port with nothing listening: a socket bound and closed again.
  int refusedPort;
  {
    RawServer gone([](const RawRequest&, RawConnection&) {});
    refusedPort = gone.port();
  }
  const Result refused = fetch({.port = refusedPort, .object = "/x"});
  EXPECT_FALSE(refused.sent);
  EXPECT_FALSE(refused.lastReadOk);
  EXPECT_EQ(refused.body, "");
  EXPECT_EQ(refused.headers, std::nullopt);

  // The head arrived before the reset, so the send counts as successful. The 5000 bytes that came
  // first are still delivered, and the failure shows in the last read alone.
  const Result reset = fetch({.port = raw().port(), .object = "/reset"});
  EXPECT_TRUE(reset.sent);
  EXPECT_FALSE(reset.lastReadOk);
  EXPECT_EQ(reset.body, std::string(5000, 'r'));
  ASSERT_TRUE(reset.headers.has_value());

  const auto start = std::chrono::steady_clock::now();
  const Result silent = fetch({.port = raw().port(), .object = "/silent"});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(silent.sent);
  EXPECT_FALSE(silent.lastReadOk);
  EXPECT_EQ(silent.body, std::string(3000, 's'));
  // The idle limit is one second. The lower bound leaves 100 ms for timer tolerance; the upper one
  // lies below the connect time-out of 5 seconds, so that limit cannot be what ended the transfer.
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(4));
}

// The transfer pump is asked throughout a transfer; once it says that no
// window is left, the transfer ends as a failed read with what had arrived,
// long before the idle time-out.
TEST_F(HttpClientTest, TransferEndsWhenTheTransferPumpGivesFalse) {
  using namespace std::chrono_literals;
  // Atomic because the server's handler sets it while the client's pump reads it.
  std::atomic<bool> answered{false};
  RawServer server([&](const RawRequest&, RawConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" +
           std::string(3000, 'p'));
    answered = true;
    c.holdSilent(10min);
    c.close();
  });
  // Idle and low-speed limits of 90 seconds lie beyond the 60 allowed at the end, so neither of
  // them can be what stops the transfer in time.
  setHttpTimeouts({.connect = 5s, .idle = 90s, .lowSpeedTime = 90s});
  // False from the second call after the bytes were sent: the client reads
  // what is waiting before each call, so by then they have arrived.
  int callsAfterAnswer = 0;
  // The pump refers to local variables, so it has to be removed before the test returns; an empty
  // function does that.
  installTransferPump([&] {
    if (answered) ++callsAfterAnswer;
    return callsAfterAnswer < 2;
  });
  const auto start = std::chrono::steady_clock::now();
  const Result result = fetch({.port = server.port(), .object = "/"});
  const auto took = std::chrono::steady_clock::now() - start;
  installTransferPump({});
  setHttpTimeouts({5s, 1s});  // the suite's time-outs again
  EXPECT_TRUE(result.sent);
  EXPECT_FALSE(result.lastReadOk);
  EXPECT_EQ(result.body, std::string(3000, 'p'));
  // Exactly two: the pump is not asked again once it has answered false.
  EXPECT_EQ(callsAfterAnswer, 2);
  EXPECT_LT(took, 60s);
}

TEST_F(HttpClientTest, InvalidHostFailsTheSendWithoutTraffic) {
  raw().clear();
  // The connection handle still opens with this host, as fetch() expects; the refusal comes with
  // the send. The port is that of a listening server, so a client that cut the host at the slash
  // would leave a request in its log.
  const Result result = fetch({.host = "127.0.0.1/evil", .port = raw().port()});
  EXPECT_FALSE(result.sent);
  EXPECT_TRUE(raw().requests().empty());
}

TEST_F(HttpClientTest, TlsPeersAreVerified) {
  const auto& pki = loopback::testCertificates();
  // Static for the same reason as tls(): each call of tlsServer() starts another server that lives
  // until the process ends.
  static loopback::HttpServer& wrongName =
      tlsServer(pki.wrongNameCert, pki.wrongNameKey);
  static loopback::HttpServer& stranger =
      tlsServer(pki.strangerCert, pki.strangerKey);
  const struct {
    const char* name;
    int port;
    bool ok;
  } cases[] = {
      {"trusted", tls().port(), true},
      {"certificate for another name", wrongName.port(), false},
      {"certificate by an unknown authority", stranger.port(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = fetch({.port = c.port,
                                 .object = "/page",
                                 .flags = kBaseFlags | INTERNET_FLAG_SECURE});
    // A failed check of the certificate has to stop the send itself, before any of the page can be
    // read.
    EXPECT_EQ(result.sent, c.ok);
    EXPECT_EQ(result.body, c.ok ? "secure page" : "");
  }
  // Without the secure flag the same port is spoken to in plain HTTP, which
  // the TLS server does not answer as HTTP.
  EXPECT_NE(fetch({.port = tls().port(), .object = "/page"}).body,
            "secure page");
}

TEST_F(HttpClientTest, RedirectsFollowTheFlagsAndTheSchemeRules) {
  const std::string toPlain = plain().url("/page");
  const std::string toTls = tls().url("/page");
  // A redirect that is not followed is handed to the caller with its own body, "redirect" and the
  // code. Moving from http to https needs INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS, and even with
  // that flag the ftp and file targets are not followed.
  const struct {
    const char* name;
    std::string object;
    std::uint32_t flags;
    std::string body;
  } cases[] = {
      {"plain to plain", "/redirect?code=302&to=" + toPlain, kBaseFlags,
       "plain page"},
      {"not followed with NO_AUTO_REDIRECT", "/redirect?code=302&to=" + toPlain,
       kBaseFlags | INTERNET_FLAG_NO_AUTO_REDIRECT, "redirect 302"},
      {"to https with IGNORE_REDIRECT_TO_HTTPS",
       "/redirect?code=301&to=" + toTls,
       kBaseFlags | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS, "secure page"},
      {"to https without it", "/redirect?code=301&to=" + toTls, kBaseFlags,
       "redirect 301"},
      {"to another scheme", "/redirect?code=302&to=ftp://127.0.0.1/x",
       kBaseFlags | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS, "redirect 302"},
      {"to a file", "/redirect?code=302&to=file:///etc/passwd",
       kBaseFlags | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS, "redirect 302"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result =
        fetch({.port = plain().port(), .object = c.object, .flags = c.flags});
    EXPECT_EQ(result.body, c.body);
  }
  // The way down, from https to http, is not followed with these flags, so the body is the one the
  // TLS server sent along with its 302.
  const Result down = fetch({.port = tls().port(),
                             .object = "/redirect?to=" + toPlain,
                             .flags = kBaseFlags | INTERNET_FLAG_SECURE});
  EXPECT_EQ(down.body, "tls redirect");
}

TEST_F(HttpClientTest, RedirectsTurnPostIntoGetExceptFor307And308) {
  const std::string to = plain().url("/echo");
  // For 301, 302 and 303 the second request is a GET that has lost its body, hence nothing after
  // the space. 307 and 308 repeat both the method and the data.
  const struct {
    int code;
    std::string body;
  } cases[] = {
      {301, "GET "},      {302, "GET "},      {303, "GET "},
      {307, "POST data"}, {308, "POST data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const Result result = fetch(
        {.port = plain().port(),
         .object = "/redirect?code=" + std::to_string(c.code) + "&to=" + to,
         .verb = "POST",
         .body = "data"});
    EXPECT_EQ(result.body, c.body);
  }
}

TEST_F(HttpClientTest, NoCookiesFlagNeitherSendsNorStores) {
  // Gives the Cookie line the server received, or an empty string if there was none. The log is
  // cleared first so that at(0) is the request just made.
  auto cookieSeen = [](std::uint32_t flags) {
    plain().clear();
    fetch({.port = plain().port(), .object = "/echo", .flags = flags});
    return plain().requestsFor("/echo").at(0).header("Cookie");
  };
  // Asked with the flag, so the cookie must not enter the store. The next request, made without
  // the flag, shows that: it would send a stored cookie. This needs a store with no cookies yet
  // for 127.0.0.1.
  fetch({.port = plain().port(),
         .object = "/set-cookie?name=kept&value=1",
         .flags = kBaseFlags | INTERNET_FLAG_NO_COOKIES});
  EXPECT_EQ(cookieSeen(kBaseFlags), "");
  fetch({.port = plain().port(), .object = "/set-cookie?name=layer&value=2"});
  EXPECT_EQ(cookieSeen(kBaseFlags), "layer=2");
  // The cookie is still stored from the step before; with the flag it is held back.
  EXPECT_EQ(cookieSeen(kBaseFlags | INTERNET_FLAG_NO_COOKIES), "");
}

TEST_F(HttpClientTest, ProxyAccessTypes) {
  // The raw server plays the proxy, so its log tells whether a request went through it or straight
  // to the origin.
  const std::string proxy = "127.0.0.1:" + std::to_string(raw().port());
  // A proxy in the environment is not used by a direct handle.
  setenv("http_proxy", ("http://" + proxy).c_str(), 1);
  setenv("https_proxy", ("http://" + proxy).c_str(), 1);
  raw().clear();
  EXPECT_EQ(fetch({.port = plain().port(), .object = "/page"}).body,
            "plain page");
  EXPECT_TRUE(raw().requests().empty());
  // Removed before the proxy cases, so that those depend on the handle's own setting and not on
  // the environment.
  unsetenv("http_proxy");
  unsetenv("https_proxy");

  // "http=" names the proxy of plain requests only; port 0 is the default.
  const struct {
    int port;
    std::string line, host;
  } plainCases[] = {
      {0, "GET http://origin.invalid/p?q=1 HTTP/1.1", "Host: origin.invalid"},
      {8080, "GET http://origin.invalid:8080/p?q=1 HTTP/1.1",
       "Host: origin.invalid:8080"},
  };
  // Names under .invalid do not resolve, so an "ok" can only have come through the proxy. The
  // request line carries the full address, as a proxy needs, and the port shows up there and in
  // Host only when it is not the default.
  for (const auto& c : plainCases) {
    SCOPED_TRACE(c.port);
    raw().clear();
    EXPECT_EQ(fetch({.host = "origin.invalid",
                     .port = c.port,
                     .object = "/p?q=1",
                     .access = INTERNET_OPEN_TYPE_PROXY,
                     .proxy = "http=" + proxy})
                  .body,
              "ok");
    const auto requests = raw().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine(), c.line);
    EXPECT_EQ(requests[0].headerLines(),
              (std::vector<std::string>{c.host, "User-Agent: agent/1"}));
  }
  raw().clear();
  // A proxy given for "http=" does not apply to https: the page arrives from the TLS server
  // directly and the proxy's log stays empty.
  EXPECT_EQ(fetch({.port = tls().port(),
                   .object = "/page",
                   .flags = kBaseFlags | INTERNET_FLAG_SECURE,
                   .access = INTERNET_OPEN_TYPE_PROXY,
                   .proxy = "http=" + proxy})
                .body,
            "secure page");
  EXPECT_TRUE(raw().requests().empty());

  // An address alone is the proxy of every request, https ones included.
  raw().clear();
  // The proxy answers the CONNECT with 502, so no tunnel exists and the send fails. The log shows
  // that the client asked for one and did not fall back to a direct connection.
  EXPECT_FALSE(fetch({.port = tls().port(),
                      .object = "/page",
                      .flags = kBaseFlags | INTERNET_FLAG_SECURE,
                      .access = INTERNET_OPEN_TYPE_PROXY,
                      .proxy = proxy})
                   .sent);
  const auto requests = raw().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine(),
            "CONNECT 127.0.0.1:" + std::to_string(tls().port()) + " HTTP/1.1");
}

TEST_F(HttpClientTest, AFloodOfTrailersEndsTheTransferAndKeepsTheBody) {
  using std::chrono::seconds;
  // Idle and low-speed rules out of the way: the bound on header bytes ends
  // it.
  setHttpTimeouts({.connect = seconds(5),
                   .idle = seconds(60),
                   .lowSpeedTime = seconds(60),
                   .lowSpeedBytes = 1});
  // A client that took all the trailers would see a proper end after 64 MiB, and the check on the
  // last read would then fail.
  const Result result =
      fetch({.port = raw().port(), .object = "/trailer-flood"});
  setHttpTimeouts({seconds(5), seconds(1)});
  EXPECT_TRUE(result.sent);
  EXPECT_FALSE(result.lastReadOk);
  EXPECT_EQ(result.body, "hello");
  // The trailer lines that did arrive are not mixed into the head reported to the caller.
  EXPECT_EQ(result.headers,
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n");
}

TEST_F(HttpClientTest, ADrippingBodyEndsAtTheLowSpeedBound) {
  using std::chrono::seconds;
  // A byte every 100 ms keeps the one-second idle limit from firing, while about 10 bytes a second
  // stay far below the low-speed bound of 1024. The transfer should therefore end after about 2
  // seconds, with some 20 bytes received.
  setHttpTimeouts({.connect = seconds(5),
                   .idle = seconds(1),
                   .lowSpeedTime = seconds(2),
                   .lowSpeedBytes = 1024});
  const auto start = std::chrono::steady_clock::now();
  const Result result = fetch({.port = raw().port(), .object = "/drip"});
  const auto took = std::chrono::steady_clock::now() - start;
  setHttpTimeouts({seconds(5), seconds(1)});
  EXPECT_TRUE(result.sent);
  EXPECT_FALSE(result.lastReadOk);
  EXPECT_FALSE(result.body.empty());
  EXPECT_EQ(result.body, std::string(result.body.size(), 'd'));
  EXPECT_GE(took, seconds(2));
  EXPECT_LT(took, seconds(10));  // the whole body would take 10,000 s
}

// As browsers do: the caller's Cookie lines are for the host of the
// caller's address, whichever port; its Authorization lines for that
// address's origin only; its Proxy-Authorization not for another host it
// would reach directly.
TEST_F(HttpClientTest, TheCallersCredentialsGoWhereTheyAreMeantFor) {
  // A second loopback address, so that the target is another host by name and not merely another
  // port.
  static RawServer other(
      [](const RawRequest&, RawConnection& c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
      },
      "127.0.0.2");
  // Both targets differ from the first address in port and so in origin, which is why
  // Authorization is dropped in both. Cookie and Proxy-Authorization go by host and survive in the
  // second case.
  const struct {
    const char* name;
    RawServer& target;
    bool cookie, authorization, proxy;
  } cases[] = {
      {"another host", other, false, false, false},
      {"the same host at another port", raw(), true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.target.clear();
    // 307 leaves the request as it is, and the flag keeps cookies from the store out, so the
    // Cookie lines counted below are the caller's. "cookie \t:" checks that lower case and blanks
    // before the colon do not hide a line from the rule.
    const Result result =
        fetch({.port = plain().port(),
               .object = "/redirect?code=307&to=" + c.target.url("/landing"),
               .flags = kBaseFlags | INTERNET_FLAG_NO_COOKIES,
               .headers = "Cookie: a=1; b=2\r\nAuthorization: Bearer t\r\n"
                          "cookie \t: x=1\r\nProxy-Authorization: Basic p\r\n"
                          "X-Kept: 1"});
    EXPECT_EQ(result.body, "ok");
    const auto requests = c.target.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::vector<std::string> lines = requests[0].headerLines();
    auto count = [&](const char* line) {
      return std::count(lines.begin(), lines.end(), line);
    };
    // The control: lines that carry no credentials have to survive the redirect, or the zero
    // counts below would prove nothing.
    EXPECT_EQ(count("X-Kept: 1"), 1);
    EXPECT_EQ(count("Cookie: a=1; b=2"), c.cookie ? 1 : 0);
    EXPECT_EQ(count("cookie \t: x=1"), c.cookie ? 1 : 0);
    EXPECT_EQ(count("Authorization: Bearer t"), c.authorization ? 1 : 0);
    EXPECT_EQ(count("Proxy-Authorization: Basic p"), c.proxy ? 1 : 0);
  }
}

// However a site sends it, an answer keeps no more than the bound: the
// bytes up to it, then a failed read.
TEST_F(HttpClientTest, ABodyPastTheBoundEndsAtTheBound) {
  // 1 MiB against the 3 MiB the server sends. The first path announces its length and the second
  // does not, so the limit has to hold for the bytes received as well as for the announced length.
  setMaxBodyBytes(1 << 20);
  for (const char* path : {"/big", "/big-chunked"}) {
    SCOPED_TRACE(path);
    const Result result = fetch({.port = raw().port(), .object = path});
    EXPECT_TRUE(result.sent);
    EXPECT_FALSE(result.lastReadOk);
    EXPECT_EQ(result.body.size(), 1u << 20);
    // Finding nothing but 'b' also shows that no chunk sizes or line ends slipped into the body.
    EXPECT_EQ(result.body.find_first_not_of('b'), std::string::npos);
    EXPECT_TRUE(result.headers.has_value());
  }
  // With the normal limit back, the same path delivers all of its 3 MiB, so it was the lowered
  // limit that cut the body before.
  setMaxBodyBytes(kMaxBodyBytes);
  EXPECT_EQ(fetch({.port = raw().port(), .object = "/big"}).body.size(),
            3u << 20);
}

// The request offers no transfer coding, so none is undone: the answer's
// head is kept, its body refused.
TEST_F(HttpClientTest, ATransferCodingBesidesChunkedIsRefused) {
  const Result result = fetch({.port = raw().port(), .object = "/gzip-twice"});
  EXPECT_TRUE(result.sent);
  EXPECT_FALSE(result.lastReadOk);
  // Prints the size instead of the content, which could run to 8 MiB if the coding were undone.
  EXPECT_TRUE(result.body.empty()) << result.body.size() << " bytes";
  EXPECT_EQ(result.headers,
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, gzip, chunked\r\n");
}

// A site setting ever new cookies keeps only its newest in the store.
TEST_F(HttpClientTest, TheCookieStoreKeepsEachHostsNewestCookies) {
  // On a host no other test sets cookies for; a purge leaves room for one.
  setCookieStoreLimits({.perHost = 5, .total = 8, .perAnswer = 1});
  // Twelve cookies, c0 to c11, against a limit of 5 for the host. With room for one more kept
  // free, 4 remain, so the request below sends c8 to c11.
  for (int i = 0; i < 12; ++i) {
    fetch({.host = "localhost",
           .port = plain().port(),
           .object = "/set-cookie?name=c" + std::to_string(i) + "&value=1"});
  }
  plain().clear();
  fetch({.host = "localhost", .port = plain().port(), .object = "/echo"});
  setCookieStoreLimits({});
  std::vector<std::string> sent;
  std::string cookie = plain().requestsFor("/echo").at(0).header("Cookie");
  // Splits the line at "; ". For "c8=1; c9=1" the first piece ends at 4 and the next starts at 6;
  // there find returns npos, min turns that into the size, 10, and the start of 12 ends the loop.
  // An empty line yields no pieces.
  for (std::size_t at = 0; at < cookie.size();) {
    const std::size_t end = std::min(cookie.find("; ", at), cookie.size());
    sent.push_back(cookie.substr(at, end - at));
    at = end + 2;
  }
  // Sorted because the order in which cookies are sent is not under test. As text, "c10=1" comes
  // before "c8=1", which explains the order expected below.
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"c10=1", "c11=1", "c8=1", "c9=1"}));
}

// While a site is silent the transfer pump is still called at a pace of its
// own, not only when libcurl has news (about once a second): the window
// repaints and takes a close promptly. The site keeps silent until the pump
// has been called 20 times, which takes the client about 0.2 s; it gives up
// after 10 s, in which libcurl alone would call about 10 times.
TEST_F(HttpClientTest, TheTransferPumpKeepsItsPaceWhileASiteIsSilent) {
  using namespace std::chrono_literals;
  // Both are shared between the server's handler and the client's pump, hence atomic.
  std::atomic<bool> silent{false};
  std::atomic<int> calls{0};  // while the site is silent
  RawServer server([&](const RawRequest&, RawConnection& c) {
    silent = true;
    // 1000 waits of 10 ms make the 10 seconds after which the server gives up.
    for (int i = 0; i < 1000 && calls < 20; ++i) {
      std::this_thread::sleep_for(10ms);
    }
    silent = false;
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  // Limits of 30 seconds, so that the silence does not end the transfer; the suite's idle limit of
  // one second might.
  setHttpTimeouts({.connect = 30s, .idle = 30s, .lowSpeedTime = 30s});
  installTransferPump([&] {
    if (silent) ++calls;
    return true;
  });
  const Result result = fetch({.port = server.port(), .object = "/"});
  installTransferPump({});
  setHttpTimeouts({5s, 1s});  // the suite's time-outs again
  EXPECT_EQ(result.body, "ok");
  // The check that matters: a server that gave up waiting also answers "ok", but with fewer than
  // 20 calls counted.
  EXPECT_GE(calls, 20);
}

// Requests one after another share one kept-alive connection to a host, with
// and without the cookie store.
TEST_F(HttpClientTest, ConnectionsAreKeptAliveBetweenRequests) {
  // Answers each request with its number on its connection, so a reply of "2" proves that the
  // connection was used again.
  RawServer server([](const RawRequest&, RawConnection& c) {
    thread_local int onThisConnection = 0;  // one thread per connection
    const std::string n = std::to_string(++onThisConnection);
    c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(n.size()) +
           "\r\n\r\n" + n);
  });
  for (const std::uint32_t flags :
       {kBaseFlags, kBaseFlags | INTERNET_FLAG_NO_COOKIES}) {
    SCOPED_TRACE(flags);
    // The second body is compared with the first plus one, not with a fixed "2", because the round
    // with the other flags may start on the connection left over from the round before.
    const std::string first =
        fetch({.port = server.port(), .flags = flags}).body;
    EXPECT_EQ(fetch({.port = server.port(), .flags = flags}).body,
              std::to_string(std::stoi(first) + 1));
  }
}

}  // namespace
}  // namespace platform
