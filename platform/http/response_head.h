// The response head of one hop as the client keeps it, built from the bytes
// libcurl hands to its header callback: interim (1xx) answers, the final
// answer's status line and header lines, and trailers after a chunked body.
// Pure and socket-free, so that every byte a site can send is testable.
//
// Used from the user-interface thread only; nothing here takes a lock.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class ResponseHeadParser {
 public:
  // The most header-callback bytes one hop accepts: interim answers, the
  // final header block and trailers together. libcurl itself refuses a final
  // header block of more than 300 KiB, so only floods reach this.
  static constexpr std::size_t kMaxBytes = 1 << 20;

  explicit ResponseHeadParser(std::size_t maxBytes = kMaxBytes)
      : maxBytes_(maxBytes) {}

  // Takes the next bytes of the header stream, in pieces of any size: a line
  // ends at LF, and its trailing CR and LF bytes are dropped (a CR inside a
  // line stays). A line beginning "HTTP/" starts a new block; an empty line
  // ends one, which is dropped when its status is 1xx and kept as the final
  // block otherwise. Once the final block is complete, lines other than a
  // status line are trailers, counted but not kept. False once more than
  // `maxBytes` bytes have been fed, or once a final block is complete that
  // names a transfer coding other than chunked (the client offers none, so
  // none is undone): the transfer is to end, the block kept.
  // Feeding "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nA: 1\r\n\r\n"
  // gives the block "HTTP/1.1 200 OK\r\nA: 1\r\n".
  bool feed(std::string_view bytes);

  // Whether a complete final block named a transfer coding besides chunked.
  bool refused() const { return refused_; }

  // Whether the final answer's header block is complete.
  bool complete() const { return complete_; }

  // The final block so far: status line and header lines, each ended by
  // CR LF; empty before a line arrives.
  const std::string& block() const { return block_; }

  // How many lines named Set-Cookie have been fed, interim answers and
  // trailers included: no more cookies than that can the hop have set.
  std::size_t setCookieLines() const { return setCookieLines_; }

  // Forgets everything, for the next hop.
  void reset();

 private:
  void takeLine(std::string_view line);

  std::size_t maxBytes_;
  std::size_t fed_ = 0;
  std::string pending_;  // a line without its LF yet
  std::string block_;
  bool complete_ = false;
  bool refused_ = false;  // the final block names a coding besides chunked
  std::size_t setCookieLines_ = 0;
};

}  // namespace platform
