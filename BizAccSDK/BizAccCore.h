// The logic of the account session: reads the server list from the service-address file, logs in, keeps
// the session alive, notices when it went quiet, logs in again after a drop, answers the service's pushes,
// session updates and remote-login notices, and reports every outcome through BizAccCallbacks.
//
// Public operations may be called from any thread; hooks, handlers and callbacks run on the network thread.
// No callback runs under the core's lock.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "BizAccSDK/BizAccApi.h"
#include "BizAccSDK/BizAccNet.h"
#include "BizAccSDK/BizAccPacket.h"

// The host name that names the session's own entry in the service-address file (a setting).
void BizAccSetAccessHostName(const std::string& name);
std::string BizAccAccessHostName();

class CBizAccCore : public CBizAccNet {
 public:
  // The process's client, created on first use.
  static CBizAccCore* GetInstance();

  CBizAccCore();
  ~CBizAccCore() override;

  bool CoreInit(int32_t platform, int32_t extra, int32_t appid, const BizAccCallbacks* callbacks, void* userData,
                const std::string& logDir, const std::string& configPath);
  bool CoreTerm();
  bool Online(const std::string& user, const std::string& password, const std::string& token,
              const std::string& bundleId);
  bool Exit();
  bool UpdatePushSwitch(int value);
  bool SendPush(int type, size_t length, const void* bytes);
  bool ParaseXml();

  bool IsAuth();
  bool IsOnline();
  uint32_t KeepaliveSeconds();
  uint32_t ExpiresSeconds();

 protected:
  void ProcessData() override;
  void OnNetSendResult(CBizAccPacket* packet, bool sent) override;
  void OnNetTick() override;
  void OnNetConnectFail() override;
  void OnNetConnected() override;
  void OnNetClosed() override;
  int OnNetServerListEmpty() override;

 private:
  int ProcessStreamHeader();
  int ProcessStream();
  void Handle(CBizAccPacket* p);
  void ReOnline();
  bool PostAuthed(CBizAccPacket* p);
  bool SendOnline();
  bool SendTimeControl();
  bool SendAlive();
  uint16_t NextSidLocked() { return nextSid_++; }
  void ResetReceive();
  void ConnectEvent(uint8_t event);
  void Dropped(uint8_t event);
  void Respond(CBizAccPacket& response);

  std::mutex mu_;
  std::string user_, password_, token_, bundleId_;  // guarded by mu_
  bool auth_ = false;                               // guarded by mu_
  bool online_ = false;                             // guarded by mu_
  std::string configPath_;                          // guarded by mu_
  int32_t platform_ = -1, extra_ = 0, appid_ = 0;   // guarded by mu_
  void* userData_ = nullptr;
  uint32_t reloginInterval_ = 10;            // guarded by mu_
  uint32_t reloginIntervalMax_ = 60;         // guarded by mu_
  uint32_t expires_ = 500;                   // guarded by mu_
  uint32_t keepalive_ = 240;                 // guarded by mu_
  CBizCpTime lastAliveTime_, lastRecvTime_;  // guarded by mu_
  CBizCpTime lastReloginTime_{0};            // guarded by mu_
  uint16_t nextSid_ = 0;                     // guarded by mu_
  BizAccCallbacks callbacks_;                // written by CoreInit before the network thread starts
  CBizAccPacketFactory factory_;
  CBizAccPacketStreamer streamer_{factory_};
  // Network thread only.
  BizAccHeader header_;
  bool needHeader_ = true;
  bool streamError_ = false;
};
