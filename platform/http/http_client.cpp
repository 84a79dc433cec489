// Which HTTP client the program uses: the installed one or the real one.
#include "platform/http/http_client.h"

#include "platform/http/http_client_testing.h"

namespace platform {
namespace {

// Resolves the program's client at each call, through one process-wide pointer that
// installHttpClient sets and httpClient reads; null selects the libcurl client.
HttpClient*& installedClient() {
  static HttpClient* installed = nullptr;
  return installed;
}

}  // namespace

HttpClient& httpClient() {
  HttpClient* installed = installedClient();
  return installed != nullptr ? *installed : curlHttpClient();
}

// Ownership stays with the caller, so `client` must outlive its use here.
void installHttpClient(HttpClient* client) { installedClient() = client; }

std::string encodeUnsafeUrlBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    // A signed char would be negative from 0x80 up and index outside kHex; unsigned, 0xE9 splits
    // into 14 and 9, giving "%E9".
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F || b >= 0x80) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace platform
