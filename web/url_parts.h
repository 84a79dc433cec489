// Taking an address apart into host, port and request object.
//
// None of these parses an address into a structure: each finds its markers
// with the shared text helpers, so any text, also one that is no address,
// gives a result. The only scheme markers known are "https://" and
// "http://". Searches compare exactly and step over two-byte characters.
#pragma once

#include <optional>

#include "base/types.h"

// What follows the first ":" of `line`, trimmed of ASCII and full-width
// spaces at its two ends; "" without a ":". CR, LF and any later lines stay.
// valueAfterColon("User-Agent: Agent/1.0") == "Agent/1.0";
// valueAfterColon("a:b:c") == "b:c".
Text valueAfterColon(const Text& line);

// The lower-case host of `url`.
//
// With `levels` omitted, by the default method: the text after "https://"
// when the address begins with it, else after the first "http://" anywhere
// in it (one is put in front when there is none), up to the next "/". It
// keeps whatever stands there, a query included when no "/" follows.
// `mainDomainOnly` then keeps the last two "."-separated labels.
//   urlHost("HTTP://Sub.Site.Tld:81/x") == "sub.site.tld"
//   urlHost("a.b/?to=http://c.d/x") == "c.d"
//
// With `levels` given (any value, 0 and negatives included), by the label
// walk: both scheme markers are removed everywhere, the text is cut at its
// first "/", and the last levels + 2 labels are kept (levels + 1 with
// `mainDomainOnly`); levels below 0 count as 0.
//   urlHost("Http://W.A.B.C.D:81/x", false, false, 1) == "b.c.d"
//
// Both methods: a port written after the host belongs to the last label;
// unless `keepPort`, everything from the first ":" of the host is cut off.
Text urlHost(const Text& url, bool mainDomainOnly = false,
             bool keepPort = false, std::optional<int> levels = std::nullopt);

// The port: the number that the text after the last ":" of
// urlHost(url, false, true) begins with (0 when it begins with no number),
// else 443 for an address whose first five bytes are "https" in any case,
// else 80. No range test: urlPort("http://h:99999/") == 99999.
int urlPort(const Text& url);

// The request object: the address as written (letters, query and fragment
// kept) from the first "/" at or after the host's first occurrence in it
// (found ignoring case); "/" when there is none.
// urlPath("HTTP://Sub.Site.Tld:81/Dir/Page?q=1") == "/Dir/Page?q=1".
Text urlPath(const Text& url);
