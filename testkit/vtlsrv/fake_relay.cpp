/*
 * One UDP socket serves both sides of a relayed session. Its thread tells transport datagrams from
 * server messages by their first bytes: messages go to onServerMessage(), which answers address
 * and connect requests, pushes the session and counts replies, while transport datagrams are
 * passed between the client and the configured device. The client is learned from its ConnectReq,
 * so nothing is relayed before one arrives. The client's address, eid, key and the reply codes are
 * guarded by the mutex, as the test's thread reads them.
 */
#include "testkit/vtlsrv/fake_relay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "testkit/vtlsrv/fake_css.h"
#include "vtlpmts_adkp.pb.h"

namespace tk::vtlsrv {

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool sameAddr(const sockaddr_in& a, const sockaddr_in& b) {
  // The port counts as well as the address, so two sockets on one host are told apart.
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

void setEndpoint(vtlpmts::base::PublicAddr* p, const sockaddr_in& a) {
  p->mutable_ip()->set_ipv4(std::string(reinterpret_cast<const char*>(&a.sin_addr), 4));
  // sin_port is in network order and the message takes a plain number; the address bytes are
  // copied unchanged.
  p->set_port(ntohs(a.sin_port));
}

}  // namespace

FakeRelay::FakeRelay(const std::string& host, Options o) : host_(host), opt_(std::move(o)) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("fake relay: bind failed");
  socklen_t l = sizeof a;
  // The bind asked for port 0, so the port the system chose has to be read back.
  getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { run(); });
}

FakeRelay::~FakeRelay() {
  stop_ = true;
  thread_.join();
  // Closed after the join, since the thread polls and sends on it.
  close(fd_);
}

std::string FakeRelay::lastConnectEid() {
  std::lock_guard<std::mutex> g(mu_);
  return eid_;
}
std::string FakeRelay::lastConnectKey() {
  std::lock_guard<std::mutex> g(mu_);
  return key_;
}
std::vector<uint32_t> FakeRelay::pushMsgReplyCodes() {
  std::lock_guard<std::mutex> g(mu_);
  return pushMsgCodes_;
}
bool FakeRelay::clientKnown() {
  std::lock_guard<std::mutex> g(mu_);
  return haveClient_;
}

void FakeRelay::send(const sockaddr_in& to, const std::string& bytes) {
  sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void FakeRelay::sendToClient(const std::string& bytes) {
  // The address is copied out so that the lock is not held while sending; before the first
  // ConnectReq the message is dropped.
  sockaddr_in c;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!haveClient_) return;
    c = client_;
  }
  send(c, bytes);
}

void FakeRelay::pushDurationLimit(uint32_t sessionId, uint32_t msgId) {
  vtlpmts::adkp::PushMsgToSDKNtfy n;
  n.set_msg_id(msgId);
  n.set_session_id(sessionId);
  n.set_msg_code(vtlpmts::base::PushMsgCode(1));
  sendToClient(serverMessage(4, 5, 3, n.SerializeAsString()));
}

void FakeRelay::onServerMessage(const uint8_t* d, size_t n, const sockaddr_in& from) {
  if (n < 8 || d[0] != 1 || d[1] != 4) return;
  uint32_t bodyLen = be32(d + 4);
  // The length must cover the rest of the datagram exactly, so a cut or padded message is ignored.
  if (bodyLen != n - 8) return;
  std::string body(reinterpret_cast<const char*>(d + 8), bodyLen);
  uint8_t number = d[2], dir = d[3];
  if (number == 1 && dir == 1) {
    vtlpmts::adkp::GetPublicAddrReq q;
    if (!q.ParseFromString(body)) return;
    vtlpmts::adkp::GetPublicAddrResp r;
    r.set_msg_id(q.msg_id());
    // The public address reported is the source the datagram arrived from, which behind a NAT is
    // the translated one.
    setEndpoint(r.mutable_addr(), from);
    send(from, serverMessage(4, 1, 2, r.SerializeAsString()));
  } else if (number == 2 && dir == 1) {
    vtlpmts::adkp::ConnectReq q;
    if (!q.ParseFromString(body)) return;
    connects_++;
    vtlpmts::adkp::ConnectResp r;
    r.set_msg_id(q.msg_id());
    r.set_resp_code(vtlpmts::base::RC_SUCCESS);
    send(from, serverMessage(4, 2, 2, r.SerializeAsString()));
    bool first;
    {
      std::lock_guard<std::mutex> g(mu_);
      // Read before haveClient_ is set: a repeated ConnectReq is answered again and updates
      // address, eid and key, but only the first one brings a push.
      first = !haveClient_;
      haveClient_ = true;
      client_ = from;
      eid_ = q.uoid_eid();
      key_ = q.link_key();
    }
    if (!opt_.push || !first) return;
    vtlpmts::adkp::PushSessionNtfy p;
    p.set_msg_id(901);
    p.set_uoid_eid(q.uoid_eid());
    // The client's own key comes back unless the options name another.
    p.set_link_key(opt_.pushedLinkKey.empty() ? q.link_key() : opt_.pushedLinkKey);
    p.set_session_id(opt_.sessionId);
    // The client's own address goes into endpoint_addr and the device's into other_endpoint_addr.
    setEndpoint(p.mutable_endpoint_addr(), from);
    sockaddr_in dev{};
    dev.sin_family = AF_INET;
    inet_pton(AF_INET, opt_.deviceEndpoint.c_str(), &dev.sin_addr);
    dev.sin_port = htons(uint16_t(opt_.deviceEndpointPort));
    setEndpoint(p.mutable_other_endpoint_addr(), dev);
    pushes_++;
    send(from, serverMessage(4, 3, 3, p.SerializeAsString()));
  } else if (number == 3 && dir == 2) {
    vtlpmts::adkp::PushSessionResp r;
    // Only a reply that names this relay's session is counted.
    if (r.ParseFromString(body) && r.session_id() == opt_.sessionId) pushReplies_++;
  } else if (number == 5 && dir == 2) {
    vtlpmts::adkp::PushMsgToSDKResp r;
    if (!r.ParseFromString(body)) return;
    std::lock_guard<std::mutex> g(mu_);
    pushMsgCodes_.push_back(uint32_t(r.resp_code()));
  }
}

void FakeRelay::run() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    uint8_t buf[65536];
    sockaddr_in from{};
    socklen_t l = sizeof from;
    ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &l);
    if (n <= 0) continue;
    // Transport datagram: 01, marker, 02, FF, rest length, then the 4-byte session id.
    bool transport = n >= 12 && buf[0] == 1 && buf[2] == 2 && buf[3] == 0xff;
    if (!transport) {
      onServerMessage(buf, size_t(n), from);
      continue;
    }
    // A cut relay drops transport data only; server messages were handled above and are still
    // answered.
    if (cut_) continue;
    sockaddr_in client{};
    bool haveClient;
    {
      std::lock_guard<std::mutex> g(mu_);
      haveClient = haveClient_;
      client = client_;
    }
    if (sameAddr(from, opt_.device)) {
      if (!haveClient) continue;
      // Data from the device is stamped for the client: marker 9, then the session id with its
      // high byte first, so 0x01020304 fills bytes 8 to 11 with 01 02 03 04. The length stays the
      // same, as these bytes are overwritten in place.
      buf[1] = 9;
      buf[8] = uint8_t(opt_.sessionId >> 24);
      buf[9] = uint8_t(opt_.sessionId >> 16);
      buf[10] = uint8_t(opt_.sessionId >> 8);
      buf[11] = uint8_t(opt_.sessionId);
      toClient_++;
      sendto(fd_, buf, size_t(n), 0, reinterpret_cast<const sockaddr*>(&client), sizeof client);
    } else if (haveClient && sameAddr(from, client)) {
      // The client must send the marker and the session id itself; a datagram without them is
      // counted and not passed on.
      if (buf[1] != 9 || be32(buf + 8) != opt_.sessionId) {
        unmarked_++;
        continue;
      }
      toDevice_++;
      // Goes to the device as it came, marker and session id included. Transport data from an
      // address that is neither side matches no branch and is dropped.
      sendto(fd_, buf, size_t(n), 0, reinterpret_cast<const sockaddr*>(&opt_.device), sizeof opt_.device);
    }
  }
}

}  // namespace tk::vtlsrv
