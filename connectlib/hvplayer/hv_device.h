// One device of the old engine: its links (each a transport and a CConnectionData with the link's
// protocol state and send queues), its play, direct transmit and AP-mode exchanges and its play servers.
// Engine thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "connectlib/hvplayer/hv_msg.h"
#include "connectlib/hvplayer/tcp_transport.h"

class CHvDevice;

struct PlayReport {
  char nbrno[24] = {0};
  uint64_t startMs = 0;
  uint16_t answerMs = 0;
  uint16_t firstFrameMs = 0;
  std::string answerOps;
  uint16_t switchMs = 0;
  std::string switchOps;
  uint32_t durationMs = 0;
};

struct PlayServer {
  std::string host;
  std::list<int> ports;
  std::string letters;
};

std::string joinLetters(const std::set<std::string>& letters);

class CConnectionData {
 public:
  CConnectionData(CHvDevice* device, CConnection* connection, const std::string& host, uint32_t port,
                  const std::set<std::string>& letters);
  ~CConnectionData();

  // Each refuses (-1, logged) a message longer than the link's send buffer.
  int queueNormalData(hvbytes msg);
  int queueMediaData(hvbytes msg);
  int queueControl(hvbytes block);
  void reportPlayInfo(hvbytes block);
  void nextMessage(uint8_t* buffer, int* length);

  void startLogin();
  void answerInboundLogin();
  void sendListenAddress();
  int sendPlayRequest(uint32_t hplayer, int needMedia, const std::string& user, const std::string& password);
  void sendCancel(uint32_t hplayer);
  void sendOrderMedia();
  void sendUnorderMedia();
  int sendDirectTransmit(uint32_t id, const uint8_t* data, int len, const std::string& user,
                         const std::string& password);
  int sendApWifiConfig(uint32_t id, const uint8_t* data, int len, const std::string& user, const std::string& password);
  void requestFunctionProperty();
  // Returns 1 when the link must end.
  int handleMessage(uint8_t type, uint32_t headWord, const uint8_t* msg, int len);

  bool isRelayLink() const;
  bool isLocalLink() const;
  void p2pStep();
  void determineNatType();
  void setNatType(uint32_t address, uint32_t code);

  CHvDevice* device;
  CConnection* connection;
  uint32_t externalAddress = 0;
  uint16_t externalPort = 0;
  uint32_t natTestAddress = 0;
  uint16_t natTestPort = 0;
  uint32_t natType = 0;
  uint32_t delayCount = 0;
  uint8_t loggedIn = 0;
  uint8_t listenAnnounced = 0;  // this link told the device about the phone's listener
  uint8_t firstIFramePending = 0;
  std::string serverHost;
  uint32_t serverPort = 0;
  std::set<std::string> letters;
  uint64_t createdMs = 0;
  uint8_t heartbeatAllowed = 0;
  uint8_t heartbeatNumber = 0;
  uint64_t heartbeatSentMs = 0;
  uint32_t rtt = 100;
  int fileBytes = 0;

 private:
  bool deliverable() const;
  void readLoginProperty(const std::string& text);
  void onHeartbeatAnswer();
  void deliver(int type, const uint8_t* data, uint32_t len, uint64_t ts, int flag);
  int cid() const { return static_cast<int>(connection->connectId); }

  std::deque<hvbytes> normalQueue_;
  std::deque<hvbytes> mediaQueue_;
  std::deque<hvbytes> controlQueue_;
};

class CHvDevice : public CNetCb {
 public:
  explicit CHvDevice(const std::string& nbrno);
  ~CHvDevice() override;

  void onAccept(CAcceptor*, CConnection*) override {}
  void onConnect(CConnector* connector, CConnection* connection) override;
  int onRead(CConnection* connection, const uint8_t* data, int length) override;
  void onWritable(CConnection* connection, uint8_t* buffer, int* length) override;
  void onClose(CConnection* connection) override;

  int requestPlay(uint32_t hplayer, uint32_t flag, const std::string& user, const std::string& password);
  void stopPlay();
  void orderMedia();
  void unorderMedia();
  void pushNormalData(hvbytes msg);
  void pushMediaData(hvbytes msg);
  int directTransmit(uint32_t id, const uint8_t* data, int len, const std::string& user, const std::string& password);
  void configWifiInApMode(uint32_t id, const uint8_t* data, int len, const std::string& user,
                          const std::string& password);
  void connectAp();
  void adoptInbound(CConnection* connection);
  void destroy();
  bool hasP2pConnection() const;
  int takeReport(const hvbytes& message);
  CConnectionData* findConnectionData(uint32_t connectId) const;
  void setNatType(uint32_t address, uint32_t natType);

  // Timer steps.
  void flushConnections();
  void checkConnections();
  void checkStartPlay();
  void checkP2p();

  // From link message handling.
  int onPlayAnswer(CConnectionData* cd, uint32_t hplayer, int result);
  void onFirstIFrame();
  void onLoggedIn(CConnectionData* cd);
  void onFunctionProperty(uint32_t connectId, const uint32_t w[4], const std::string& text);
  void onSwitchAnswer(uint32_t hplayer, int result);

  // Play servers.
  int parsePlayAddr(const std::string& text);
  void printPlayAddr();
  bool isServerSkipped(const std::string& host, const std::string& letters) const;
  void connectPlayServers();
  bool needsLookup() const;
  bool addressKnown(const std::string& host) const;
  void onNewRelayServers(const std::vector<hv_relay_entry>& records);
  void onUpnpAddr(uint32_t address, uint16_t port);
  void requeueAddresses();

  // True while nothing started by this device can still call it back.
  bool quiescent() const { return connectors.empty() && connections.empty(); }

  std::string nbrno;
  bool hasProperty = false;
  uint32_t property[4] = {0, 0, 0, 0};
  int iterating = 0;
  std::map<CConnection*, CConnectionData*> connections;
  std::set<CConnector*> connectors;
  uint32_t dct = 0x100;
  uint32_t hplayer = 0xFFFFFFFFu;
  uint32_t needMedia = 0;
  uint64_t startMs = 0;
  uint8_t starting = 0;
  std::set<CConnection*> requested;
  std::map<CConnection*, uint32_t> delays;
  CConnection* current = nullptr;
  std::string playUser, playPassword;
  uint64_t lookVideoMs = 0;
  PlayReport report;
  uint8_t dtSent = 0;
  uint32_t dtId = 0xFFFFFFFFu;
  hvbytes dtData;
  uint64_t dtMs = 0;
  CConnection* dtConn = nullptr;
  std::string dtUser, dtPassword;
  uint8_t apMode = 0;
  uint8_t apSent = 0;
  uint32_t apId = 0xFFFFFFFFu;
  hvbytes apData;
  uint64_t apMs = 0;
  std::string apUser, apPassword;
  std::list<PlayServer> tcpPlayServers, udpPlayServers;
  uint8_t destroyed = 0;

 private:
  void resetPlay();
  void queueRequest(CConnection* c, CConnectionData* cd);
  CConnectionData* bestLink() const;
  void endDirectTransmit(int flag);
  void handleDirectTransmitAnswer(CConnection* c, const uint8_t* msg, int len);
  void handleApAnswer(const uint8_t* msg, int len);
  void dropLink(CConnection* c);
  void finishReport();
};
