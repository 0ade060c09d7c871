// The device adapter layer: one adapter per device library behind one set of operations, a map from
// connection identifier to the adapter that made it, static functions routed by code, and the table of
// callbacks through which every adapter reports upwards.
#pragma once

#include <cstdarg>
#include <functional>

#include "QLKPlayerSDK/HVPlayerTypes.h"

class CDevWrapBase {
 public:
  virtual ~CDevWrapBase() = default;
  virtual int init(int /*localPort*/, const char* /*sdkDir*/, int /*reserved*/, int /*oemId*/, int /*reserved2*/) {
    return 0;
  }
  virtual int create(const HVDevInfo* /*dev*/) { return 0; }
  virtual int start(int /*id*/) { return 0; }
  virtual int unorder() { return 0; }
  virtual int order() { return 0; }
  virtual int end(int /*id*/) { return 0; }
  virtual int destory(int /*id*/) { return 0; }
  virtual void release() {}
  virtual int sendData(int /*id*/, int /*type*/, const uint8_t* /*data*/, int /*len*/) { return 0; }
  virtual int sendCmd(int /*id*/, int /*type*/, const uint8_t* /*data*/, int /*len*/) { return 0; }
  virtual int callPlayerFun(int /*id*/, int /*code*/, va_list /*ap*/) { return 0; }
};

int DevAdapter_Init(const DevAdapterCallbacks* cbs, int localPort, const char* sdkDir, int reserved, int oemId,
                    int reserved2);
int DevAdapter_ReInit(int localPort, const char* sdkDir, int reserved, int oemId);
int DevAdapter_DeInit();
int DevAdapter_Create(const HVDevInfo* dev);
int DevAdapter_Start(int id);
int DevAdapter_SendData(int id, int type, const uint8_t* data, int len);
int DevAdapter_SendCmd(int id, int type, const uint8_t* data, int len);
int DevAdapter_End(int id);
int DevAdapter_Destory(int id);
int DevAdapter_CallPlayerFun(int id, int code, ...);
int DevAdapter_CallStaticFun(int code, ...);
int DevAdapter_VCallStaticFun(int code, va_list ap);

// Whether a player still holds `id` (from its create to its destroy).
bool DevAdapter_IdInUse(int32_t id);
// The identifier after `*last` in `range` that neither `taken` nor a live player holds; past the range's end
// the count starts again at its first identifier. -1 (and `*last` unchanged) when every one is held. The
// caller serialises the calls of one range.
int32_t DevAdapter_NextFreeId(int32_t* last, HVIdRange range, const std::function<bool(int32_t)>& taken);

// Forwarders through which adapters and the local and cloud players raise events.
void DevAdapter_OnConnect(int32_t id, HVConnectInfo* info);
void DevAdapter_OnStream(int32_t id, HVFrame* frame);
void DevAdapter_OnNormalData(int32_t type, int32_t id, int32_t flag, uint8_t* data, int32_t len);
void DevAdapter_OnPlay(int32_t id, int32_t playType, HVFrame* frame, const char* progress);
void DevAdapter_OnDownload(int32_t id, int32_t dlType, int32_t kind, uint8_t* data, int32_t len, int32_t extra);
void DevAdapter_OnFrameText(HV_CALLBACK_TYPE type, int32_t id, int32_t param, const uint8_t* text, int32_t len);
