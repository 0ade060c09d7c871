#include "BizAccSDK/BizAccApi.h"

#include "BizAccSDK/BizAccCore.h"

namespace {
// One initialisation per process; BizAccTerm does not lower it.
CBizCpBase g_initCount;
BizAccCallbacks g_callbacks;  // the client's own copy, written before the network thread starts

void ForwardLog(unsigned /*level*/, const char* line, void* /*context*/) {
  if (g_callbacks.OnLog) g_callbacks.OnLog("", line);
}
}  // namespace

int BizAccInit(int32_t platform, int32_t extra, int32_t appid, const BizAccCallbacks* callbacks, const char* logDir,
               const char* configPath, void* userData) {
  CBizAccCore* core = CBizAccCore::GetInstance();
  if (!core) return -1;
  if (g_initCount.AddRef() > 1) {
    g_initCount.Release();
    core->Log().Printf(3, "[LIB]BizAccInit reinit");
    return -5;
  }
  g_callbacks = callbacks ? *callbacks : BizAccCallbacks{};
  CBizCpLogFileEx& log = core->Log();
  log.SetLevel(3);
  log.SetPeriod(2);
  log.SetPrefix("bizacc");
  log.SetDir(logDir ? logDir : "");
  if (g_callbacks.OnLog) log.SetCallback(&ForwardLog);
  if (!core->CoreInit(platform, extra, appid, &g_callbacks, userData, logDir ? logDir : "",
                      configPath ? configPath : "")) {
    g_initCount.Release();
    core->Log().Printf(3, "[LIB]CoreInit platform(%d) appid(%d) error", platform, appid);
    return -1;
  }
  return 0;
}

int BizAccTerm() {
  CBizAccCore* core = CBizAccCore::GetInstance();
  if (!core) return -1;
  core->CoreTerm();
  return 0;
}

int BizAccOnline(const char* user, const char* password, const char* token, const char* bundleId) {
  CBizAccCore* core = CBizAccCore::GetInstance();
  if (!core) return -1;
  return core->Online(user ? user : "", password ? password : "", token ? token : "", bundleId ? bundleId : "") ? 0
                                                                                                                : -1;
}

int BizAccExit() {
  CBizAccCore* core = CBizAccCore::GetInstance();
  if (!core) return -1;
  core->Exit();
  return 0;
}

int BizAccUpdatePushSwitch(int value) {
  CBizAccCore* core = CBizAccCore::GetInstance();
  if (!core) return -1;
  return core->UpdatePushSwitch(value) ? 0 : -1;
}

int BizAccSendPush(int type, uint32_t length, const void* data) {
  CBizAccCore* core = CBizAccCore::GetInstance();
  if (!core) return -1;
  return core->SendPush(type, length, data) ? 0 : -1;
}

int BizAccTriggerReconnect() {
  CBizAccCore* core = CBizAccCore::GetInstance();
  if (!core) return -1;
  core->NetTriggerReconnect();
  return 0;
}
