/*
 * Accepts loopback connections on one thread and serves each on a thread of its own, which reads a
 * request, records it, asks answer() for the reply and writes it, then waits for the next request
 * on the same connection. Routes, recorded requests, the open-connection count and the release
 * flag are shared under mu_, and cv_ announces changes to the last three. Waits inside the server
 * are cut into short slices or woken by stop(), which has to join the threads before the
 * descriptors they poll are closed.
 */
#include "testkit/foundation/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "testkit/core/reply_filter.h"

namespace tk {
namespace {

std::string lower(std::string s) {
  // The cast matters because tolower is undefined for a negative char, which a byte above 127 can
  // be.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      // Clients go by the number, so a code not listed still makes a valid status line, such as
      // "503 Status".
      return "Status";
  }
}

bool sendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that has gone
    // into an error return instead of a SIGPIPE that would end the test process.
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// Reads more bytes into `buf`; false when the peer closed, the server stops, or nothing came for long.
bool readMore(int fd, std::string& buf, const std::atomic<bool>& stop) {
  // Waits in 50 ms slices so that a stop is noticed soon; 200 empty slices, about ten seconds,
  // give up. The limit starts afresh with each call.
  for (int waited = 0; waited < 10000 && !stop; waited += 50) {
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, 50);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) continue;
    char tmp[65536];
    ssize_t n = recv(fd, tmp, sizeof tmp, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buf.append(tmp, size_t(n));
    return true;
  }
  return false;
}

}  // namespace

std::string HttpServer::Request::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

HttpServer::HttpServer() {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel for a free one, and getsockname below reads back which it chose. The
  // socket already listens when the constructor returns, so a client can connect at once.
  a.sin_port = 0;
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listenFd_, 64) != 0)
    abort();
  socklen_t len = sizeof a;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  if (pipe2(wakePipe_, O_CLOEXEC) != 0) abort();
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() {
  stop();
  close(listenFd_);
  close(wakePipe_[0]);
  close(wakePipe_[1]);
}

void HttpServer::stop() {
  // The flag goes up before the wake-ups, so threads woken by releaseStalled() or by the pipe see
  // it. The accept thread polls without a time limit and needs the byte to return.
  stop_ = true;
  releaseStalled();
  (void)!write(wakePipe_[1], "x", 1);
  if (acceptThread_.joinable()) acceptThread_.join();
  // With the accept thread joined, no connection can be added any more. The threads are joined
  // outside the lock because each takes mu_ as it ends; a second call finds the list empty.
  std::vector<std::thread> conns;
  {
    std::lock_guard<std::mutex> lock(mu_);
    conns.swap(connections_);
  }
  for (auto& t : conns) t.join();
}

std::string HttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::route(const std::string& method, const std::string& path, Response response) {
  route(method, path, [response](const Request&) { return response; });
}

void HttpServer::route(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  routes_[{method, path}] = std::move(handler);
}

std::vector<HttpServer::Request> HttpServer::requests() {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

bool HttpServer::waitForRequests(size_t count, int limitMs) {
  std::unique_lock<std::mutex> lock(mu_);
  // Counts requests since the server started, not since this call. They are recorded before they
  // are answered, so this can return while a reply is still held back.
  return cv_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return requests_.size() >= count; });
}

bool HttpServer::waitForDisconnects(int limitMs) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return open_ == 0; });
}

void HttpServer::releaseStalled() {
  std::lock_guard<std::mutex> lock(mu_);
  // The flag is not lowered again: later stalls end at once too, and later holds do not pause.
  released_ = true;
  cv_.notify_all();
}

void HttpServer::setUnreachable(std::function<bool()> unreachable) {
  std::lock_guard<std::mutex> lock(mu_);
  unreachable_ = std::move(unreachable);
}

HttpServer::Response HttpServer::answer(const Request& r) {
  // The handler is copied under the lock and called without it, so it may use route() or
  // requests() itself, and a slow one does not block other connections. Handlers can run on
  // several connection threads at once.
  Handler h;
  std::function<bool()> unreachable;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = routes_.find({r.method, r.path});
    if (it != routes_.end()) h = it->second;
    unreachable = unreachable_;
  }
  if (unreachable && unreachable()) {
    Response gone;
    gone.dropConnection = true;
    return gone;
  }
  if (!h) {
    Response nf;
    nf.status = 404;
    nf.body = "not found";
    return nf;
  }
  Response reply = h(r);
  // The filter sees the reply under a name such as "http /warm". It can replace the body, lengthen
  // the delay or add a stall, but not lift one the handler asked for; a status of 0 keeps the
  // handler's.
  FilteredReply way = filterReplyOnItsWay("http " + r.path, reply.body);
  reply.body = std::move(way.body);
  reply.delayMs += way.delayMs;
  reply.stall = reply.stall || way.never;
  if (way.status) reply.status = way.status;
  return reply;
}

void HttpServer::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (stop_ || (fds[1].revents & POLLIN)) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counted before its thread can lower the count, as that needs the same lock. The thread
    // closes the socket first, so a count of 0 means the accepted sockets are closed here too.
    std::lock_guard<std::mutex> lock(mu_);
    open_++;
    connections_.emplace_back([this, fd] {
      serve(fd);
      close(fd);
      std::lock_guard<std::mutex> l(mu_);
      open_--;
      cv_.notify_all();
    });
  }
}

void HttpServer::serve(int fd) {
  // Outlives a single request: bytes read past the end of one are the start of the next.
  std::string buf;
  while (!stop_) {
    size_t end;
    while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
      if (buf.size() > (1 << 20) || !readMore(fd, buf, stop_)) return;
    }
    Request r;
    std::string head = buf.substr(0, end);
    buf.erase(0, end + 4);
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    // Split at the first and last space: "GET /a?b=1 HTTP/1.1" has them at 3 and 10, giving the
    // target "/a?b=1", path "/a" and query "b=1". A line with fewer than two spaces ends the
    // connection.
    size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return;
    r.method = first.substr(0, sp1);
    r.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t q = r.target.find('?');
    r.path = r.target.substr(0, q);
    r.query = q == std::string::npos ? "" : r.target.substr(q + 1);
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
      size_t e = head.find("\r\n", pos);
      if (e == std::string::npos) e = head.size();
      std::string line = head.substr(pos, e - pos);
      size_t colon = line.find(':');
      if (colon != std::string::npos) r.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
      pos = e + 2;
    }
    // Has to go out before the body is read, as the client may be holding the body back for it.
    if (lower(r.header("expect")) == "100-continue") {
      const char cont[] = "HTTP/1.1 100 Continue\r\n\r\n";
      if (!sendAll(fd, cont, sizeof cont - 1)) return;
    }
    if (lower(r.header("transfer-encoding")) == "chunked") {
      for (;;) {
        size_t le;
        while ((le = buf.find("\r\n")) == std::string::npos)
          if (!readMore(fd, buf, stop_)) return;
        // For "5\r\nhello\r\n", le is 1 and n is 5, so 1 + 2 + 5 + 2 = 10 bytes are awaited and
        // removed. strtoul stops at a ';', which skips chunk extensions.
        size_t n = strtoul(buf.substr(0, le).c_str(), nullptr, 16);
        while (buf.size() < le + 2 + n + 2)
          if (!readMore(fd, buf, stop_)) return;
        r.body.append(buf, le + 2, n);
        buf.erase(0, le + 2 + n + 2);
        if (n == 0) break;
      }
    } else {
      // Without the header the text is empty and the length reads as 0, so the body is empty.
      size_t len = strtoul(r.header("content-length").c_str(), nullptr, 10);
      while (buf.size() < len)
        if (!readMore(fd, buf, stop_)) return;
      r.body = buf.substr(0, len);
      buf.erase(0, len);
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(r);
      cv_.notify_all();
    }
    Response resp = answer(r);
    if (resp.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(resp.delayMs));
    if (resp.dropConnection) return;
    if (resp.stall) {
      // Hold the connection until the client goes away or the test lets go.
      for (;;) {
        {
          std::unique_lock<std::mutex> lock(mu_);
          // Wakes every 20 ms to look at the socket, since a client closing it does not signal
          // cv_.
          if (cv_.wait_for(lock, std::chrono::milliseconds(20), [&] { return released_ || stop_.load(); })) return;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
          char tmp[256];
          if (recv(fd, tmp, sizeof tmp, MSG_PEEK) <= 0) return;  // the client closed
        }
      }
    }
    std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " " + reason(resp.status) + "\r\n";
    bool hasType = false;
    for (const auto& [k, v] : resp.headers) {
      out += k + ": " + v + "\r\n";
      hasType = hasType || lower(k) == "content-type";
    }
    if (!hasType) out += "Content-Type: text/plain\r\n";
    out += "Content-Length: " + std::to_string(resp.body.size()) + "\r\n\r\n";
    // The length of the body is stated, but the body itself must not follow a HEAD reply.
    if (r.method == "HEAD") {
      if (!sendAll(fd, out.data(), out.size())) return;
      continue;
    }
    if (resp.chunkBytes == 0 && resp.holdAfterBytes == 0) {
      out += resp.body;
      if (!sendAll(fd, out.data(), out.size())) return;
      continue;
    }
    if (!sendAll(fd, out.data(), out.size())) return;
    // The pieces are a matter of timing only: the reply still carries Content-Length, not chunked
    // encoding. With only a hold set, the body is one piece cut at the hold.
    size_t chunk = resp.chunkBytes ? resp.chunkBytes : resp.body.size();
    for (size_t off = 0; off < resp.body.size();) {
      if (stop_) return;
      if (resp.holdAfterBytes && off == resp.holdAfterBytes) {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return released_ || stop_.load(); });
      }
      size_t n = std::min(chunk, resp.body.size() - off);
      // Ends a piece exactly at the hold, or the equality test above would miss it. A body of 10
      // with pieces of 4 and a hold at 6 goes out as 4, 2, the hold, then 4.
      if (resp.holdAfterBytes && off < resp.holdAfterBytes) n = std::min(n, resp.holdAfterBytes - off);
      if (!sendAll(fd, resp.body.data() + off, n)) return;
      off += n;
      if (resp.chunkDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(resp.chunkDelayMs));
    }
  }
}

}  // namespace tk
