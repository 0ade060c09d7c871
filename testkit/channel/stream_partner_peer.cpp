/*
 * Serves a prepared list of chunks over one loopback TCP connection at a time, all from a single
 * thread. `loop` accepts a caller, cuts the received bytes into frames ([type][32-bit
 * length][payload]) and passes them to `handle`, which answers the hello and the chunk requests.
 * Between reads the same thread sends buffer maps, so replies and maps never interleave on the
 * socket. A chunk counts as held once the shared clock has passed its complete stamp, for requests
 * and maps alike.
 */
#include "testkit/channel/stream_partner_peer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "testkit/channel/partner_peer.h"

namespace tk {
namespace {
void le32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
std::vector<uint8_t> frame(uint8_t t, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f{t};
  le32(f, uint32_t(payload.size()));
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}
}  // namespace

StreamPartnerPeer::StreamPartnerPeer(int32_t id, std::vector<DeviceChunk> chunks, tv::Clock& clock, int64_t startMs)
    : id_(id), chunks_(std::move(chunks)), clock_(clock), startMs_(startMs) {
  // Listening starts before the thread does, so `port()` is valid as soon as the constructor
  // returns.
  listen_ = ListenLoopbackTcp(&port_);
  thread_ = std::thread([this] { loop(); });
}

StreamPartnerPeer::~StreamPartnerPeer() {
  stop_ = true;
  // The thread uses both sockets, so it has to end before they are closed.
  thread_.join();
  if (conn_ >= 0) ::close(conn_);
  ::close(listen_);
}

std::vector<uint32_t> StreamPartnerPeer::served() {
  std::lock_guard<std::mutex> g(mu_);
  return served_;
}

void StreamPartnerPeer::sendAll(const std::vector<uint8_t>& b) {
  size_t off = 0;
  while (off < b.size() && !stop_) {
    pollfd p{conn_, POLLOUT, 0};
    // The short wait lets a blocked send notice `stop_` within about 20 ms, so the destructor's
    // join is not held up by a caller that stops reading.
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = ::send(conn_, b.data() + off, b.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += size_t(n);
  }
}

void StreamPartnerPeer::handle(uint8_t type, const std::vector<uint8_t>& payload) {
  if (type == 0x13 && payload.size() == 4) {
    // The hello names the partner called: only our own number is accepted.
    bool ok = int32_t(get32(payload.data())) == id_;
    sendAll(frame(ok ? 0x72 : 0x73, {}));
    greeted_ = ok;
    return;
  }
  if (type != 0x9D || payload.size() != 4 || !greeted_) return;
  uint32_t number = get32(payload.data());
  uint32_t first = chunks_.empty() ? 0 : chunks_.front().number;
  uint32_t base = chunks_.empty() ? 0 : chunks_.front().stamp;
  // This wraps to a large value when `number` is below `first`; the `number >= first` test below
  // keeps such an index from being used.
  size_t i = number - first;
  bool have = number >= first && i < chunks_.size() &&
              int64_t(chunks_[i].completeStamp) - int64_t(base) <= clock_.nowMs() - startMs_;
  if (!have) {
    std::vector<uint8_t> m;
    le32(m, number);
    sendAll(frame(0xA0, m));
    return;
  }
  {
    std::lock_guard<std::mutex> g(mu_);
    served_.push_back(number);
  }
  sendAll(chunks_[i].message());
}

void StreamPartnerPeer::loop() {
  std::vector<uint8_t> in;
  int64_t lastMap = -1000000;
  while (!stop_) {
    if (conn_ < 0) {
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) conn_ = ::accept(listen_, nullptr, nullptr);
      continue;
    }
    pollfd p{conn_, POLLIN, 0};
    // Waits at most 2 ms, so that maps still go out on time when the caller is silent.
    if (poll(&p, 1, 2) > 0) {
      uint8_t buf[65536];
      ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
      if (n <= 0) {
        ::close(conn_);
        conn_ = -1;
        greeted_ = false;
        in.clear();
        continue;
      }
      in.insert(in.end(), buf, buf + n);
    }
    while (in.size() >= 5) {
      uint32_t len = get32(in.data() + 1);
      // The cap of 1 MiB also keeps `5 + len` from overflowing 32 bits. Everything buffered is
      // dropped, but the connection stays open.
      if (len > (1u << 20)) {
        in.clear();
        break;
      }
      // An incomplete frame stays in `in` until later reads complete it.
      if (in.size() < 5 + len) break;
      std::vector<uint8_t> payload(in.begin() + 5, in.begin() + 5 + long(len));
      uint8_t t = in[0];
      in.erase(in.begin(), in.begin() + 5 + long(len));
      handle(t, payload);
    }
    int64_t now = clock_.nowMs();
    if (greeted_ && now - lastMap >= 40 && !chunks_.empty()) {
      lastMap = now;
      uint32_t base = chunks_.front().stamp;
      size_t have = 0;
      while (have < chunks_.size() && int64_t(chunks_[have].completeStamp) - int64_t(base) <= now - startMs_) ++have;
      if (have == 0) continue;
      // A map covers at most the newest 200 chunks: with 250 held it starts at index 50.
      size_t from = have > 200 ? have - 200 : 0;
      uint32_t count = uint32_t(have - from);
      std::vector<uint8_t> m;
      le32(m, chunks_[from].number);
      le32(m, count);
      std::vector<uint8_t> bits((count + 7) / 8, 0);
      // The highest bit of each byte stands for the earliest chunk: a count of 10 gives the bytes
      // 0xFF 0xC0.
      for (uint32_t k = 0; k < count; ++k) bits[k / 8] |= uint8_t(0x80 >> (k % 8));
      m.insert(m.end(), bits.begin(), bits.end());
      sendAll(frame(0x94, m));
    }
  }
}

}  // namespace tk
