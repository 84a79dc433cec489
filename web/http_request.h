// One HTTP or HTTPS request through the platform HTTP client.
#pragma once

#include "base/types.h"
#include "web/cookie_strings.h"

// 0 GET, 1 POST, 2 HEAD; any other value acts as GET.
using HttpMethod = int;

inline const Text defaultUserAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Performs one request to `url` and returns the response body (empty when no
// byte arrived or a client handle failed to open). Optional outputs are
// pointers: a null pointer means "omitted". Only `cookies` tells omitted from
// given-but-empty: given, it switches the client's own cookie store off for
// this request, is sent as a "Cookie:" line when non-empty, and receives the
// merge of the response's cookies.
ByteBuffer httpRequest(const Text& url, HttpMethod method = 0,
                       const Text& postText = Text(),
                       CookieString* cookies = nullptr,
                       CookieString* responseCookies = nullptr,
                       Text* requestHeaders = nullptr,
                       Text* responseHeaders = nullptr, bool noRedirect = false,
                       ByteBuffer* postBytes = nullptr,
                       const Text& proxy = Text());
