// A session core on a virtual clock, talking to fake account servers on 127.0.0.2 and .3, with every
// callback and log line recorded.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BizAccSDK/BizAccCore.h"
#include "platform/base/clock.h"
#include "testkit/account/fake_account_server.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"

struct Recorded {
  std::string what;  // "login 1 0 <session> <brand>", "event 2", "push 5 <text>", ...
  int64_t atMs;      // virtual steady time
};

class SessionTest : public ::testing::Test {
 protected:
  tk::FakeClock clock_;
  tv::ScopedDefaultClock scoped_{clock_};
  tk::TempDir dir_;
  std::unique_ptr<tk::FakeAccountServer> server_;
  std::unique_ptr<CBizAccCore> core_;
  std::mutex mu_;
  std::vector<Recorded> events_;  // guarded by mu_
  std::vector<Recorded> logs_;    // guarded by mu_
  int refreshAnswer_ = -1;
  std::function<void()> onPush_;

  ~SessionTest() override { core_.reset(); }

  static bool waitReal(const std::function<bool()>& done, int limitMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  int64_t nowMs() { return clock_.steadyUs() / 1000; }

  void record(const std::string& what) {
    std::lock_guard<std::mutex> g(mu_);
    events_.push_back({what, nowMs()});
  }

  std::vector<Recorded> events() {
    std::lock_guard<std::mutex> g(mu_);
    return events_;
  }

  bool hasEvent(const std::string& prefix) {
    for (auto& e : events())
      if (e.what.rfind(prefix, 0) == 0) return true;
    return false;
  }

  bool waitEvent(const std::string& prefix) {
    return waitReal([&] { return hasEvent(prefix); });
  }

  std::vector<Recorded> logsContaining(const std::string& text) {
    std::lock_guard<std::mutex> g(mu_);
    std::vector<Recorded> out;
    for (auto& l : logs_)
      if (l.what.find(text) != std::string::npos) out.push_back(l);
    return out;
  }

  // True once a packet whose header line contains `marker` has been decoded completely.
  bool decodedAfter(const std::string& marker) {
    std::lock_guard<std::mutex> g(mu_);
    bool seen = false;
    for (auto& l : logs_) {
      if (l.what.find(marker) != std::string::npos) seen = true;
      if (seen && l.what.find("[Core]Decode packet") != std::string::npos) return true;
    }
    return false;
  }

  std::string writeConfig(const std::vector<std::string>& hosts, uint16_t port) {
    std::string path = dir_.file("accountServiceConfig.md");
    std::ofstream f(path);
    f << "<root><retcode>0</retcode><domainlist><domain name=\"accountService\"><url>a.example</url></domain>"
      << "<domain name=\"" << BizAccAccessHostName() << "\" port=\"" << port << "\" timeout=\"10\">";
    for (auto& h : hosts) f << "<ip>" << h << "</ip>";
    f << "</domain></domainlist></root>";
    return path;
  }

  static BizAccCallbacks callbacks() {
    BizAccCallbacks cb;
    cb.OnLoginResult = [](uint8_t mode, uint8_t result, const char* s, const char* b, void* u) {
      static_cast<SessionTest*>(u)->record("login " + std::to_string(mode) + " " + std::to_string(result) + " " + s +
                                           " " + b);
    };
    cb.OnSessionUpdate = [](const char* s, void* u) {
      static_cast<SessionTest*>(u)->record(std::string("update ") + s);
    };
    cb.OnConnectEvent = [](uint8_t e, const char* host, uint32_t, void* u) {
      auto* t = static_cast<SessionTest*>(u);
      t->record("event " + std::to_string(e) + " " + host);
      return e == 4 ? t->refreshAnswer_ : 0;
    };
    cb.OnServerPush = [](uint8_t type, const uint8_t* d, uint32_t n, void* u) {
      auto* t = static_cast<SessionTest*>(u);
      if (t->onPush_) t->onPush_();
      t->record("push " + std::to_string(type) + " " + std::string(reinterpret_cast<const char*>(d), n));
    };
    cb.OnPushResp = [](uint8_t s, void* u) { static_cast<SessionTest*>(u)->record("pushresp " + std::to_string(s)); };
    cb.OnPushSwitchResp = [](uint8_t r, uint8_t v, void* u) {
      static_cast<SessionTest*>(u)->record("switch " + std::to_string(r) + " " + std::to_string(v));
    };
    cb.OnRemoteLogin = [](uint8_t k, const char* text, uint16_t v, void* u) {
      static_cast<SessionTest*>(u)->record("remote " + std::to_string(k) + " " + text + " " + std::to_string(v));
    };
    cb.OnTokenResp = [](uint8_t r, void* u) { static_cast<SessionTest*>(u)->record("token " + std::to_string(r)); };
    return cb;
  }

  void startCore(const std::string& config) {
    core_ = std::make_unique<CBizAccCore>();
    core_->Log().SetCallback(
        [](unsigned, const char* line, void* ctx) {
          auto* t = static_cast<SessionTest*>(ctx);
          std::lock_guard<std::mutex> g(t->mu_);
          t->logs_.push_back({line, t->nowMs()});
        },
        this);
    BizAccCallbacks cb = callbacks();
    ASSERT_TRUE(core_->CoreInit(0, 0, 1, &cb, this, dir_.path(), config));
  }

  // One server on 127.0.0.2 and a core that knows it.
  void startWithServer() {
    server_ = std::make_unique<tk::FakeAccountServer>("127.0.0.2");
    ASSERT_TRUE(server_->ok());
    startCore(writeConfig({"127.0.0.2"}, server_->port()));
  }

  // At least one whole pass of the network loop (its tick included) after this call.
  void tick() {
    for (int i = 0; i < 2; ++i) {
      uint64_t before = core_->TickCount();
      core_->NetKick();
      ASSERT_TRUE(waitReal([&] { return core_->TickCount() > before; }));
    }
  }

  void advanceS(int seconds) { clock_.advanceMs(int64_t(seconds) * 1000); }

  // Steps the virtual clock a second at a time, each time once the network thread waits on it again, until
  // `done` holds (false after `maxSteps`).
  bool stepUntil(const std::function<bool()>& done, int maxSteps = 300) {
    for (int s = 0; s < maxSteps; ++s) {
      if (!waitReal([&] { return clock_.waitingAhead(core_->NetThreadId()) || done(); })) return false;
      if (done()) return true;
      advanceS(1);
    }
    return done();
  }

  std::vector<int64_t> eventTimes(const std::string& prefix) {
    std::vector<int64_t> at;
    for (auto& e : events())
      if (e.what.rfind(prefix, 0) == 0) at.push_back(e.atMs);
    return at;
  }

  void login() {
    ASSERT_TRUE(core_->Online("alice", "secret", "tok", "com.example.app"));
    ASSERT_TRUE(waitEvent("login 1 0"));
    ASSERT_TRUE(server_->waitForRid(9));
    ASSERT_TRUE(waitReal([&] { return !logsContaining("ProcessTimeControlResp").empty(); }));
  }
};
