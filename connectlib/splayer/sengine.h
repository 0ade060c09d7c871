// The new engine's objects on the engine thread: the engine object (devices, look-ups, listener, shared
// buffers, application callbacks) and the IP camera device with its per-connection data.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "connectlib/hv_types.h"
#include "connectlib/splayer/sconn.h"

namespace sp {

inline constexpr const char* kVersion = "2018070601";
inline constexpr const char* kPlatform = "ios";

// A message waiting on a connection; `id` is the hplayer for application data, else 0.
struct QMsg {
  uint32_t id = 0;
  uint8_t type = 0;
  Bytes bytes;
};

class SIpc;

struct SConnData {
  bool loggedIn = false, online = false, active = false;
  SIpc* device = nullptr;
  SConnection* conn = nullptr;
  Bytes leftover;
  Bytes unwritten;
  uint8_t myNet = 0;
  uint32_t myIp = 0;
  uint16_t myPort = 0;
  std::deque<QMsg> queue;
  bool hbAnswered = true;
  uint64_t lastHb = 0;
  uint32_t rtt = 100;
  std::string stats;
  int frames = 0;
  uint64_t created = 0, lastSwitchReq = 0;
  bool reportOutstanding = false;
};

// A request with bytes for the device: direct transmit or Wi-Fi settings in access-point mode.
struct SRequest {
  bool pending = false, sent = false;
  uint32_t hplayer = UINT32_MAX;
  Bytes data;
  uint64_t at = 0;
  SConnection* via = nullptr;
  std::string user, password;
};

// The IP camera; a PH device (type 4) is the same object with `ph` set: it is woken through its relay
// before it is asked to play and takes no access-point or direct-transmit requests.
class SIpc : public SNetHandler {
 public:
  SIpc(const std::string& nbrno, uint32_t type, bool ph = false);
  // One channel of an NVR: it plays under "<NVR number>_<nn>" while the NVR keeps the relay connection.
  SIpc(SIpc* nvr, int channel);
  ~SIpc() override;
  bool isNvr() const { return nvr_ == nullptr && type_ >= 5 && type_ <= 11; }
  // The channel object of an NVR, created on first use; `seed` copies the NVR's non-relay addresses.
  SIpc* channelFor(int channel, bool seed);
  const std::string& nbrno() const { return nbrno_; }
  uint32_t type() const { return type_; }
  bool hasConnections() const { return !conns_.empty(); }
  bool isHplayer(uint32_t hp) const;

  void startPlay(uint32_t hplayer, int flag, const std::string& user, const std::string& password, int channel = 0);
  void stopPlay(uint32_t hplayer);
  void orderMedia(bool order, uint32_t hplayer = UINT32_MAX);
  void sendData(QMsg m);
  bool sendDataOn(int connId, QMsg m);
  // A connection the device opened to the listener; true when the device takes it.
  bool mayAccept(uint32_t peerIp) const;
  void acceptConnection(SConnection* c);
  int sendReport(const uint8_t* data, int len);
  void remove();
  void reinitAfterUnlock();
  void onTick200();
  void onTick50();
  void onTick5000();
  void onTick150();
  void closeConnection(SConnection* c);
  void configWifi(uint32_t hplayer, const Bytes& data, const std::string& user, const std::string& password);
  int directTransmit(uint32_t hplayer, const Bytes& data, const std::string& user, const std::string& password);
  void startAp(int channel = 0);

  bool setRelayAddress(const SAddr& a);
  void eraseRelayAddress();
  std::string relayAddressText() const;
  bool hasRelayAddress() const;
  const std::list<SAddr>& addresses() const { return addrs_; }

  void onConnectResult(SConnector* ctor, SConnection* c) override;
  void onReadable(SConnection* c) override;
  void onClosed(SConnection* c) override;

 private:
  int readConnection(SConnData* cd);
  int handleMessage(SConnData* cd, uint8_t type, const uint8_t* m, int size);
  void onLoginAnswer(SConnData* cd, const uint8_t* m, int size, int* rc);
  void onPlayAnswer(SConnData* cd, const uint8_t* m, int size);
  void onSwitch(SConnData* cd, const uint8_t* m, int size);
  void onRequestAnswer(SConnData* cd, uint8_t type, const uint8_t* m, int size);
  void deliverMedia(SConnData* cd, uint8_t type, const uint8_t* m, int size);
  void mergeNewAddresses(const std::vector<SAddr>& list);
  void startConnector(const SAddr& a, const char* what);
  void computeDelays();
  void sendDuePlayRequests();
  void becomeCurrent(SConnData* cd);
  void clearPlay();
  void checkSwitch();
  void queue(SConnData* cd, Bytes bytes, uint32_t id = 0, uint8_t type = 0);
  void flush(SConnData* cd);
  void sendLogin(SConnData* cd);
  bool sendRequest(SRequest* r, uint8_t type);
  SConnData* bestConnection();
  SConnData* dataOf(SConnection* c);
  SIpc* channelByHplayer(uint32_t hp) const;
  bool anyConnOrPending(bool (*pred)(const SAddr&)) const;
  void startRudp(uint64_t now);
  int offerRoute(const uint8_t* m, int size);

  uint32_t type_;
  std::string nbrno_;
  uint32_t hplayer_ = UINT32_MAX;
  std::list<SAddr> addrs_;
  std::map<SConnection*, SConnData*> conns_;
  std::set<SConnector*> pending_;
  std::map<int, SConnection*> ids_;
  uint64_t lastLan_ = 0, lastRelay_ = 0, lastNormal_ = 0;
  uint32_t wantMedia_ = 0;
  uint64_t playStart_ = 0, sameDelay_ = 0, otherDelay_ = 0, relayDelay_ = 0;
  std::set<SConnection*> requested_;
  bool waiting_ = false;
  SConnection* current_ = nullptr;
  SConnection* switchTarget_ = nullptr;
  std::deque<QMsg> switchQueue_;
  bool deferredCancel_ = false;
  std::string user_, password_;
  SRequest ap_, dt_;
  uint32_t peerRudpType_ = 0;
  bool rudpFirst_ = true;  // the first port-guessing attempt waits for no current connection
  uint64_t lastRudp_ = 0;
  bool removed_ = false;
  bool ph_ = false;
  bool wakeSent_ = false;
  uint64_t onlineAt_ = 0;  // PH: when the device was last seen online (0 = not since the play began)
  SIpc* nvr_ = nullptr;    // set on an NVR channel: its NVR, which owns it
  int channel_ = -1;
  std::map<int, SIpc*> channels_;  // on an NVR: its channels by index
};

}  // namespace sp

namespace sp {

class SDeviceListener;
class SLookup;

struct Report {
  Bytes bytes;  // first byte is the report kind
  int connId = -1;
};

// The engine object: one for the process, touched on the engine thread only (apart from start).
struct Player {
  std::string userId = "guest";
  std::string clientId;
  std::string dir;
  hv_connected_cb connected = nullptr;
  hv_data_cb data = nullptr;
  hv_disconnected_cb disconnected = nullptr;
  SDeviceListener* listener = nullptr;
  std::map<std::string, SIpc*> devices;
  SLookup* typeLookup = nullptr;
  SLookup* relayLookup = nullptr;
  // 1 while the phone talks to a device in access-point mode (on the device's own Wi-Fi): the look-ups that
  // need the Internet are held, and run again at once when it ends.
  bool apMode = false;
  void setApMode(bool on);
  uint64_t lastTypeDone = 0, lastRelayDone = 0;
  std::set<std::string> relayWaiting;
  std::set<std::string> upgraded;
  std::list<Report> reports;
  // Room for the longest message a connection may carry: a head and a 512000-byte body.
  Bytes readBuf = Bytes(kMaxBody + kHeadSize);

  SIpc* findDevice(const std::string& nbrno);
  // Also resolves "<NVR number>_<nn>" to the NVR, with the channel index in `channel` (0 otherwise).
  SIpc* findDevice(const std::string& nbrno, int* channel);
  SIpc* findDeviceByHplayer(uint32_t hp);
  void requestRelayAddress(const std::string& nbrno);
  // One look-up carries every number given (or they wait together for the running one).
  void requestRelayAddresses(const std::vector<std::string>& numbers);
  void queueReport(const Bytes& b);
  void reportAnswered(int connId);
  uint16_t listenerPort() const;
  bool started = false;
  bool ended = false;  // splayer_end ran: the engine does not start again in this process
  pthread_t engine{};  // the engine thread, joined by splayer_end
};
Player& player();

// The application callbacks, called with no lock held.
void notifyConnected(uint32_t hp, int flag, int reason);
void notifyData(uint32_t hp, int type, const uint8_t* data, uint32_t len, uint64_t ts, int flag);
void notifyDisconnected(uint32_t hp);

}  // namespace sp
