// Runs the new engine's port-guessing connector against a `PunchDevice`, with the calling thread playing the
// engine loop (process sockets, the connector's ticks, deferred work) and the '~' route carried in process
// between the two. Where the phone's sockets are opened is the caller's choice (a namespace of a NAT lab).
// Header-only: it drives the engine itself, which the test kit's libraries do not link.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <vector>

#include "connectlib/splayer/skcpconn.h"
#include "connectlib/splayer/snattest.h"
#include "connectlib/splayer/snet.h"
#include "connectlib/splayer/srudpa.h"
#include "testkit/connectlib/new_peers.h"
#include "testkit/connectlib/punch_peers.h"

namespace tk::hv {

// The engine's NAT test against `server`, run entirely by `where` (a namespace: its sockets and its "is this
// address ours" check both belong there), that thread playing the engine loop: up to 40 passes, each read
// in between for about 30 ms.
inline sp::SNatResult runNatTest(const std::function<void(const std::function<void()>&)>& where,
                                 const sp::SAddr& server) {
  sp::SNatResult r;
  where([&] {
    sp::SNatTestWorker w;
    if (!w.start(server)) return;
    for (int i = 0; i < 40 && w.running(); ++i) {
      for (int t = 0; t < 6; ++t) {
        pollfd pf[4];
        int n = 0;
        for (int s = 0; s < 4; ++s)
          if (w.sockets()[s] > 0) pf[n++] = {w.sockets()[s], POLLIN, 0};
        if (::poll(pf, nfds_t(n), 5) <= 0) continue;
        for (int s = 0; s < n; ++s) {
          if (!(pf[s].revents & POLLIN)) continue;
          uint8_t buf[512];
          sockaddr_in from{};
          socklen_t fl = sizeof from;
          const ssize_t got = ::recvfrom(pf[s].fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
          if (got > 0) w.onDatagram(pf[s].fd, buf, size_t(got), from);
        }
      }
      w.tick();
    }
    r.flags = w.running() ? 0 : w.result();
    r.mapped = w.mapped();
    r.server = w.server();
    r.net = 'a';
  });
  return r;
}

struct PunchRun {
  bool linked = false;   // the phone got a KCP connection from the connector
  bool carried = false;  // then a message went each way over it
  double ms = 0;         // real time from the start of the connector to the connection
  uint32_t conv = 0;
};

class PunchRig : public sp::SMsgRouteHandler, public SNetHandler {
 public:
  using Where = std::function<void(const std::function<void()>&)>;
  // `tickMs`: real time between the connector's ticks (the engine gives one every 200 ms).
  PunchRig(PunchDevice& dev, Where onPhone, int tickMs = 200)
      : dev_(dev), onPhone_(std::move(onPhone)), tick_(tickMs) {}
  ~PunchRig() override {
    if (conn_ != nullptr) conn_->destroy();
    snet_run_deferred();
  }

  // Called when the attempt has ended, before the link (if any) carries anything: where a caller reads
  // what the attempt cost.
  std::function<void()> afterAttempt;

  // Whether the connector reported its result (once) or was cancelled after its last tick.
  bool reported() const { return reports_ == 1 || (reports_ == 0 && cancelled_); }

  // One attempt; gives up after `maxTicks` ticks.
  PunchRun run(const sp::SNatTestEntry& nat, int maxTicks = 60) {
    PunchRun r;
    using Clock = std::chrono::steady_clock;
    auto* ctor = new sp::SRudpAConnector(nat, this, this, sp::RouteTarget{1, "LABDEV0001"});
    const auto t0 = Clock::now();
    onPhone_([&] { ctor->connect(51200, 51200); });
    auto nextTick = t0 + std::chrono::milliseconds(tick_);
    int ticks = 0;
    while (!done_ && ticks <= maxTicks) {
      deliverRoutes(ctor);
      std::vector<sp::SABasePort*> procs = ctor->processes();
      std::vector<pollfd> fds;
      for (auto* p : procs) fds.push_back({p->fd(), POLLIN, 0});
      fds.push_back({dev_.fd(), POLLIN, 0});
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now()).count();
      if (::poll(fds.data(), fds.size(), wait > 0 ? int(wait) : 0) > 0) {
        for (size_t i = 0; i < procs.size(); ++i)
          if (fds[i].fd >= 0 && (fds[i].revents & POLLIN)) procs[i]->handleRead();
        if (fds.back().revents & POLLIN) dev_.serve(0);
        snet_run_deferred();
        if (done_) break;
      }
      if (Clock::now() >= nextTick) {
        ctor->checkTimeout(0);
        snet_run_deferred();
        ++ticks;
        nextTick += std::chrono::milliseconds(tick_);
      }
    }
    r.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // A connector that reported has ended itself; one that is cancelled reports nothing and ends.
    if (!done_) {
      ctor->cancel();
      cancelled_ = true;
      snet_run_deferred();
    }
    if (afterAttempt) afterAttempt();
    auto* k = dynamic_cast<SKcpConnection*>(conn_);
    r.linked = k != nullptr;
    if (k != nullptr) {
      r.conv = k->conv();
      r.carried = carry(k);
    }
    return r;
  }

 private:
  int route(const sp::RouteTarget&, const Bytes& m) override {
    routes_.push_back(m);
    return 0;
  }
  void onConnectResult(SConnector*, SConnection* c) override {
    ++reports_;
    done_ = true;
    conn_ = c;
  }

  void deliverRoutes(sp::SRudpAConnector* ctor) {
    while (!routes_.empty() && !done_) {
      const Bytes m = routes_.front();
      routes_.erase(routes_.begin());
      for (const Bytes& a : dev_.onRoute(m)) {
        // A whole '~' message: route type at 9, its length at 10, the body from 14.
        ctor->route(a[9], a.data() + 14, In(a, 10).u32());
      }
    }
  }

  // A message each way over the new link, both ends clocked by this thread (bounded real time).
  bool carry(SKcpConnection* k) {
    const Bytes hello = nmsg('C', {1, 2, 3});
    k->write(hello.data(), int(hello.size()));
    uint64_t now = 1;
    bool answered = false;
    std::vector<uint8_t> buf(4096);
    for (int i = 0; i < 200 && !answered; ++i, now += 10) {
      k->update(now);
      dev_.serve(5);
      if (dev_.count('C') == 1 && dev_.count('D') == 0 && !sentBack_) {
        sentBack_ = dev_.sendMsg('D', {4, 5});
      }
      const int got = k->read(buf.data(), int(buf.size()));
      if (got > 0 && got != kWouldBlockRead) answered = buf[0] == 'D' && got == 11;
    }
    return answered && dev_.received().size() == 1 && dev_.received()[0].body == Bytes{1, 2, 3};
  }

  PunchDevice& dev_;
  Where onPhone_;
  int tick_;
  std::vector<Bytes> routes_;
  bool done_ = false;
  bool sentBack_ = false;
  bool cancelled_ = false;
  int reports_ = 0;
  SConnection* conn_ = nullptr;
};

}  // namespace tk::hv
