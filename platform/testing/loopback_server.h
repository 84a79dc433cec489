// Servers on the loopback interface for tests and benchmarks, never for the
// program: a cpp-httplib server (plain or TLS) that records each request as
// received, a raw-socket server that records the exact bytes of each request
// head and answers with scripted bytes (for wire-level checks and network
// faults), and a test certificate authority made with the openssl command.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace loopback {

// One request as the httplib server parsed it.
struct RecordedRequest {
  std::string method;
  std::string target;  // as on the request line, query included
  std::vector<std::pair<std::string, std::string>> headers;  // name order
  std::string body;

  // The value of the first header named `name` (any letter case), else "".
  std::string header(std::string_view name) const;
  // How many headers are named `name` (any letter case).
  int count(std::string_view name) const;
};

// A cpp-httplib server on 127.0.0.1 at an ephemeral port, serving from its
// own threads. Add routes through server() before start().
class HttpServer {
 public:
  HttpServer();  // plain HTTP
  HttpServer(const std::string& certFile, const std::string& keyFile);  // TLS
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  ~HttpServer();

  httplib::Server& server() { return *server_; }
  void start();
  void stop();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" + path (https for a TLS server).
  std::string url(std::string_view path) const;

  std::vector<RecordedRequest> requests() const;
  // The requests recorded for `path` (the target without its query).
  std::vector<RecordedRequest> requestsFor(std::string_view path) const;
  void clear();

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

// One request as the raw server read it off the socket.
struct RawRequest {
  std::string head;  // request line and header lines, the blank line included
  std::string body;  // Content-Length bytes after the head

  // The header lines of the head, without their CR LF, request line excluded.
  std::vector<std::string> headerLines() const;
  std::string requestLine() const;
  // The request object of the request line, e.g. "/reset?x=1".
  std::string path() const;
};

// What a raw handler can do with its connection.
class RawConnection {
 public:
  explicit RawConnection(int fd, const std::atomic<bool>& stopping)
      : fd_(fd), stopping_(stopping) {}
  // Writes all of `bytes`; false when the peer has gone.
  bool send(std::string_view bytes);
  // Ends the connection with a TCP reset.
  void reset();
  // Sends nothing for `time`, or until the peer closes or the server stops.
  void holdSilent(std::chrono::milliseconds time);
  // Closes the connection after this reply.
  void close() { closeAfter_ = true; }

  bool closed() const { return fd_ < 0 || closeAfter_; }
  int fd() const { return fd_; }

 private:
  friend class RawServer;
  int fd_;
  const std::atomic<bool>& stopping_;
  bool closeAfter_ = false;
};

// A server on `address` (an IPv4 loopback address, 127.0.0.1 unless given)
// at an ephemeral port that reads each request head (and its Content-Length
// body) byte for byte and lets `handler` answer with raw bytes. Every
// connection has its own thread; a connection stays open for further requests
// until the handler closes or resets it.
class RawServer {
 public:
  using Handler = std::function<void(const RawRequest&, RawConnection&)>;
  explicit RawServer(Handler handler, std::string address = "127.0.0.1");
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;
  ~RawServer();

  int port() const { return port_; }
  std::string url(std::string_view path) const;
  std::vector<RawRequest> requests() const;
  void clear();

 private:
  void acceptLoop();
  void serve(int fd);

  Handler handler_;
  std::string address_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connectionThreads_;
  std::vector<int> connectionFds_;
  std::vector<RawRequest> requests_;
};

// Network faults in the middle of a body: a 200 answer that promises 100000
// bytes, sends the first `sent` of them (all `fill`), then resets the
// connection, or goes silent until the client gives up.
void answerThenReset(RawConnection& c, std::size_t sent, char fill);
void answerThenGoSilent(RawConnection& c, std::size_t sent, char fill);

// A test certificate authority and server certificates made once per
// process with the openssl command, in a temporary directory removed at exit.
struct TestCertificates {
  std::string caFile;      // the test CA's certificate (PEM)
  std::string serverCert;  // by the CA, for 127.0.0.1 and localhost
  std::string serverKey;
  std::string wrongNameCert;  // by the CA, for another host name only
  std::string wrongNameKey;
  std::string strangerCert;  // for 127.0.0.1, by a CA nobody trusts
  std::string strangerKey;
};
const TestCertificates& testCertificates();

// A response body of `size` bytes in which every byte value occurs, zero
// bytes included, in a pattern that shows lost or shifted bytes.
std::string patternBody(std::size_t size);

}  // namespace loopback
