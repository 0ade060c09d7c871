/*
 * Accepts one connection at a time on its own thread, reads a single message by the length in its
 * head, records it and sends whatever the script returns. The script and the request log share a
 * mutex with the test's thread. etsInfoReply() packs a well-formed answer that a script can
 * return, with fixed type and channel values for each device.
 */
#include "testkit/vtlsrv/fake_ets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "testkit/vtlsrv/fake_css.h"
#include "testkit/vtlsrv/tcp_listen.h"
#include "vtlpets_adk.pb.h"

namespace tk::vtlsrv {

std::string etsInfoReply(uint32_t msgId, const std::vector<std::pair<std::string, std::string>>& devices) {
  vtlpets::adk::QueryDevInfoRes r;
  r.set_msg_id(msgId);
  for (auto& [eid, name] : devices) {
    auto* d = r.add_dev_info();
    d->set_edk_eid(eid);
    d->set_dev_name(name);
    d->set_dev_type(3);
    d->set_dev_sub_type(4);
    d->set_channel_num(2);
    d->set_sub_stream_num(1);
    d->set_property("props-" + name);
  }
  return serverMessage(5, 1, 2, r.SerializeAsString());
}

FakeEts::FakeEts(const std::string& host) : host_(host) {
  uint16_t port = 0;
  lfd_ = listenTcp(host, &port, "fake ets");
  port_ = port;
  thread_ = std::thread([this] { run(); });
}

FakeEts::~FakeEts() {
  stop_ = true;
  thread_.join();
  // Closed after the join, because run() polls this socket until it ends.
  close(lfd_);
}

void FakeEts::setScript(Script s) {
  std::lock_guard<std::mutex> g(mu_);
  script_ = std::move(s);
}

std::vector<FakeEts::Request> FakeEts::requests() {
  std::lock_guard<std::mutex> g(mu_);
  return requests_;
}

void FakeEts::run() {
  while (!stop_) {
    pollfd p{lfd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = accept4(lfd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    serve(fd);
    // The only close of a connection: serve() just returns, whether it answered, gave up or had
    // nothing to say.
    close(fd);
  }
}

void FakeEts::serve(int fd) {
  std::string head;
  if (!readExactly(fd, &head, 8, stop_)) return;
  uint32_t len = (uint32_t(uint8_t(head[4])) << 24) | (uint32_t(uint8_t(head[5])) << 16) |
                 (uint32_t(uint8_t(head[6])) << 8) | uint8_t(head[7]);
  // The length is bounded at 1 MiB before a body of that size is read.
  if (len > (1u << 20)) return;
  Request r;
  r.kind = uint8_t(head[1]);
  r.number = uint8_t(head[2]);
  r.direction = uint8_t(head[3]);
  if (!readExactly(fd, &r.body, len, stop_)) return;
  // Other messages, and those that do not parse, are recorded too, with msgId 0 and no eids.
  if (r.kind == 5 && r.number == 1) {
    vtlpets::adk::QueryDevInfoReq q;
    if (q.ParseFromString(r.body)) {
      r.msgId = q.msg_id();
      r.eids.assign(q.uoid_eid().begin(), q.uoid_eid().end());
    }
  }
  Script s;
  {
    std::lock_guard<std::mutex> g(mu_);
    requests_.push_back(r);
    // A copy of the script runs after the lock is released, so it may call requests() or
    // setScript() itself without a deadlock.
    s = script_;
  }
  std::string reply = s ? s(r) : std::string();
  // An empty reply skips the loop, and the client sees only the close.
  for (size_t off = 0; off < reply.size();) {
    ssize_t k = send(fd, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
    if (k <= 0) break;
    off += size_t(k);
  }
}

}  // namespace tk::vtlsrv
