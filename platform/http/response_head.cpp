// The response-head parser: status lines, header blocks, trailers, bounded.
#include "platform/http/response_head.h"

#include "platform/http/http_wire.h"

namespace platform {

bool ResponseHeadParser::feed(std::string_view bytes) {
  if (fed_ > maxBytes_ || bytes.size() > maxBytes_ - fed_) {
    fed_ = maxBytes_ + 1;  // stays over the bound: every later feed fails too
    return false;
  }
  fed_ += bytes.size();
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
      pending_.append(bytes);
      break;
    }
    if (pending_.empty()) {
      takeLine(bytes.substr(0, lf));
    } else {
      pending_.append(bytes.substr(0, lf));
      takeLine(pending_);
      pending_.clear();
    }
    bytes.remove_prefix(lf + 1);
  }
  return !refused_;
}

void ResponseHeadParser::takeLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
    line.remove_suffix(1);
  }
  if (hasHeaderName(line, "Set-Cookie")) ++setCookieLines_;
  const bool statusLine = line.substr(0, 5) == "HTTP/";
  if (complete_) {
    if (!statusLine) return;  // a trailer: counted, not kept
    complete_ = false;
    block_.clear();
  }
  if (line.empty()) {
    const int code = statusCode(block_);
    if (code >= 100 && code < 200) {
      block_.clear();  // an interim answer; the real one follows
    } else if (!block_.empty()) {
      complete_ = true;
      // The request offers no transfer coding, so a site may use none but
      // chunked: a gzip layer or three would be undone without bound.
      refused_ = hasTransferCodingBesidesChunked(block_);
    }
    return;
  }
  if (statusLine) block_.clear();
  block_.append(line);
  block_.append("\r\n");
}

void ResponseHeadParser::reset() {
  fed_ = 0;
  pending_.clear();
  block_.clear();
  complete_ = false;
  refused_ = false;
  setCookieLines_ = 0;
}

}  // namespace platform
