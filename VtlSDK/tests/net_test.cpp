#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "VtlSDK/src/net/vtl_serv.h"
#include "VtlSDK/src/net/vtl_sock.h"
#include "testkit/core/fake_clock.h"
#include "testkit/foundation/http_server.h"
#include "testkit/net/udp.h"
#include "testkit/vtl/fake_names.h"

namespace {

sockaddr_in loopback(uint16_t port) { return tk::loopbackAddr("127.0.0.1", port); }

uint16_t portOf(vtl_sock* s) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  vtl_sock_getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
  return ntohs(a.sin_port);
}

// A connected TCP pair through the socket layer.
struct TcpPair {
  vtl_sock* listener = vtl_sock_create(AF_INET, SOCK_STREAM, 0);
  vtl_sock* client = vtl_sock_create(AF_INET, SOCK_STREAM, 0);
  vtl_sock* server = nullptr;
  TcpPair() {
    sockaddr_in a = loopback(0);
    vtl_sock_bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    vtl_sock_listen(listener, 4);
    a = loopback(portOf(listener));
    vtl_sock_connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    EXPECT_EQ(vtl_sock_wait_connect(client, 2000), 1);
    EXPECT_GT(vtl_sock_wait_readable(listener, 2000), 0);
    server = vtl_sock_accept(listener, nullptr, nullptr);
  }
  ~TcpPair() {
    vtl_sock_close(client);
    if (server) vtl_sock_close(server);
    vtl_sock_close(listener);
  }
};

}  // namespace

TEST(VtlSock, SystemHandleOperations) {
  TcpPair p;
  ASSERT_NE(p.server, nullptr);
  EXPECT_EQ(vtl_sock_get_type(p.client), VTL_SOCK_SYSTEM);
  EXPECT_EQ(vtl_sock_set_nodelay(p.client, 1), 0);
  EXPECT_EQ(vtl_sock_get_rudp_id(p.client), -1);
  EXPECT_EQ(vtl_sock_send(p.client, "ping", 4, 100), 4);
  char buf[16];
  EXPECT_EQ(vtl_sock_recv(p.server, buf, sizeof buf, -1, 0), 4);
  EXPECT_EQ(vtl_sock_recv(p.server, buf, sizeof buf, 0, 0), 0);  // nothing yet is 0, not an error

  vtl_iovec v[2] = {{"ab", 2}, {"cde", 3}};
  EXPECT_EQ(vtl_socket_send2(p.client, v, 2), 5);
  EXPECT_EQ(vtl_sock_recv(p.server, buf, sizeof buf, 1000, 0), 5);

  // A full send buffer: the send waits its time-out and reports 0.
  vtl_sock_set_sndbuf(p.client, 4096);
  vtl_sock_set_rcvbuf(p.server, 4096);
  std::vector<char> big(1 << 16, 'x');
  int r = 1;
  for (int i = 0; i < 100000 && r > 0; ++i) r = vtl_sock_send(p.client, big.data(), int(big.size()), 0);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(vtl_sock_send(p.client, big.data(), int(big.size()), 100), 0);

  // A peer that closed never raises SIGPIPE.
  vtl_sock_close(p.server);
  p.server = nullptr;
  for (int i = 0; i < 50; ++i) vtl_sock_send(p.client, big.data(), int(big.size()), 0);

  vtl_sock fakeRudp{VTL_SOCK_RUDP, 5};
  vtl_sock_ready mixed[2] = {{p.client, 1, 0}, {&fakeRudp, 1, 0}};
  EXPECT_EQ(vtl_sock_select_many(mixed, 2, 1000), -1);
  EXPECT_EQ(vtl_sock_select_many(nullptr, 1, 0), -1);
  vtl_sock bad{7, 3};
  EXPECT_EQ(vtl_sock_bind(&bad, nullptr, 0), -1);
  EXPECT_EQ(vtl_sock_set_nodelay(nullptr, 1), -1);

  vtl_sock* u = vtl_sock_create(AF_INET, SOCK_DGRAM, 0);
  int fd = vtl_sock_get_fd(u);
  EXPECT_EQ(vtl_sock_detach_fd(u), fd);
  vtl_sock_close(u);
  EXPECT_EQ(fcntl(fd, F_GETFD), 0);  // still open
  close(fd);
}

// A system socket that asks for address reuse and binds to any port keeps the option off: on Linux a later
// reusing bind to any port (the search, query and log sockets bind so) could otherwise be handed its port, and
// from then on only that newer socket would hear what is sent there.
TEST(VtlSock, AnyPortBindsNeverLeaveThePortShareable) {
  auto reuseAfterBind = [](int family) {
    vtl_sock* s = vtl_sock_create(family, SOCK_DGRAM, 0);
    EXPECT_NE(s, nullptr);
    if (!s) return -1;
    int on = 1;
    setsockopt(vtl_sock_get_fd(s), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage a{};
    socklen_t len;
    if (family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
      v4->sin_family = AF_INET;
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *v4;
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
      v6->sin6_family = AF_INET6;
      v6->sin6_addr = in6addr_loopback;
      len = sizeof *v6;
    }
    int reuse = -1;
    if (vtl_sock_bind(s, reinterpret_cast<sockaddr*>(&a), len) == 0) {
      socklen_t l = sizeof reuse;
      getsockopt(vtl_sock_get_fd(s), SOL_SOCKET, SO_REUSEADDR, &reuse, &l);
    }
    vtl_sock_close(s);
    return reuse;
  };
  EXPECT_EQ(reuseAfterBind(AF_INET), 0);
  const int v6 = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 lo6{};
  lo6.sin6_family = AF_INET6;
  lo6.sin6_addr = in6addr_loopback;
  const bool haveV6 = v6 >= 0 && bind(v6, reinterpret_cast<sockaddr*>(&lo6), sizeof lo6) == 0;
  if (v6 >= 0) close(v6);
  if (haveV6) {
    EXPECT_EQ(reuseAfterBind(AF_INET6), 0);
  }
}

TEST(VtlSock, AddressHelpers) {
  sockaddr_storage a{};
  socklen_t l = sizeof a;
  ASSERT_EQ(vtl_sockaddr_parse(reinterpret_cast<sockaddr*>(&a), &l, "127.0.0.5", 8080), 0);
  EXPECT_EQ(l, socklen_t(sizeof(sockaddr_in)));
  EXPECT_EQ(vtl_sockaddr_port(reinterpret_cast<sockaddr*>(&a)), 8080);
  vtl_sockaddr_set_port(reinterpret_cast<sockaddr*>(&a), 9);
  EXPECT_EQ(vtl_sockaddr_port(reinterpret_cast<sockaddr*>(&a)), 9);
  char text[64];
  ASSERT_EQ(vtl_sockaddr_ntop(reinterpret_cast<sockaddr*>(&a), l, text, sizeof text), 0);
  EXPECT_STREQ(text, "127.0.0.5");
  sockaddr_storage b{};
  socklen_t bl = sizeof b;
  vtl_sockaddr_parse(reinterpret_cast<sockaddr*>(&b), &bl, "127.0.0.5", 1);
  EXPECT_EQ(vtl_sockaddr_same_host(reinterpret_cast<sockaddr*>(&a), l, reinterpret_cast<sockaddr*>(&b), bl), 0);
  socklen_t small = 16;
  EXPECT_EQ(vtl_sockaddr_parse(reinterpret_cast<sockaddr*>(&b), &small, "fe80::1", 1), -1);
}

class VtlResolver : public ::testing::Test {
 protected:
  tk::FakeClock clock;
  tv::ScopedDefaultClock use{clock};
  tk::FakeNames names{vtl_resolver_set_system};
  void SetUp() override { ASSERT_EQ(vtl_resolver_start(86400, 60), 0); }
  void TearDown() override { vtl_resolver_stop(); }
  // Runs a look-up on its own thread while the test moves the virtual clock in 10 ms steps.
  int lookupMoving(const char* host, int hint, sockaddr_storage* out, socklen_t* len, int ms, int64_t* tookMs) {
    std::atomic<int> result{1};
    int64_t start = vtl_time_ms();
    std::thread t([&] { result = vtl_resolve(host, 80, hint, reinterpret_cast<sockaddr*>(out), len, ms); });
    // Let the look-up thread finish with the name table (real time) before virtual time runs on.
    int seen = -1;
    for (int quiet = 0, i = 0; quiet < 4 && i < 100; ++i) {
      int now = names.lookups(host);
      quiet = now == seen ? quiet + 1 : 0;
      seen = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    while (result.load() == 1) {
      if (clock.waiters() > 0) clock.advanceMs(10);
      std::this_thread::yield();
    }
    t.join();
    *tookMs = vtl_time_ms() - start;
    return result;
  }
};

TEST_F(VtlResolver, NamesFamiliesAndFailureHold) {
  names.add("both.test", "127.0.0.7", "::1");
  names.add("six.test", "", "::1");
  sockaddr_storage a{};
  socklen_t l = sizeof a;
  int64_t took = 0;
  ASSERT_EQ(lookupMoving("both.test", VTL_FAMILY_ANY, &a, &l, 2000, &took), 0);
  EXPECT_EQ(a.ss_family, AF_INET);
  EXPECT_EQ(vtl_sockaddr_port(reinterpret_cast<sockaddr*>(&a)), 80);
  l = sizeof a;
  ASSERT_EQ(lookupMoving("both.test", VTL_FAMILY_IPV6, &a, &l, 2000, &took), 0);  // the IPv6 answer may trail
  EXPECT_EQ(a.ss_family, AF_INET6);                                               // hint 30 is AF_INET6
  EXPECT_EQ(l, socklen_t(sizeof(sockaddr_in6)));

  l = 16;
  EXPECT_EQ(lookupMoving("six.test", VTL_FAMILY_ANY, &a, &l, 2000, &took), -1);  // only IPv6, 16-byte buffer

  l = sizeof a;
  EXPECT_EQ(lookupMoving("nowhere.test", VTL_FAMILY_ANY, &a, &l, 2000, &took), -1);
  EXPECT_GE(took, 2000);
  clock.advanceMs(60000);
  int before = names.lookups("nowhere.test");
  l = sizeof a;
  EXPECT_EQ(vtl_resolve("nowhere.test", 80, 0, reinterpret_cast<sockaddr*>(&a), &l, 2000), -1);  // at once
  for (int i = 0; i < 200 && names.lookups("nowhere.test") == before; ++i) vtl_sleep_ms(0), std::this_thread::yield();
}

TEST_F(VtlResolver, Nat64MapsNumericIpv4) {
  names.add("probe.test", "", "64:ff9b::");
  sockaddr_storage a{};
  socklen_t l = sizeof a;
  int64_t took;
  lookupMoving("probe.test", VTL_FAMILY_IPV6, &a, &l, 2000, &took);  // the first name becomes the probe host
  l = sizeof a;
  ASSERT_EQ(vtl_resolve("192.0.2.33", 443, VTL_FAMILY_ANY, reinterpret_cast<sockaddr*>(&a), &l, 0), 0);
  ASSERT_EQ(a.ss_family, AF_INET6);
  char text[64];
  vtl_sockaddr_ntop(reinterpret_cast<sockaddr*>(&a), l, text, sizeof text);
  EXPECT_STREQ(text, "64:ff9b::c000:221");
  EXPECT_EQ(vtl_sockaddr_port(reinterpret_cast<sockaddr*>(&a)), 443);
  l = 16;  // too small for the mapped form: stays IPv4
  ASSERT_EQ(vtl_resolve("192.0.2.33", 443, VTL_FAMILY_ANY, reinterpret_cast<sockaddr*>(&a), &l, 0), 0);
  EXPECT_EQ(a.ss_family, AF_INET);
}

// ---- polling set

TEST(VtlServ, CapacityDuplicatesAndTimersInScansOf32) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  vtl_serv* set = vtl_serv_create(1);
  std::vector<vtl_sock> socks(1025);
  for (int i = 0; i < 1024; ++i) {
    socks[size_t(i)] = vtl_sock{VTL_SOCK_SYSTEM, -1};
    ASSERT_EQ(vtl_serv_add_sock(set, &socks[size_t(i)], nullptr, nullptr, nullptr, nullptr), 0);
  }
  EXPECT_EQ(vtl_serv_add_sock(set, &socks[1024], nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(vtl_serv_add_sock(set, &socks[3], nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(vtl_serv_count(set), 1024);
  vtl_serv_destroy(set);

  set = vtl_serv_create(1);
  static std::atomic<int> fired{0};
  fired = 0;
  auto timer = [](vtl_sock*, int, void*) { fired++; };
  // 40 sockets with no readiness wanted: the poll only waits and runs timers.
  for (int i = 0; i < 40; ++i) {
    vtl_serv_add_sock(set, &socks[size_t(i)], nullptr, nullptr, timer, nullptr);
    vtl_serv_set_timer(set, &socks[size_t(i)], 0, vtl_steady_ms() + 5);
  }
  EXPECT_EQ(vtl_serv_set_timer(set, &socks[0], 1, 0), -1);
  clock.advanceMs(10);
  vtl_serv_poll(set, 0);
  EXPECT_EQ(fired.load(), 32);
  vtl_serv_poll(set, 0);
  EXPECT_EQ(fired.load(), 32);  // the next scan is 10 ms later
  clock.advanceMs(10);
  vtl_serv_poll(set, 0);
  EXPECT_EQ(fired.load(), 40);
  clock.advanceMs(10);
  vtl_serv_poll(set, 0);
  EXPECT_EQ(fired.load(), 40);  // one-shot
  vtl_serv_destroy(set);
}

TEST(VtlServ, CallbacksMayRemoveEntriesAndDescriptorsAbove1024Work) {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_cur < 1600 && lim.rlim_max >= 1600) {
    lim.rlim_cur = 1600;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  getrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_cur < 1600) GTEST_SKIP() << "descriptor limit too low";
  TcpPair p;
  ASSERT_NE(p.server, nullptr);
  int high = dup2(vtl_sock_get_fd(p.server), 1500);
  ASSERT_EQ(high, 1500);
  vtl_sock highSock{VTL_SOCK_SYSTEM, high};
  vtl_sock other = *p.client;

  vtl_serv* set = vtl_serv_create(1);
  struct Ctx {
    vtl_serv* set;
    int reads = 0;
  } ctx{set};
  auto onRead = [](vtl_sock* s, void* u) {
    auto* c = static_cast<Ctx*>(u);
    char b[16];
    if (vtl_sock_recv(s, b, sizeof b, 0, 0) > 0) c->reads++;
    vtl_serv_del_sock(c->set, s);  // a callback may remove its own entry
  };
  vtl_serv_add_sock(set, &other, onRead, nullptr, nullptr, &ctx);
  vtl_serv_add_sock(set, &highSock, onRead, nullptr, nullptr, &ctx);
  vtl_sock_send(p.client, "x", 1, 100);
  for (int i = 0; i < 100 && ctx.reads == 0; ++i) vtl_serv_poll(set, 20);
  EXPECT_EQ(ctx.reads, 1);
  EXPECT_EQ(vtl_serv_count(set), 1);
  vtl_serv_destroy(set);
  close(high);
}

// ---- RPC and HTTP POST

class VtlHttp : public ::testing::Test {
 protected:
  tk::FakeClock clock;
  tv::ScopedDefaultClock use{clock};
  tk::HttpServer server;
  vtl_serv* set = nullptr;
  struct Result {
    int calls = 0;
    int error = 1;
    int status = 0;
    std::string body;
  } res;
  void SetUp() override {
    ASSERT_EQ(vtl_resolver_start(86400, 60), 0);
    set = vtl_serv_create(1);
  }
  void TearDown() override {
    vtl_serv_destroy(set);
    server.releaseStalled();
    vtl_resolver_stop();
  }
  static void onReply(vtl_http*, int error, int status, const char* body, int len, const sockaddr*, socklen_t,
                      void* user) {
    auto* r = static_cast<Result*>(user);
    r->calls++;
    r->error = error;
    r->status = status;
    r->body.assign(body ? body : "", size_t(len));
  }
  vtl_http* post(const std::string& url, int timeoutMs, int* err) {
    return vtl_rpc_http_post(set, "POST", url.c_str(), "q=1", 3, onReply, timeoutMs, &res, err);
  }
  // Polls (without moving time) until the server has read `n` requests.
  bool pollUntilRequests(size_t n) {
    for (int i = 0; i < 2000 && server.requests().size() < n; ++i) vtl_serv_poll(set, 5);
    return server.requests().size() >= n;
  }
  // Polls until the reply callback ran, moving the virtual clock `stepMs` per pass.
  void pollUntilDone(int stepMs, int passes = 2000) {
    for (int i = 0; i < passes && res.calls == 0; ++i) {
      vtl_serv_poll(set, 5);
      if (stepMs) clock.advanceMs(stepMs);
    }
  }
};

TEST_F(VtlHttp, ReplyInTwoPiecesIsDeliveredOnce) {
  tk::HttpServer::Response r;
  r.body = "hello";
  r.holdAfterBytes = 2;
  server.route("POST", "/get_dsidx", r);
  int err = 0;
  vtl_http* h = post(server.url("/get_dsidx"), 3000, &err);
  ASSERT_NE(h, nullptr) << err;
  ASSERT_TRUE(pollUntilRequests(1));
  for (int i = 0; i < 40; ++i) vtl_serv_poll(set, 5);
  EXPECT_EQ(res.calls, 0);  // head and two body bytes are not a reply yet
  server.releaseStalled();
  pollUntilDone(0);
  EXPECT_EQ(res.calls, 1);
  EXPECT_EQ(res.error, 0);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, "hello");
  for (int i = 0; i < 10; ++i) vtl_serv_poll(set, 5);
  EXPECT_EQ(res.calls, 1);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].body, "q=1");
  EXPECT_EQ(reqs[0].header("host"), "127.0.0.1");
  vtl_rpc_http_free(h);
}

TEST_F(VtlHttp, SilentServerTimesOutAtThreeSeconds) {
  tk::HttpServer::Response r;
  r.stall = true;
  server.route("POST", "/slow", r);
  int err = 0;
  int64_t start = vtl_time_ms();
  vtl_http* h = post(server.url("/slow"), 3000, &err);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(pollUntilRequests(1));
  pollUntilDone(50);
  EXPECT_EQ(res.error, VTL_ERR_TIMEOUT);
  EXPECT_GE(vtl_time_ms() - start, 3000);
  EXPECT_LE(vtl_time_ms() - start, 3200);
  vtl_rpc_http_free(h);
}

TEST_F(VtlHttp, ConnectThatNeverCompletesGivesConnectTimeout) {
  // A listener whose backlog is full drops further connection attempts: the connect never completes.
  int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(0);
  bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(lfd, 0);
  socklen_t l = sizeof a;
  getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &l);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(f);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the kernel settle the backlog
  int err = 0;
  vtl_http* h = post("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/x", 3000, &err);
  ASSERT_NE(h, nullptr);
  pollUntilDone(50);
  EXPECT_EQ(res.error, VTL_ERR_CONNECT_TIMEOUT);
  vtl_rpc_http_free(h);
  for (int f : fillers) close(f);
  close(lfd);
}

TEST_F(VtlHttp, BadUrlsRefusedCutAndOversizedRepliesFail) {
  int err = 0;
  struct Case {
    const char* url;
    int error;
  } cases[] = {{"https://127.0.0.1/x", VTL_ERR_PARSE_ADDR},
               {"http://127.0.0.1:0/x", VTL_ERR_PARSE_ADDR},
               {"http:///x", VTL_ERR_PARSE_ADDR},
               {"ftp://127.0.0.1/", VTL_ERR_PARSE_ADDR}};
  for (const Case& c : cases) {
    EXPECT_EQ(post(c.url, 1000, &err), nullptr) << c.url;
    EXPECT_EQ(err, c.error) << c.url;
  }
  char host[64];
  int port = 0;
  const char* path = nullptr;
  ASSERT_EQ(vtl_http_parse_url("HTTP://Example.test/a/b", host, sizeof host, &port, &path), 0);
  EXPECT_EQ(port, 80);
  EXPECT_STREQ(path, "/a/b");
  EXPECT_STREQ(host, "Example.test");

  tk::HttpServer::Response cut;
  cut.dropConnection = true;
  server.route("POST", "/cut", cut);
  vtl_http* h = post(server.url("/cut"), 3000, &err);
  ASSERT_NE(h, nullptr);
  pollUntilDone(0);
  EXPECT_EQ(res.error, VTL_ERR_RECV);
  vtl_rpc_http_free(h);

  res = Result{};
  tk::HttpServer::Response huge;
  huge.body.assign(2 << 20, 'z');
  server.route("POST", "/huge", huge);
  h = post(server.url("/huge"), 3000, &err);
  ASSERT_NE(h, nullptr);
  pollUntilDone(0);
  EXPECT_EQ(res.error, VTL_ERR_PARSE);
  vtl_rpc_http_free(h);
}

TEST(VtlHttpParser, ReplyForms) {
  struct Case {
    std::string text;
    int result;
    int status;
    int bodyLen;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 43, 200, 5},
      {"http/1.0 404 NF\r\ncontent-length: 0\r\n\r\n", 38, 404, 0},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", 0, 0, 0},
      {"HTTP/1.1 204 OK\r\n\r\n", 19, 204, 0},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 9\r\n\r\nab", 59, 200, 2},
      {"HTT", 0, 0, 0},
      {"SIP/2.0 200 OK\r\n\r\n", -1, 0, 0},
      {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", -1, 0, 0},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", -1, 0, 0},
  };
  for (const Case& c : cases) {
    int status = 0, off = 0, len = 0;
    EXPECT_EQ(vtl_http_parse_reply(c.text.data(), int(c.text.size()), &status, &off, &len), c.result) << c.text;
    if (c.result > 0) {
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(len, c.bodyLen);
    }
  }
}
