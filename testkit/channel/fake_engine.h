// Recording fakes of the engine, the helper and the legacy channel that a device channel calls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qlmsdk/QLMC/CCWorkerIf.h"
#include "qlmsdk/QLMC/services/RunLog.h"
#include "testkit/core/temp_dir.h"

namespace tk {

// One call the channel made into the engine, in the order made.
struct EngineEvent {
  int seq = 0;
  std::string kind;  // "connect", "normal", "check", "chat", "text", "download", "play", "bufrate", "close-udt", ...
  int localChannel = 0;
  int type = 0;
  std::string text;
  bool textNull = true;
  int value = 0;
  std::vector<uint8_t> data;
  std::vector<uint8_t> userData;
  std::thread::id thread;
  std::string threadName;
};

// What the channel asked of one legacy channel (kept after the channel deleted it).
struct OldChannelRecord {
  std::mutex mu;
  CCChannel* owner = nullptr;
  int flag = 0;
  int stateAtStart = 0;  // the owner's connect state when it was made (the route it takes over)
  std::vector<std::pair<int, std::vector<uint8_t>>> sent;
  int disconnects = 0;
  bool deleted = false;
  // Runs inside every SendData, outside the record's lock (a test holds a send up with it).
  std::function<void()> onSend;
};

class FakeEngine : public CCWorkerIf {
 public:
  FakeEngine();
  ~FakeEngine() override;

  // Settings the test may change before a channel is made.
  std::vector<uint8_t> userConnectData;
  int16_t version[4] = {2, 0, 0, 22};
  int dropMode = 0;
  int mtu = 1400;
  int udpSocket = 0;                // the engine's UDP descriptor (see openUdpSocket)
  uint32_t netCardIP = 0x0100007F;  // 127.0.0.1 in network order
  CCHelpCtrl* help = nullptr;
  bool makeOldChannel = true;  // NewOldChannel gives null when false
  CRunLog runLog{0};
  // Turns the run log on, writing into a temporary folder of its own; runLogText gives all it wrote.
  void enableRunLog();
  std::string runLogText();
  // Called with every recorded event on the channel's thread, outside the fake's own lock, as an
  // application callback would run (set before a channel is made).
  std::function<void(const EngineEvent&)> onEvent;

  // Scripted replies of the number cache and the NAT replies, served in order (then -1 / none).
  struct NbrNoReply {
    int result = -1;
    std::vector<STCSERVER> servers;
    sockaddr_in addr{};
    int sock = 0;
    int linkKind = 0;
  };
  void scriptNbrNoInfo(NbrNoReply r);
  void scriptNatReply(const UDP_PACKAGE& p);
  // The servers' side of a NAT probe, as the engine collects it: called for every probe (server, number,
  // probe list) outside the fake's lock; what it gives is handed out by the next TakeNatReplies.
  std::function<std::vector<UDP_PACKAGE>(const sockaddr_in&, int, const std::vector<uint8_t>&)> natServer;
  void scriptLanDevice(const std::string& ip, int port);

  // Server lists and the shared caches. listFiles are the cached list files by name ("index.dat",
  // "nbr.dat"); a file that is not cached is downloaded over HTTP from svrListHosts (host text, the port
  // the channel asks for) and its body ("a.b.c.d:port" lines) becomes the file.
  std::map<std::string, std::vector<STCSERVER>> listFiles;
  std::string svrListHosts[2];
  std::string onlineSuffix = "/nbr_home.txt";
  bool ignoreCachedRelay = false;
  CNbrSvrList groupSvrList;
  // With liveCaches the number cache, the link list and the nickname link states behave as the engine's
  // shared tables (scripted number replies still come first).
  bool liveCaches = false;
  static STCSERVER Server(const char* ip, int port);
  static STCSERVER Server(const sockaddr_in& addr);

  // Opens a UDP socket on 127.0.0.1 port 0 as the engine's shared descriptor.
  int openUdpSocket();

  std::vector<EngineEvent> events();
  // Forgets what was recorded (long runs that reuse one engine).
  void clearEvents();
  std::vector<EngineEvent> events(const std::string& kind);
  // Waits (real time) until `pred` holds over the recorded events.
  bool waitFor(const std::function<bool(const std::vector<EngineEvent>&)>& pred,
               std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
  bool waitForConnectChange(std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
  int countConnect(int type);
  std::vector<std::shared_ptr<OldChannelRecord>> oldChannels();

  // CCWorkerIf
  int GetUdpSocket() override {
    udpHandedOut = true;
    return udpSocket;
  }
  // A transport socket bound onto the UDP descriptor keeps reading it after the engine went: the
  // descriptor then stays open until the process ends.
  std::atomic<bool> udpHandedOut{false};
  int GetUserConnectData(uint8_t* out, int size) override;
  void GetVersion(int16_t parts[4]) override;
  int GetDropMode() override { return dropMode; }
  int GetMTU() override { return mtu; }
  CCHelpCtrl* GetHelpCtrl() override { return help; }
  CRunLog* GetRunLog() override { return &runLog; }
  void NotifyConnectChange(int localChannel, uint8_t type, const char* msg, int value, const char* file, int line,
                           const char* func, int userDataLen, const char* userData) override;
  void NotifyNormalData(int localChannel, uint8_t type, const uint8_t* data, int size, int v1, int v2) override;
  void NotifyCheckResult(int localChannel, const uint8_t* data, int size) override;
  void NotifyChatData(int localChannel, uint8_t type, const uint8_t* data, int size) override;
  void NotifyTextData(int localChannel, uint8_t type, const uint8_t* data, int size) override;
  void NotifyDownload(int localChannel, uint8_t type, const uint8_t* data, int size, int fileLen) override;
  void NotifyPlayData(int localChannel, uint8_t type, const uint8_t* data, int size, int v1, int v2, int count,
                      uint8_t rawType, const uint8_t* rawData, int rawSize, uint64_t time, int frameSeq) override;
  void NotifyBufRate(int localChannel, uint8_t type, const uint8_t* data, int size, int rate) override;
  void CloseUDTSocket(int sock) override;
  uint32_t GetNetCardIP() override { return netCardIP; }
  void AddRemoteConnect(const char* group, int nbr, int udpSock, const char* ip, int port) override;
  int FindHelperDevice(const char* group, int nbr, int* unused, char* ipOut, int* portOut) override;
  int FindHelperDeviceByNbrText(const char* text, char* ipOut, int* portOut) override;
  int GetGroupSvrList(const char* group, CNbrSvrList& out) override;
  bool ReadSvrListFile(const char* name, const char* group, std::vector<STCSERVER>& out) override;
  bool DownLoadFile(const char* host, const char* path, int port, uint8_t* buf, int* len, int size, int resolveMode,
                    const std::atomic<bool>* stop) override;
  const char* GetSvrListHost(int which) override { return which == 0 || which == 1 ? svrListHosts[which].c_str() : ""; }
  const char* GetOnlineListSuffix() override { return onlineSuffix.c_str(); }
  bool IgnoreCachedRelay() override { return ignoreCachedRelay; }
  bool ParseSvrListData(const char* name, const char* group, const uint8_t* body, int len) override;
  int GetNbrNoInfo(const char* group, int nbr, std::vector<STCSERVER>& servers, sockaddr_in* addr, char* ipText,
                   int* port, int* sock, int* linkKind) override;
  void SetNbrNoAddr(const char* group, int nbr, const std::vector<STCSERVER>& servers, const sockaddr_in& addr,
                    int sock) override;
  void UpdateNbrNoInfo(const char* group, int nbr, const std::vector<STCSERVER>& servers, const sockaddr_in& addr,
                       int delta, int sock, int64_t kindAndState) override;
  int UpdateNbrLinkList(const char* group, int nbr, int delta) override;
  int CheckNbrLinkState(const char* key, char* ipOut, int* port, int* sock) override;
  int SetNbrLinkState(const char* key, const char* ip, int port, int sock, int state, bool relay) override;
  void ReportConnectTime(const char* group, int nbr, int kind, int holeTime, int64_t startMs,
                         const sockaddr_in& server) override;
  int GetNatList(std::vector<uint8_t>& probeList, const sockaddr_in& server) override;
  int SendNatProbe(int udpSock, const sockaddr_in& server, int nbr, const uint8_t* list, int len) override;
  int TakeNatReplies(int udpSock, int nbr, std::vector<UDP_PACKAGE>& out) override;
  void* AddHole(CCChannel* channel, const char* group, int nbr, int devChannel, bool localTry,
                const std::vector<STCSERVER>& servers, int natType) override;
  CCOldChannelIf* NewOldChannel(CCChannel* owner, int flag) override;
  CCHelpConnCtrlIf* NewHelpConnCtrl() override;

 private:
  void record(EngineEvent e);

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<EngineEvent> events_;
  int seq_ = 0;
  std::deque<NbrNoReply> nbrReplies_;
  std::deque<UDP_PACKAGE> natReplies_;
  struct NbrEntry {
    std::vector<STCSERVER> servers;
    sockaddr_in addr{};
    int links = 0;
  };
  std::map<std::string, NbrEntry> nbrCache_;
  struct LinkState {
    int state = 0;
    std::string ip;
    int port = 0;
    int sock = 0;
  };
  std::map<std::string, LinkState> linkStates_;
  std::string lanIp_;
  int lanPort_ = 0;
  std::vector<std::shared_ptr<OldChannelRecord>> old_;
  std::unique_ptr<TempDir> runLogDir_;
};

// A legacy channel that records what the owner asked of it.
class FakeOldChannel : public CCOldChannelIf {
 public:
  explicit FakeOldChannel(std::shared_ptr<OldChannelRecord> rec) : rec_(std::move(rec)) {}
  ~FakeOldChannel() override;
  bool SendData(uint8_t type, const uint8_t* data, int len) override;
  bool DisConnect() override;

 private:
  std::shared_ptr<OldChannelRecord> rec_;
};

// A helper link that records the bytes the channel writes to it.
class FakeHelpConn : public CCHelpConnCtrlIf {
 public:
  bool ConnectHelper(const uint8_t*, int) override { return true; }
  int RecvConnectResult(uint8_t*, int) override { return 1; }
  int SendData(const uint8_t* data, int len) override;
  int SendKeepAlive() override { return 5; }
  int RecvData(uint8_t*, int) override { return 0; }
  void DisConnect() override { ++disconnects; }
  int Socket() const override { return 0; }

  std::mutex mu;
  std::vector<uint8_t> written;
  int calls = 0;
  int maxTake = 0;  // 0: take everything at once
  bool fail = false;
  int disconnects = 0;
};

// The engine's helper control, answering SearchNBRNO from a script.
class FakeHelpCtrl : public CCHelpCtrl {
 public:
  int SearchNBRNO(STVLINK& link) override;
  int AddRemoteConnect(const char*, int, int, const char*, int) override { return 0; }
  int GetHelpType() const override { return type; }
  int type = 3;
  int answer = 0;
  sockaddr_in addr{};
  int linkSocket = 0;
  std::vector<STVLINK> asked;
};

}  // namespace tk
