// Account session and shell services, each figure beside an anchor measured in the same run:
//   packets coded per second (anchor: copying the same bytes),
//   login round trip on loopback, p50/p99 (anchor: an 8-byte TCP ping-pong on loopback),
//   a 100-device refresh in the database (anchor: 100 plain inserts in one transaction),
//   web-helper overhead on loopback (anchor: the same GET through the URL session directly).
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BizAccSDK/BizAccCore.h"
#include "BizAccSDK/BizAccPacket.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/account/fake_account_server.h"
#include "testkit/core/temp_dir.h"

using Clock = std::chrono::steady_clock;

namespace {
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

void packets() {
  const int n = 200000;
  std::string payload(100, 'x');
  auto t = Clock::now();
  size_t total = 0;
  CBizAccPacketFactory f;
  CBizAccPacketStreamer st(f);
  for (int i = 0; i < n; ++i) {
    CBizAccPacketPush p;
    p.SetSid(static_cast<uint16_t>(i));
    p.SetType(5);
    p.SetData(payload.data(), payload.size());
    CBizCpStream s;
    p.Encode(s);
    BizAccHeader h;
    st.GetPacketInfo(s, h);
    delete st.Decode(s, h);
    total += h.len;
  }
  double coded = n / secondsSince(t);
  std::vector<uint8_t> src(111, 1), dst(111);
  t = Clock::now();
  for (int i = 0; i < n; ++i) {
    std::vector<uint8_t> copy(src);
    memcpy(dst.data(), copy.data(), copy.size());
    total += dst[i % 111];
  }
  double copied = n / secondsSince(t);
  printf("packets: %.0f encode+decode/s (111-byte push); anchor copy %.0f/s; ratio %.3f [%zu]\n", coded, copied,
         coded / copied, total % 7);
}

// Median/99th of an 8-byte ping-pong over loopback TCP.
// A listening TCP socket on 127.0.0.1 at a port the kernel picks; `a` gets its address.
int listenLoopback(sockaddr_in& a, int backlog) {
  int ls = socket(AF_INET, SOCK_STREAM, 0);
  a = sockaddr_in{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(0x7F000001);
  bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  getsockname(ls, reinterpret_cast<sockaddr*>(&a), &l);
  listen(ls, backlog);
  return ls;
}

std::pair<double, double> tcpPingPong(int rounds) {
  sockaddr_in a;
  int ls = listenLoopback(a, 1);
  std::thread echo([&] {
    int c = accept(ls, nullptr, nullptr);
    int on = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    char b[8];
    for (int i = 0; i < rounds; ++i) {
      if (recv(c, b, 8, MSG_WAITALL) != 8) break;
      send(c, b, 8, 0);
    }
    close(c);
  });
  int s = socket(AF_INET, SOCK_STREAM, 0);
  connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::vector<double> us;
  char b[8] = {0};
  for (int i = 0; i < rounds; ++i) {
    auto t = Clock::now();
    send(s, b, 8, 0);
    recv(s, b, 8, MSG_WAITALL);
    us.push_back(secondsSince(t) * 1e6);
  }
  close(s);
  echo.join();
  close(ls);
  return {percentile(us, 0.5), percentile(us, 0.99)};
}

struct LoginWait {
  std::mutex mu;
  std::condition_variable cv;
  int done = 0;
};

void loginRoundTrip() {
  const int rounds = 500;
  tk::TempDir dir;
  tk::FakeAccountServer server("127.0.0.2");
  std::string config = dir.file("accountServiceConfig.md");
  std::ofstream(config) << "<root><retcode>0</retcode><domainlist><domain name=\"" << BizAccAccessHostName()
                        << "\" port=\"" << server.port()
                        << "\" timeout=\"5\"><ip>127.0.0.2</ip></domain></domainlist></root>";
  LoginWait w;
  BizAccCallbacks cb;
  cb.OnLoginResult = [](uint8_t, uint8_t, const char*, const char*, void* u) {
    auto* w = static_cast<LoginWait*>(u);
    std::lock_guard<std::mutex> g(w->mu);
    w->done++;
    w->cv.notify_all();
  };
  CBizAccCore core;
  core.CoreInit(0, 0, 1, &cb, &w, dir.path(), config);
  std::vector<double> us;
  for (int i = 0; i < rounds; ++i) {
    auto t = Clock::now();
    core.Online("bench", "pw", "", "bench.app");
    std::unique_lock<std::mutex> lk(w.mu);
    w.cv.wait_for(lk, std::chrono::seconds(5), [&] { return w.done > i; });
    if (i > 0) us.push_back(secondsSince(t) * 1e6);  // the first also connects
  }
  core.CoreTerm();
  auto anchor = tcpPingPong(rounds);
  double p50 = percentile(us, 0.5), p99 = percentile(us, 0.99);
  printf(
      "login round trip: p50 %.1f us, p99 %.1f us; anchor TCP ping-pong p50 %.1f us, p99 %.1f us; ratio p50 %.2f, "
      "p99 %.2f\n",
      p50, p99, anchor.first, anchor.second, p50 / anchor.first, p99 / anchor.second);
}

void databaseRefresh() {
  HVDatabaseHelper db;
  db.openDB();
  db.judgeToAddKeyword();
  NSUserDefaults::standardUserDefaults().setObject("bench", "user");
  auto refresh = [&](int round) {
    Json::Value pairs(Json::arrayValue);
    for (int i = 0; i < 100; ++i) {
      Json::Value p;
      p["deviceGuid"] = "AB" + std::to_string(i);
      p["user"] = "bench";
      pairs.append(p);
    }
    db.delRecordFromDeviceListDataInfo(pairs);
    for (int i = 0; i < 100; ++i) {
      Json::Value d;
      d["deviceGuid"] = "AB" + std::to_string(i);
      d["deviceName"] = "camera " + std::to_string(round);
      d["groupId"] = "";
      d["user"] = "bench";
      db.addRecordToDeviceListTable(d);
    }
  };
  const int rounds = 5;
  auto t = Clock::now();
  for (int r = 0; r < rounds; ++r) refresh(r);
  double ms = secondsSince(t) * 1000 / rounds;

  sqlite3* raw = nullptr;
  std::string path = tv::sandbox::tmp() + "anchor.sqlite";
  sqlite3_open(path.c_str(), &raw);
  // The same journal settings as the helper's, so the ratio shows the helper's own cost.
  sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE t (a TEXT, b TEXT)", nullptr,
               nullptr, nullptr);
  t = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    sqlite3_exec(raw, "BEGIN; DELETE FROM t;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "INSERT INTO t VALUES (?, ?)", -1, &st, nullptr);
    for (int i = 0; i < 100; ++i) {
      sqlite3_bind_text(st, 1, "x", -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 2, "y", -1, SQLITE_STATIC);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
  }
  double anchor = secondsSince(t) * 1000 / rounds;
  sqlite3_close(raw);
  printf(
      "database: 100-device refresh %.2f ms (one delete transaction, 100 inserts); anchor 100 inserts in one "
      "transaction %.2f ms; ratio %.1f\n",
      ms, anchor, ms / anchor);
}

// A keep-alive HTTP responder on loopback that answers every request with one envelope.
class EnvelopeServer {
 public:
  EnvelopeServer() {
    sockaddr_in a;
    ls_ = listenLoopback(a, 16);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      while (true) {
        int c = accept(ls_, nullptr, nullptr);
        if (c < 0) return;
        {
          std::lock_guard<std::mutex> g(mu_);
          clients_.push_back(c);
        }
        workers_.emplace_back([c] {
          const std::string body = "{\"root\":{\"result\":\"true\",\"data\":{\"a\":1}}}";
          const std::string reply =
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\n\r\n" + body;
          std::string in;
          char buf[4096];
          while (true) {
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<size_t>(n));
            size_t end;
            while ((end = in.find("\r\n\r\n")) != std::string::npos) {
              in.erase(0, end + 4);
              send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
          }
        });
      }
    });
  }
  ~EnvelopeServer() {
    shutdown(ls_, SHUT_RDWR);
    close(ls_);
    thread_.join();
    {
      std::lock_guard<std::mutex> g(mu_);
      for (int c : clients_) shutdown(c, SHUT_RDWR);
    }
    for (auto& w : workers_) w.join();
    for (int c : clients_) close(c);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int ls_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::vector<std::thread> workers_;  // accept thread only, then the destructor
  std::mutex mu_;
  std::vector<int> clients_;  // guarded by mu_
};

void webHelper() {
  EnvelopeServer server;
  const int rounds = 200;
  auto& loop = tv::RunLoop::main();
  auto run = [&](auto start) {
    auto t = Clock::now();
    for (int i = 0; i < rounds; ++i) {
      bool done = false;
      start(done);
      loop.runUntil([&] { return done; }, 5000000);
    }
    return secondsSince(t) * 1e6 / rounds;
  };
  double helper = run([&](bool& done) {
    Json::Value p;
    p["sid"] = "x";
    HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
        server.url("/svc/ping.do"), "/ping.do", p, [&](const Json::Value&) { done = true; },
        [&](const HVNetError&) { done = true; });
  });
  auto session = NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration());
  double direct = run([&](bool& done) {
    session
        ->dataTaskWithURL(server.url("/svc/ping.do?sid=x"),
                          [&](const std::vector<uint8_t>&, const std::shared_ptr<NSHTTPURLResponse>&,
                              const std::shared_ptr<NSError>&) { done = true; })
        ->resume();
  });
  printf("web helper: %.1f us per request; anchor URL session alone %.1f us; ratio %.2f\n", helper, direct,
         helper / direct);
}
}  // namespace

int main() {
  tk::TempDir home;
  tv::Environment::setSandboxRoot(home.path());
  tv::sandbox::prepare();
  packets();
  loginRoundTrip();
  databaseRefresh();
  webHelper();
  return 0;
}
