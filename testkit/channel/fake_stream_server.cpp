#include "testkit/channel/fake_stream_server.h"

#include "testkit/udt/udt_responder.h"

namespace tk {

FakeStreamServer::FakeStreamServer(Script script) : script_(script) {
  UdtResponder::Options o;
  resp_ = std::make_unique<UdtResponder>(o);
  port_ = resp_->port();
  thread_ = std::thread([this] { serve(); });
}

FakeStreamServer::~FakeStreamServer() {
  stop_ = true;
  thread_.join();
  resp_.reset();
}

int FakeStreamServer::port() const { return port_; }

bool FakeStreamServer::send(const Bytes& msg) {
  if (!linked_) return false;
  std::lock_guard<std::mutex> lk(mu_);
  outbox_.push_back(msg);
  return true;
}

void FakeStreamServer::goSilent() { silent_ = true; }
bool FakeStreamServer::linked() { return linked_.load(); }
int32_t FakeStreamServer::handshakeChannel() { return channel_.load(); }

std::vector<FakeStreamServer::Bytes> FakeStreamServer::received() {
  std::lock_guard<std::mutex> lk(mu_);
  return in_;
}

bool FakeStreamServer::waitFor(const std::function<bool(const std::vector<Bytes>&)>& pred,
                               std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, limit, [&] { return pred(in_); });
}

namespace {
int countIn(const std::vector<FakeStreamServer::Bytes>& all, uint8_t type, int size) {
  int n = 0;
  for (auto& m : all) n += !m.empty() && m[0] == type && (size < 0 || int(m.size()) == size);
  return n;
}
}  // namespace

int FakeStreamServer::count(uint8_t type, int size) {
  std::lock_guard<std::mutex> lk(mu_);
  return countIn(in_, type, size);
}

bool FakeStreamServer::waitCount(uint8_t type, int n, int size, std::chrono::milliseconds limit) {
  return waitFor([&](const std::vector<Bytes>& all) { return countIn(all, type, size) >= n; }, limit);
}

void FakeStreamServer::serve() {
  std::vector<char> buf(1 << 20);
  UdtResponder::Conn* c = nullptr;
  while (!stop_) {
    if (!c) {
      c = resp_->accept(20);
      if (c) {
        channel_ = c->requestChannel;
        linked_ = true;
      }
      continue;
    }
    if (silent_) {
      resp_->goSilent();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    std::vector<Bytes> out;
    {
      std::lock_guard<std::mutex> lk(mu_);
      out.swap(outbox_);
    }
    for (auto& b : out) c->sendMsg(reinterpret_cast<const char*>(b.data()), int(b.size()));
    const int len = c->recvMsg(buf.data(), int(buf.size()), 5);
    if (len <= 0) continue;
    const auto* p = reinterpret_cast<const uint8_t*>(buf.data());
    Bytes msg(p, p + len);
    // The first pass information is 44 bytes with 0xD1 in front.
    const bool firstPass = len == 44 && p[0] == 0xD1;
    {
      std::lock_guard<std::mutex> lk(mu_);
      in_.push_back(std::move(msg));
    }
    cv_.notify_all();
    if (firstPass && script_.acceptPass) {
      const char accept[5] = {char(0xD5), 0, 0, 0, 0};
      c->sendMsg(accept, 5);
    }
  }
}

}  // namespace tk
