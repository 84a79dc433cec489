// Test seams of the HTTP client: a client of the test's own in place of the
// real one, shorter time-outs, and the test's own certificate authority.
// Never used by the program.
//
// Used from the user-interface thread only; nothing here takes a lock.
#pragma once

#include <chrono>
#include <string>

#include "platform/http_client.h"

namespace platform {

// Installs `client` as what httpClient() returns (not owned); null restores
// the real one.
void installHttpClient(HttpClient* client);

// Time-outs of the real client: connecting (TCP and TLS handshake) may take
// `connect`; a transfer that then receives and sends nothing for `idle` ends
// as a failed read. The idle check runs about once a second, so an idle
// time-out is met within a second of its value. The defaults are those the
// program runs with.
struct HttpTimeouts {
  std::chrono::milliseconds connect{60000};
  std::chrono::milliseconds idle{30000};
};

// Sets the time-outs of requests sent from now on.
void setHttpTimeouts(const HttpTimeouts& timeouts);

// Trusts the certificates of the PEM file at `pemPath` in addition to the
// system's trust store, for TLS exchanges started from now on. Verification
// itself can never be switched off. False when the file holds no
// certificate. For tests, which bring their own certificate authority.
bool trustAdditionalCertificates(const std::string& pemPath);

}  // namespace platform
