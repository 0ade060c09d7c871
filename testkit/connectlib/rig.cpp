#include "testkit/connectlib/rig.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "connectlib/hv_interface.h"
#include "connectlib/hv_test_seams.h"
#include "connectlib/hvplayer/net_engine.h"

namespace rig {

Recorder& rec() {
  static auto* r = new Recorder;
  return *r;
}

namespace {
template <typename T>
std::vector<T> copy(std::vector<T> Recorder::*field) {
  std::lock_guard<std::mutex> g(rec().mu);
  return rec().*field;
}

void onConnected(uint32_t h, int flag, int reason) {
  std::lock_guard<std::mutex> g(rec().mu);
  rec().connected.push_back({h, flag, reason, clock().nowMs()});
}
void onData(uint32_t h, int type, const uint8_t* d, uint32_t len, uint64_t ts, int flag) {
  std::lock_guard<std::mutex> g(rec().mu);
  rec().data.push_back(
      {h, type, d != nullptr ? std::vector<uint8_t>(d, d + len) : std::vector<uint8_t>{}, ts, flag, d == nullptr});
}
void onDisconnected(uint32_t h) {
  std::lock_guard<std::mutex> g(rec().mu);
  rec().disconnected.push_back(h);
}
int onCmd(int h, int cmd, intptr_t param, const char* text) {
  std::lock_guard<std::mutex> g(rec().mu);
  std::string p = cmd == 2 && param != 0 ? reinterpret_cast<const char*>(param) : std::to_string(param);
  rec().cmds.push_back({h, cmd, p, text != nullptr ? text : ""});
  return 0;
}
void onFound(int kind, const char* nbrno, const char* info) {
  std::lock_guard<std::mutex> g(rec().mu);
  rec().found.push_back({kind, nbrno, info});
}
}  // namespace

void clearRecords() {
  std::lock_guard<std::mutex> g(rec().mu);
  rec().connected.clear();
  rec().data.clear();
  rec().disconnected.clear();
  rec().cmds.clear();
  rec().found.clear();
}

std::vector<Connected> connected() { return copy(&Recorder::connected); }
std::vector<Data> data() { return copy(&Recorder::data); }
std::vector<uint32_t> disconnected() { return copy(&Recorder::disconnected); }
std::vector<Cmd> cmds() { return copy(&Recorder::cmds); }
std::vector<Found> found() { return copy(&Recorder::found); }

tk::FakeClock& clock() {
  static tk::FakeClock* c = [] {
    auto* x = new tk::FakeClock;
    tv::setDefaultClock(x);
    return x;
  }();
  return *c;
}

hv_settings loopback(const std::string& lookupIp, uint16_t lookupPort) {
  hv_settings s;
  s.lookupHost = lookupIp;
  s.lookupPort = lookupPort;
  s.searchHost = "127.0.0.9";
  s.searchPort = 9;
  s.kcpPort = 0;
  s.apHost = "127.0.0.9";
  s.apPort = 9;
  return s;
}

void start(const hv_settings& s, const std::string& dir) {
  clock();
  // Each test starts from what a fresh process has: no numbers, waits or handles of an earlier test.
  hv_reset_interface_for_tests();
  hv_reset_old_engine_for_tests();
  // Forgetting an earlier test's devices reports the plays they still had as lost: those calls belong to that
  // test, so the records are cleared after them (handles repeat, so one would count as this test's).
  clearRecords();
  hv_set_settings(s);
  hv_init(dir.c_str(), onConnected, onData, onDisconnected, onCmd, onFound);
}

void step(int64_t ms) {
  while (ms > 0) {
    int64_t d = ms > 50 ? 50 : ms;
    ms -= d;
    clock().advanceMs(d);
    uint64_t target = static_cast<uint64_t>(clock().nowMs());
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ne_last_turn_ms() < target && std::chrono::steady_clock::now() < end) {
      ne_wakeup();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
}

bool pumpUntil(const std::function<bool()>& pred, int64_t limitMs) {
  for (int64_t t = 0; t <= limitMs; t += 50) {
    if (pred()) return true;
    // Peers answer in real time: give them a moment before time moves on.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    if (pred()) return true;
    step(50);
  }
  return pred();
}

std::vector<char> slots(const std::vector<std::string>& numbers) {
  std::vector<char> s(numbers.size() * 20, 0);
  for (size_t i = 0; i < numbers.size(); ++i) memcpy(s.data() + 20 * i, numbers[i].data(), numbers[i].size());
  return s;
}

std::string playAddr(const std::string& ip, uint16_t port, const std::string& op) {
  return "<root><server><netconfig><ip>" + ip + "</ip><tports><port>" + std::to_string(port) +
         "</port></tports><uports><port>0</port></uports><op>" + op + "</op></netconfig></server></root>";
}

std::string catEyeAddr(const std::string& ip, uint16_t port) {
  in_addr a{};
  inet_pton(AF_INET, ip.c_str(), &a);
  return "<root><pht>1</pht><ip>" + std::to_string(a.s_addr) + "</ip><port>" + std::to_string(port) + "</port></root>";
}

}  // namespace rig
