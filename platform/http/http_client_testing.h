// Test seams of the HTTP client: a client of the test's own in place of the
// real one, shorter time-outs, smaller bounds, and the test's own certificate
// authority. Never used by the program.
//
// Used from the user-interface thread only; nothing here takes a lock.
#pragma once

#include <cstddef>
#include <string>

#include "platform/http/cookie_store_bound.h"
#include "platform/http/http_client.h"
#include "platform/http/transfer_watch.h"

namespace platform {

// Installs `client` as what httpClient() returns (not owned); null restores
// the real one.
void installHttpClient(HttpClient* client);

// Sets the time limits (transfer_watch.h) of requests sent from now on, so
// that a test of a time-out takes seconds, not minutes.
void setHttpTimeouts(const HttpTimeouts& timeouts);

// Sets the most body bytes one answer keeps (kMaxBodyBytes unless set), for
// requests sent from now on, so that a test of the bound moves megabytes.
void setMaxBodyBytes(std::size_t bytes);

// Sets the bounds of the client's own cookie store, applied from the next
// exchange on.
void setCookieStoreLimits(const CookieStoreLimits& limits);

// Trusts the certificates of the PEM file at `pemPath` in addition to the
// system's trust store, for TLS exchanges started from now on. Verification
// itself can never be switched off. False when the file holds no
// certificate. For tests, which bring their own certificate authority.
bool trustAdditionalCertificates(const std::string& pemPath);

}  // namespace platform
