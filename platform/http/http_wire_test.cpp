// Tests of the wire-format helpers, no socket needed.
#include "platform/http/http_wire.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Runs the wire helpers against tables of inputs and expected results. Each test builds a local
// array of rows, passes every row to one pure function and compares the outcome, with the row's
// input attached as a trace so that a failure names it. Rows are checked with EXPECT, so a failing
// row does not hide those after it. No state passes between tests, and they may run in any order.
TEST(StatusCode, ReadsThreeDigitsAfterTheFirstSpace) {
  // The digits must begin right after the first space. With two spaces the byte found there is the
  // second space, so the result is 0 although a valid code follows.
  const struct {
    std::string_view line;
    int code;
  } cases[] = {
      {"HTTP/1.1 200 OK", 200},
      {"HTTP/1.1 404", 404},
      {"HTTP/1.0 100 Continue\r\n", 100},
      {"HTTP/1.1 2000 Long", 200},  // only three digits are read
      {"HTTP/1.1 20", 0},
      {"HTTP/1.1 2x0 Bad", 0},
      {"HTTP/1.1  200 two spaces", 0},
      {"HTTP/1.1", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(statusCode(c.line), c.code);
  }
}

TEST(IsToken, RejectsSeparatorsControlsAndHighBytes) {
  // The row with a zero byte gives its length, 3: built from the bare literal, the view would end
  // at the zero and test "G", which is a token. 0x7F lies one past the highest allowed byte, 0x7E.
  // The bytes 0xC4 and 0xE3 are negative where char is signed, so a range check has to reject them
  // there too.
  const struct {
    std::string_view verb;
    bool token;
  } cases[] = {
      {"GET", true},
      {"M-SEARCH", true},
      {"X!#$%&'*+.^_`|~", true},
      {"", false},
      {"GE T", false},
      {"GET\r\n", false},
      {std::string_view("G\0T", 3), false},
      {"GET/", false},
      {"A:B", false},
      {"\x7F", false},
      {"\xC4\xE3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.verb);
    EXPECT_EQ(isToken(c.verb), c.token);
  }
}

TEST(AddressHost, KeepsNamesBracketsIpv6AndRejectsTheRest) {
  // A colon or a bracket calls for the IPv6 form, whose letters are hex digits only: "a:b_c" and
  // "[a_b]" fail on the "_" that a plain name such as "my_host-1.example" may hold. Brackets must
  // come as a pair with something between them. Bytes such as "/", "@" or CR LF would change what
  // the finished address means, so one of them empties the whole result instead of being cut out.
  const struct {
    std::string_view host;
    std::string address;
  } cases[] = {
      {"example.com", "example.com"},
      {"my_host-1.example", "my_host-1.example"},
      {"127.0.0.1", "127.0.0.1"},
      {"::1", "[::1]"},
      {"[::1]", "[::1]"},
      {"[fe80::1]", "[fe80::1]"},
      {"", ""},
      {"[]", ""},
      {"[::1", ""},
      {"[a_b]", ""},
      {"a:b_c", ""},
      {"127.0.0.1/evil", ""},
      {"a b", ""},
      {"host\r\nX: 1", ""},
      {"user@host", ""},
      {"\xC4\xE3.example", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(addressHost(c.host), c.address);
  }
}

TEST(HeaderLines, SplitsTheBlockAndSuppressesLibcurlsOwnLines) {
  // Listed in the order headerLines appends them; the vector comparison below is sensitive to
  // order.
  const std::vector<std::string> suppressors = {
      "Accept:", "Content-Type:", "Expect:", "Proxy-Connection:"};
  // Takes the caller's lines by value and puts the suppressors after them, so with({"X-B: 2"})
  // gives five lines. Rows whose block already names one of the four write their result out in
  // full, since a name that is present, in any letter case, is not added again.
  auto with = [&](std::vector<std::string> lines, std::size_t skip = 0) {
    lines.insert(lines.end(), suppressors.begin() + skip, suppressors.end());
    return lines;
  };
  // The split at CR LF comes before the cut. "X-A: 1\r\r\nX-B: 2" first gives "X-A: 1\r" and "X-B:
  // 2", then the lone CR is cut off the first. A line that starts with a lone CR is cut to nothing
  // and dropped. The row with a zero byte passes its length, 21, because the literal's text would
  // otherwise end after "X-A: 1".
  const struct {
    std::string block;
    std::vector<std::string> lines;
  } cases[] = {
      {"", with({})},
      {"X-A: 1\r\nX-B: 2", with({"X-A: 1", "X-B: 2"})},
      // A lone CR, a lone LF or a zero byte cuts its line: nothing after it
      // can become a line of its own.
      {"X-A: 1\nX-B: 2\r\nX-C: 3", with({"X-A: 1", "X-C: 3"})},
      {"Cookie: a=1\rX-Injected: yes\r\nX-C: 3",
       with({"Cookie: a=1", "X-C: 3"})},
      {"X-A: 1\r\r\nX-B: 2", with({"X-A: 1", "X-B: 2"})},
      {"\rX-Injected: yes\r\nX-B: 2", with({"X-B: 2"})},
      {"X-A: 1\n\r\nX-B: 2", with({"X-A: 1", "X-B: 2"})},
      {"\r\n\r\nX-A: 1\r\n\r\n", with({"X-A: 1"})},
      {"no colon\r\nX-A: 1", with({"X-A: 1"})},
      {"X-Blank:  \t", with({"X-Blank;"})},
      {std::string("X-A: 1\0X-B: 2\r\nX-C: 3", 21), with({"X-A: 1", "X-C: 3"})},
      {"accept: a/b\r\ncontent-type: c/d",
       {"accept: a/b", "content-type: c/d", "Expect:", "Proxy-Connection:"}},
      {"Accept: */*\r\nContent-Type: x\r\nExpect: y\r\nProxy-Connection: z",
       {"Accept: */*", "Content-Type: x", "Expect: y", "Proxy-Connection: z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(
        headerLines(c.block.data(), static_cast<std::uint32_t>(c.block.size())),
        c.lines);
  }
  // A null block yields only the suppressors even with a count of 5, so the count must not be
  // trusted before the pointer is checked.
  EXPECT_EQ(headerLines(nullptr, 5), suppressors);
}

TEST(LinesForHop, KeepsEachCredentialForWhomItIsMeant) {
  // The spellings cover letter case, a space or tab before the colon, and "Cookie;", which has no
  // colon at all.
  const std::vector<std::string> cookies = {"Cookie: a=1", "cookie : x=1",
                                            "COOKIE\t: y=1", "Cookie;"};
  const std::vector<std::string> authorization = {"Authorization: Bearer t",
                                                  "authorization : Basic u"};
  const std::vector<std::string> proxy = {"Proxy-Authorization: Basic p"};
  // Near misses: each contains a credential's name with something before or after it. They must
  // stay for every target, so matching by prefix or substring would fail here.
  const std::vector<std::string> others = {"Cookie2: c", "X-Cookie: d",
                                           "X-Authorization: e"};
  std::vector<std::string> lines;
  for (const auto* group : {&cookies, &others, &authorization, &proxy}) {
    lines.insert(lines.end(), group->begin(), group->end());
  }
  // The target's flags read same origin, same host, plain proxy. On the caller's own host
  // Proxy-Authorization stays even without a plain proxy; for another host the third flag alone
  // decides it.
  const struct {
    const char* name;
    HopTarget to;
    bool cookie, authorization, proxy;
  } cases[] = {
      {"the caller's origin", {true, true, false}, true, true, true},
      {"the caller's host, another port",
       {false, true, false},
       true,
       false,
       true},
      {"another host, directly", {false, false, false}, false, false, false},
      {"another host through a proxy",
       {false, false, true},
       false,
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the order of `lines`: cookies go in front of the others, then authorization and
    // proxy lines behind them. This also checks that filtering does not reorder what it keeps.
    std::vector<std::string> expected = others;
    if (c.cookie)
      expected.insert(expected.begin(), cookies.begin(), cookies.end());
    if (c.authorization) {
      expected.insert(expected.end(), authorization.begin(),
                      authorization.end());
    }
    if (c.proxy) expected.insert(expected.end(), proxy.begin(), proxy.end());
    EXPECT_EQ(linesForHop(lines, c.to), expected);
  }
}

TEST(TransferCodings, OnlyChunkedPasses) {
  const std::string head = "HTTP/1.1 200 OK\r\n";
  // Every Transfer-Encoding line counts, so "deflate" on a second line is found after a harmless
  // first one. Each list element is compared whole: "chunked;q=1" is not "chunked", and "identity"
  // is a coding like any other.
  const struct {
    std::string lines;
    bool refused;
  } cases[] = {
      {"", false},
      {"Transfer-Encoding: chunked\r\n", false},
      {"transfer-encoding:\tChunked \r\n", false},
      {"Transfer-Encoding: chunked, ,\r\n", false},
      {"Transfer-Encoding:\r\n", false},
      {"Content-Encoding: gzip\r\n", false},
      {"Transfer-Encoding: gzip\r\n", true},
      {"Transfer-Encoding: gzip, gzip, chunked\r\n", true},
      {"Transfer-Encoding: chunked\r\nTransfer-Encoding: deflate\r\n", true},
      {"Transfer-Encoding : identity\r\n", true},
      {"Transfer-Encoding: chunked;q=1\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(hasTransferCodingBesidesChunked(head + c.lines), c.refused);
  }
}

TEST(ContentLength, ReadsTheFirstLineOfDigitsOnly) {
  // The limit passed below is 1000 and is inclusive: 1000 is read, 1001 is not. Twenty nines
  // exceed 64 bits, so the reader must notice the overflow and not wrap round to a small value. A
  // length of 0 is a result of its own, distinct from none.
  const struct {
    std::string block;
    std::optional<std::uint64_t> length;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n", 12},
      {"HTTP/1.1 200 OK\r\ncontent-length:\t0 \r\n", 0},
      {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\nContent-Length: 9\r\n", 7},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n", 1000},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n", std::nullopt},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n",
       std::nullopt},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n", std::nullopt},
      {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n", std::nullopt},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1 2\r\n", std::nullopt},
      {"HTTP/1.1 200 OK\r\nContent-Length:\r\n", std::nullopt},
      {"HTTP/1.1 200 OK\r\nX-Content-Length: 5\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(contentLength(c.block, 1000), c.length);
  }
}

}  // namespace
}  // namespace platform
