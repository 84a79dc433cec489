/*
 * Runs HTTP servers on threads of their own for tests and records what clients send them.
 * HttpServer wraps an httplib server, plain or TLS, and records each request before it is routed.
 * RawServer works on bare sockets: its accept thread starts one thread per connection, which
 * parses requests and hands them to the handler with a RawConnection, so that the handler can cut
 * an answer short, reset or go silent. In both, a mutex guards the recorded requests.
 * testCertificates() makes the key files for the TLS side.
 */
#include "platform/testing/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/ascii.h"
#include "platform/testing/httplib_listen.h"

namespace loopback {
namespace {

void noDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

// Returns the first match; an absent header and an empty one both give an empty string, and
// count() tells them apart.
std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (base::asciiEqualsIgnoreCase(key, name)) return value;
  }
  return std::string();
}

int RecordedRequest::count(std::string_view name) const {
  int n = 0;
  for (const auto& entry : headers) {
    if (base::asciiEqualsIgnoreCase(entry.first, name)) ++n;
  }
  return n;
}

HttpServer::HttpServer() : server_(std::make_unique<httplib::Server>()) {}

HttpServer::HttpServer(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(),
                                                   keyFile.c_str())),
      tls_(true) {
  // A certificate or key that does not load shows only here, before any client connects.
  if (!server_->is_valid()) {
    std::fprintf(stderr, "loopback: TLS server cannot load %s\n",
                 certFile.c_str());
    std::abort();
  }
}

// The thread has to be joined before the members go: destroying a joinable std::thread ends the
// process.
HttpServer::~HttpServer() { stop(); }

void HttpServer::start() {
  // A high limit, so that the library does not close a kept-alive connection in the middle of a
  // long test.
  server_->set_keep_alive_max_count(100000);
  configureForLoopback(*server_);
  // Runs on the library's worker threads, hence the lock. Returning Unhandled passes the request
  // on to the routes, so a request that no route matches is recorded as well.
  server_->set_pre_routing_handler(
      [this](const httplib::Request& req, httplib::Response&) {
        RecordedRequest r;
        r.method = req.method;
        r.target = req.target;
        r.headers.assign(req.headers.begin(), req.headers.end());
        r.body = req.body;
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(r));
        return httplib::Server::HandlerResponse::Unhandled;
      });
  port_ = listenOnLoopback(*server_, 0, thread_);
  if (port_ == 0) {
    std::fprintf(stderr, "loopback: cannot listen on a port\n");
    std::abort();
  }
}

void HttpServer::stop() { stopListening(*server_, thread_); }

std::string HttpServer::url(std::string_view path) const {
  return std::string(tls_ ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Returns a copy made under the lock, so the caller can read it while workers go on recording.
std::vector<RecordedRequest> HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> HttpServer::requestsFor(
    std::string_view path) const {
  std::vector<RecordedRequest> out;
  std::lock_guard lock(mutex_);
  for (const RecordedRequest& r : requests_) {
    // Compares without the query: "/a?x=1" matches "/a". With no '?', find() gives npos and the
    // whole target is compared.
    if (std::string_view(r.target).substr(0, r.target.find('?')) == path) {
      out.push_back(r);
    }
  }
  return out;
}

void HttpServer::clear() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// Each line lies between two line ends. In "GET / HTTP/1.1\r\nHost: x\r\n\r\n" the ends are at 14
// and 23, giving "Host: x"; the next is at 25, directly after the one at 23, which is the blank
// line that stops the loop.
std::vector<std::string> RawRequest::headerLines() const {
  std::vector<std::string> lines;
  std::size_t pos = head.find("\r\n");
  while (pos != std::string::npos) {
    const std::size_t next = head.find("\r\n", pos + 2);
    if (next == std::string::npos || next == pos + 2) break;
    lines.push_back(head.substr(pos + 2, next - pos - 2));
    pos = next;
  }
  return lines;
}

std::string RawRequest::requestLine() const {
  return head.substr(0, head.find("\r\n"));
}

// The text between the first two spaces of the request line; a query stays in it, unlike the
// comparison in HttpServer::requestsFor().
std::string RawRequest::path() const {
  std::string line = requestLine();
  line = line.substr(line.find(' ') + 1);
  return line.substr(0, line.find(' '));
}

namespace {

// Promises 100000 body bytes but sends only `sent`, so with a smaller `sent` the client is left
// waiting for the rest.
void answerPart(RawConnection& c, std::size_t sent, char fill) {
  c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" +
         std::string(sent, fill));
}

}  // namespace

void answerThenReset(RawConnection& c, std::size_t sent, char fill) {
  answerPart(c, sent, fill);
  c.reset();
}

void answerThenGoSilent(RawConnection& c, std::size_t sent, char fill) {
  answerPart(c, sent, fill);
  // The 20 s are an upper bound: the wait ends sooner when the client gives up or the server
  // stops.
  c.holdSilent(std::chrono::seconds(20));
  c.close();
}

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed peer into an error instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return fd_ >= 0;
}

void RawConnection::reset() {
  if (fd_ < 0) return;
  // Lingering switched on with a time of zero makes close() drop unsent data and send a reset
  // instead of the normal end of the connection.
  linger hard{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  closeAfter_ = true;  // the close that follows sends the reset
}

void RawConnection::holdSilent(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (!stopping_ && std::chrono::steady_clock::now() < end) {
    pollfd p{fd_, POLLIN, 0};
    // Waits in slices of 20 ms so that stopping_ is noticed soon.
    if (poll(&p, 1, 20) > 0) {
      char probe;
      // MSG_PEEK leaves the byte in the socket, where serve() still finds it as part of the next
      // request.
      if (recv(fd_, &probe, 1, MSG_PEEK) <= 0) return;  // the peer has gone
      // Unread data makes poll() return at once each time; without this pause the loop would spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

RawServer::RawServer(Handler handler, std::string address)
    : handler_(std::move(handler)), address_(std::move(address)) {
  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the system choose a free port, which getsockname() reads back below.
  addr.sin_port = 0;
  if (inet_pton(AF_INET, address_.c_str(), &addr.sin_addr) != 1) {
    std::fprintf(stderr, "loopback: bad address %s\n", address_.c_str());
    std::abort();
  }
  socklen_t len = sizeof addr;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 64) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::fprintf(stderr, "loopback: raw server cannot listen\n");
    std::abort();
  }
  port_ = ntohs(addr.sin_port);
  // Started last, since the accept loop uses the listening socket set up above.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

// The order matters. The accept thread is joined first, so no connection can be added afterwards.
// Shutting the sockets down then wakes threads blocked in recv(). They are joined outside the lock
// because serve() takes the same mutex to finish; joining while holding it would deadlock.
RawServer::~RawServer() {
  stopping_ = true;
  ::shutdown(listenFd_, SHUT_RDWR);
  acceptThread_.join();
  ::close(listenFd_);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    for (int fd : connectionFds_) ::shutdown(fd, SHUT_RDWR);
    threads.swap(connectionThreads_);
  }
  for (std::thread& t : threads) t.join();
}

std::string RawServer::url(std::string_view path) const {
  return "http://" + address_ + ":" + std::to_string(port_) + std::string(path);
}

std::vector<RawRequest> RawServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RawServer::clear() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void RawServer::acceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The time-out lets the loop look at stopping_ even when no client connects.
    if (poll(&p, 1, 50) <= 0) continue;
    const int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    noDelay(fd);
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      break;
    }
    // The socket is listed before its thread starts, and under the same lock, so serve() cannot
    // try to remove it before it is there.
    connectionFds_.push_back(fd);
    connectionThreads_.emplace_back([this, fd] { serve(fd); });
  }
}

void RawServer::serve(int fd) {
  // Holds bytes received but not yet used. One recv() may bring the end of one request and the
  // start of the next, so what is left over stays for the next round.
  std::string pending;
  char buffer[16384];
  RawConnection connection(fd, stopping_);
  while (!stopping_ && !connection.closed()) {
    // The head, up to and with its blank line.
    std::size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) goto done;
      pending.append(buffer, static_cast<std::size_t>(n));
    }
    RawRequest request;
    request.head = pending.substr(0, end + 4);
    pending.erase(0, end + 4);
    // Only Content-Length sets the body's size; without that header the body is taken as empty.
    std::size_t length = 0;
    for (const std::string& line : request.headerLines()) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos &&
          base::asciiEqualsIgnoreCase(line.substr(0, colon),
                                      "content-length")) {
        length = std::strtoul(line.c_str() + colon + 1, nullptr, 10);
      }
    }
    while (pending.size() < length) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) goto done;
      pending.append(buffer, static_cast<std::size_t>(n));
    }
    request.body = pending.substr(0, length);
    pending.erase(0, length);
    {
      std::lock_guard lock(mutex_);
      // Recorded before the handler answers, so a test that has its answer also finds the request
      // in requests().
      requests_.push_back(request);
    }
    handler_(request, connection);
  }
done:
  // Closing and removing happen under one lock. Once closed, the number can be given to a new
  // connection; if acceptLoop() listed it in between, the erase would drop the new entry.
  std::lock_guard lock(mutex_);
  ::close(fd);
  std::erase(connectionFds_, fd);
}

// The files are made on the first call, by the openssl command, and removed when the program
// exits. Only test-ca is handed out as the authority: "wrong-name" is signed by it but names
// another host, while "stranger" has the right names from an authority the caller is not given.
const TestCertificates& testCertificates() {
  struct Made {
    std::filesystem::path dir;
    TestCertificates files;
    Made() {
      // A writable array, because mkdtemp() replaces the X characters in place.
      char pattern[] = "/tmp/loopback-pki-XXXXXX";
      const char* made = mkdtemp(pattern);
      if (made == nullptr) std::abort();
      dir = made;
      const std::string d = dir.string();
      auto run = [](const std::string& command) {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
          std::fprintf(stderr, "loopback: failed: %s\n", command.c_str());
          std::abort();
        }
      };
      const std::string ec =
          "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
      auto makeCa = [&](const std::string& name) {
        run("openssl req -x509 " + ec + "-keyout " + d + "/" + name +
            ".key -out " + d + "/" + name + ".pem -days 2 -subj /CN=" + name +
            " -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign,cRLSign");
      };
      auto makeLeaf = [&](const std::string& name, const std::string& ca,
                          const std::string& altNames) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // openssl reads it.
        std::ofstream(d + "/" + name + ".ext")
            << "basicConstraints=CA:FALSE\n"
               "keyUsage=critical,digitalSignature\n"
               "extendedKeyUsage=serverAuth\n"
               "subjectAltName="
            << altNames << "\n";
        run("openssl req " + ec + "-keyout " + d + "/" + name + ".key -out " +
            d + "/" + name + ".csr -subj /CN=" + name);
        run("openssl x509 -req -in " + d + "/" + name + ".csr -CA " + d + "/" +
            ca + ".pem -CAkey " + d + "/" + ca + ".key -CAcreateserial -out " +
            d + "/" + name + ".pem -days 2 -extfile " + d + "/" + name +
            ".ext");
      };
      makeCa("test-ca");
      makeCa("stranger-ca");
      makeLeaf("server", "test-ca", "IP:127.0.0.1,DNS:localhost");
      makeLeaf("wrong-name", "test-ca", "DNS:wrong.invalid");
      makeLeaf("stranger", "stranger-ca", "IP:127.0.0.1,DNS:localhost");
      files.caFile = d + "/test-ca.pem";
      files.serverCert = d + "/server.pem";
      files.serverKey = d + "/server.key";
      files.wrongNameCert = d + "/wrong-name.pem";
      files.wrongNameKey = d + "/wrong-name.key";
      files.strangerCert = d + "/stranger.pem";
      files.strangerKey = d + "/stranger.key";
    }
    ~Made() {
      // The overload with an error code does not throw on a failed removal, which in a destructor
      // would end the process.
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  };
  static const Made made;
  return made.files;
}

// The same size gives the same bytes, so a test can build the expected body again. Bytes 0 to 250
// equal their index; at 251 the block number becomes 1 and the byte is 252, and at 255 the sum 256
// wraps to 0.
std::string patternBody(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // Every byte value, zero included, shifted by the block number so that a
    // lost or repeated block shows.
    body[i] = static_cast<char>((i + i / 251) & 0xFF);
  }
  return body;
}

}  // namespace loopback
