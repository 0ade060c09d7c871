// The cloud endpoint's reply to the storage query, any bytes, served over loopback HTTP as the body of a
// 200 reply; the query must take the reply or refuse it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "QLKPlayerSDK/cloud/qhls_download.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A listening loopback socket on a port of the system's choosing, for the whole run.
int listener(uint16_t* port) {
  static int fd = -1;
  static uint16_t bound = 0;
  if (fd < 0) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      std::abort();
    bound = ntohs(a.sin_port);
  }
  *port = bound;
  return fd;
}

bool waitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  return ::poll(&p, 1, 5000) == 1;
}

// Answers one request: reads it to the end of its body, then sends `body` as a 200 reply and closes.
void serveOnce(int lfd, const uint8_t* body, size_t size) {
  if (!waitFor(lfd, POLLIN)) return;
  const int c = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return;
  std::string req;
  char buf[2048];
  size_t need = std::string::npos;
  while (req.size() < need && waitFor(c, POLLIN)) {
    const ssize_t n = ::recv(c, buf, sizeof buf, 0);
    if (n <= 0) break;
    req.append(buf, size_t(n));
    const size_t end = req.find("\r\n\r\n");
    if (end != std::string::npos && need == std::string::npos) {
      const size_t cl = req.find("Content-Length: ");
      need = end + 4 + (cl != std::string::npos && cl < end ? std::strtoul(req.c_str() + cl + 16, nullptr, 10) : 0);
    }
  }
  std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                      std::to_string(size) + "\r\n\r\n";
  reply.append(reinterpret_cast<const char*>(body), size);
  for (size_t sent = 0; sent < reply.size() && waitFor(c, POLLOUT);) {
    const ssize_t n = ::send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  ::close(c);
}

}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<Bytes>& seeds) {
  seeds = {
      text(R"({"result":"true","data":{"endpoint":"store.example","keyId":"id","keySecret":"secret",)"
           R"("bucketName":"bucket","token":"tok"}})"),
      text(R"({"result":"true","data":{"endpoint":7,"keyId":null,"keySecret":[1],"bucketName":{},"token":1.5}})"),
      text(R"({"result":"true","data":"none"})"),
      text(R"({"result":"false","data":{}})"),
      text(R"({"result":true})"),
  };
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"cloud reply"}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool configured = [] {
    QhlsCloudSettings s;
    s.signSalt = "fuzz-salt";
    s.timeoutSec = 5;
    QhlsDownload::setSettings(s);
    return true;
  }();
  (void)configured;
  uint16_t port = 0;
  const int lfd = listener(&port);
  std::thread server([&] { serveOnce(lfd, data, size); });
  QhlsDownload d("/nonexistent", "records", "clip");
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/cloud/info";
  if (d.getCloudInfo("DEV-0001", 1, url.c_str())) TollivaneFuzzReached("cloud reply");
  server.join();
  return 0;
}
