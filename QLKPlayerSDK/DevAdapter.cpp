#include "QLKPlayerSDK/DevAdapter.h"

#include <map>
#include <mutex>

#include "QLKPlayerSDK/adapters.h"
#include "QLKPlayerSDK/utils/hvlog.h"

namespace {
std::mutex g_mapMutex;
std::map<int, CDevWrapBase*> g_map;
DevAdapterCallbacks g_cbs;
CDevWrapBase* g_classic = nullptr;
CDevWrapBase* g_relay = nullptr;
CDevWrapBase* g_connect = nullptr;

CDevWrapBase* lookup(int id) {
  std::lock_guard<std::mutex> lk(g_mapMutex);
  auto it = g_map.find(id);
  return it == g_map.end() ? nullptr : it->second;
}
}  // namespace

bool DevAdapter_IdInUse(int32_t id) {
  std::lock_guard<std::mutex> lk(g_mapMutex);
  return g_map.count(id) != 0;
}

int32_t DevAdapter_NextFreeId(int32_t* last, HVIdRange range, const std::function<bool(int32_t)>& taken) {
  int64_t span = int64_t(range.last) - range.first + 1;
  int32_t id = *last;
  for (int64_t i = 0; i < span; ++i) {
    id = id < range.first || id >= range.last ? range.first : id + 1;
    if ((taken && taken(id)) || DevAdapter_IdInUse(id)) continue;
    *last = id;
    return id;
  }
  return -1;
}

int DevAdapter_Init(const DevAdapterCallbacks* cbs, int localPort, const char* sdkDir, int reserved, int oemId,
                    int reserved2) {
  if (cbs) g_cbs = *cbs;
  if (!g_classic) g_classic = newClassicAdapter();
  if (!g_relay) g_relay = newRelayAdapter();
  if (!g_connect) g_connect = newConnectAdapter();
  if (g_classic) g_classic->init(localPort, sdkDir, reserved, oemId, reserved2);
  if (g_relay) g_relay->init(localPort, sdkDir, reserved, oemId, reserved2);
  int r = g_connect ? g_connect->init(localPort, sdkDir, reserved, oemId, reserved2) : 0;
  HV_INFO("inti success.");
  return r == -1 ? -4 : r;
}

int DevAdapter_ReInit(int localPort, const char* sdkDir, int reserved, int oemId) {
  if (!g_classic) return -1;
  int r = g_classic->init(localPort, sdkDir, reserved, oemId, 0);
  return r == -1 ? -2 : r;
}

int DevAdapter_DeInit() {
  if (!g_classic && !g_relay && !g_connect) return -1;
  for (CDevWrapBase* a : {g_classic, g_relay, g_connect})
    if (a) a->release();
  return 0;
}

int DevAdapter_Create(const HVDevInfo* dev) {
  if (!dev) return -1;
  HV_INFO("dev->devType:%d", dev->devType);
  CDevWrapBase* a = nullptr;
  switch (dev->devType) {
    case HV_DEV_CLASSIC:
      a = g_classic;
      break;
    case HV_DEV_VANTREL:
      a = g_relay;
      break;
    case HV_DEV_CONNECTLIB:
      a = g_connect;
      break;
    default:
      break;
  }
  int r = -1;
  if (a) {
    r = a->create(dev);
    // Only identifiers are entered; refusals (small negatives, relay error codes) are not connections.
    if (r > 0 && (dev->devType != HV_DEV_VANTREL || r >= 4096)) {
      std::lock_guard<std::mutex> lk(g_mapMutex);
      g_map[r] = a;
    }
  }
  HV_INFO("create success. adapterID:%d", r);
  return r;
}

#define HV_WITH_ADAPTER(id, call)  \
  CDevWrapBase* a = lookup(id);    \
  if (!a) {                        \
    HV_INFO("no adapterID's map"); \
    return -1;                     \
  }                                \
  int r = a->call;                 \
  HV_INFO("adapterID:%d", id);     \
  return r;

int DevAdapter_Start(int id) { HV_WITH_ADAPTER(id, start(id)) }
int DevAdapter_SendData(int id, int type, const uint8_t* data, int len) {
  HV_WITH_ADAPTER(id, sendData(id, type, data, len))
}
int DevAdapter_SendCmd(int id, int type, const uint8_t* data, int len) {
  HV_WITH_ADAPTER(id, sendCmd(id, type, data, len))
}
int DevAdapter_End(int id) { HV_WITH_ADAPTER(id, end(id)) }

int DevAdapter_Destory(int id) {
  CDevWrapBase* a = nullptr;
  {
    std::lock_guard<std::mutex> lk(g_mapMutex);
    auto it = g_map.find(id);
    if (it != g_map.end()) {
      a = it->second;
      g_map.erase(it);
    }
  }
  if (!a) {
    HV_INFO("no adapterID's map");
    return -1;
  }
  int r = a->destory(id);
  HV_INFO("adapterID:%d", id);
  return r;
}

int DevAdapter_CallPlayerFun(int id, int code, ...) {
  CDevWrapBase* a = lookup(id);
  if (!a) {
    HV_INFO("no adapterID's map");
    return -1;
  }
  va_list ap;
  va_start(ap, code);
  int r = a->callPlayerFun(id, code, ap);
  va_end(ap);
  HV_INFO("adapterID:%d", id);
  return r;
}

int DevAdapter_VCallStaticFun(int code, va_list ap) {
  HV_INFO("funcType:%d", code);
  if (code == 100 || code == 200) return -1;
  if (code < 100) return classicStaticFunc(code, ap);
  if (code < 200) return connectStaticFunc(code, ap);
  return relayStaticFunc(code, ap);
}

int DevAdapter_CallStaticFun(int code, ...) {
  va_list ap;
  va_start(ap, code);
  int r = DevAdapter_VCallStaticFun(code, ap);
  va_end(ap);
  return r;
}

void DevAdapter_OnConnect(int32_t id, HVConnectInfo* info) {
  if (g_cbs.connect) g_cbs.connect(id, info);
}
void DevAdapter_OnStream(int32_t id, HVFrame* frame) {
  if (g_cbs.stream) g_cbs.stream(id, 0, frame);
}
void DevAdapter_OnNormalData(int32_t type, int32_t id, int32_t flag, uint8_t* data, int32_t len) {
  if (g_cbs.normalData) g_cbs.normalData(type, id, flag, data, len);
}
void DevAdapter_OnPlay(int32_t id, int32_t playType, HVFrame* frame, const char* progress) {
  if (g_cbs.play) g_cbs.play(id, playType, frame, progress);
}
void DevAdapter_OnDownload(int32_t id, int32_t dlType, int32_t kind, uint8_t* data, int32_t len, int32_t extra) {
  if (g_cbs.download) g_cbs.download(id, dlType, kind, data, len, extra);
}
void DevAdapter_OnFrameText(HV_CALLBACK_TYPE type, int32_t id, int32_t param, const uint8_t* text, int32_t len) {
  if (g_cbs.frameText) g_cbs.frameText(type, id, param, text, len);
}
