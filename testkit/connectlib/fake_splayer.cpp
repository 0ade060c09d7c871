#include "testkit/connectlib/fake_splayer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "connectlib/hv_engine_cb.h"
#include "connectlib/splayer/splayer.h"

namespace tk::hv {

namespace {
// Never destroyed: its thread may outlive the test's objects until the process ends.
struct Engine {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> work;
  int running = 0;
  std::vector<std::string> calls;
  std::map<std::string, uint32_t> script;
  std::set<std::string> upgraded;  // engine thread only
  std::thread thread;
};

Engine& E() {
  static Engine* e = [] {
    auto* x = new Engine;
    x->thread = std::thread([x] {
      for (;;) {
        std::function<void()> fn;
        {
          std::unique_lock<std::mutex> lk(x->mu);
          x->cv.wait(lk, [x] { return !x->work.empty(); });
          fn = std::move(x->work.front());
          x->work.pop_front();
          ++x->running;
        }
        fn();
        {
          std::lock_guard<std::mutex> g(x->mu);
          --x->running;
        }
        x->cv.notify_all();
      }
    });
    x->thread.detach();
    return x;
  }();
  return *e;
}

std::string join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : " ") + s;
  return out;
}
}  // namespace

FakeSplayer& FakeSplayer::get() {
  static FakeSplayer f;
  E();
  return f;
}

void FakeSplayer::script(const std::string& nbrno, uint32_t type) {
  std::lock_guard<std::mutex> g(E().mu);
  E().script[nbrno] = type;
}

void FakeSplayer::clearScript() {
  std::lock_guard<std::mutex> g(E().mu);
  E().script.clear();
}

void FakeSplayer::reset() {
  drain();
  std::lock_guard<std::mutex> g(E().mu);
  E().script.clear();
  E().calls.clear();
}

std::vector<std::string> FakeSplayer::calls() {
  std::lock_guard<std::mutex> g(E().mu);
  return E().calls;
}

size_t FakeSplayer::count(const std::string& name) {
  std::lock_guard<std::mutex> g(E().mu);
  size_t n = 0;
  for (const auto& c : E().calls)
    if (c.compare(0, name.size(), name) == 0 && (c.size() == name.size() || c[name.size()] == ' ')) ++n;
  return n;
}

void FakeSplayer::record(const std::string& line) {
  std::lock_guard<std::mutex> g(E().mu);
  E().calls.push_back(line);
}

void FakeSplayer::post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> g(E().mu);
    E().work.push_back(std::move(fn));
  }
  E().cv.notify_all();
}

bool FakeSplayer::answer(const std::string& nbrno, uint32_t* type) {
  std::lock_guard<std::mutex> g(E().mu);
  auto it = E().script.find(nbrno);
  if (it == E().script.end()) return false;
  *type = it->second;
  return true;
}

void FakeSplayer::tick(uint64_t nowMs) {
  post([nowMs] { media_svr_interface_time_cb(nowMs); });
  drain();
}

void FakeSplayer::deliver(const std::vector<std::string>& numbers, const std::vector<uint32_t>& types) {
  post([numbers, types] { device_type_fetch_cb(numbers, types, E().upgraded); });
  drain();
}

void FakeSplayer::drain() {
  std::unique_lock<std::mutex> lk(E().mu);
  E().cv.wait_for(lk, std::chrono::seconds(10), [] { return E().work.empty() && E().running == 0; });
}

}  // namespace tk::hv

using tk::hv::FakeSplayer;

const char* splayer_version() { return "2018070601"; }
const char* splayer_platform() { return "ios"; }

int splayer_init(const char* dir, hv_connected_cb, hv_data_cb, hv_disconnected_cb) {
  FakeSplayer::get().record(std::string("splayer_init ") + (dir != nullptr ? dir : ""));
  return 0;
}

void splayer_end() { FakeSplayer::get().record("splayer_end"); }

void splayer_set_user_id(const char* userId) {
  FakeSplayer::get().record(std::string("splayer_set_user_id ") + (userId != nullptr ? userId : ""));
}

void splayer_lookup_device_types(const std::vector<std::string>& numbers) {
  if (numbers.empty()) return;
  FakeSplayer& f = FakeSplayer::get();
  f.record("splayer_lookup_device_types " + tk::hv::join(numbers));
  // Answered on the engine thread, never under the caller's lock; unscripted numbers stay unanswered.
  f.post([numbers] {
    FakeSplayer& fs = FakeSplayer::get();
    std::vector<std::string> nums;
    std::vector<uint32_t> types;
    for (const auto& n : numbers) {
      uint32_t t = 0;
      if (fs.answer(n, &t)) {
        nums.push_back(n);
        types.push_back(t);
      }
    }
    if (nums.empty()) return;
    device_type_fetch_cb(nums, types, tk::hv::E().upgraded);
  });
}

int splayer_guess_ap_port(const std::string& nbrno) {
  FakeSplayer& f = FakeSplayer::get();
  f.record("splayer_guess_ap_port " + nbrno);
  f.post([nbrno] {
    uint32_t t = 0;
    if (!FakeSplayer::get().answer(nbrno, &t)) return;
    std::set<std::string> none;
    device_type_fetch_cb({nbrno}, {t}, none);
  });
  return 0;
}

int splayer_add_nbrnos(const std::vector<std::string>& numbers, const std::vector<std::string>& relays,
                       const std::vector<uint32_t>& types) {
  std::string line = "splayer_add_nbrnos";
  for (size_t i = 0; i < numbers.size(); ++i)
    line += " " + numbers[i] + "/" + (i < relays.size() ? relays[i] : "") + "/" +
            std::to_string(i < types.size() ? types[i] : 0);
  FakeSplayer::get().record(line);
  return 0;
}

int splayer_del_nbrnos(const std::vector<std::string>& numbers) {
  FakeSplayer::get().record("splayer_del_nbrnos " + tk::hv::join(numbers));
  return 0;
}

int splayer_unlock_screen_reinit() {
  FakeSplayer::get().record("splayer_unlock_screen_reinit");
  return 0;
}

int splayer_config_wifi_in_AP_mode(uint32_t id, const char* nbrno, const uint8_t*, int length, const char*,
                                   const char*) {
  FakeSplayer::get().record("splayer_config_wifi_in_AP_mode " + std::to_string(id) + " " + nbrno + " " +
                            std::to_string(length));
  return 0;
}

uint32_t splayer_direct_transmit_to_device(uint32_t id, const char* nbrno, const uint8_t*, int length, const char*,
                                           const char*) {
  FakeSplayer::get().record("splayer_direct_transmit_to_device " + std::to_string(id) + " " + nbrno + " " +
                            std::to_string(length));
  return id;
}

uint32_t splayer_connect(uint32_t hplayer, const char* nbrno, const char* addr, int flag, const char* user,
                         const char*) {
  FakeSplayer::get().record("splayer_connect " + std::to_string(hplayer) + " " + nbrno + " " + addr + " " +
                            std::to_string(flag) + " " + user);
  return hplayer;
}

int splayer_disconnect(uint32_t hplayer) {
  FakeSplayer::get().record("splayer_disconnect " + std::to_string(hplayer));
  return 0;
}

void splayer_send_data(uint32_t hplayer, const uint8_t*, int length) {
  FakeSplayer::get().record("splayer_send_data " + std::to_string(hplayer) + " " + std::to_string(length));
}

int splayer_order_realtime_media_data(uint32_t hplayer) {
  FakeSplayer::get().record("splayer_order_realtime_media_data " + std::to_string(hplayer));
  return 0;
}

int splayer_unorder_realtime_media_data(uint32_t hplayer) {
  FakeSplayer::get().record("splayer_unorder_realtime_media_data " + std::to_string(hplayer));
  return 0;
}

int splayer_device_upgrade(const char* nbrno) {
  FakeSplayer::get().record(std::string("splayer_device_upgrade ") + nbrno);
  tk::hv::FakeSplayer::get().post([n = std::string(nbrno)] { tk::hv::E().upgraded.insert(n); });
  return 0;
}
