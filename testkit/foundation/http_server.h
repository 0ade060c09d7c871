// A loopback HTTP/1.1 server for URL-loading tests: it serves scripted routes, records every request it
// reads, and can hold a reply back (for time-outs and cancels) or send a body slowly in chunks (for
// progress). Binds 127.0.0.1 on a port the kernel picks. Keep-alive, Content-Length and chunked request
// bodies, and "Expect: 100-continue" are understood.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk {

class HttpServer {
 public:
  struct Request {
    std::string method;
    std::string target;                          // as sent: path and query
    std::string path;                            // before '?'
    std::string query;                           // after '?', empty when none
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string header(const std::string& lowerName) const;
  };

  struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Waits this long (real time) before answering.
    int delayMs = 0;
    // Never answers: the connection stays open until the client leaves or releaseStalled() is called.
    bool stall = false;
    // Sends the body in pieces of `chunkBytes`, pausing `chunkDelayMs` between them (0: all at once).
    size_t chunkBytes = 0;
    int chunkDelayMs = 0;
    // Sends only this many body bytes, then holds the rest back until releaseStalled() (0: no hold).
    size_t holdAfterBytes = 0;
    // Closes the connection after reading the request, without a reply.
    bool dropConnection = false;
  };
  using Handler = std::function<Response(const Request&)>;

  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Stops serving and joins every thread of the server (the destructor does too); a fixture whose handlers read
  // its own members calls it before they go. Idempotent.
  void stop();

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string url(const std::string& path) const;

  // Routes by method and path (the query is not part of the match); unknown routes get 404.
  void route(const std::string& method, const std::string& path, Response response);
  void route(const std::string& method, const std::string& path, Handler handler);
  // While `unreachable` says so, every request is read and its connection closed without a reply, as a server
  // the client has no route to (a world whose phone is on a network with no way out).
  void setUnreachable(std::function<bool()> unreachable);

  std::vector<Request> requests();
  // Waits (real time, at most `limitMs`) until `count` requests have been read.
  bool waitForRequests(size_t count, int limitMs = 5000);
  // Waits until every connection the client opened has been closed by it.
  bool waitForDisconnects(int limitMs = 5000);
  // Lets stalled replies end (their connections are closed).
  void releaseStalled();

 private:
  void acceptLoop();
  void serve(int fd);
  Response answer(const Request& r);

  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptThread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::function<bool()> unreachable_;  // guarded by mu_
  std::vector<Request> requests_;
  std::vector<std::thread> connections_;
  int open_ = 0;
  bool released_ = false;
};

}  // namespace tk
