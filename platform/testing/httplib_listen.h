// How the project's cpp-httplib servers (the loopback test servers and the
// sample course site) start and stop: on 127.0.0.1, with the same socket
// options, each running its accept loop on a thread of its own.
#pragma once

#include <httplib.h>

#include <thread>

namespace loopback {

// Sets the options every loopback server runs with: SO_REUSEADDR without the
// library's SO_REUSEPORT (which would let a second server bind a port in use
// and share its connections), TCP_NODELAY (answers go out in more than one
// write; Nagle's algorithm and the client's delayed acknowledgement would
// hold each kept-alive answer back), and a keep-alive time-out of 1 s (an
// idle kept-alive connection holds a worker, and stop waits for the workers).
void configureForLoopback(httplib::Server& server);

// Binds `server` to 127.0.0.1 at `port` (0: a free ephemeral port), starts
// its accept loop on `thread` and returns once the loop runs, so that
// stopListening() reaches it. Returns the bound port, or 0 when the port
// could not be bound or the loop ended at once (`thread` then is not running).
// Example: listenOnLoopback(server, 0, thread) gives, say, 40123.
int listenOnLoopback(httplib::Server& server, int port, std::thread& thread);

// Stops a server started by listenOnLoopback() and waits for its thread.
// Does nothing when `thread` is not running.
void stopListening(httplib::Server& server, std::thread& thread);

}  // namespace loopback
