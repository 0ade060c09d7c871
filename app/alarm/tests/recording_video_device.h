// A stand-in for the facade that records what the alarm video screen asks of the device, from whichever thread
// it asks, and hands out the roles it was given so a test can play the facade's reports.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/alarm/AlarmVideoDevice.h"
#include "app/alarm/HVAlarmVideoController.h"

// Turns device requests into Call entries appended to one list under a lock, so requests from
// several threads keep the order in which they were logged. A test reads the list back in full or
// in short form, and clearing it leaves the roles and `connected` as they were. Roles are weak
// references, so holding one does not keep a screen alive. Skips first pass a gate with its own
// lock.
class RecordingVideoDevice : public AlarmVideoDevice {
 public:
  struct Call {
    std::string name;
    int channel = 0;
    // Meaning depends on the call: relayOpen keeps its position in `a`, an operation its type in
    // `a` and value in `b`. Unused ones stay 0.
    int a = 0, b = 0;
    std::string text;
  };

  // Returns a copy, so a test can walk it while other threads go on adding.
  std::vector<Call> calls() {
    std::lock_guard<std::mutex> l(mu_);
    return calls_;
  }
  // "relayOpen", "cat1029", "cmd56", "op6=12": the calls in order, in short.
  std::vector<std::string> order() {
    std::vector<std::string> out;
    for (auto& c : calls()) {
      if (c.name == "cat")
        out.push_back("cat" + std::to_string(c.a));
      else if (c.name == "cmd")
        out.push_back("cmd" + std::to_string(c.a));
      else if (c.name == "op")
        out.push_back("op" + std::to_string(c.a) + "=" + std::to_string(c.b));
      else
        out.push_back(c.name);
    }
    return out;
  }
  // Matches the whole short form: an operation 6 with value 12 counts for "op6=12", not for "op6"
  // or "op".
  size_t count(const std::string& shortName) {
    size_t n = 0;
    for (auto& s : order()) n += s == shortName;
    return n;
  }
  void clear() {
    std::lock_guard<std::mutex> l(mu_);
    calls_.clear();
  }
  // The screen holding a role now (nil when none does).
  std::shared_ptr<HVAlarmVideoController> holder(Role role) {
    std::lock_guard<std::mutex> l(mu_);
    // A role nobody took gets an empty entry here, which locks to nil just as a destroyed holder
    // does.
    return roles_[role].lock();
  }
  bool connected = true;

  void take(Role role, const std::shared_ptr<HVAlarmVideoController>& h) override {
    std::lock_guard<std::mutex> l(mu_);
    roles_[role] = h;
  }
  void drop(Role role, const void* h) override {
    std::lock_guard<std::mutex> l(mu_);
    auto held = roles_[role].lock();
    // Only the current holder can give a role up, so a late drop by an earlier screen leaves its
    // successor in place. The cast yields the address of the complete object, so `h` must be that
    // address too, not one of a base part.
    if (held && dynamic_cast<const void*>(held.get()) == h) roles_[role].reset();
  }
  void setPlaybackView(const std::shared_ptr<UIView>&, int ch) override { add("playbackView", ch); }
  void setLiveView(const std::shared_ptr<UIView>&, int ch) override { add("liveView", ch); }
  void hideLiveView(int ch) override { add("hideLive", ch); }
  void hidePlaybackView(int ch) override { add("hidePlayback", ch); }
  void fitViews(int) override {}
  void addPlaybackView(int ch) override { add("addPlaybackView", ch); }
  void setPlaybackMode(int ch, bool on) override { add("playbackMode", ch, on); }
  void relayCloseLive(int ch) override { add("relayCloseLive", ch); }
  void relayOpen(int ch, const std::string& file, int pos) override { add("relayOpen", ch, pos, 0, file); }
  void relayClose(int ch) override { add("relayClose", ch); }
  void relaySpeed(int ch, int speed) override { add("relaySpeed", ch, speed); }
  // With `holdSkips` a skip waits (at most 5 s) for `letSkipsGo`, as a slow device would keep it.
  void relaySkip(int ch, int pos) override {
    std::unique_lock<std::mutex> l(gateMu_);
    // The result is ignored: after 5 s the skip is logged even if the gate is still shut.
    gate_.wait_for(l, std::chrono::seconds(5), [this] { return !holdSkips_; });
    l.unlock();
    add("relaySkip", ch, pos);
  }
  void holdSkips() {
    std::lock_guard<std::mutex> l(gateMu_);
    holdSkips_ = true;
  }
  void letSkipsGo() {
    {
      std::lock_guard<std::mutex> l(gateMu_);
      holdSkips_ = false;
    }
    gate_.notify_all();
  }
  void classicPlay(int ch, const std::string& path) override { add("classicPlay", ch, 0, 0, path); }
  void catPlay(int ch, const std::string& path) override { add("catPlay", ch, 0, 0, path); }
  // The short form leaves the value out: code 1030 with value 12 reads "cat1030".
  void catControl(int ch, int code, int value) override { add("cat", ch, code, value); }
  void remoteCommand(int ch, int command) override { add("cmd", ch, command); }
  void remoteOperation(int ch, int type, int value) override { add("op", ch, type, value); }
  void orderRealtimeMedia(bool wanted, int ch) override { add("realtime", ch, wanted); }
  bool isConnectedTo(int ch, const std::string& guid) override {
    // The question is logged too, so it shows up in order().
    add("isConnected", ch, 0, 0, guid);
    return connected;
  }
  void disconnect(int ch) override { add("disconnect", ch); }
  void disconnect(int ch, uint64_t) override { add("disconnect", ch); }
  void recordLocal(bool start, int ch) override { add(start ? "recordStart" : "recordStop", ch); }

 private:
  void add(const std::string& name, int ch, int a = 0, int b = 0, const std::string& text = {}) {
    std::lock_guard<std::mutex> l(mu_);
    calls_.push_back(Call{name, ch, a, b, text});
  }
  // Apart from mu_, so a waiting skip does not block other calls or the test's reads.
  std::mutex gateMu_;
  std::condition_variable gate_;
  bool holdSkips_ = false;  // guarded by gateMu_
  std::mutex mu_;
  std::vector<Call> calls_;                                      // guarded by mu_
  std::map<Role, std::weak_ptr<HVAlarmVideoController>> roles_;  // guarded by mu_
};
