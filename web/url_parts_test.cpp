// Tests of the URL-part routines.
#include "web/url_parts.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <utility>

namespace {

// One address through the default method of urlHost (no options,
// mainDomainOnly alone, keepPort alone), urlPort and urlPath.
struct AddressRow {
  const char* name;
  Text url;
  Text host;
  Text mainDomain;
  Text withPort;
  int port;
  Text path;
};

TEST(UrlPartsTest, AddressTable) {
  const AddressRow rows[] = {
      {"port and mixed case", "HTTP://Sub.Site.Tld:81/Dir/Page?q=1",
       "sub.site.tld", "site.tld", "sub.site.tld:81", 81, "/Dir/Page?q=1"},
      {"https default port", "https://Sub.Site.Tld/x", "sub.site.tld",
       "site.tld", "sub.site.tld", 443, "/x"},
      {"https own port", "https://Sub.Site.Tld:444/x", "sub.site.tld",
       "site.tld", "sub.site.tld:444", 444, "/x"},
      {"https upper case, no slash", "HTTPS://HOST", "host", "host", "host",
       443, "/"},
      {"no scheme with path", "sub.site.tld/index", "sub.site.tld", "site.tld",
       "sub.site.tld", 80, "/index"},
      {"no scheme, no path", "sub.site.tld", "sub.site.tld", "site.tld",
       "sub.site.tld", 80, "/"},
      {"query without slash stays in host", "http://host?x=1", "host?x=1",
       "host?x=1", "host?x=1", 80, "/"},
      {"four labels", "Https://A.B.C.D/?q=1", "a.b.c.d", "c.d", "a.b.c.d", 443,
       "/?q=1"},
      {"final dot", "http://site.tld./x", "site.tld.", "site.tld", "site.tld.",
       80, "/x"},
      {"http:// inside the query", "a.b/?to=http://c.d/x", "c.d", "c.d", "c.d",
       80, "/x"},
      {"https:// inside the query", "x?u=https://y/", "x?u=https", "x?u=https",
       "x?u=https:", 0, "//y/"},
      {"unknown scheme", "ftp://a.b/c", "ftp", "ftp", "ftp:", 0, "//a.b/c"},
      {"port not a number", "http://host:abc/a", "host", "host", "host:abc", 0,
       "/a"},
      {"port with trailing letters", "http://host:81abc/a", "host", "host",
       "host:81abc", 81, "/a"},
      {"host inside the scheme marker", "http://h/x", "h", "h", "h", 80, "/x"},
      {"host before an inner address", "c.d/?to=http://c.d/x", "c.d", "c.d",
       "c.d", 80, "/?to=http://c.d/x"},
      {"object only", "/?a=1", "", "", "", 80, "/?a=1"},
      {"empty", "", "", "", "", 80, "/"},
  };
  for (const AddressRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(urlHost(row.url), row.host);
    EXPECT_EQ(urlHost(row.url, true), row.mainDomain);
    EXPECT_EQ(urlHost(row.url, false, true), row.withPort);
    EXPECT_EQ(urlPort(row.url), row.port);
    EXPECT_EQ(urlPath(row.url), row.path);
  }
}

TEST(UrlPartsTest, DefaultMethodOptionsTogether) {
  // The port stays on the last label while mainDomainOnly keeps two labels.
  EXPECT_EQ(urlHost("HTTP://Sub.Site.Tld:81/Dir", true, true), "site.tld:81");
  EXPECT_EQ(urlHost("http://host:81/", true, true), "host:81");
  EXPECT_EQ(urlHost("http://host:81/", true), "host");
  EXPECT_EQ(urlHost("http://10.1.2.3/", true), "2.3");
  EXPECT_EQ(urlHost("http://10.1.2.3:8080/", true, true), "2.3:8080");
}

// One value of levels through the label walk of Http://W.A.B.C.D:81/x.
struct WalkRow {
  int levels;
  Text plain;
  Text mainDomain;
  Text mainDomainWithPort;
};

TEST(UrlPartsTest, LabelWalkTable) {
  const Text url = "Http://W.A.B.C.D:81/x";
  const WalkRow rows[] = {
      {INT_MIN, "c.d", "d", "d:81"},
      {-1, "c.d", "d", "d:81"},
      {0, "c.d", "d", "d:81"},
      {1, "b.c.d", "c.d", "c.d:81"},
      {2, "a.b.c.d", "b.c.d", "b.c.d:81"},
      {3, "w.a.b.c.d", "a.b.c.d", "a.b.c.d:81"},
      {4, "w.a.b.c.d", "w.a.b.c.d", "w.a.b.c.d:81"},
      {INT_MAX, "w.a.b.c.d", "w.a.b.c.d", "w.a.b.c.d:81"},
  };
  for (const WalkRow& row : rows) {
    SCOPED_TRACE("levels " + std::to_string(row.levels));
    EXPECT_EQ(urlHost(url, false, false, row.levels), row.plain);
    EXPECT_EQ(urlHost(url, true, false, row.levels), row.mainDomain);
    EXPECT_EQ(urlHost(url, true, true, row.levels), row.mainDomainWithPort);
  }
  // Without mainDomainOnly the port is kept on the last label as well.
  EXPECT_EQ(urlHost(url, false, true, 1), "b.c.d:81");
}

TEST(UrlPartsTest, LabelWalkDiffersFromDefaultMethod) {
  // Passing levels at all, even 0, selects the walk: it removes the scheme
  // markers and cuts at the first "/" instead of looking for "http://".
  const Text url = "a.b/?to=http://c.d/x";
  EXPECT_EQ(urlHost(url), "c.d");
  EXPECT_EQ(urlHost(url, false, false, std::nullopt), "c.d");
  EXPECT_EQ(urlHost(url, false, false, 0), "a.b");

  // A final "." is never found by the walk, so it belongs to the last label.
  EXPECT_EQ(urlHost("http://site.tld./x", true, false, 0), "tld.");
  EXPECT_EQ(urlHost("http://site.tld./x", false, false, 0), "site.tld.");

  // Markers are removed wherever they stand, "https://" too.
  EXPECT_EQ(urlHost("HTTPS://Www.Site.Tld", false, false, 0), "site.tld");
  EXPECT_EQ(urlHost("x.https://y.z", false, false, 5), "x.y.z");
  EXPECT_EQ(urlHost("", true, true, 0), "");
}

TEST(UrlPartsTest, PortHasNoRangeTest) {
  EXPECT_EQ(urlPort("http://h:99999/"), 99999);
  EXPECT_EQ(urlPort("http://h:0/"), 0);
  EXPECT_EQ(urlPort("http://h:-5/"), -5);
  // The last ":" of the host counts: user information in front is skipped.
  EXPECT_EQ(urlPort("http://u:p@h:82/"), 82);
  // "https" without its marker still picks 443.
  EXPECT_EQ(urlPort("HTTPSite.tld/"), 443);
}

TEST(UrlPartsTest, PathFindsHostIgnoringCaseAndKeepsLetters) {
  EXPECT_EQ(urlPath("HTTP://WWW.Site.TLD/A/B?C=D#E"), "/A/B?C=D#E");
}

TEST(UrlPartsTest, PathOfHostThatOccursInSchemeMarker) {
  // An occurrence inside the leading scheme marker is skipped; one inside a
  // marker further on is not, as the host is sought from byte 1.
  const std::pair<Text, Text> rows[] = {
      {"http://h/", "/"},
      {"https://s/x", "/x"},
      {"HTTP://tp:81/a", "/a"},
      {"http://http/x?y", "/x?y"},
      {"a.b/?to=http://h/x", "//h/x"},
  };
  for (const auto& [url, path] : rows) {
    SCOPED_TRACE(url);
    EXPECT_EQ(urlPath(url), path);
  }
}

struct ColonRow {
  const char* name;
  Text line;
  Text value;
};

TEST(UrlPartsTest, ValueAfterColonTable) {
  const ColonRow rows[] = {
      {"header line", "User-Agent: Agent/1.0", "Agent/1.0"},
      {"first colon counts", "a:b:c", "b:c"},
      {"nothing after colon", "Key:", ""},
      {"no colon", "no colon", ""},
      {"full-width spaces trimmed", "Key:\xA1\xA1 v w \xA1\xA1", "v w"},
      {"later lines stay", "Accept: */*\r\nUser-Agent: X",
       "*/*\r\nUser-Agent: X"},
      {"colon as second byte is no colon", "\x81:a:b", "b"},
      {"tab is no space", "K:\tv", "\tv"},
  };
  for (const ColonRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(valueAfterColon(row.line), row.value);
  }
}

}  // namespace
