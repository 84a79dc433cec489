// Taking an address apart into host, port and request object.
#pragma once

#include <optional>

#include "text/types.h"

// What follows the first ":" of `line`, trimmed; "" without a ":".
Text valueAfterColon(const Text& line);

// The lower-case host of `url`. With `levels` omitted, by the default method;
// with `levels` given (any value), by the label walk of that many steps.
Text urlHost(const Text& url, bool mainDomainOnly = false,
             bool keepPort = false, std::optional<int> levels = std::nullopt);

// The port: the number after the host's last ":", else 443 for an address
// beginning "https", else 80. No range test.
int urlPort(const Text& url);

// The request object: from the first "/" at or after the host, else "/".
Text urlPath(const Text& url);
