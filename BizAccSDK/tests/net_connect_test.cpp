// Connecting to a server that neither accepts nor refuses: the connect gives up after its time-out, and
// stopping the network layer ends a connect in progress at once instead of after the kernel's limit.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "BizAccSDK/BizAccNet.h"
#include "BizAccSDK/BizAccPacket.h"
#include "testkit/core/held_resolver.h"

namespace {

// A loopback listener whose accept queue is full: further SYNs are dropped, so a connect to it hangs.
class FullListener {
 public:
  FullListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t l = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), l) != 0 || listen(fd_, 0) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l) != 0)
      return;
    port_ = ntohs(a.sin_port);
    // Fill the queue; each of these completes its handshake but is never accepted.
    for (int i = 0; i < 4; ++i) {
      int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers_.push_back(c);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the fillers' handshakes land
  }
  ~FullListener() {
    for (int c : fillers_) close(c);
    if (fd_ >= 0) close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::vector<int> fillers_;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class ConnectingNet : public CBizAccNet {
 public:
  bool Connect(const std::string& host, uint16_t port) override {
    attempts.fetch_add(1);
    return CBizAccNet::Connect(host, port);
  }
  void OnNetConnectFail() override { failed.store(true); }
  std::atomic<int> attempts{0};
  std::atomic<bool> failed{false};
};

}  // namespace

TEST(BizCpSocketConnect, GivesUpAfterItsTimeOutAndWhenCancelled) {
  FullListener server;
  ASSERT_NE(server.port(), 0);

  CBizCpSocket timed;
  timed.SetConnectLimits(200, -1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(timed.Connect("127.0.0.1", server.port()));
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_LT(secondsSince(start), 5.0);
  EXPECT_TRUE(timed.IsClosed());

  int cancel = eventfd(1, EFD_CLOEXEC);  // already readable: the connect must not even wait
  CBizCpSocket cancelled;
  cancelled.SetConnectLimits(60000, cancel);
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(cancelled.Connect("127.0.0.1", server.port()));
  EXPECT_EQ(errno, ECANCELED);
  EXPECT_LT(secondsSince(start), 5.0);
  close(cancel);
}

TEST(BizCpSocketConnect, AReachableServerStillConnectsAndTheSocketBlocksAgain) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t l = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), l), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &l), 0);
  CBizCpSocket s;
  ASSERT_TRUE(s.Connect("127.0.0.1", ntohs(a.sin_port)));
  EXPECT_TRUE(s.IsConnected());
  EXPECT_EQ(fcntl(s.GetSocket(), F_GETFL) & O_NONBLOCK, 0);
  close(listener);
}

// A datagram socket bound to any port keeps address reuse off (its maker turns it on first): with the option
// on, a later reusing bind to any port could be handed this socket's port, and only that newer socket would hear
// what is sent there.
TEST(BizCpSocketBind, AnAnyPortDatagramSocketIsNotLeftShareable) {
  auto reuse = [](int fd) {
    int on = -1;
    socklen_t l = sizeof on;
    getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, &l);
    return on;
  };
  CBizCpSocket any;
  ASSERT_TRUE(any.Bind("127.0.0.1", 0));
  EXPECT_NE(any.GetLocalPort(), 0);
  EXPECT_EQ(reuse(any.GetSocket()), 0);
  any.Close();
}

TEST(BizAccNetStop, NetTermEndsAConnectInProgressAtOnce) {
  FullListener server;
  ASSERT_NE(server.port(), 0);
  ConnectingNet net;
  net.SetPort(server.port());
  net.NetAddServerIp("127.0.0.1");
  ASSERT_TRUE(net.NetInit());
  net.NetPostPacket(new CBizAccPacketAlive());  // a waiting packet is what makes the layer connect
  auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (net.attempts.load() == 0 && std::chrono::steady_clock::now() < wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(net.attempts.load(), 1);

  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(net.NetTerm());
  // Before, the stop waited for the kernel's connect limit (minutes); now only for the thread to notice.
  EXPECT_LT(secondsSince(start), 5.0);
  EXPECT_TRUE(net.failed.load());
  EXPECT_TRUE(net.IsClosed());
}

namespace {

// Sends go out to a listener that accepts; the result callback of the first send posts another packet from
// a second thread and waits (bounded) for that post to return.
class PostingNet : public CBizAccNet {
 public:
  void OnNetSendResult(CBizAccPacket*, bool sent) override {
    if (results.fetch_add(1) != 0) return;
    firstSent = sent;
    std::atomic<bool> posted{false};
    std::thread other([&] {
      NetPostPacket(new CBizAccPacketAlive());
      posted = true;
    });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!posted.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    postReturned = posted.load();
    other.join();
  }
  std::atomic<int> results{0};
  std::atomic<bool> firstSent{false}, postReturned{false};
};

int LoopbackListener(uint16_t* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t l = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), l) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

TEST(BizAccNetSend, TheResultCallbackRunsWithTheQueueFree) {
  uint16_t port = 0;
  const int listener = LoopbackListener(&port);
  ASSERT_GE(listener, 0);
  PostingNet net;
  net.SetPort(port);
  net.NetAddServerIp("127.0.0.1");
  ASSERT_TRUE(net.NetInit());
  net.NetPostPacket(new CBizAccPacketAlive());
  auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (net.results.load() < 2 && std::chrono::steady_clock::now() < wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(net.firstSent.load());
  EXPECT_TRUE(net.postReturned.load()) << "a post from another thread waited on the send's callback";
  EXPECT_EQ(net.results.load(), 2) << "the packet posted from the callback went out too";
  net.NetTerm();
  close(listener);
}

// The server's name is looked up off the network thread: a resolver that hangs holds neither the connect
// past its time-out nor a stop, and a name it answers connects.
TEST(BizAccNetStop, AHangingLookUpEndsAtTheStop) {
  uint16_t port = 0;
  const int listener = LoopbackListener(&port);
  ASSERT_GE(listener, 0);
  tk::HeldResolver names;
  names.answer("account.example", "127.0.0.1");
  CBizCpSocket named;
  ASSERT_TRUE(named.Connect("account.example", port));
  named.Close();

  names.hold();
  CBizCpSocket timed;
  timed.SetConnectLimits(100, -1);
  EXPECT_FALSE(timed.Connect("account.example", port));

  ConnectingNet net;
  net.SetPort(port);
  net.NetAddServerIp("account.example");
  ASSERT_TRUE(net.NetInit());
  net.NetPostPacket(new CBizAccPacketAlive());
  ASSERT_TRUE(names.waitAsked(3));
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(net.NetTerm());
  EXPECT_LT(secondsSince(start), 5.0);
  EXPECT_TRUE(net.IsClosed());
  close(listener);
}
