// The old engine's player: one process-wide object behind the hvplayer_* functions. It owns the device
// objects, drives them from the net engine's timers, asks the look-up server for addresses, sends play
// reports and serves the links of all devices (listener logins, p2p attempt gating, NAT results).
// Everything but the hvplayer_* entry points runs on the engine thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "connectlib/hv_types.h"
#include "connectlib/hvplayer/hv_msg.h"
#include "connectlib/hvplayer/tcp_transport.h"

class CConnectionData;
class CHvDevice;
class CKcpConnector;
class CKcpNatConnector;
class CHvPHDevice;
class CLookupDeviceAddr;
struct PlayReport;
struct wthread_t;

class CHvPlayer : public CNetCb {
 public:
  int start(hv_connected_cb connected, hv_data_cb data, hv_disconnected_cb disconnected, hv_search_result_cb search,
            hv_cmd_cb cmd);
  // Test seam: stops the engine thread (joined), the router NAT test, cancels the player's timers and forgets
  // the p2p attempts,
  // so a test can drive the engine on its own thread; the next start runs them again without setting
  // anything else up twice.
  void pauseForTests();
  // Stops the engine thread and the router NAT test's thread and joins them (the process's end); a later start
  // runs them again.
  void endThreads();
  // Test seam, while paused: every device and cat-eye is let go of as a removal of its number does.
  void forgetDevicesForTests();

  // CNetCb: links accepted by the listener.
  void onAccept(CAcceptor* acceptor, CConnection* connection) override;
  void onConnect(CConnector*, CConnection*) override {}
  int onRead(CConnection* connection, const uint8_t* data, int length) override;
  void onWritable(CConnection* connection, uint8_t* buffer, int* length) override;
  void onClose(CConnection* connection) override;

  std::string userId();
  void setUserId(const std::string& id);
  const std::string& clientId() const { return clientId_; }
  uint16_t listenPort() const;

  void onLookupDeviceAddrs(int result, const std::vector<std::string>& numbers, const std::vector<std::string>& texts);
  void queueReport(const PlayReport& r);
  void onEvent(uint32_t id, void* record);

  // p2p attempts, per device number.
  void recordP2pAttempt(const std::string& nbrno, bool logCount = true);
  int weather_need_p2p_with_device(const std::string& nbrno);
  // NAT test results by external address.
  int needNatTest(uint32_t addr) const;
  uint32_t natTypeOf(uint32_t addr) const;
  uint32_t natTtlOf(uint32_t addr) const;
  uint32_t maxNatTtl() const;
  void onNatResult(uint32_t addr, uint32_t natType, uint32_t ttl);
  // From the router NAT test's thread: hands a result to the engine thread (event 14).
  void postNatResult(uint32_t addr, uint32_t natType, uint32_t ttl);
  void reportSearchResult(int kind, const char* nbrno, const char* info);

  // Direct-path connectors: kept until their check reports them finished; datagrams and messages reach
  // only a running connector whose session id they carry.
  void addKcpConnector(CKcpConnector* c);
  void addNatConnector(CKcpNatConnector* c);
  // Peer-to-peer exchange form 1 from a device, for the NAT connector with that session id.
  void onNatAnswer(const std::string& session, uint32_t natType, uint32_t ip, uint16_t port1, uint16_t port2,
                   uint32_t conv);
  CKcpNatConnector* findNatConnector(const std::string& session) const;
  CKcpConnector* findKcpConnector(const std::string& session) const;
  CConnectionData* findConnectionData(uint32_t connectId) const;
  int onExternalAddr(const std::string& session, uint32_t extIp, uint16_t extPort, uint32_t fromIp, uint16_t fromPort);
  int onPunchProbe(const std::string& session, uint32_t kind, uint32_t value, uint32_t fromIp, uint16_t fromPort);
  void checkConnectors(uint64_t now);
  std::set<CKcpConnector*> kcpConnectors;
  std::set<CKcpNatConnector*> natConnectors;

  hv_connected_cb connectedCb = nullptr;
  hv_data_cb dataCb = nullptr;
  hv_disconnected_cb disconnectedCb = nullptr;
  hv_search_result_cb searchCb = nullptr;
  hv_cmd_cb cmdCb = nullptr;

  // Engine-thread state (tests read it through the engine thread only).
  std::map<std::string, CHvDevice*> devices;
  std::map<std::string, CHvPHDevice*> catEyes;
  CHvDevice* apDevice = nullptr;
  std::set<uint32_t> natTestsInProgress;
  int searchDeviceType = -1;

 private:
  static void timerCb(uint32_t type, void* self);
  static void listenerCheck(uint32_t type, void* self);
  void onTimer(uint32_t type);
  void wantLookup(uint64_t at);
  void startLookup();
  void applyPlayAddrs(const std::map<std::string, std::string>& pairs);
  void sendReport();
  int handleDeviceMessage(CConnection* c, const uint8_t* msg, int len);
  void dropApDevice();
  bool openAcceptor();

  std::mutex userIdMutex_;
  std::string userId_ = "guest";  // guarded by userIdMutex_
  std::string clientId_;
  CTcpAcceptor* acceptor_ = nullptr;
  std::map<CConnection*, uint64_t> accepted_;  // accepted links not yet logged in, with their arrival time
  wthread_t* thread_ = nullptr;
  int timers_[5] = {-1, -1, -1, -1, -1};
  bool lookupWanted_ = false;
  uint64_t nextLookup_ = 0;
  CLookupDeviceAddr* lookup_ = nullptr;
  std::deque<std::vector<std::string>> lookupBacklog_;  // further batches of a look-up of over 255 numbers
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> natResults_;
  struct Attempt {
    uint64_t last = 0;
    uint32_t count = 0;
  };
  std::map<std::string, Attempt> attempts_;
  std::deque<hvbytes> reports_;
  std::vector<CHvDevice*> retired_;  // devices removed from the maps, kept until nothing can call them
  std::vector<CHvPHDevice*> retiredCatEyes_;
  bool started_ = false;
  bool paused_ = false;
};

CHvPlayer* hvcore_player();
const char* hvcore_version();
const char* hvcore_platform();

// Flat interface of the old engine.
int hvplayer_init(const char* dir, hv_connected_cb connected, hv_data_cb data, hv_disconnected_cb disconnected,
                  hv_cmd_cb cmd, hv_search_result_cb search);
void hvplayer_set_user_id(const char* userId);
void hvplayer_add_nbrnos(const char* slots, int count);
void hvplayer_del_nbrnos(const char* slots, int count);
int hvplayer_connect(uint32_t hplayer, const char* nbrno, const char* addr, int flag, int* failReason, const char* user,
                     const char* password);
int hvplayer_disconnect(uint32_t hplayer);
void hvplayer_send_data(uint32_t hplayer, const uint8_t* data, int length);
int hvplayer_order_realtime_media_data(uint32_t hplayer);
int hvplayer_unorder_realtime_media_data(uint32_t hplayer);
void hvplayer_config_wifi_in_AP_mode(uint32_t id, const char* nbrno, const uint8_t* data, int length, const char* user,
                                     const char* password);
uint32_t hvplayer_direct_transmit_to_device(uint32_t id, const char* nbrno, const uint8_t* data, int length,
                                            const char* user, const char* password);
int hvplayer_unlock_screen_reinit();
void hvplayer_close_search();
int hvplayer_search_cateye();
// Asks the engine for its own device search (event 8).
void hvplayer_post_search(int type);
int hvcore_init(const char* dir, hv_connected_cb connected, hv_data_cb data, hv_disconnected_cb disconnected,
                hv_search_result_cb search, hv_cmd_cb cmd);
// Cat-eye LAN search.
int hvplayer_start_search(hv_search_result_cb cb);
// Ends the search's receiver thread and joins it (the process's end); a later start begins it again.
void hvplayer_end_search();
int hvplayer_open_search_socket();
