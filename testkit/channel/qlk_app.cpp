#include "testkit/channel/qlk_app.h"

#include <chrono>

#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/QlClient.h"

namespace tk {

namespace {
int64_t SteadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
AppEvent Data(const char* kind, int loch, int type, const unsigned char* data, int size) {
  AppEvent e;
  e.kind = kind;
  e.localChannel = loch;
  e.type = type;
  if (data && size > 0) e.data.assign(data, data + size);
  return e;
}
void OnConnect(int loch, unsigned char type, char* msg, int info, int, char*) {
  AppEvent e;
  e.kind = "connect";
  e.localChannel = loch;
  e.type = type;
  e.textNull = msg == nullptr;
  if (msg) e.text = msg;
  e.value = info;
  QlkApp::instance().record(std::move(e));
}
void OnNormal(int loch, unsigned char type, unsigned char* data, int size, int v1, int) {
  auto& app = QlkApp::instance();
  if (!app.keepNormalData) {
    AppEvent e;
    e.kind = "normal-counted";
    e.type = type;
    app.record(std::move(e));
    return;
  }
  AppEvent e = Data("normal", loch, type, data, size);
  e.value = v1;
  app.record(std::move(e));
}
void OnCheck(int loch, unsigned char* data, int size) {
  QlkApp::instance().record(Data("check", loch, 0x11, data, size));
}
void OnChat(int loch, unsigned char type, unsigned char* data, int size) {
  QlkApp::instance().record(Data("chat", loch, type, data, size));
}
void OnText(int loch, unsigned char type, unsigned char* data, int size) {
  QlkApp::instance().record(Data("text", loch, type, data, size));
}
void OnDownload(int loch, unsigned char type, unsigned char* data, int size, int fileLen) {
  AppEvent e = Data("download", loch, type, data, size);
  e.value = fileLen;
  QlkApp::instance().record(std::move(e));
}
void OnPlay(int loch, unsigned char type, unsigned char* data, int size, int v1, int, int, uint64_t, int) {
  AppEvent e = Data("play", loch, type, data, size);
  e.value = v1;
  QlkApp::instance().record(std::move(e));
}
}  // namespace

QlkApp& QlkApp::instance() {
  static QlkApp app;
  return app;
}

void QlkApp::reset() {
  std::lock_guard<std::mutex> lk(mu_);
  events_.clear();
  normalCount = 0;
  keepNormalData = true;
  onEvent = nullptr;
}

void QlkApp::registerCallbacks() {
  QLK_RegisterCallBack(OnConnect, OnNormal, OnCheck, OnChat, OnText, OnDownload, OnPlay);
}

void QlkApp::record(AppEvent e) {
  e.steadyUs = SteadyUs();
  std::function<void(const AppEvent&)> hook;
  {
    std::lock_guard<std::mutex> lk(mu_);
    hook = onEvent;
    if (e.kind == "normal-counted") {
      ++normalCount;
    } else {
      events_.push_back(e);
    }
  }
  cv_.notify_all();
  if (hook) hook(e);
}

std::vector<AppEvent> QlkApp::events() {
  std::lock_guard<std::mutex> lk(mu_);
  return events_;
}

std::vector<AppEvent> QlkApp::events(const std::string& kind) {
  std::lock_guard<std::mutex> lk(mu_);
  std::vector<AppEvent> out;
  for (auto& e : events_)
    if (e.kind == kind) out.push_back(e);
  return out;
}

int QlkApp::countConnect(int type) {
  int n = 0;
  for (auto& e : events("connect"))
    if (e.type == type) ++n;
  return n;
}

bool QlkApp::waitFor(const std::function<bool(const std::vector<AppEvent>&)>& pred, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, limit, [&] { return pred(events_); });
}

void LoopbackEngineSettings(const std::string& listHost, int listPort) {
  CCWorkerSettings s;
  s.listHostMain = listHost;
  s.listHostBackup = "";
  s.posHostMaker = "";
  s.posHostIpLoc = "";
  s.partnerListHost = listHost;
  s.partnerPosHost = "";
  s.listPort = listPort;
  s.netCard = "lo";
  QlmcWorkerSettings() = s;
}

}  // namespace tk
