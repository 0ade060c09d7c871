// The account session client's flat function interface: seven functions over one process-wide client and a
// table of nine callbacks given once to BizAccInit. Results: 0 success, -1 failure, -5 repeated start.
// Every request is queued; answers arrive later through the callbacks on the client's network thread
// (OnLog: on the thread that logs).
#pragma once
#include <cstdint>

enum : uint8_t {
  BIZ_ACC_EVENT_CONNECTED = 1,
  BIZ_ACC_EVENT_DISCONNECTED = 2,
  BIZ_ACC_EVENT_CONNECT_FAILED = 3,
  BIZ_ACC_EVENT_CONNECT_REFRESH = 4,
};

struct BizAccCallbacks {
  void (*OnLoginResult)(uint8_t mode, uint8_t result, const char* session, const char* brandSession,
                        void* userData) = nullptr;
  void (*OnSessionUpdate)(const char* session, void* userData) = nullptr;
  // For event 4 only, 0 asks the client to read its configuration file again.
  int (*OnConnectEvent)(uint8_t event, const char* host, uint32_t hostLength, void* userData) = nullptr;
  // `data` is zero-terminated.
  void (*OnServerPush)(uint8_t type, const uint8_t* data, uint32_t length, void* userData) = nullptr;
  void (*OnPushResp)(uint8_t status, void* userData) = nullptr;
  // Gets an empty text and the finished log line; runs on the logging thread under the log's lock.
  void (*OnLog)(const char* empty, const char* line) = nullptr;
  void (*OnPushSwitchResp)(uint8_t result, uint8_t value, void* userData) = nullptr;
  void (*OnRemoteLogin)(uint8_t kind, const char* text, uint16_t value, void* userData) = nullptr;
  void (*OnTokenResp)(uint8_t result, void* userData) = nullptr;
};

int BizAccInit(int32_t platform, int32_t extra, int32_t appid, const BizAccCallbacks* callbacks, const char* logDir,
               const char* configPath, void* userData);
int BizAccTerm();
int BizAccOnline(const char* user, const char* password, const char* token, const char* bundleId);
int BizAccExit();
int BizAccUpdatePushSwitch(int value);
int BizAccSendPush(int type, uint32_t length, const void* data);
int BizAccTriggerReconnect();
