// Start-up and stop of the project's httplib servers on loopback.
#include "platform/testing/httplib_listen.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace loopback {

void configureForLoopback(httplib::Server& server) {
  server.set_socket_options([](socket_t fd) {
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  });
  server.set_tcp_nodelay(true);
  server.set_keep_alive_timeout(1);
}

int listenOnLoopback(httplib::Server& server, int port, std::thread& thread) {
  const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                    : server.bind_to_port("127.0.0.1", port) ? port
                                                             : -1;
  if (bound <= 0) return 0;
  // Shared ownership keeps the flag alive for the thread after this call returns; the server is
  // captured by reference and must outlive the thread.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread = std::thread([&server, ended] {
    server.listen_after_bind();
    *ended = true;
  });
  // stop() only reaches a server whose accept loop has begun.
  while (!server.is_running() && !*ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (*ended) {
    // Joining here leaves `thread` not joinable, so a later stopListening() returns at once.
    thread.join();
    return 0;
  }
  return bound;
}

void stopListening(httplib::Server& server, std::thread& thread) {
  if (!thread.joinable()) return;
  // stop() makes listen_after_bind() return, so it has to come before the join, which would
  // otherwise wait for ever.
  server.stop();
  thread.join();
}

}  // namespace loopback
