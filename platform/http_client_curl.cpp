// The real HTTP client over libcurl's easy interface.
//
// One exchange runs inside HttpSendRequestA: each hop of a redirect chain is
// one curl_easy_perform on a pooled easy handle, redirects being followed here
// rather than by libcurl so that the policy (schemes, the https-to-http ban,
// the per-scheme proxy) is checked at every hop. The body is kept in blocks
// mapped straight from the system and given back as InternetReadFile consumes
// them. Connections, TLS sessions, DNS answers and the cookie store live in
// process-wide share handles, so handles are cheap and connections are kept
// alive between requests.
#include <curl/curl.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ascii.h"
#include "platform/http_client.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Body bytes between the transfer and the reads. The blocks are mapped from
// the system directly, not taken from the heap, so that each one really goes
// back to the system once read: while the caller copies the body out, memory
// stays near one copy of it.
class BodyStore {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;

  BodyStore() = default;
  BodyStore(const BodyStore&) = delete;
  BodyStore& operator=(const BodyStore&) = delete;
  ~BodyStore() { clear(); }

  // False when no memory could be mapped.
  bool append(const char* data, std::size_t n) {
    // Each pass fills what is left of the last block, then takes another if bytes remain: 300 KiB
    // into an empty store become 256 KiB and 44 KiB. If a later block cannot be mapped, the bytes
    // copied before it stay stored and the caller learns only that the append failed.
    while (n > 0) {
      if (blocks_.empty() || blocks_.back().used == kBlockSize) {
        unsigned char* p = takeBlock();
        if (p == nullptr) return false;
        blocks_.push_back(Block{p, 0});
      }
      Block& back = blocks_.back();
      const std::size_t take = std::min(n, kBlockSize - back.used);
      std::memcpy(back.bytes + back.used, data, take);
      back.used += take;
      data += take;
      n -= take;
    }
    return true;
  }

  // Moves up to `n` of the oldest bytes to `out`; returns how many.
  std::size_t read(unsigned char* out, std::size_t n) {
    std::size_t done = 0;
    // Stops when the caller has enough or the store runs dry, so a short count means that nothing
    // is left. A block enters the deque just before its first bytes, so the front one holds unread
    // bytes and each pass makes progress.
    while (done < n && !blocks_.empty()) {
      Block& front = blocks_.front();
      const std::size_t take = std::min(n - done, front.used - readPos_);
      std::memcpy(out + done, front.bytes + readPos_, take);
      done += take;
      readPos_ += take;
      // Compared with the bytes stored, not with kBlockSize, so a last block that is only partly
      // filled also goes back once read; a later append then starts a fresh one. readPos_ must
      // return to 0 because it belongs to whichever block is in front.
      if (readPos_ == front.used) {
        giveBack(front.bytes);
        blocks_.pop_front();
        readPos_ = 0;
      }
    }
    return done;
  }

  void clear() {
    for (Block& b : blocks_) giveBack(b.bytes);
    blocks_.clear();
    readPos_ = 0;
  }

 private:
  // Bytes from 0 up to `used` are valid. Only the last block can have room left and only the first
  // can be partly read. A reused block still holds old bytes past `used`, so nothing may read
  // beyond it.
  struct Block {
    unsigned char* bytes;
    std::size_t used;
  };

  // A few blocks are kept mapped for the next bodies: small pages then cost
  // neither page faults nor unmapping.
  static constexpr std::size_t kSpareBlocks = 2;
  struct Spares {
    std::mutex mutex;
    std::vector<unsigned char*> blocks;
  };
  // Blocks can still come back while the static client is destroyed at exit, when its handles_ are
  // cleared; a pool with a destructor could be gone by then.
  static Spares& spares() {
    static Spares* s = new Spares;  // never destroyed: used until exit
    return *s;
  }
  // The inner scope drops the lock before mmap, so the system call does not hold up other bodies.
  static unsigned char* takeBlock() {
    {
      Spares& s = spares();
      std::lock_guard lock(s.mutex);
      if (!s.blocks.empty()) {
        unsigned char* p = s.blocks.back();
        s.blocks.pop_back();
        return p;
      }
    }
    void* p = mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
  }
  static void giveBack(unsigned char* p) {
    {
      Spares& s = spares();
      std::lock_guard lock(s.mutex);
      if (s.blocks.size() < kSpareBlocks) {
        s.blocks.push_back(p);
        return;
      }
    }
    munmap(p, kBlockSize);
  }

  std::deque<Block> blocks_;
  std::size_t readPos_ = 0;  // within the front block
};

// Tag that find() compares before it casts a handle, so that a connection passed where a request
// is expected yields null, not a wrongly typed object.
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

// Holds its connection, which holds its session, so closing a parent handle leaves the request
// usable. mutex_ covers the lookup of the handle, not these fields, so two threads must not use
// one request at the same time.
struct Request : Handle {
  Request() : Handle(Kind::kRequest) {}
  std::shared_ptr<const Connection> connection;
  std::string verb;
  std::string object;
  std::uint32_t flags = 0;
  long httpVersion = CURL_HTTP_VERSION_1_1;

  // The exchange.
  bool sent = false;         // HttpSendRequestA ran
  bool answered = false;     // a final response's header block arrived
  bool failed = false;       // the transfer ended in an error
  bool headersDone = false;  // the current header block is complete
  std::string rawHeaders;    // status line and header lines, CR LF each
  BodyStore body;
  bool storeFailed = false;
  bool stopAfterHeaders = false;  // HEAD sent with a body: none comes back

  // The idle watch of the running hop.
  CURL* easy = nullptr;
  Clock::time_point hopStart;
  Clock::time_point lastActivity;
  bool watching = false;
  curl_off_t lastUp = 0;
  HttpTimeouts timeouts;
};

// The status code of a status line, or 0.
int statusCode(std::string_view line) {
  // Takes the three characters after the first space: in "HTTP/1.1 200 OK" the space is at 8 and
  // positions 9 to 11 give 200. onHeader passes the whole header block, which works because the
  // status line comes first.
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  int code = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  return code;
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

  void setTimeouts(const HttpTimeouts& t) {
    std::lock_guard lock(mutex_);
    timeouts_ = t;
  }
  HttpTimeouts timeouts() {
    std::lock_guard lock(mutex_);
    return timeouts_;
  }
  bool trust(const std::string& pemPath);

 private:
  // Returns a shared owner, so the object outlives a close from another thread while the caller
  // works on it. The static cast is valid only because the kind was compared first.
  template <class T>
  std::shared_ptr<T> find(HINTERNET h, Kind kind) {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(h);
    if (it == handles_.end() || it->second->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }
  HINTERNET add(std::shared_ptr<Handle> h) {
    std::lock_guard lock(mutex_);
    // The object's address is the handle value, read before the pointer is moved from. It is
    // unique while the object lives, but may come up again for a new object after the old one is
    // freed.
    HINTERNET key = h.get();
    handles_.emplace(key, std::move(h));
    return key;
  }

  CURL* takeEasy(bool cookies);
  void giveBackEasy(CURL* easy, bool cookies);
  bool performHop(Request& r, CURL* easy, const std::string& url,
                  const std::string& verb, const void* body,
                  std::size_t bodyLength, const std::vector<std::string>& lines,
                  CURLcode& rc);

  static void lockShare(CURL*, curl_lock_data data, curl_lock_access,
                        void* self);
  static void unlockShare(CURL*, curl_lock_data data, void* self);
  static size_t onHeader(char* p, size_t size, size_t n, void* user);
  static size_t onBody(char* p, size_t size, size_t n, void* user);
  static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t,
                        curl_off_t ulnow);

  std::mutex mutex_;  // handles_, timeouts_, caBundle_, idle pools
  std::unordered_map<HINTERNET, std::shared_ptr<Handle>> handles_;
  HttpTimeouts timeouts_;
  std::string extraCertificates_;  // PEM text trusted besides the system's
  std::string caBundle_;           // system bundle + extras, when extras
  std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks_;
  CURLSH* cookieShare_ = nullptr;  // connections, DNS, TLS sessions, cookies
  CURLSH* plainShare_ = nullptr;   // connections, DNS, TLS sessions
  std::vector<CURL*> idleCookieEasy_;
  std::vector<CURL*> idlePlainEasy_;
};

CurlClient::CurlClient() {
  // Must run before any other libcurl call. The lock callbacks are set below before a handle can
  // use the shares, because libcurl does no locking of its own on shared data.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (CURLSH** share : {&cookieShare_, &plainShare_}) {
    *share = curl_share_init();
    curl_share_setopt(*share, CURLSHOPT_LOCKFUNC, &CurlClient::lockShare);
    curl_share_setopt(*share, CURLSHOPT_UNLOCKFUNC, &CurlClient::unlockShare);
    curl_share_setopt(*share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(*share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(*share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(*share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // The one difference between the shares: handles on plainShare_ neither see nor add to the
  // stored cookies, which is how INTERNET_FLAG_NO_COOKIES takes effect.
  curl_share_setopt(cookieShare_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

CurlClient::~CurlClient() {
  // Easy handles go first, as libcurl refuses to free a share that a handle still uses. The
  // shares' lock callbacks need shareLocks_, which lives until this body has finished.
  for (CURL* e : idleCookieEasy_) curl_easy_cleanup(e);
  for (CURL* e : idlePlainEasy_) curl_easy_cleanup(e);
  handles_.clear();
  curl_share_cleanup(cookieShare_);
  curl_share_cleanup(plainShare_);
}

void CurlClient::lockShare(CURL*, curl_lock_data data, curl_lock_access,
                           void* self) {
  static_cast<CurlClient*>(self)->shareLocks_[data].lock();
}

void CurlClient::unlockShare(CURL*, curl_lock_data data, void* self) {
  static_cast<CurlClient*>(self)->shareLocks_[data].unlock();
}

bool CurlClient::trust(const std::string& pemPath) {
  std::ifstream in(pemPath, std::ios::binary);
  std::string pem((std::istreambuf_iterator<char>(in)),
                  std::istreambuf_iterator<char>());
  if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    return false;
  }
  std::lock_guard lock(mutex_);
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
  // The line breaks keep a file without a final newline from running into the next BEGIN marker.
  // performHop copies caBundle_ for each hop, so the addition counts from the next hop on.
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
  if (agent != nullptr) session->agent = agent;
  if (accessType == INTERNET_OPEN_TYPE_PROXY) {
    if (proxy == nullptr || proxy[0] == '\0') return nullptr;
    std::string all;
    std::istringstream entries{std::string(proxy)};
    std::string entry;
    // Entries are split at white space, and the last one of a kind wins. "http=a:1 b:2" gives a:1
    // for http and b:2 for https, as the entry without a scheme fills only what no named entry
    // set. An entry for another scheme is dropped.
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

// Keeps spaces, control bytes and separators out of the verb, which goes into the request line as
// it stands. The range check comes before strchr, which would find a zero byte at the end of its
// own list.
bool isToken(std::string_view verb) {
  if (verb.empty()) return false;
  for (char c : verb) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F || std::strchr("()<>@,;:\\\"/[]?={}", c)) {
      return false;
    }
  }
  return true;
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
  // An object without a leading slash gets one, so it cannot run into the host or port when the
  // address is put together: "a/b" becomes "/a/b".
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
  // Declared outside the lock scope so that it outlives it: destroying a request may unmap a whole
  // body, and other calls need not wait for that. An object still in use elsewhere lives on until
  // its last owner lets go.
  std::shared_ptr<Handle> closing;
  {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) return false;
    closing = std::move(it->second);
    handles_.erase(it);
  }
  return true;  // `closing` released outside the lock
}

// The host as it goes into an address: a DNS name or IPv4 address of letters,
// digits, "-", "." and "_", or an IPv6 literal (bracketed here). Empty when
// the host is none of these, so that nothing else reaches the address.
std::string addressHost(std::string_view host) {
  auto allOf = [](std::string_view s, const char* extra) {
    if (s.empty()) return false;
    for (char c : s) {
      const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9');
      if (!alnum && std::strchr(extra, c) == nullptr) return false;
    }
    return true;
  };
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    return allOf(host.substr(1, host.size() - 2), ":.") ? std::string(host)
                                                        : std::string();
  }
  // The port is a separate argument of InternetConnectA, so a colon in the host is taken as part
  // of an IPv6 address: "::1" becomes "[::1]".
  if (host.find(':') != std::string_view::npos) {
    if (!allOf(host, ":.")) return std::string();
    std::string bracketed(1, '[');
    bracketed.append(host).push_back(']');
    return bracketed;
  }
  return allOf(host, "-._") ? std::string(host) : std::string();
}

// The header block as libcurl custom header lines, in their order, plus the
// entries that keep libcurl from adding lines of its own.
std::vector<std::string> headerLines(const char* headers, std::uint32_t n) {
  std::vector<std::string> lines;
  bool accept = false, contentType = false, expect = false,
       proxyConnection = false;
  std::string_view block =
      headers != nullptr ? std::string_view(headers, n) : std::string_view();
  // CR and LF both end a line. For "A: 1\r\nB: 2" the first pass takes "A: 1" and drops the CR;
  // the second sees an empty line before the LF, which has no colon and is skipped; the third
  // takes "B: 2".
  while (!block.empty()) {
    std::size_t end = block.find_first_of("\r\n");
    std::string_view line = block.substr(0, end);
    block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
    // curl_slist_append takes a C string, so bytes after a zero byte would be lost there; cutting
    // first makes the checks below see the line that is really sent.
    line = line.substr(0, line.find('\0'));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    accept = accept || base::asciiStartsWithIgnoreCase(line, "Accept:");
    contentType =
        contentType || base::asciiStartsWithIgnoreCase(line, "Content-Type:");
    expect = expect || base::asciiStartsWithIgnoreCase(line, "Expect:");
    proxyConnection = proxyConnection || base::asciiStartsWithIgnoreCase(
                                             line, "Proxy-Connection:");
    const std::string_view value = line.substr(colon + 1);
    // A line with a blank value still counts as given: "Accept:" sets `accept` and goes out as an
    // empty header instead of being removed.
    if (value.find_first_not_of(" \t") == std::string_view::npos) {
      // libcurl drops "Name:" with a blank value; "Name;" sends "Name:".
      lines.push_back(std::string(line.substr(0, colon)) + ";");
    } else {
      lines.emplace_back(line);
    }
  }
  // "Name:" alone removes a line libcurl would add by itself.
  if (!accept) lines.emplace_back("Accept:");
  if (!contentType) lines.emplace_back("Content-Type:");
  if (!expect) lines.emplace_back("Expect:");
  if (!proxyConnection) lines.emplace_back("Proxy-Connection:");
  return lines;
}

// Runs once per header line, with the status line and the closing blank line included. A return
// value other than the size passed in makes libcurl end the transfer with a write error.
size_t CurlClient::onHeader(char* p, size_t size, size_t n, void* user) {
  auto& r = *static_cast<Request*>(user);
  const size_t total = size * n;
  r.lastActivity = Clock::now();
  std::string_view line(p, total);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  const bool statusLine = line.substr(0, 5) == "HTTP/";
  // A status line after a finished block means that another response follows, so the stored block
  // gives way to it.
  if (r.headersDone) {
    if (!statusLine) return total;  // trailers after the body: not kept
    r.headersDone = false;
    r.rawHeaders.clear();
  }
  // A blank line closes the block. After "100 Continue" the text is thrown away and headersDone
  // stays false, so HttpSendRequestA does not take an interim answer for the final one.
  if (line.empty()) {
    const int code = statusCode(r.rawHeaders);
    if (code >= 100 && code < 200) {
      r.rawHeaders.clear();  // an interim response; the real one follows
    } else if (!r.rawHeaders.empty()) {
      r.headersDone = true;
      if (r.stopAfterHeaders) return 0;  // ends the transfer here
    }
    return total;
  }
  if (statusLine) r.rawHeaders.clear();
  r.rawHeaders.append(line);
  r.rawHeaders.append("\r\n");
  return total;
}

size_t CurlClient::onBody(char* p, size_t size, size_t n, void* user) {
  auto& r = *static_cast<Request*>(user);
  r.lastActivity = Clock::now();
  if (!r.body.append(p, size * n)) {
    r.storeFailed = true;
    return 0;  // ends the transfer as failed
  }
  return size * n;
}

// libcurl calls this during the transfer, also while nothing moves, so silence can be noticed. A
// nonzero return makes curl_easy_perform fail as aborted by a callback.
int CurlClient::onProgress(void* user, curl_off_t, curl_off_t, curl_off_t,
                           curl_off_t ulnow) {
  auto& r = *static_cast<Request*>(user);
  const Clock::time_point now = Clock::now();
  if (!r.watching) {
    // The idle clock starts once the request is about to go out; until then
    // the connect time-out rules.
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(r.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    // The second condition starts the idle clock even if no pretransfer time has been reported.
    // With 60 s to connect and 30 s idle, such a hop, if it stays silent, ends about 90 s after
    // hopStart.
    if (pretransfer > 0 || now - r.hopStart > r.timeouts.connect) {
      r.watching = true;
      r.lastActivity = now;
      r.lastUp = ulnow;
    }
    return 0;
  }
  // Received bytes restart the clock in onHeader and onBody; sent bytes are seen only here, by
  // comparing the count. Without this a long upload would be cut off as idle.
  if (ulnow != r.lastUp) {
    r.lastUp = ulnow;
    r.lastActivity = now;
  }
  return now - r.lastActivity >= r.timeouts.idle ? 1 : 0;
}

CURL* CurlClient::takeEasy(bool cookies) {
  {
    std::lock_guard lock(mutex_);
    // The pools must stay apart: a handle keeps the share it was made with, so one from the wrong
    // pool would use cookies against the caller's flag, or miss them. takeEasy and giveBackEasy
    // must therefore get the same `cookies` value.
    auto& pool = cookies ? idleCookieEasy_ : idlePlainEasy_;
    if (!pool.empty()) {
      CURL* e = pool.back();
      pool.pop_back();
      return e;
    }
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
  std::lock_guard lock(mutex_);
  auto& pool = cookies ? idleCookieEasy_ : idlePlainEasy_;
  if (pool.size() < 4) {
    pool.push_back(easy);
    return;
  }
  curl_easy_cleanup(easy);
}

// Runs one request and its response without following a redirect. The answer is left in `r` and
// the libcurl result in `rc`; the return value only repeats whether that is CURLE_OK. An option
// that can differ between requests has to be set on each path, because a pooled handle still
// carries the values of its last hop.
bool CurlClient::performHop(Request& r, CURL* e, const std::string& url,
                            const std::string& verb, const void* body,
                            std::size_t bodyLength,
                            const std::vector<std::string>& lines,
                            CURLcode& rc) {
  const Session& session = *r.connection->session;
  const bool secure = base::asciiStartsWithIgnoreCase(url, "https:");
  struct curl_slist* list = nullptr;
  for (const std::string& line : lines) {
    struct curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) {
      curl_slist_free_all(list);
      rc = CURLE_OUT_OF_MEMORY;
      return false;
    }
    list = next;
  }

  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, r.httpVersion);
  // Keeps libcurl from folding "/../" and "/./", so the path is requested with its dot segments in
  // place.
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(e, CURLOPT_USERAGENT,
                   session.agent.empty() ? nullptr : session.agent.c_str());
  const std::string& proxy = secure ? session.httpsProxy : session.httpProxy;
  curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());  // "": none at all
  curl_easy_setopt(e, CURLOPT_NOPROXY, "");           // nothing bypassed
  // A proxy's answer to CONNECT would otherwise reach onHeader and be taken for the server's
  // header block.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  const bool hasBody = body != nullptr && bodyLength > 0;
  r.stopAfterHeaders = false;
  // Cleared first, or a verb set for an earlier request on this handle would replace the method
  // chosen below.
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
  if (verb == "HEAD" && !hasBody) {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (hasBody || verb == "POST") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 0L);
    // libcurl sends no body with its own HEAD, so a HEAD with a body goes out
    // as a POST under the name HEAD and ends once its header block is in.
    r.stopAfterHeaders = verb == "HEAD";
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, hasBody ? body : "");
    // The explicit size lets a body contain zero bytes. libcurl does not copy the data, so the
    // caller's buffer must stay valid until curl_easy_perform returns.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(hasBody ? bodyLength : 0));
    if (verb != "POST")
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.c_str());
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);  // also clears NOBODY
    // A verb such as DELETE without a body is a GET to libcurl, sent under another name.
    if (verb != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.c_str());
  }

  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(r.timeouts.connect.count()));
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CurlClient::onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &r);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlClient::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlClient::onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);

  // Copied under the lock, which is then released, so that trust() need not wait for a transfer.
  // libcurl makes its own copy of the blob, as `bundle` dies at the end of this call while the
  // handle lives on.
  std::string bundle;
  {
    std::lock_guard lock(mutex_);
    bundle = caBundle_;
  }
  curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_COPY};
  curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, bundle.empty() ? nullptr : &blob);

  // The state of the previous hop is wiped before the transfer starts, so a redirect's headers and
  // body do not mix with the next answer, and a hop that fails before its headers arrive leaves
  // headersDone false.
  r.easy = e;
  r.hopStart = Clock::now();
  r.lastActivity = r.hopStart;
  r.watching = false;
  r.lastUp = 0;
  r.headersDone = false;
  r.rawHeaders.clear();
  r.body.clear();
  r.storeFailed = false;
  rc = curl_easy_perform(e);
  // onHeader ends a HEAD with a body on purpose by returning 0, which libcurl reports as a write
  // error. It counts as success only when the header block is complete.
  if (rc == CURLE_WRITE_ERROR && r.stopAfterHeaders && r.headersDone) {
    rc = CURLE_OK;
  }
  r.easy = nullptr;
  // libcurl keeps only the pointer to the list, so the pooled handle must forget it before the
  // list is freed.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(list);
  return rc == CURLE_OK;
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
  // Starts as failed and unanswered, so that the early returns below leave a request whose reads
  // and header queries are refused. A second send on the same handle also drops the first answer
  // here.
  r.failed = true;
  r.headersDone = false;
  r.rawHeaders.clear();
  r.body.clear();
  r.timeouts = timeouts();

  const Connection& connection = *r.connection;
  const std::string host = addressHost(connection.host);
  if (host.empty()) return false;  // nothing that is no host reaches the wire
  bool secure = (r.flags & INTERNET_FLAG_SECURE) != 0;
  std::string url = std::string(secure ? "https://" : "http://") + host;
  if (connection.port != INTERNET_DEFAULT_PORT) {
    url.push_back(':');
    url.append(std::to_string(connection.port));
  }
  url += encodeUnsafeUrlBytes(r.object);

  const std::vector<std::string> lines = headerLines(headers, headersLength);
  const bool cookies = (r.flags & INTERNET_FLAG_NO_COOKIES) == 0;
  std::string verb = r.verb;
  const void* body = optional;
  std::size_t bodyLength = optional != nullptr ? optionalLength : 0;

  CURL* e = takeEasy(cookies);
  if (e == nullptr) return false;
  CURLcode rc = CURLE_OK;
  // Each pass sends one request. The breaks leave the last answer in `r`, so a redirect that may
  // not be followed is given to the caller as the final response with its 3xx status. The limit
  // lets kMaxRedirects redirects pass, which makes kMaxRedirects + 1 requests at most.
  for (int hop = 0;; ++hop) {
    performHop(r, e, url, verb, body, bodyLength, lines, rc);
    if (rc != CURLE_OK || !r.headersDone) break;
    if ((r.flags & INTERNET_FLAG_NO_AUTO_REDIRECT) != 0) break;
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    if (status != 301 && status != 302 && status != 303 && status != 307 &&
        status != 308) {
      break;
    }
    if (hop >= kMaxRedirects) break;
    char* location = nullptr;
    // libcurl resolves a relative Location against the current address even though it does not
    // follow it. The text belongs to the handle and must be copied before the next transfer.
    curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
    if (location == nullptr) break;
    const std::string next = location;
    const bool nextSecure = base::asciiStartsWithIgnoreCase(next, "https://");
    if (!nextSecure && !base::asciiStartsWithIgnoreCase(next, "http://")) break;
    if (secure && !nextSecure) break;  // never from https down to http
    if (!secure && nextSecure &&
        (r.flags & INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS) == 0) {
      break;
    }
    // As browsers do: 303 turns every method but HEAD into GET, 301 and 302
    // turn POST into GET; 307 and 308 keep method and body.
    if ((status == 303 && verb != "HEAD") ||
        ((status == 301 || status == 302) && verb == "POST")) {
      verb = "GET";
      body = nullptr;
      bodyLength = 0;
    }
    // `secure` must change with the address, since the next redirect is judged from the hop just
    // made, not from the first one.
    url = next;
    secure = nextSecure;
  }
  giveBackEasy(e, cookies);
  // A body that breaks off after the headers still makes this call succeed: `answered` and
  // `failed` are then both true, and InternetReadFile reports the error once the stored bytes are
  // used up.
  r.answered = r.headersDone;
  r.failed = rc != CURLE_OK || r.storeFailed;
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
  // True with a count of 0 is the normal end of the body. After a broken transfer the same point
  // returns false, so a cut-off body cannot pass for a whole one.
  return n > 0 || !request->failed;
}

bool CurlClient::HttpQueryInfoA(HINTERNET handle, std::uint32_t infoLevel,
                                void* buffer, std::uint32_t* bufferLength,
                                std::uint32_t*) {
  auto request = find<Request>(handle, Kind::kRequest);
  if (!request || bufferLength == nullptr || !request->answered ||
      infoLevel != HTTP_QUERY_RAW_HEADERS_CRLF) {
    return false;
  }
  const std::string& block = request->rawHeaders;
  // The length means two things: on refusal the room needed with the terminator, on success the
  // text without it. A block of 200 bytes asks for 201 and then reports 200.
  if (buffer == nullptr || block.size() + 1 > *bufferLength) {
    *bufferLength = static_cast<std::uint32_t>(block.size() + 1);
    return false;
  }
  std::memcpy(buffer, block.data(), block.size());
  static_cast<char*>(buffer)[block.size()] = '\0';
  *bufferLength = static_cast<std::uint32_t>(block.size());
  return true;
}

// Built on first use, which C++ makes thread-safe, and destroyed at exit. The public functions
// below go through this one object, so they share its handles, time limits and certificates.
CurlClient& theClient() {
  static CurlClient client;
  return client;
}

}  // namespace

HttpClient& curlHttpClient() { return theClient(); }

void setHttpTimeouts(const HttpTimeouts& timeouts) {
  theClient().setTimeouts(timeouts);
}

HttpTimeouts httpTimeouts() { return theClient().timeouts(); }

bool trustAdditionalCertificates(const std::string& pemPath) {
  return theClient().trust(pemPath);
}

}  // namespace platform
