// Tests of the response-head parser, fed in pieces.
#include "platform/http/response_head.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// Feeds whole header streams to ResponseHeadParser and checks which block is left. parse cuts a
// stream into pieces, feeds them until one is refused, and returns the last feed's answer with the
// parser's final state as a Parsed. The same stream is run at several piece sizes, because the
// result must not depend on where the cuts fall. Tests that need reset() call the parser directly.
struct Parsed {
  bool ok = true;
  bool complete = false;
  std::string block;
};

// Feeds `stream` in pieces of `piece` bytes (0: in lines, as libcurl does).
Parsed parse(std::string_view stream, std::size_t piece = 0,
             std::size_t maxBytes = ResponseHeadParser::kMaxBytes) {
  ResponseHeadParser parser(maxBytes);
  Parsed out;
  // Stops at the first refusal, so the block returned is the one held at that moment. A stream
  // that is empty from the start leaves `ok` true.
  while (!stream.empty() && out.ok) {
    const std::size_t lf = stream.find('\n');
    const std::size_t line =
        lf == std::string_view::npos ? stream.size() : lf + 1;
    // At least one byte is taken each round, so the loop ends; a last line without LF is fed as it
    // is.
    const std::size_t n = piece != 0 ? std::min(piece, stream.size()) : line;
    out.ok = parser.feed(stream.substr(0, n));
    stream.remove_prefix(n);
  }
  out.complete = parser.complete();
  out.block = parser.block();
  return out;
}

TEST(ResponseHeadParser, KeepsTheFinalBlockWithCrLfLineEnds) {
  // A blank line completes a block only when there is one: at the very start it is ignored, and
  // after a 1xx block it discards that block. In the row with several line-end bytes the second
  // blank line comes after completion and changes nothing.
  const struct {
    const char* name;
    std::string stream;
    bool complete;
    std::string block;
  } cases[] = {
      {"plain", "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n", true,
       "HTTP/1.1 200 OK\r\nA: 1\r\n"},
      {"bare LF", "HTTP/1.1 200 OK\nA: 1\n\n", true,
       "HTTP/1.1 200 OK\r\nA: 1\r\n"},
      {"interim answers dropped",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: x\r\n"
       "\r\nHTTP/1.1 204 No Content\r\nB: 2\r\n\r\n",
       true, "HTTP/1.1 204 No Content\r\nB: 2\r\n"},
      {"trailers not kept",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nT: 1\r\n\r\n",
       true, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"},
      {"a lone CR stays inside its line",
       "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\rX-Injected: yes\r\n\r\n", true,
       "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\rX-Injected: yes\r\n"},
      {"several line-end bytes", "HTTP/1.1 200 OK\r\r\nA: 1\n\r\n\r\n", true,
       "HTTP/1.1 200 OK\r\nA: 1\r\n"},
      {"incomplete", "HTTP/1.1 200 OK\r\nA: 1\r\n", false,
       "HTTP/1.1 200 OK\r\nA: 1\r\n"},
      {"interim only", "HTTP/1.1 100 Continue\r\n\r\n", false, ""},
      {"a line without its LF is pending", "HTTP/1.1 200 OK\r\nA: 1", false,
       "HTTP/1.1 200 OK\r\n"},
      {"a blank line before anything", "\r\nHTTP/1.1 200 OK\r\n\r\n", true,
       "HTTP/1.1 200 OK\r\n"},
      {"a status line after the block starts anew",
       "HTTP/1.1 401 No\r\n\r\nHTTP/1.1 200 OK\r\nC: 3\r\n\r\n", true,
       "HTTP/1.1 200 OK\r\nC: 3\r\n"},
  };
  for (const auto& c : cases) {
    // Size 0 hands over whole lines; the small sizes split lines, also between CR and LF, and so
    // go through the parser's pending buffer.
    for (std::size_t piece : {0, 1, 2, 7}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " +
                   std::to_string(piece));
      const Parsed parsed = parse(c.stream, piece);
      EXPECT_TRUE(parsed.ok);
      EXPECT_EQ(parsed.complete, c.complete);
      EXPECT_EQ(parsed.block, c.block);
    }
  }
}

TEST(ResponseHeadParser, EndsAFloodOnceTheBoundIsPassed) {
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  std::string trailers;
  while (trailers.size() < 1000) trailers += "T: 0123456789\r\n";
  // The bound is inclusive: 19 bytes of head and 981 of trailers make exactly 1000.
  EXPECT_TRUE(parse(head + trailers.substr(0, 1000 - head.size()), 0, 1000).ok);
  // After the head and 65 trailers of 15 bytes, 994 bytes are used; the next trailer does not fit
  // in the remaining 6 and is refused whole.
  const Parsed flooded = parse(head + trailers, 0, 1000);
  EXPECT_FALSE(flooded.ok);
  EXPECT_TRUE(flooded.complete);  // the body that came before stays good
  EXPECT_EQ(flooded.block, "HTTP/1.1 200 OK\r\n");

  // Each answer is 25 bytes and its block is dropped, yet its bytes still count. Forty fill the
  // bound exactly and the forty-first breaks it.
  std::string interim;
  while (interim.size() <= 1000) interim += "HTTP/1.1 100 Continue\r\n\r\n";
  EXPECT_FALSE(parse(interim, 0, 1000).ok);

  // Eleven bytes pass the bound of 10. The parser remembers this, so even an empty feed fails
  // until reset() clears the count.
  ResponseHeadParser parser(10);
  EXPECT_FALSE(parser.feed("0123456789a"));
  EXPECT_FALSE(parser.feed(""));  // stays over
  parser.reset();
  EXPECT_TRUE(parser.feed("0123456789"));
}

// No body may follow a coding the client never offered; an interim answer's
// lines and chunked alone pass.
TEST(ResponseHeadParser, EndsAtAFinalBlockWithATransferCoding) {
  const std::string coded =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n";
  // In pieces of 7 the one that ends the head also carries "1f\r". Those bytes have no LF yet, so
  // they stay pending and the block is unaffected.
  for (std::size_t piece : {0u, 1u, 7u}) {
    SCOPED_TRACE(piece);
    const Parsed refused = parse(coded + "1f\r\n", piece);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.complete);
    EXPECT_EQ(refused.block,
              "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n");
  }
  // Once the block is complete, these later lines count as trailers. Codings are judged only when
  // a block completes, so "gzip" in a trailer refuses nothing.
  EXPECT_TRUE(parse("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "5\r\nhello\r\n0\r\nX-Trailer: gzip\r\n\r\n")
                  .ok);

  ResponseHeadParser parser;
  EXPECT_FALSE(parser.feed(coded));
  parser.reset();
  EXPECT_TRUE(parser.feed("HTTP/1.1 200 OK\r\n\r\n"));
}

}  // namespace
}  // namespace platform
