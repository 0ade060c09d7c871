#include "testkit/player/fake_qlk.h"

#include <algorithm>
#include <cstring>

namespace {
// The library hands its buffers over as non-const; the stand-in's own copies are passed the same way.
unsigned char* buf(const std::vector<uint8_t>& d) { return d.empty() ? nullptr : const_cast<unsigned char*>(d.data()); }

std::string txt(const char* s) { return s ? s : "<null>"; }

void connecting(int channel) {
  std::function<void(int)> hook;
  {
    std::lock_guard<std::mutex> lk(tk::FakeQlk::instance().mu);
    hook = tk::FakeQlk::instance().onConnect;
  }
  if (hook) hook(channel);
}
template <typename F>
F cb(int i) {
  std::lock_guard<std::mutex> lk(tk::FakeQlk::instance().mu);
  return reinterpret_cast<F>(tk::FakeQlk::instance().cbs[i]);
}
}  // namespace

namespace tk {

FakeQlk& FakeQlk::instance() {
  static FakeQlk f;
  return f;
}
void FakeQlk::reset() {
  std::lock_guard<std::mutex> lk(mu);
  calls_.clear();
  initResult = 1;
  sendCmdResult = 0;
  peerVersion = 0;
  peerFlag5 = 0;
  results.clear();
  helpList.clear();
  queryCb = lanCb = broadcastCb = nullptr;
  onConnect = nullptr;
}
int FakeQlk::result(const std::string& name) {
  std::lock_guard<std::mutex> lk(mu);
  auto it = results.find(name);
  return it == results.end() ? 1 : it->second;
}
namespace {
template <typename F>
F slot(void* FakeQlk::*member) {
  auto& q = FakeQlk::instance();
  std::lock_guard<std::mutex> lk(q.mu);
  return reinterpret_cast<F>(q.*member);
}
}  // namespace
bool FakeQlk::queryDevice(const LanDevice& d) {
  auto f = slot<qlkQueryDeviceCallBack>(&FakeQlk::queryCb);
  if (f) f(&d);
  return f != nullptr;
}
bool FakeQlk::lanDevice(const LanDevice& d) {
  auto f = slot<qlkLANSerchCallBack>(&FakeQlk::lanCb);
  if (f) f(&d);
  return f != nullptr;
}
bool FakeQlk::broadcast(const std::vector<uint8_t>& data, const char* ip, int port, int type) {
  auto f = slot<qlkBroadcastCallBack>(&FakeQlk::broadcastCb);
  if (f) f(data.data(), int(data.size()), ip, port, type);
  return f != nullptr;
}
void FakeQlk::record(QlkCall c) {
  std::lock_guard<std::mutex> lk(mu);
  calls_.push_back(std::move(c));
}
std::vector<QlkCall> FakeQlk::calls() {
  std::lock_guard<std::mutex> lk(mu);
  return calls_;
}
std::vector<QlkCall> FakeQlk::callsNamed(const std::string& name) {
  std::vector<QlkCall> out;
  for (auto& c : calls())
    if (c.name == name) out.push_back(c);
  return out;
}
bool FakeQlk::registered() {
  std::lock_guard<std::mutex> lk(mu);
  return cbs[0] != nullptr;
}
void FakeQlk::connectChange(int ch, int status, const std::string& text) {
  std::string copy = text;
  if (auto f = cb<qlkConnectCallBack>(0))
    f(ch, static_cast<unsigned char>(status), copy.data(), 0, int(copy.size()), nullptr);
}
void FakeQlk::normalData(int ch, int type, const std::vector<uint8_t>& d) {
  if (auto f = cb<qlkNormalDataCallBack>(1)) f(ch, static_cast<unsigned char>(type), buf(d), int(d.size()), 0, 0);
}
void FakeQlk::checkResult(int ch, const char* text, int size) {
  if (auto f = cb<qlkCheckResultCallBack>(2)) f(ch, reinterpret_cast<unsigned char*>(const_cast<char*>(text)), size);
}
void FakeQlk::chatData(int ch, int t, const std::vector<uint8_t>& d) {
  if (auto f = cb<qlkChatDataCallBack>(3)) f(ch, static_cast<unsigned char>(t), buf(d), int(d.size()));
}
void FakeQlk::textData(int ch, int t, const std::vector<uint8_t>& d) {
  if (auto f = cb<qlkTextDataCallBack>(4)) f(ch, static_cast<unsigned char>(t), buf(d), int(d.size()));
}
void FakeQlk::download(int ch, int t, const std::vector<uint8_t>& d, int len) {
  if (auto f = cb<qlkDownloadCallBack>(5)) f(ch, static_cast<unsigned char>(t), buf(d), int(d.size()), len);
}
void FakeQlk::playData(int ch, int t, const std::vector<uint8_t>& d, int count, int64_t time, int seq) {
  if (auto f = cb<qlkPlayDataCallBack>(6))
    f(ch, static_cast<unsigned char>(t), buf(d), int(d.size()), 0, 0, count, uint64_t(time), seq);
}

}  // namespace tk

using tk::FakeQlk;
using tk::QlkCall;

// The library's functions, with the signatures of its header.
extern "C" {
int QLK_InitSDK(int localPort, const char* sdkDir, const char*, int oemId) {
  FakeQlk::instance().record({"QLK_InitSDK", {localPort, oemId}, {txt(sdkDir)}, {}});
  return FakeQlk::instance().initResult;
}
void QLK_RegisterCallBack(qlkConnectCallBack a, qlkNormalDataCallBack b, qlkCheckResultCallBack c,
                          qlkChatDataCallBack d, qlkTextDataCallBack e, qlkDownloadCallBack f, qlkPlayDataCallBack g) {
  auto& q = FakeQlk::instance();
  q.record({"QLK_RegisterCallBack", {}, {}, {}});
  std::lock_guard<std::mutex> lk(q.mu);
  void* v[7] = {reinterpret_cast<void*>(a), reinterpret_cast<void*>(b), reinterpret_cast<void*>(c),
                reinterpret_cast<void*>(d), reinterpret_cast<void*>(e), reinterpret_cast<void*>(f),
                reinterpret_cast<void*>(g)};
  for (int i = 0; i < 7; ++i)
    if (v[i] || i != 0) q.cbs[i] = v[i];
}
void QLK_Connect(int kind, int ch, int dch, const char* ip, int port, const char* user, const char* pwd, int number,
                 const char* group, bool local, int turn, int ctype, bool direct) {
  FakeQlk::instance().record({"QLK_Connect",
                              {kind, ch, dch, port, number, local, turn, ctype, direct},
                              {txt(ip), txt(user), txt(pwd), txt(group)},
                              {}});
  connecting(ch);
}
void QLK_ConnectIP(int ch, int dch, const char* ip, int port, bool video) {
  FakeQlk::instance().record({"QLK_ConnectIP", {ch, dch, port, video}, {txt(ip)}, {}});
  connecting(ch);
}
void QLK_ConnectNBR1(int ch, int dch, int number, const char* group, bool video) {
  FakeQlk::instance().record({"QLK_ConnectNBR1", {ch, dch, number, video}, {txt(group)}, {}});
  connecting(ch);
}
bool QLK_SetUserConnectData(const void* data, int len) {
  auto* b = static_cast<const uint8_t*>(data);
  FakeQlk::instance().record(
      {"QLK_SetUserConnectData", {len}, {}, b && len > 0 ? std::vector<uint8_t>(b, b + len) : std::vector<uint8_t>{}});
  return b && len >= 1 && len <= 128;
}
void QLK_DisConnect(int ch) { FakeQlk::instance().record({"QLK_DisConnect", {ch}, {}, {}}); }
void QLK_ReleaseSDK() { FakeQlk::instance().record({"QLK_ReleaseSDK", {}, {}, {}}); }
void QLK_SendData(int ch, unsigned char type, const unsigned char* data, int len) {
  FakeQlk::instance().record({"QLK_SendData",
                              {ch, type, len},
                              {},
                              data && len > 0 ? std::vector<uint8_t>(data, data + len) : std::vector<uint8_t>{}});
}
int QLK_SendCMD(int ch, unsigned char type, const unsigned char* data, int len) {
  FakeQlk::instance().record({"QLK_SendCMD",
                              {ch, type, len},
                              {},
                              data && len > 0 ? std::vector<uint8_t>(data, data + len) : std::vector<uint8_t>{}});
  return FakeQlk::instance().sendCmdResult;
}
void QLK_EnableLog(bool on) { FakeQlk::instance().record({"QLK_EnableLog", {on}, {}, {}}); }
int QLK_QueryDevice(const char* list, int count, int timeout, qlkQueryDeviceCallBack cb) {
  auto& q = FakeQlk::instance();
  q.record({"QLK_QueryDevice", {count, timeout}, {txt(list)}, {}});
  if (timeout <= 0) return 0;
  std::lock_guard<std::mutex> lk(q.mu);
  q.queryCb = reinterpret_cast<void*>(cb);
  return 1;
}
bool QLK_StartLANSerchServer(int localPort, int devicePort, qlkLANSerchCallBack cb, const char* ip, int mode) {
  auto& q = FakeQlk::instance();
  q.record({"QLK_StartLANSerchServer", {localPort, devicePort, mode}, {txt(ip)}, {}});
  std::lock_guard<std::mutex> lk(q.mu);
  q.lanCb = reinterpret_cast<void*>(cb);
  return true;
}
void QLK_StopLANSerchServer() { FakeQlk::instance().record({"QLK_StopLANSerchServer", {}, {}, {}}); }
bool QLK_StartBroadcastServer(int localPort, int devicePort, qlkBroadcastCallBack cb) {
  auto& q = FakeQlk::instance();
  q.record({"QLK_StartBroadcastServer", {localPort, devicePort}, {}, {}});
  std::lock_guard<std::mutex> lk(q.mu);
  q.broadcastCb = reinterpret_cast<void*>(cb);
  return true;
}
void QLK_StopBroadcastServer() { FakeQlk::instance().record({"QLK_StopBroadcastServer", {}, {}, {}}); }
bool QLK_SendBroadcast(const unsigned char* data, int size, const char* ip, int port) {
  FakeQlk::instance().record({"QLK_SendBroadcast",
                              {size, port},
                              {txt(ip)},
                              data && size > 0 ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>{}});
  return FakeQlk::instance().result("QLK_SendBroadcast") != 0;
}
bool QLK_LANSerchDevice(const char* group, int number, int cardType, int variety, const char* name, int timeout,
                        unsigned int frequency) {
  FakeQlk::instance().record(
      {"QLK_LANSerchDevice", {number, cardType, variety, timeout, frequency}, {txt(group), txt(name)}, {}});
  return FakeQlk::instance().result("QLK_LANSerchDevice") != 0;
}
void QLK_ClearCache() { FakeQlk::instance().record({"QLK_ClearCache", {}, {}, {}}); }
bool QLK_EnableHelp(bool on, int type, int extra) {
  FakeQlk::instance().record({"QLK_EnableHelp", {on, type, extra}, {}, {}});
  return FakeQlk::instance().result("QLK_EnableHelp") != 0;
}
bool QLK_SetHelpNBRNO(const void* list, int size) {
  auto* b = static_cast<const uint8_t*>(list);
  FakeQlk::instance().record(
      {"QLK_SetHelpNBRNO", {size}, {}, b && size > 0 ? std::vector<uint8_t>(b, b + size) : std::vector<uint8_t>{}});
  return FakeQlk::instance().result("QLK_SetHelpNBRNO") != 0;
}
bool QLK_SetNewNbr(const void* list, int size) {
  auto* b = static_cast<const uint8_t*>(list);
  FakeQlk::instance().record(
      {"QLK_SetNewNbr", {size}, {}, b && size > 0 ? std::vector<uint8_t>(b, b + size) : std::vector<uint8_t>{}});
  return FakeQlk::instance().result("QLK_SetNewNbr") != 0;
}
int QLK_GetHelpNBRNO(void* buffer, int* size) {
  auto& q = FakeQlk::instance();
  q.record({"QLK_GetHelpNBRNO", {size ? *size : -1}, {}, {}});
  if (!buffer || !size) return 0;
  std::lock_guard<std::mutex> lk(q.mu);
  int n = std::min(*size, int(q.helpList.size()));
  if (n > 0) std::memcpy(buffer, q.helpList.data(), size_t(n));
  *size = n;
  return n;
}
int QLK_WANGetChannelCountAll(const char* group, int number, int timeout) {
  FakeQlk::instance().record({"QLK_WANGetChannelCountAll", {number, timeout}, {txt(group)}, {}});
  return FakeQlk::instance().result("QLK_WANGetChannelCountAll");
}
int QLK_WANGetChannelCount(const char* group, int number, int timeout) {
  FakeQlk::instance().record({"QLK_WANGetChannelCount", {number, timeout}, {txt(group)}, {}});
  if (!group || !*group || number <= 0 || timeout <= 0) return 0;
  return FakeQlk::instance().result("QLK_WANGetChannelCount");
}
int QLK_SetLocalNetCard(const char* name) {
  FakeQlk::instance().record({"QLK_SetLocalNetCard", {}, {txt(name)}, {}});
  return FakeQlk::instance().result("QLK_SetLocalNetCard");
}
int QLK_StopHelp() {
  FakeQlk::instance().record({"QLK_StopHelp", {}, {}, {}});
  return FakeQlk::instance().result("QLK_StopHelp");
}
void QLK_DelHelpNBRNO(const char* group, int number) {
  FakeQlk::instance().record({"QLK_DelHelpNBRNO", {number}, {txt(group)}, {}});
}
void QLK_NoOp(int) { FakeQlk::instance().record({"QLK_NoOp", {}, {}, {}}); }
int QLK_SetMTU(int mtu) {
  FakeQlk::instance().record({"QLK_SetMTU", {mtu}, {}, {}});
  return mtu < 0 ? -1 : 0;
}
const char* QLK_GetSDKVersion() {
  FakeQlk::instance().record({"QLK_GetSDKVersion", {}, {}, {}});
  return FakeQlk::kVersion;
}
int QLK_GetPeerInfo(int ch, STPEERINFO* info) {
  auto& q = FakeQlk::instance();
  q.record({"QLK_GetPeerInfo", {ch}, {}, {}});
  if (!info) return 0;
  info->nVer = q.peerVersion;
  info->uchPeerFlagB = q.peerFlag5;
  return 1;
}
}
