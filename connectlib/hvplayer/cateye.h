// Cat-eye door viewers (numbers beginning with "C"): one TCP link per play to the viewer's media server,
// with its own 8-byte framing, login block, commands and data. Engine thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "connectlib/hvplayer/hv_msg.h"
#include "connectlib/hvplayer/tcp_transport.h"

class CHvPHDevice;

inline constexpr int CATEYE_HEAD = 8;
inline constexpr uint32_t CATEYE_KIND_CMD = 1;
inline constexpr uint32_t CATEYE_KIND_DATA = 0xFFFFFFFFu;
inline constexpr int CATEYE_LOGIN_SIZE = 210;

// Builds the 210-byte login block (also used by the fuzz target and the golden test).
hvbytes cateye_login_block(const std::string& nbrno, uint32_t playFlag, const std::string& userId,
                           const std::string& user, const std::string& password);

class CCatEyeLinkData {
 public:
  CCatEyeLinkData(CHvPHDevice* device, CConnection* connection, const std::string& host, int port);
  ~CCatEyeLinkData();

  void startLogin(uint32_t playFlag, const std::string& user, const std::string& password);
  void cancelRequest(uint32_t hplayer);
  void orderMedia();
  void unorderMedia();
  void queueNormal(hvbytes block);
  void queueMedia(hvbytes block);
  int handleMessage(uint32_t kind, const uint8_t* body, int length);
  void nextMessage(uint8_t* buffer, int* length);

  std::string linkId;
  CHvPHDevice* device;
  CConnection* connection;
  std::string serverHost;
  int serverPort = 0;
  uint64_t createdMs = 0;
  uint8_t heartbeatAllowed = 0;
  uint64_t heartbeatSentMs = 0;
  int state = 0;

 private:
  void handleCommand(const uint8_t* body, int length);
  void handleData(const uint8_t* body, int length);
  void connected(int flag, int reason);
  int cid() const { return static_cast<int>(connection->connectId); }

  std::deque<hvbytes> normalQueue_, mediaQueue_, controlQueue_;
};

class CHvPHDevice : public CNetCb {
 public:
  explicit CHvPHDevice(const std::string& nbrno);
  ~CHvPHDevice() override;

  void onAccept(CAcceptor*, CConnection*) override {}
  void onConnect(CConnector* connector, CConnection* connection) override;
  int onRead(CConnection* connection, const uint8_t* data, int length) override;
  void onWritable(CConnection* connection, uint8_t* buffer, int* length) override;
  void onClose(CConnection* connection) override;

  int parsePlayAddr(const std::string& text);
  bool needsLookup() const { return false; }
  int requestPlay(uint32_t hplayer, uint32_t flag, const std::string& user, const std::string& password);
  void stopPlay();
  void orderMedia();
  void unorderMedia();
  int pushNormalData(const uint8_t* bytes, int length, int offset);
  int pushMediaData(const uint8_t* bytes, int length, int offset);
  void checkStartPlay();
  void flush();
  void checkTimeout();
  void destroy();
  void clearStarting() { starting = 0; }
  bool quiescent() const { return connector == nullptr && connection == nullptr; }

  std::string nbrno;
  std::string mediaAddr;
  CConnector* connector = nullptr;
  CConnection* connection = nullptr;
  CCatEyeLinkData* linkData = nullptr;
  uint32_t hplayer = 0xFFFFFFFFu;
  uint32_t playFlag = 0;
  uint64_t startMs = 0;
  uint8_t starting = 0;
  std::string playUser, playPassword;
  uint8_t destroyed = 0;

 private:
  int connect();
  void dropLink();
};
