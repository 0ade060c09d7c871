/*
 * Serves one connection at a time on its own thread: poll, accept, read an HTTP request, record
 * what could be parsed, then act by the current mode. The setters may be called while it runs; the
 * reply, mode, raw bytes and request log share one mutex, and serve() takes its copy of them in
 * the same locked section that logs the request. The free functions pack messages behind the
 * common head and fill in the parts of a scripted reply.
 */
#include "testkit/vtlsrv/fake_css.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "testkit/vtlsrv/tcp_listen.h"

namespace tk::vtlsrv {

std::string serverMessage(uint8_t kind, uint8_t number, uint8_t direction, const std::string& body) {
  std::string out;
  out.push_back(char(1));
  out.push_back(char(kind));
  out.push_back(char(number));
  out.push_back(char(direction));
  // The body length goes out with the high byte first: 300 bytes give 00 00 01 2C.
  uint32_t n = uint32_t(body.size());
  out.push_back(char(n >> 24));
  out.push_back(char(n >> 16));
  out.push_back(char(n >> 8));
  out.push_back(char(n));
  return out + body;
}

void addIpv4(vtlp::base::Address* a, const std::string& dotted) {
  in_addr ia{};
  inet_pton(AF_INET, dotted.c_str(), &ia);
  a->set_ipv4(std::string(reinterpret_cast<const char*>(&ia), 4));
}

void addCssGroup(vtlpcss::adk::GetDsidxResp* r, uint32_t region, const std::string& name, const std::string& ip,
                 uint32_t port) {
  // Servers of one region share a group: a second call with the same region adds to the group
  // found here, and a new region opens its own.
  vtlpcss::base::Group* g = nullptr;
  for (auto& x : *r->mutable_all_css())
    if (x.region_code() == region) g = &x;
  if (!g) {
    g = r->add_all_css();
    g->set_region_code(region);
  }
  auto* e = g->add_css_list();
  e->set_poid_eid(name);
  addIpv4(e->mutable_addr(), ip);
  e->set_port(port);
}

void addDsidx(vtlpcss::adk::GetDsidxResp* r, bool first, const std::string& name, const std::string& ip,
              uint32_t tcpPort, uint32_t udpPort) {
  auto* e = first ? r->add_dsidx_list_1st() : r->add_dsidx_list_2nd();
  e->set_poid_eid(name);
  addIpv4(e->mutable_addr()->mutable_addr(), ip);
  e->mutable_addr()->set_tcp_port(tcpPort);
  e->mutable_addr()->set_udp_port(udpPort);
}

void addEts(vtlpcss::adk::GetDsidxResp* r, const std::string& ip, uint32_t port) {
  auto* e = r->add_all_ets();
  addIpv4(e->mutable_addr()->mutable_addr(), ip);
  e->mutable_addr()->set_port(port);
}

FakeCss::FakeCss(const std::string& host) : host_(host) {
  uint16_t port = 0;
  lfd_ = listenTcp(host, &port, "fake css");
  port_ = port;
  // The socket is already listening and port_ is set when the thread starts, so a client can
  // connect as soon as the constructor returns.
  thread_ = std::thread([this] { run(); });
}

FakeCss::~FakeCss() {
  stop_ = true;
  thread_.join();
  // Only after the join, because held_ belongs to the run thread and has no lock.
  for (int fd : held_) close(fd);
  close(lfd_);
}

void FakeCss::setReply(const vtlpcss::adk::GetDsidxResp& r) {
  std::lock_guard<std::mutex> g(mu_);
  reply_ = r;
}
void FakeCss::setMode(Mode m) {
  std::lock_guard<std::mutex> g(mu_);
  mode_ = m;
}
void FakeCss::setRaw(const std::string& body) {
  std::lock_guard<std::mutex> g(mu_);
  raw_ = body;
  // Bytes and mode change under one lock, so no request is answered in raw mode with the earlier
  // bytes.
  mode_ = Mode::Raw;
}
std::vector<FakeCss::Request> FakeCss::requests() {
  std::lock_guard<std::mutex> g(mu_);
  return requests_.kept();
}
size_t FakeCss::requestCount() {
  std::lock_guard<std::mutex> g(mu_);
  return requests_.total();
}
void FakeCss::keepAtMost(size_t n) {
  std::lock_guard<std::mutex> g(mu_);
  requests_.keepAtMost(n);
}

void FakeCss::run() {
  while (!stop_) {
    pollfd p{lfd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = accept4(lfd_, nullptr, nullptr, SOCK_CLOEXEC);
    // From here serve() owns the descriptor: it closes it, or puts it in held_.
    if (fd >= 0) serve(fd);
  }
}

// Reads one request (head lines, then Content-Length bytes), records it and answers by mode.
void FakeCss::serve(int fd) {
  std::string in;
  size_t headEnd = std::string::npos, need = 0;
  // Each round waits up to 20 ms, so a client that sends nothing holds the server for about 4 s at
  // most; a round that reads data counts too.
  for (int spins = 0; spins < 200 && !stop_; ++spins) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, size_t(n));
    if (headEnd == std::string::npos) {
      // Searches all the input so far, as the blank line may be split between two reads.
      headEnd = in.find("\r\n\r\n");
      if (headEnd == std::string::npos) continue;
      std::string lower = in.substr(0, headEnd);
      for (char& c : lower) c = char(tolower(c));
      size_t cl = lower.find("content-length:");
      // 15 is the length of "content-length:"; atoi skips the space after it. Without the header
      // the request ends with its head.
      need = cl == std::string::npos ? 0 : size_t(atoi(lower.c_str() + cl + 15));
    }
    if (in.size() >= headEnd + 4 + need) break;
  }
  Request rq;
  if (headEnd != std::string::npos) {
    size_t sp1 = in.find(' '), sp2 = in.find(' ', sp1 + 1);
    if (sp1 != std::string::npos && sp2 != std::string::npos) rq.path = in.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string body = in.substr(headEnd + 4);
    if (body.size() >= 8) {
      // The head is kept even when the message behind it does not parse, so a test can still look
      // at it.
      rq.head = body.substr(0, 8);
      vtlpcss::adk::GetDsidxReq req;
      uint32_t len = (uint32_t(uint8_t(body[4])) << 24) | (uint32_t(uint8_t(body[5])) << 16) |
                     (uint32_t(uint8_t(body[6])) << 8) | uint8_t(body[7]);
      // The length in the head must match the body exactly; otherwise the request is logged with
      // parsed false and msgId 0.
      if (len == body.size() - 8 && req.ParseFromString(body.substr(8))) {
        rq.parsed = true;
        rq.msgId = req.msg_id();
        rq.country = req.country_code();
      }
    }
  }
  Mode mode;
  std::string payload;
  {
    std::lock_guard<std::mutex> g(mu_);
    // Logged before any answer and in every mode, so a client that has its reply finds its request
    // in the log.
    requests_.add(rq);
    mode = mode_;
    if (mode == Mode::Raw) {
      payload = raw_;
    } else {
      vtlpcss::adk::GetDsidxResp r = reply_;
      // The scripted reply is copied so that each answer can carry the id of its own request.
      r.set_msg_id(rq.msgId);
      payload = serverMessage(1, 1, 2, r.SerializeAsString());
    }
  }
  if (mode == Mode::Silent) {
    // Kept open until the destructor, since closing it would end the client's wait.
    held_.push_back(fd);
    return;
  }
  if (mode == Mode::Close) {
    close(fd);
    return;
  }
  std::string status = mode == Mode::HttpError ? "500 Internal Server Error" : "200 OK";
  // The 500 answer has no body, and its Content-Length is 0.
  if (mode == Mode::HttpError) payload.clear();
  std::string out = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(payload.size()) +
                    "\r\nConnection: close\r\n\r\n" + payload;
  size_t off = 0;
  while (off < out.size()) {
    // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a vanished client
    // into an error return instead of a SIGPIPE.
    ssize_t n = send(fd, out.data() + off, out.size() - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += size_t(n);
  }
  // Half-close and let the client close first, so that the reply is never cut by a reset.
  shutdown(fd, SHUT_WR);
  // Reads and drops what the client still sends until it closes, for about a second when it stays
  // quiet.
  for (int spins = 0; spins < 50 && !stop_; ++spins) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[256];
    if (recv(fd, buf, sizeof buf, 0) <= 0) break;
  }
  close(fd);
}

}  // namespace tk::vtlsrv
