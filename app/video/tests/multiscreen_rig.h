// What the multi-screen tests share: a device port that records every call it gets (from any thread), a
// settle step that waits until every block queued on the global pool before it has run, and device records.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/devices/HVDeviceManager.h"
#include "app/video/HVLiveDevicePort.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/foundation/dispatch.h"

namespace mstest {

struct PortCall {
  std::string name;
  std::vector<long> ints;
  QLKConnectArgs connect;  // for "connect"
  std::vector<uint8_t> bytes;
  std::string text;
};

class RecordingPort : public HVLiveDevicePort {
 public:
  std::vector<PortCall> calls() {
    std::lock_guard<std::mutex> l(mu_);
    return calls_;
  }
  std::vector<PortCall> named(const std::string& name) {
    std::vector<PortCall> out;
    for (auto& c : calls())
      if (c.name == name) out.push_back(c);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> l(mu_);
    calls_.clear();
  }
  // Waits (bounded, real time) until `count` calls arrived in all.
  bool waitForCalls(size_t count, int ms = 5000) {
    std::unique_lock<std::mutex> l(mu_);
    return cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return calls_.size() >= count; });
  }

  bool deviceConnectVideobyDeviceInfoDevType(const QLKConnectArgs& args) override {
    PortCall c{"connect", {args.devType, args.nLocalChannel}, args, {}, ""};
    add(std::move(c));
    return true;
  }
  bool disconnect(int ch) override { return add({"disconnect", {ch}, {}, {}, ""}), true; }
  bool sendSelfDataOnceFromBC(const uint8_t* data, int length, const std::string& ip, int port) override {
    add({"wakeup", {length, port}, {}, std::vector<uint8_t>(data, data + length), ip});
    return true;
  }
  void changeSingleVideoConnectStatus(bool d) override { add({"singleStatus", {d}, {}, {}, ""}); }
  void updateConnectVideoViewFrame(int ch, CGRect) override { add({"updateFrame", {ch}, {}, {}, ""}); }
  void RemoteChangeGlViewFrame(CGRect, int ch) override { add({"glFrame", {ch}, {}, {}, ""}); }
  void RemoteOperationSendDataToDevicenLocalChannel(int ch, bool only) override {
    add({"classicKeyFrames", {ch, only}, {}, {}, ""});
  }
  int VTLSendOnlykeyframeChannel(int ch, int flag) override {
    return add({"relayKeyFrames", {ch, flag}, {}, {}, ""}), 0;
  }
  void RemoteYTOperationSendDataToDevice(int ch, int type, int command, int speed) override {
    add({"classicPTZ", {ch, type, command, speed}, {}, {}, ""});
  }
  void QLKNoNeedConnectSendIPCOperation(int ch, int type, int command, int connectType, const std::string& number,
                                        const std::string&, const std::string&) override {
    add({"ipcOperation", {ch, type, command, connectType}, {}, {}, number});
  }
  void LTVStartPTZ(int ch, int op, int speed) override { add({"relayStart", {ch, op, speed}, {}, {}, ""}); }
  void LTVStopPTZ(int ch, int op) override { add({"relayStop", {ch, op}, {}, {}, ""}); }
  void RemoteOperationSendDataToDevice(int ch, int type, int command) override {
    add({"remoteOperation", {ch, type, command}, {}, {}, ""});
  }
  void setQLKNimbrelSDKCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate>) override {
    add({"captureDelegate", {}, {}, {}, ""});
  }

 private:
  void add(PortCall c) {
    {
      std::lock_guard<std::mutex> l(mu_);
      calls_.push_back(std::move(c));
    }
    cv_.notify_all();
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<PortCall> calls_;  // guarded by mu_
};

// Blocks until every worker of the global pool runs one of these barriers at the same time: every block
// queued on the pool before it has then run to its end.
inline bool settleGlobalQueue(int ms = 5000) {
  const int n = dispatchPoolSize();
  struct Barrier {
    std::mutex mu;
    std::condition_variable cv;
    int arrived = 0;
    bool released = false;
  };
  auto b = std::make_shared<Barrier>();
  for (int i = 0; i < n; ++i) {
    dispatch_async(dispatch_get_global_queue(0, 0), [b, n] {
      std::unique_lock<std::mutex> l(b->mu);
      ++b->arrived;
      b->cv.notify_all();
      b->cv.wait_for(l, std::chrono::seconds(5), [&] { return b->released || b->arrived >= n; });
    });
  }
  std::unique_lock<std::mutex> l(b->mu);
  const bool all = b->cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return b->arrived >= n; });
  b->released = true;
  b->cv.notify_all();
  return all;
}

inline std::shared_ptr<DeviceInfoModel> device(const std::string& number, const std::string& constyle,
                                               const std::string& name = "") {
  auto d = std::make_shared<DeviceInfoModel>();
  d->deviceGuid = number;
  d->constyle = constyle;
  d->setDeviceName(name.empty() ? number : name);
  d->setDeviceUsername("admin");
  d->setDevicePassword("pw");
  d->permission = "0";
  d->online = "1";
  return d;
}

// Installs a recording port for the scope of a test and restores the facade's after.
class PortScope {
 public:
  PortScope() : port(std::make_shared<RecordingPort>()) { HVLiveDevicePort::install(port); }
  ~PortScope() {
    settleGlobalQueue();
    HVLiveDevicePort::install(nullptr);
  }
  std::shared_ptr<RecordingPort> port;
};

// The shared manager back to the state of a new process.
inline void resetManager() {
  auto& m = *QLKAllConnectViewController::shareAllVideoManageVC();
  m.realeseAllObject();
  m.operationVideoDelegate.reset();
  m.changeSingleWindowDelgate.reset();
  m.isChangeSingle = m.isChnageMore = true;
  m.isChangeScreen = m.isFishEyePushed = m.isMoreVideo = false;
  m.currentWindowNumber = 1;
  m.scrollIndex = 0;
  m.deviceModel.reset();
}

// The device manager's lists emptied, as before a first load.
inline void resetDeviceManager() {
  auto m = HVDeviceManager::sharedInstance();
  m->devDict.clear();
  m->noGroupDevInfoDict.clear();
  m->groupDevInfoDict.clear();
  m->noGroupDeviceArr.clear();
  m->GroupDeviceArr = Json::Value(Json::arrayValue);
}

}  // namespace mstest
