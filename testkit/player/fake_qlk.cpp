#include "testkit/player/fake_qlk.h"

#include <algorithm>
#include <cstring>

namespace {
using ConnectCB = void (*)(int, int, const char*, int, int, void*);
using NormalCB = void (*)(int, int, const uint8_t*, int);
using CheckCB = void (*)(int, const char*, int);
using ChatCB = void (*)(int, int, const uint8_t*, int);
using TextCB = void (*)(int, int, const uint8_t*, int);
using DownloadCB = void (*)(int, int, const uint8_t*, int, int);
using PlayCB = void (*)(int, int, const uint8_t*, int, int, int, int, int64_t, int);

std::string txt(const char* s) { return s ? s : "<null>"; }
void put32(std::vector<uint8_t>& v, size_t off, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[off + i] = uint8_t(x >> (8 * i));
}
void put16(std::vector<uint8_t>& v, size_t off, uint16_t x) {
  v[off] = uint8_t(x);
  v[off + 1] = uint8_t(x >> 8);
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
}
int FakeQlk::result(const std::string& name) {
  std::lock_guard<std::mutex> lk(mu);
  auto it = results.find(name);
  return it == results.end() ? 1 : it->second;
}
namespace {
using LanCB = void (*)(tk::LanDevice);
using BcCB = void (*)(const uint8_t*, int, const char*, int, int);
template <typename F>
F slot(void* FakeQlk::*member) {
  auto& q = FakeQlk::instance();
  std::lock_guard<std::mutex> lk(q.mu);
  return reinterpret_cast<F>(q.*member);
}
}  // namespace
bool FakeQlk::queryDevice(const LanDevice& d) {
  auto f = slot<LanCB>(&FakeQlk::queryCb);
  if (f) f(d);
  return f != nullptr;
}
bool FakeQlk::lanDevice(const LanDevice& d) {
  auto f = slot<LanCB>(&FakeQlk::lanCb);
  if (f) f(d);
  return f != nullptr;
}
bool FakeQlk::broadcast(const std::vector<uint8_t>& data, const char* ip, int port, int type) {
  auto f = slot<BcCB>(&FakeQlk::broadcastCb);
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
  if (auto f = cb<ConnectCB>(0)) f(ch, status, text.c_str(), 0, int(text.size()), nullptr);
}
void FakeQlk::normalData(int ch, int type, const std::vector<uint8_t>& d) {
  if (auto f = cb<NormalCB>(1)) f(ch, type, d.data(), int(d.size()));
}
void FakeQlk::checkResult(int ch, const char* text, int size) {
  if (auto f = cb<CheckCB>(2)) f(ch, text, size);
}
void FakeQlk::chatData(int ch, int t, const std::vector<uint8_t>& d) {
  if (auto f = cb<ChatCB>(3)) f(ch, t, d.data(), int(d.size()));
}
void FakeQlk::textData(int ch, int t, const std::vector<uint8_t>& d) {
  if (auto f = cb<TextCB>(4)) f(ch, t, d.data(), int(d.size()));
}
void FakeQlk::download(int ch, int t, const std::vector<uint8_t>& d, int len) {
  if (auto f = cb<DownloadCB>(5)) f(ch, t, d.data(), int(d.size()), len);
}
void FakeQlk::playData(int ch, int t, const std::vector<uint8_t>& d, int count, int64_t time, int seq) {
  if (auto f = cb<PlayCB>(6)) f(ch, t, d.empty() ? nullptr : d.data(), int(d.size()), 0, 0, count, time, seq);
}

std::vector<uint8_t> classicStreamHeader(uint8_t family, uint32_t w, uint32_t h, bool vuz, uint16_t vcodec,
                                         uint16_t num, uint16_t den, uint16_t atype, uint16_t rate, bool vi) {
  std::vector<uint8_t> v(vuz ? 96 : 40, 0);
  v[0] = 0;
  v[2] = 'Q';
  v[3] = 'L';
  v[4] = 'S';
  v[5] = family;
  put32(v, 6, w);
  put32(v, 10, h);
  put32(v, 26, 0x12345678);
  if (vuz) {
    v[34] = 'V';
    v[35] = 'U';
    v[36] = 'Z';
    put16(v, 40, vcodec);
    put16(v, 50, num);
    put16(v, 52, den);
    put16(v, 54, atype);
    put16(v, 56, rate);
    put16(v, 58, 1);
    put16(v, 60, 16);
    v[69] = vi ? 1 : 0;
  }
  return v;
}

std::vector<uint8_t> qlsPrefixed(const std::vector<uint8_t>& payload, int kind, int lengthField) {
  std::vector<uint8_t> v(8 + payload.size());
  v[0] = 'Q';
  v[1] = 'L';
  v[2] = 'S';
  uint32_t len = lengthField < 0 ? uint32_t(payload.size()) : uint32_t(lengthField);
  put32(v, 4, uint32_t(kind & 0xF) | ((len & 0xFFFFF) << 4));
  if (!payload.empty()) std::memcpy(v.data() + 8, payload.data(), payload.size());
  return v;
}

std::vector<uint8_t> textPacket(int type, int count, int id, int32_t et, int32_t e1, int32_t e2, int32_t e3,
                                const std::vector<uint8_t>& text) {
  std::vector<uint8_t> v(20 + text.size(), 0);
  uint32_t w = uint32_t(type & 0x1F) | (uint32_t(count & 0xFF) << 5) | (uint32_t(id & 0xFF) << 13) |
               (uint32_t(text.size() & 0x7FF) << 21);
  put32(v, 0, w);
  put32(v, 4, uint32_t(et));
  put32(v, 8, uint32_t(e1));
  put32(v, 12, uint32_t(e2));
  put32(v, 16, uint32_t(e3));
  if (!text.empty()) std::memcpy(v.data() + 20, text.data(), text.size());
  return v;
}

}  // namespace tk

using tk::FakeQlk;
using tk::QlkCall;

extern "C" {
int QLK_InitSDK(int localPort, const char* sdkDir, void*, int oemId) {
  FakeQlk::instance().record({"QLK_InitSDK", {localPort, oemId}, {txt(sdkDir)}, {}});
  return FakeQlk::instance().initResult;
}
void QLK_RegisterCallBack(ConnectCB a, NormalCB b, CheckCB c, ChatCB d, TextCB e, DownloadCB f, PlayCB g) {
  auto& q = FakeQlk::instance();
  q.record({"QLK_RegisterCallBack", {}, {}, {}});
  std::lock_guard<std::mutex> lk(q.mu);
  void* v[7] = {reinterpret_cast<void*>(a), reinterpret_cast<void*>(b), reinterpret_cast<void*>(c),
                reinterpret_cast<void*>(d), reinterpret_cast<void*>(e), reinterpret_cast<void*>(f),
                reinterpret_cast<void*>(g)};
  for (int i = 0; i < 7; ++i)
    if (v[i] || i != 0) q.cbs[i] = v[i];
}
int QLK_Connect(int kind, int ch, int dch, const char* ip, int port, const char* user, const char* pwd, int number,
                const char* group, bool local, int turn, int ctype, bool direct) {
  FakeQlk::instance().record({"QLK_Connect",
                              {kind, ch, dch, port, number, local, turn, ctype, direct},
                              {txt(ip), txt(user), txt(pwd), txt(group)},
                              {}});
  return 0;
}
int QLK_ConnectIP(int ch, int dch, const char* ip, int port, int video) {
  FakeQlk::instance().record({"QLK_ConnectIP", {ch, dch, port, video}, {txt(ip)}, {}});
  return 0;
}
int QLK_ConnectNBR1(int ch, int dch, int number, const char* group, int video) {
  FakeQlk::instance().record({"QLK_ConnectNBR1", {ch, dch, number, video}, {txt(group)}, {}});
  return 0;
}
int QLK_SetUserConnectData(const uint8_t* data, int len) {
  FakeQlk::instance().record({"QLK_SetUserConnectData", {len}, {}, std::vector<uint8_t>(data, data + len)});
  return 1;
}
int QLK_DisConnect(int ch) {
  FakeQlk::instance().record({"QLK_DisConnect", {ch}, {}, {}});
  return 0;
}
void QLK_ReleaseSDK() { FakeQlk::instance().record({"QLK_ReleaseSDK", {}, {}, {}}); }
int QLK_SendData(int ch, int type, const uint8_t* data, int len) {
  FakeQlk::instance().record({"QLK_SendData",
                              {ch, type, len},
                              {},
                              data && len > 0 ? std::vector<uint8_t>(data, data + len) : std::vector<uint8_t>{}});
  return -7;
}
int QLK_SendCMD(int ch, int type, const uint8_t* data, int len) {
  FakeQlk::instance().record({"QLK_SendCMD",
                              {ch, type, len},
                              {},
                              data && len > 0 ? std::vector<uint8_t>(data, data + len) : std::vector<uint8_t>{}});
  return FakeQlk::instance().sendCmdResult;
}
void QLK_EnableLog(bool on) { FakeQlk::instance().record({"QLK_EnableLog", {on}, {}, {}}); }
int QLK_QueryDevice(const char* list, int count, int timeout, tk::LanCB cb) {
  auto& q = FakeQlk::instance();
  q.record({"QLK_QueryDevice", {count, timeout}, {txt(list)}, {}});
  if (timeout <= 0) return 0;
  std::lock_guard<std::mutex> lk(q.mu);
  q.queryCb = reinterpret_cast<void*>(cb);
  return 1;
}
bool QLK_StartLANSerchServer(int localPort, int devicePort, tk::LanCB cb, const char* ip, int mode) {
  auto& q = FakeQlk::instance();
  q.record({"QLK_StartLANSerchServer", {localPort, devicePort, mode}, {txt(ip)}, {}});
  std::lock_guard<std::mutex> lk(q.mu);
  q.lanCb = reinterpret_cast<void*>(cb);
  return true;
}
void QLK_StopLANSerchServer() { FakeQlk::instance().record({"QLK_StopLANSerchServer", {}, {}, {}}); }
bool QLK_StartBroadcastServer(int localPort, int devicePort, tk::BcCB cb) {
  auto& q = FakeQlk::instance();
  q.record({"QLK_StartBroadcastServer", {localPort, devicePort}, {}, {}});
  std::lock_guard<std::mutex> lk(q.mu);
  q.broadcastCb = reinterpret_cast<void*>(cb);
  return true;
}
void QLK_StopBroadcastServer() { FakeQlk::instance().record({"QLK_StopBroadcastServer", {}, {}, {}}); }
bool QLK_SendBroadcast(const uint8_t* data, int size, const char* ip, int port) {
  FakeQlk::instance().record({"QLK_SendBroadcast",
                              {size, port},
                              {txt(ip)},
                              data && size > 0 ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>{}});
  return FakeQlk::instance().result("QLK_SendBroadcast") != 0;
}
bool QLK_LANSerchDevice(const char* group, int number, int cardType, int variety, const char* name, int timeout,
                        unsigned frequency) {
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
int QLK_SetMTU(int mtu) {
  FakeQlk::instance().record({"QLK_SetMTU", {mtu}, {}, {}});
  return mtu < 0 ? -1 : 0;
}
const char* QLK_GetSDKVersion() {
  FakeQlk::instance().record({"QLK_GetSDKVersion", {}, {}, {}});
  return FakeQlk::kVersion;
}
int QLK_GetPeerInfo(int ch, uint8_t* record) {
  auto& q = FakeQlk::instance();
  q.record({"QLK_GetPeerInfo", {ch}, {}, {}});
  int32_t v = q.peerVersion;
  std::memcpy(record, &v, 4);
  record[5] = q.peerFlag5;
  return 1;
}
}
