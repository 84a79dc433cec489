// The real HTTP client over libcurl.
//
// One exchange runs inside HttpSendRequestA: each hop of a redirect chain is
// one transfer of a pooled easy handle in the client's one multi handle,
// driven here so that the program keeps control at its own pace while a site
// is silent (the transfer pump and the time rules run between short waits on
// the sockets). Redirects are followed here
// rather than by libcurl so that the redirect rule (redirect_rule.h) and the
// per-scheme proxy are applied at every hop. The body is kept in a BodyStore
// and given back as InternetReadFile consumes it. Connections, TLS sessions,
// DNS answers and the cookie store live in process-wide share handles, so
// handles are cheap and connections are kept alive between requests.
//
// Used from the user-interface thread only: the shares have no lock
// functions and nothing here takes a lock.
#include <curl/curl.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ascii.h"
#include "platform/http/body_store.h"
#include "platform/http/cookie_store_bound.h"
#include "platform/http/http_client.h"
#include "platform/http/http_client_testing.h"
#include "platform/http/http_wire.h"
#include "platform/http/redirect_rule.h"
#include "platform/http/response_head.h"
#include "platform/http/transfer_watch.h"
#include "platform/process_events.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

enum class Kind { kInternet, kConnection, kRequest };

struct Handle {
  explicit Handle(Kind k) : kind(k) {}
  virtual ~Handle() = default;
  const Kind kind;
};

struct Session : Handle {
  Session() : Handle(Kind::kInternet) {}
  std::string agent;       // empty: no User-Agent line
  std::string httpProxy;   // empty: direct
  std::string httpsProxy;  // empty: direct
};

struct Connection : Handle {
  Connection() : Handle(Kind::kConnection) {}
  std::shared_ptr<const Session> session;
  std::string host;
  int port = 0;
};

struct Request : Handle {
  Request() : Handle(Kind::kRequest) {}
  std::shared_ptr<const Connection> connection;
  std::string verb;
  std::string object;
  std::uint32_t flags = 0;
  long httpVersion = CURL_HTTP_VERSION_1_1;

  // The exchange.
  bool sent = false;        // HttpSendRequestA ran
  bool answered = false;    // a final response's header block arrived
  bool failed = false;      // the transfer ended in an error
  ResponseHeadParser head;  // of the running hop
  BodyStore body;
  std::size_t maxBody = kMaxBodyBytes;
  bool storeFailed = false;       // no memory, or the body passed maxBody
  bool stopAfterHeaders = false;  // HEAD sent with a body: none comes back

  // The time rules of the exchange.
  CURL* easy = nullptr;   // of the running hop
  curl_off_t lastUp = 0;  // bytes of the running hop's body counted so far
  HttpTimeouts timeouts;
  TransferWatch watch;
  bool hopDone = false;           // libcurl has finished the running hop
  CURLcode hopResult = CURLE_OK;  // how, once it has
};

// What one hop sends: address, verb and body.
struct Hop {
  std::string url;
  std::string verb;
  const void* body = nullptr;
  std::size_t bodyLength = 0;
};

struct FreeHeaderList {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, FreeHeaderList>;

// `lines` as a libcurl list; null when libcurl ran out of memory.
HeaderList toHeaderList(const std::vector<std::string>& lines) {
  HeaderList list;
  for (const std::string& line : lines) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next == nullptr) return nullptr;  // `list` is still whole: freed
    list.release();
    list.reset(next);
  }
  return list;
}

class CurlClient final : public HttpClient {
 public:
  CurlClient();
  ~CurlClient() override;

  HINTERNET InternetOpenA(const char* agent, std::uint32_t accessType,
                          const char* proxy, const char* proxyBypass,
                          std::uint32_t flags) override;
  HINTERNET InternetConnectA(HINTERNET internet, const char* serverName,
                             int port, const char* userName,
                             const char* password, std::uint32_t service,
                             std::uint32_t flags,
                             std::uintptr_t context) override;
  HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb,
                             const char* objectName, const char* version,
                             const char* referrer,
                             const char* const* acceptTypes,
                             std::uint32_t flags,
                             std::uintptr_t context) override;
  bool HttpSendRequestA(HINTERNET request, const char* headers,
                        std::uint32_t headersLength, const void* optional,
                        std::uint32_t optionalLength) override;
  bool InternetReadFile(HINTERNET file, void* buffer, std::uint32_t toRead,
                        std::uint32_t* read) override;
  bool HttpQueryInfoA(HINTERNET request, std::uint32_t infoLevel, void* buffer,
                      std::uint32_t* bufferLength,
                      std::uint32_t* index) override;
  bool InternetCloseHandle(HINTERNET handle) override;

  void setTimeouts(const HttpTimeouts& t) { timeouts_ = t; }
  void setMaxBody(std::size_t bytes) { maxBody_ = bytes; }
  void setCookieLimits(const CookieStoreLimits& l) {
    cookieBound_.setLimits(l);
  }
  bool trust(const std::string& pemPath);

 private:
  template <class T>
  std::shared_ptr<T> find(HINTERNET h, Kind kind) {
    auto it = handles_.find(h);
    if (it == handles_.end() || it->second->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }
  HINTERNET add(std::shared_ptr<Handle> h) {
    HINTERNET key = h.get();
    handles_.emplace(key, std::move(h));
    return key;
  }

  CURL* takeEasy(bool cookies);
  void giveBackEasy(CURL* easy, bool cookies);
  void setTarget(CURL* e, const Request& r, const std::string& url);
  static void setMethod(CURL* e, Request& r, const Hop& hop);
  static void setCallbacks(CURL* e, Request& r);
  CURLcode performHop(Request& r, CURL* e, const Hop& hop,
                      const std::vector<std::string>& lines);
  void boundCookieStore(std::size_t setCookieLines);
  CURLcode runHop(Request& r, CURL* e);
  void collectFinishedHops();
  static bool watchExpired(Request& r);

  static size_t onHeader(char* p, size_t size, size_t n, void* user);
  static size_t onBody(char* p, size_t size, size_t n, void* user);

  std::unordered_map<HINTERNET, std::shared_ptr<Handle>> handles_;
  HttpTimeouts timeouts_;
  std::size_t maxBody_ = kMaxBodyBytes;
  CookieStoreBound cookieBound_;
  std::string extraCertificates_;  // PEM text trusted besides the system's
  std::string caBundle_;           // system bundle + extras, when extras
  CURLSH* cookieShare_ = nullptr;  // connections, DNS, TLS sessions, cookies
  CURLSH* plainShare_ = nullptr;   // connections, DNS, TLS sessions
  CURLM* multi_ = nullptr;         // runs every hop; null: every hop fails
  std::vector<CURL*> idleCookieEasy_;
  std::vector<CURL*> idlePlainEasy_;
  // Lists and rewrites the cookie store, never transfers: libcurl ignores
  // every cookie added through a handle whose transfer has just taken 50.
  CURL* storeEasy_ = nullptr;
};

CurlClient::CurlClient() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (CURLSH** share : {&cookieShare_, &plainShare_}) {
    *share = curl_share_init();
    curl_share_setopt(*share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(*share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(*share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  curl_share_setopt(cookieShare_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  // An easy handle in it keeps using its share's connections and DNS cache.
  multi_ = curl_multi_init();
}

CurlClient::~CurlClient() {
  for (CURL* e : idleCookieEasy_) curl_easy_cleanup(e);
  for (CURL* e : idlePlainEasy_) curl_easy_cleanup(e);
  if (storeEasy_ != nullptr) curl_easy_cleanup(storeEasy_);
  handles_.clear();
  curl_multi_cleanup(multi_);  // holds no easy handle between hops
  curl_share_cleanup(cookieShare_);
  curl_share_cleanup(plainShare_);
}

bool CurlClient::trust(const std::string& pemPath) {
  std::ifstream in(pemPath, std::ios::binary);
  std::string pem((std::istreambuf_iterator<char>(in)),
                  std::istreambuf_iterator<char>());
  if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    return false;
  }
  if (extraCertificates_.empty()) {
    // The system bundle first, so that adding never takes trust away.
    CURL* probe = curl_easy_init();
    char* systemPath = nullptr;
    if (probe != nullptr &&
        curl_easy_getinfo(probe, CURLINFO_CAINFO, &systemPath) == CURLE_OK &&
        systemPath != nullptr) {
      std::ifstream system(systemPath, std::ios::binary);
      caBundle_.assign(std::istreambuf_iterator<char>(system),
                       std::istreambuf_iterator<char>());
    }
    if (probe != nullptr) curl_easy_cleanup(probe);
  }
  extraCertificates_ += "\n" + pem + "\n";
  caBundle_ += "\n" + pem + "\n";
  return true;
}

HINTERNET CurlClient::InternetOpenA(const char* agent, std::uint32_t accessType,
                                    const char* proxy, const char* proxyBypass,
                                    std::uint32_t flags) {
  if (flags != 0) return nullptr;
  if (proxyBypass != nullptr && proxyBypass[0] != '\0') return nullptr;
  auto session = std::make_shared<Session>();
  // Cut as a header line is: nothing after a line break can become a line.
  if (agent != nullptr)
    session->agent.assign(agent, std::strcspn(agent, "\r\n"));
  if (accessType == INTERNET_OPEN_TYPE_PROXY) {
    if (proxy == nullptr || proxy[0] == '\0') return nullptr;
    std::string all;
    std::istringstream entries{std::string(proxy)};
    std::string entry;
    while (entries >> entry) {
      const std::size_t eq = entry.find('=');
      if (eq == std::string::npos) {
        all = entry;
      } else if (base::asciiEqualsIgnoreCase(
                     std::string_view(entry).substr(0, eq), "http")) {
        session->httpProxy = entry.substr(eq + 1);
      } else if (base::asciiEqualsIgnoreCase(
                     std::string_view(entry).substr(0, eq), "https")) {
        session->httpsProxy = entry.substr(eq + 1);
      }
    }
    if (session->httpProxy.empty()) session->httpProxy = all;
    if (session->httpsProxy.empty()) session->httpsProxy = all;
  } else if (accessType != INTERNET_OPEN_TYPE_DIRECT) {
    return nullptr;
  }
  return add(std::move(session));
}

HINTERNET CurlClient::InternetConnectA(HINTERNET internet,
                                       const char* serverName, int port,
                                       const char* userName,
                                       const char* password,
                                       std::uint32_t service, std::uint32_t,
                                       std::uintptr_t) {
  auto session = find<Session>(internet, Kind::kInternet);
  if (!session || serverName == nullptr || serverName[0] == '\0') {
    return nullptr;
  }
  if (port < 0 || port > 65535) return nullptr;
  if (service != INTERNET_SERVICE_HTTP) return nullptr;
  if (userName != nullptr || password != nullptr) return nullptr;
  auto connection = std::make_shared<Connection>();
  connection->session = std::move(session);
  connection->host = serverName;
  connection->port = port;
  return add(std::move(connection));
}

HINTERNET CurlClient::HttpOpenRequestA(HINTERNET connection, const char* verb,
                                       const char* objectName,
                                       const char* version,
                                       const char* referrer,
                                       const char* const* acceptTypes,
                                       std::uint32_t flags, std::uintptr_t) {
  auto parent = find<Connection>(connection, Kind::kConnection);
  if (!parent || referrer != nullptr || acceptTypes != nullptr) return nullptr;
  auto request = std::make_shared<Request>();
  request->verb = verb != nullptr ? verb : "GET";
  if (!isToken(request->verb)) return nullptr;
  if (version == nullptr || std::string_view(version) == "HTTP/1.1") {
    request->httpVersion = CURL_HTTP_VERSION_1_1;
  } else if (std::string_view(version) == "HTTP/1.0") {
    request->httpVersion = CURL_HTTP_VERSION_1_0;
  } else {
    return nullptr;
  }
  request->object = objectName != nullptr ? objectName : "/";
  if (request->object.empty() || request->object[0] != '/') {
    // Built by appending: GCC 12 at -O3 warns falsely on insert(0, ...).
    std::string rooted(1, '/');
    rooted.append(request->object);
    request->object = std::move(rooted);
  }
  request->connection = std::move(parent);
  request->flags = flags;
  return add(std::move(request));
}

bool CurlClient::InternetCloseHandle(HINTERNET handle) {
  return handles_.erase(handle) == 1;
}

// Header lines, interim answers and trailers alike. Only the first header
// block counts as activity, and the parser's bound ends a flood.
size_t CurlClient::onHeader(char* p, size_t size, size_t n, void* user) {
  auto& r = *static_cast<Request*>(user);
  const size_t total = size * n;
  if (!r.head.complete()) r.watch.sawActivity(Clock::now());
  if (!r.head.feed(std::string_view(p, total))) return 0;  // ends as failed
  if (r.head.complete() && r.stopAfterHeaders) return 0;   // ends it here
  return total;
}

// Decoded body bytes; past the bound only what fits is kept.
size_t CurlClient::onBody(char* p, size_t size, size_t n, void* user) {
  auto& r = *static_cast<Request*>(user);
  const size_t total = size * n;
  r.watch.sawData(total, Clock::now());
  const size_t keep = std::min(total, r.maxBody - r.body.size());
  if (!r.body.append(p, keep) || keep < total) {
    r.storeFailed = true;
    return 0;  // ends the transfer as failed
  }
  return total;
}

CURL* CurlClient::takeEasy(bool cookies) {
  auto& pool = cookies ? idleCookieEasy_ : idlePlainEasy_;
  if (!pool.empty()) {
    CURL* e = pool.back();
    pool.pop_back();
    return e;
  }
  // A handle keeps its share and cookie engine for life; everything else is
  // set anew for each hop (curl_easy_reset would drop the cookie file list
  // without freeing it).
  CURL* e = curl_easy_init();
  if (e == nullptr) return nullptr;
  curl_easy_setopt(e, CURLOPT_SHARE, cookies ? cookieShare_ : plainShare_);
  if (cookies) curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
  return e;
}

void CurlClient::giveBackEasy(CURL* easy, bool cookies) {
  auto& pool = cookies ? idleCookieEasy_ : idlePlainEasy_;
  if (pool.size() < 4) {
    pool.push_back(easy);
    return;
  }
  curl_easy_cleanup(easy);
}

// The proxy the session names for `url`'s scheme; "": none.
const std::string& proxyFor(const Session& session, std::string_view url) {
  return base::asciiStartsWithIgnoreCase(url, "https:") ? session.httpsProxy
                                                        : session.httpProxy;
}

// Where the hop goes and how: address, protocol rules, TLS, agent, proxy.
void CurlClient::setTarget(CURL* e, const Request& r, const std::string& url) {
  const Session& session = *r.connection->session;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // redirect_rule.h decides
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // An aborted transfer returns at once, not after a name lookup that is
  // still running (a close of the window during the lookup).
  curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, r.httpVersion);
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_USERAGENT,
                   session.agent.empty() ? nullptr : session.agent.c_str());
  curl_easy_setopt(e, CURLOPT_PROXY,
                   proxyFor(session, url).c_str());  // "": none at all
  curl_easy_setopt(e, CURLOPT_NOPROXY, "");          // nothing bypassed
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_blob blob{caBundle_.data(), caBundle_.size(), CURL_BLOB_COPY};
  curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, caBundle_.empty() ? nullptr : &blob);
}

void CurlClient::setMethod(CURL* e, Request& r, const Hop& hop) {
  const bool hasBody = hop.body != nullptr && hop.bodyLength > 0;
  r.stopAfterHeaders = false;
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
  if (hop.verb == "HEAD" && !hasBody) {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (hasBody || hop.verb == "POST") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 0L);
    // libcurl sends no body with its own HEAD, so a HEAD with a body goes out
    // as a POST under the name HEAD and ends once its header block is in.
    r.stopAfterHeaders = hop.verb == "HEAD";
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, hasBody ? hop.body : "");
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(hasBody ? hop.bodyLength : 0));
    if (hop.verb != "POST") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
    }
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);  // also clears NOBODY
    if (hop.verb != "GET") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
    }
  }
}

void CurlClient::setCallbacks(CURL* e, Request& r) {
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(r.timeouts.connect.count()));
  curl_easy_setopt(e, CURLOPT_PRIVATE, &r);  // whose hop a finished one is
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlClient::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlClient::onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
}

CURLcode CurlClient::performHop(Request& r, CURL* e, const Hop& hop,
                                const std::vector<std::string>& lines) {
  HeaderList list = toHeaderList(lines);
  if (!list) return CURLE_OUT_OF_MEMORY;
  setTarget(e, r, hop.url);
  setMethod(e, r, hop);
  setCallbacks(e, r);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());

  r.easy = e;
  r.watch.startHop(Clock::now());
  r.lastUp = 0;
  r.head.reset();
  r.body.clear();
  r.storeFailed = false;
  CURLcode rc = runHop(r, e);
  if (rc == CURLE_WRITE_ERROR && r.stopAfterHeaders && r.head.complete() &&
      !r.head.refused()) {
    rc = CURLE_OK;
  }
  r.easy = nullptr;
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);  // `list` goes now
  return rc;
}

// Keeps the shared cookie store within its bounds after a hop whose answers
// named Set-Cookie `setCookieLines` times. The store is listed only when it
// may have passed a bound (libcurl prints every cookie of it), and written
// anew only when it has.
void CurlClient::boundCookieStore(std::size_t setCookieLines) {
  cookieBound_.sawAnswer(setCookieLines);
  if (!cookieBound_.mayBeOver()) return;
  if (storeEasy_ == nullptr) {
    storeEasy_ = curl_easy_init();
    if (storeEasy_ == nullptr) return;
    curl_easy_setopt(storeEasy_, CURLOPT_SHARE, cookieShare_);
  }
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(storeEasy_, CURLINFO_COOKIELIST, &list) != CURLE_OK) {
    return;
  }
  std::vector<std::string_view> lines;
  for (const curl_slist* p = list; p != nullptr; p = p->next) {
    lines.emplace_back(p->data);
  }
  const std::optional<std::vector<std::string>> keep =
      cookieBound_.prune(lines);
  curl_slist_free_all(list);
  if (!keep) return;
  // "ALL" empties the store; cookie-file lines add back, oldest first.
  if (curl_easy_setopt(storeEasy_, CURLOPT_COOKIELIST, "ALL") != CURLE_OK) {
    return;
  }
  for (const std::string& line : *keep) {
    if (curl_easy_setopt(storeEasy_, CURLOPT_COOKIELIST, line.c_str()) !=
        CURLE_OK) {
      return;  // out of memory: the store holds fewer, never more
    }
  }
}

// How long one wait on the running hop's sockets lasts at most: the pace at
// which the transfer pump and the time rules run while a site is silent.
constexpr int kHopPollMs = 10;

// Runs the hop `e` is set up for in the multi handle until libcurl finishes
// it, and gives its result. Between waits on its sockets the window gets its
// transfer pump and the time rules are applied; when the pump gives false (no
// window left) or a rule ends the exchange, the hop ends at once as failed,
// keeping what has arrived.
CURLcode CurlClient::runHop(Request& r, CURL* e) {
  r.hopDone = false;
  if (curl_multi_add_handle(multi_, e) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode rc = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    collectFinishedHops();
    if (r.hopDone) {
      rc = r.hopResult;
      break;
    }
    // The window stays closable while a site keeps the program waiting.
    if (!pumpDuringTransfer()) {
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (watchExpired(r)) {
      rc = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    if (curl_multi_poll(multi_, nullptr, 0, kHopPollMs, nullptr) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
  }
  // Mid-transfer, this closes the connection; a running name lookup is left
  // behind (CURLOPT_QUICK_EXIT).
  if (curl_multi_remove_handle(multi_, e) != CURLM_OK && rc == CURLE_OK) {
    rc = CURLE_FAILED_INIT;
  }
  return rc;
}

// Marks each hop that libcurl has finished as done, with its result. A hop of
// another exchange may finish here too, should one run inside the pump.
void CurlClient::collectFinishedHops() {
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
    void* owner = nullptr;
    if (m->msg != CURLMSG_DONE ||
        curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &owner) !=
            CURLE_OK ||
        owner == nullptr) {
      continue;
    }
    auto& r = *static_cast<Request*>(owner);
    r.hopDone = true;
    r.hopResult = m->data.result;
  }
}

// The time rules at this moment: the idle clock starts once the hop's request
// is about to go out (until then the connect time-out rules), and request
// body bytes sent since the last look count as data. True when the exchange
// is to end.
bool CurlClient::watchExpired(Request& r) {
  const Clock::time_point now = Clock::now();
  curl_off_t up = 0;
  if (curl_easy_getinfo(r.easy, CURLINFO_SIZE_UPLOAD_T, &up) != CURLE_OK) {
    up = r.lastUp;
  }
  if (!r.watch.watching()) {
    curl_off_t pretransfer = 0;
    if ((curl_easy_getinfo(r.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) ==
             CURLE_OK &&
         pretransfer > 0) ||
        r.watch.connectTimePassed(now)) {
      r.watch.startWatching(now);
      r.lastUp = up;
    }
  } else if (up > r.lastUp) {
    r.watch.sawData(static_cast<std::size_t>(up - r.lastUp), now);
    r.lastUp = up;
  }
  return r.watch.expired(now);
}

// The address the request names; empty when its host is no host.
std::string firstUrl(const Request& r) {
  const Connection& connection = *r.connection;
  const std::string host = addressHost(connection.host);
  if (host.empty()) return std::string();
  const bool secure = (r.flags & INTERNET_FLAG_SECURE) != 0;
  std::string url = std::string(secure ? "https://" : "http://") + host;
  if (connection.port != INTERNET_DEFAULT_PORT) {
    url.push_back(':');
    url.append(std::to_string(connection.port));
  }
  return url + encodeUnsafeUrlBytes(r.object);
}

// Copies `bytes` to `buffer` and sets *length to their number; when they do
// not fit into *length bytes, leaves the buffer untouched, sets *length to
// the size needed and gives false.
bool copyOut(std::string_view bytes, void* buffer, std::uint32_t* length) {
  const bool fits = buffer != nullptr && bytes.size() <= *length;
  *length = static_cast<std::uint32_t>(bytes.size());
  if (!fits) return false;
  std::memcpy(buffer, bytes.data(), bytes.size());
  return true;
}

// The redirect rule's view of the hop `e` has just performed.
RedirectFrom answeredHop(CURL* e, const Hop& hop, std::string_view first,
                         std::uint32_t flags, int hopsSoFar) {
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  char* location = nullptr;
  curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
  return RedirectFrom{.status = static_cast<int>(status),
                      .location = location != nullptr ? location : "",
                      .url = hop.url,
                      .method = hop.verb,
                      .flags = flags,
                      .hopsSoFar = hopsSoFar,
                      .firstUrl = first};
}

bool CurlClient::HttpSendRequestA(HINTERNET handle, const char* headers,
                                  std::uint32_t headersLength,
                                  const void* optional,
                                  std::uint32_t optionalLength) {
  auto request = find<Request>(handle, Kind::kRequest);
  if (!request) return false;
  Request& r = *request;
  r.sent = true;
  r.answered = false;
  r.failed = true;
  r.head.reset();
  r.body.clear();
  r.timeouts = timeouts_;
  r.watch = TransferWatch(timeouts_);
  r.maxBody = maxBody_;

  Hop hop{firstUrl(r), r.verb, optional,
          optional != nullptr ? optionalLength : 0u};
  if (hop.url.empty())
    return false;  // nothing that is no host reaches the wire
  const std::string first = hop.url;
  // The caller's own credentials go only where they are meant for.
  const std::vector<std::string> lines = headerLines(headers, headersLength);
  HopTarget target;
  const bool cookies = (r.flags & INTERNET_FLAG_NO_COOKIES) == 0;
  CURL* e = takeEasy(cookies);
  if (e == nullptr) return false;
  for (int hops = 0;; ++hops) {
    target.throughPlainProxy =
        !base::asciiStartsWithIgnoreCase(hop.url, "https:") &&
        !proxyFor(*r.connection->session, hop.url).empty();
    const CURLcode rc = performHop(r, e, hop, linesForHop(lines, target));
    if (cookies) boundCookieStore(r.head.setCookieLines());
    r.failed = rc != CURLE_OK || r.storeFailed;
    if (rc != CURLE_OK || !r.head.complete()) break;
    std::optional<RedirectHop> next =
        nextRedirectHop(answeredHop(e, hop, first, r.flags, hops));
    if (!next) break;
    target.sameHost = next->sameHostAsFirst;
    target.sameOrigin = next->sameOriginAsFirst;
    hop.url = std::move(next->url);
    hop.verb = std::move(next->method);
    if (!next->keepsBody) {
      hop.body = nullptr;
      hop.bodyLength = 0;
    }
  }
  giveBackEasy(e, cookies);
  r.answered = r.head.complete();
  if (!r.answered) r.body.clear();
  return r.answered;
}

bool CurlClient::InternetReadFile(HINTERNET file, void* buffer,
                                  std::uint32_t toRead, std::uint32_t* read) {
  if (read != nullptr) *read = 0;
  auto request = find<Request>(file, Kind::kRequest);
  if (!request || read == nullptr || (buffer == nullptr && toRead > 0)) {
    return false;
  }
  if (!request->answered) return false;
  const std::size_t n =
      request->body.read(static_cast<unsigned char*>(buffer), toRead);
  *read = static_cast<std::uint32_t>(n);
  return n > 0 || !request->failed;
}

bool CurlClient::HttpQueryInfoA(HINTERNET handle, std::uint32_t infoLevel,
                                void* buffer, std::uint32_t* bufferLength,
                                std::uint32_t*) {
  auto request = find<Request>(handle, Kind::kRequest);
  if (!request || bufferLength == nullptr || !request->answered) return false;
  if (infoLevel == HTTP_QUERY_RAW_HEADERS_CRLF) {
    const std::string& block = request->head.block();
    if (!copyOut({block.c_str(), block.size() + 1}, buffer, bufferLength)) {
      return false;
    }
    *bufferLength = static_cast<std::uint32_t>(block.size());  // no zero byte
    return true;
  }
  if (infoLevel == (HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER)) {
    const std::optional<std::uint64_t> length =
        contentLength(request->head.block(), 0xFFFFFFFFu);
    if (!length) return false;
    const auto number = static_cast<std::uint32_t>(*length);
    return copyOut(
        std::string_view(reinterpret_cast<const char*>(&number), sizeof number),
        buffer, bufferLength);
  }
  return false;
}

CurlClient& theClient() {
  static CurlClient client;
  return client;
}

}  // namespace

HttpClient& curlHttpClient() { return theClient(); }

void setHttpTimeouts(const HttpTimeouts& timeouts) {
  theClient().setTimeouts(timeouts);
}

void setMaxBodyBytes(std::size_t bytes) { theClient().setMaxBody(bytes); }

void setCookieStoreLimits(const CookieStoreLimits& limits) {
  theClient().setCookieLimits(limits);
}

bool trustAdditionalCertificates(const std::string& pemPath) {
  return theClient().trust(pemPath);
}

}  // namespace platform
