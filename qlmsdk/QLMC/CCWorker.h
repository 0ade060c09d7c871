// The classic network library's engine: one per process, made by QLK_InitSDK and deleted by
// QLK_ReleaseSDK. It owns the shared UDP port (with the transport bound onto it and a TCP listener beside
// it), the local-channel table, the application's callback slots, the server lists and device-number
// caches, the received-packet list and the service threads that keep lists and addresses current.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "CCWorkerIf.h"
#include "QLMCTypes.h"
#include "SearchLan.h"
#include "platform/base/thread.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "services/RunLog.h"

class CCChannel;
class CMobileHelp;
class CMakeHoleList;
class CCUpnpCtrl;

// Fixed hosts, ports and folders of the engine, as settings: tests point them at loopback. Read once, when an
// engine is made. The built-in hosts are under ".invalid": they resolve nowhere until a deployment names them.
struct CCWorkerSettings {
  std::string listHostMain = "server-list.maker.invalid";
  std::string listHostBackup = "position.maker.invalid";
  std::string posHostMaker = "position.maker.invalid";
  std::string posHostIpLoc = "ip-location.invalid";
  // Partner host set (OEM id 1).
  std::string partnerListHost = "server-list.partner.invalid";
  std::string partnerPosHost = "position.partner.invalid";
  int listPort = 80;             // server-list downloads of the refresh thread
  int posPortIpLoc = 80;         // the outside IP-location service
  int posPortMaker = 8090;       // the maker's position service
  std::string netCard = "eth0";  // the network card whose address the engine binds and announces
  bool upnp = true;              // the process-wide UPnP switch
  // LAN search: where requests are broadcast, the device port of the start-up search and the device query,
  // and the ports a search server is made with when the application gives unusable ones.
  std::string lanBroadcastAddr = "255.255.255.255";
  int lanDevicePort = 6666;
  int lanLocalPortFallback = 9400;
  int lanDevicePortFallback = 9103;
};
CCWorkerSettings& QlmcWorkerSettings();

// Device-number group letters as the servers use them: one to three ASCII letters (they reach download
// paths and cache file names). Groups compare without regard to letter case.
bool QlmcValidGroup(const char* group);
bool QlmcSameGroup(const char* a, const char* b);

// A device-number cache entry.
struct STNBRNOINFO {
  char chGroup[4] = {};
  int32_t nNbrNo = 0;
  int32_t nLinkCount = 0;
  sockaddr_in addr{};
  std::vector<STCSERVER> servers;
  uint64_t tTime = 0;
  int32_t nSocket = 0;
  int32_t nLinkKind = 0;
  int32_t nState = 0;  // 2 linked directly, 3 through a relay
};

// A link-state entry, keyed by the connecting channel's connect-name text.
struct NICKNAME_CONNECT {
  char chName[32] = {};
  char chIP[20] = {};
  int32_t nPort = 0;
  uint64_t tTime = 0;
  int32_t nSocket = 0;
  int32_t nState = 0;  // 0 registered, 1 linked, 2 failed
  uint8_t bRelay = 0;
};

// One local address candidate.
struct NAT {
  uint8_t ip[4] = {};
  uint16_t port = 0;  // host order
  int32_t value = 0;
  int32_t key = 0;
};

// A number group of the known-group table.
struct CSERVER_PORT {
  int32_t nPort = 0;
  char chGroup[4] = {};
};

// The engine's diagnostics record: seven check items, each a name and the latest text written to it.
class CCExam {
 public:
  CCExam();
  virtual ~CCExam() = default;
  void Link(class CCWorker* engine) { m_pWorker = engine; }
  // Mode 0 replaces the item's text by CR LF and the formatted line (with its own CR LF), cut to fit.
  int WriteItem(int item, int mode, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
  std::string ItemName(int item);
  std::string ItemText(int item);

 private:
  class CCWorker* m_pWorker = nullptr;
  std::mutex m_lock;
  char m_chName[7][32] = {};
  char m_chText[7][1024] = {};  // guarded by m_lock
};

// What the engine asks of a light channel (the new-style connects).
class CMobileChannelIf {
 public:
  virtual ~CMobileChannelIf() = default;
  virtual int LocalChannel() const = 0;
  virtual bool IsBusy() const = 0;
  virtual bool SendData(uint8_t type, const uint8_t* data, int size) = 0;
  virtual int SendCMD(uint8_t type, const uint8_t* data, int size) = 0;
  virtual int GetPeerInfo(STPEERINFO* info) = 0;
  virtual void DisConnect() = 0;
  // True on one of the channel's own threads (inside one of its callbacks): it must not be deleted there.
  virtual bool OnOwnThread() const { return false; }
};

// One recent online-status query.
struct STGETSTATUS {
  char chGroup[4] = {};
  int32_t nNbrNo = 0;
  uint64_t tTime = 0;
};

// The light channel's connect record.
struct STMOBILECONNPARAM {
  int32_t nConnectKind = 0;  // 0 by address, 1 by number
  int32_t nLocalChannel = 0;
  int32_t nChannel = 0;
  char chServerIP[16] = {};
  int32_t nServerPort = 0;
  int32_t nNbrNo = 0;
  char chGroup[4] = {};
  int32_t nLocalUdpSocket = 0;
  int32_t nUseHelp = 0;
  uint8_t bReqVedio = 0;
};

// One kind of application callback at a time: held by one thread (again and again by that thread), waited
// for by the others. Used through the engine's delivery turns only.
struct DeliveryGate {
  std::mutex lock;
  std::condition_variable free;
  std::thread::id holder;  // guarded by lock
  int depth = 0;           // guarded by lock
};

class CCWorker : public CCWorkerIf {
 public:
  CCWorker(int nLocalPort, const char* pchWorkPath, const char* pchReserved, int nOemId);
  ~CCWorker() override;
  CCWorker(const CCWorker&) = delete;
  CCWorker& operator=(const CCWorker&) = delete;

  // Makers of the engine's optional parts (helpers, light channels); unset: the part is not available.
  static std::function<CCHelpCtrl*(CCWorker*, int type, int extra)> s_makeHelp;
  static std::function<CMobileChannelIf*(CCWorker*, const STMOBILECONNPARAM&)> s_makeMobileChannel;
  static int s_nMTU;  // process-wide; below 1 becomes 1400 when an engine is made

  // Callback slots.
  void RegisterCallBack(qlkConnectCallBack a, qlkNormalDataCallBack b, qlkCheckResultCallBack c, qlkChatDataCallBack d,
                        qlkTextDataCallBack e, qlkDownloadCallBack f, qlkPlayDataCallBack g);
  void InstallDefaultCallBacks();

  // Helper control.
  bool EnableHelp(bool enable, int type, int extra);
  bool SetHelpNBRNO(const void* info, int size);
  int GetHelpNBRNO(void* info, int* size);
  void DelHelpNBRNO(const char* group, int nbr);
  bool StopHelp();
  void ClearCache();
  bool SetNewNbr(const void* list, int size);
  // The newest mobile helper links (made with a helper of type 3); null when there are none.
  std::shared_ptr<CMobileHelp> MobileHelp();
  bool SetUserConnectData(const void* data, int len);
  int GetUserDataLen(int) { return 0; }
  void GetCurrentPath(char* out);
  static bool ReadLine(const char* buffer, int length, int* position, char* out);
  void RefreshLocalAddr();
  void ReplaceMobileHelp(std::shared_ptr<CMobileHelp> fresh);

  // The local helper server names the client sockets whose channels it made: their events are framed to them.
  void AddHelperClient(int sock);
  void RemoveHelperClient(int sock);

  // Local channels.
  void ConnectServerDirect(int loch, int ch, const char* ip, int port, const char* user, const char* pwd, bool peerFlag,
                           int connectType, bool reqVideo, bool variant);
  void ConnectServerByNBR(int loch, int ch, int nbr, const char* group, const char* user, const char* pwd,
                          bool localTry, int pathMode, bool peerFlag, int connectType, bool reqVideo, bool last);
  void ConnectServerByNbrAndPort(int loch, int ch, int nbr, const char* group, int port, const char* user,
                                 const char* pwd, bool localTry, int pathMode, bool peerFlag, int connectType,
                                 bool reqVideo, bool last);
  int ConnectIP(int loch, int ch, const char* ip, int port, bool reqVideo);
  int ConnectNBR(int loch, int ch, int nbr, const char* group, bool reqVideo);
  void DisConnect(int loch, bool quiet);
  void SendData(int loch, uint8_t type, const uint8_t* data, int size);
  int SendCMD(int loch, uint8_t type, const uint8_t* data, int size);
  int GetPeerInfo(int loch, STPEERINFO* info);

  // Server lists.
  bool LoadGroupFromTable(const char* group) const;
  int LoadGroupSvrFile(const char* group, std::vector<STCSERVER>& out);
  int ReadCacheFile(const char* name, char* buf, int size);
  void AddGroupServer(const char* group, const sockaddr_in& addr);
  std::vector<CSERVER_PORT> GroupTable();

  // Position check: 0 home country, 1 elsewhere/abroad, -1 no usable answer.
  int CheckPos(int which, char* out);
  int CheckPosBySina(char* out);
  int CheckPosByTesmor(char* out);
  // result: -1 no terminated key, 0 empty key, 1 a key.
  static void ParsePosReply(const char* reply, int len, int* result, char* key, char* country, char* province,
                            char* city);
  std::string CountryFile();
  // The 16-byte connect-time report as it goes on the wire.
  static void BuildConnectReport(uint8_t out[16], int nbr, int kind, int attempts, int64_t startMs, uint64_t nowMs);

  // Received datagrams and NAT records.
  void OnUdpDatagram(int sock, int localPort, const sockaddr* from, const char* data, int len);
  int CollectNatReplies(int sock, int nbr, std::vector<UDP_PACKAGE>& out);
  void CopyNatList(std::vector<NAT>& out);
  // The most non-transport datagrams kept at once: strays, and apart from them the servers' and devices'
  // NAT answers (the only ones read), so that a flood of strays never pushes an answer out. An answer is kept
  // only for a number being punched on its socket (one a probe was sent or answers were asked for within the
  // last 30 s), and only from a server that was asked, except the device's own type-120 answer, which comes
  // from the device's address and has a smaller cap of its own, so that it never pushes a server's out either.
  static constexpr size_t kMaxPackets = 1024;
  static constexpr size_t kMaxAnswers = 256;
  static constexpr size_t kMaxDeviceAnswers = 32;
  static constexpr size_t kMaxNatAsks = 256;
  size_t PacketCount();

  CCExam& Exam() { return m_exam; }
  const CCWorkerSettings& Settings() const { return m_settings; }

  // Hole punching and the router's port mapping.
  CMakeHoleList* HoleList() { return m_pHoleList.get(); }
  CCUpnpCtrl* UpnpCtrl() { return m_pUpnp.get(); }
  int UpnpPort() const { return m_nUpnpPort.load(); }  // 0: no mapping

  // LAN search and the broadcast server.
  int StartLANSerchServer(int localPort, int devicePort, qlkLANSerchCallBack cb, int type, const char* bindAddr);
  void StopLANSerchServer();
  bool LANSerchDevice(const char* group, int nbr, int cardType, int variety, const char* name, int timeoutMs, int flag,
                      unsigned frequency, bool endPrevious, bool normal);
  // Ends the current search: fresh helper-list devices are reported, and (unless a new search replaces it) the
  // closing record. `search` is the search object asking, whose clear flag is read.
  void OnLANSerchEnd(bool previous, CSearchLan* search);
  void ReportLANDevice(const STLANDEVICE& device);
  void ReportBroadcast(const uint8_t* data, int len, const char* ip, int port, int type);
  void ClearAllBuff();
  int StartBroadcastServer(int localPort, int devicePort, qlkBroadcastCallBack cb);
  void StopBroadcastServer();
  bool SendBroadcast(const uint8_t* data, int len, const char* ip, int port);
  int SetLocalNetCard(const char* addr);
  std::shared_ptr<CSearchLan> LanSearch();
  int BroadcastPort();
  int SearchType() const { return m_nSearchType.load(); }
  bool SearchTypeChanged() const { return m_bTypeChanged.load(); }
  CCHelper& Helper() { return m_helper; }
  bool StartHelperLanList();

  // Questions asked without a channel.
  int WANGetChannelCount(const char* group, int nbr, int timeoutSec);
  int WANGetChannelCountAll(const char* group, int nbr, int timeoutSec);
  int QueryDevice(const char* list, int count, int timeoutMs, qlkLANSerchCallBack cb);

  int LocalPort() const { return m_nLocalPort; }
  int TcpListenSocket() const { return m_nTcpSocket; }
  int UdtSocket() const { return m_nUdtSocket; }
  int ServerListKind() const { return m_nSvrListKind.load(); }
  void SetServerListKind(int kind);  // what the position check does when it learns the country
  bool ListHostsResolved() const { return m_bListResolved.load(); }
  // Passes of the list refresh (every group's lists, at the start and after each change of the list kind) ended.
  int ListRefreshesDone() const { return m_nListRefreshes.load(); }
  // The UDP descriptor outlives the engine: the transport's workers may read it until the transport stops.
  int TakeUdpSocket();

  // CCWorkerIf
  int GetUdpSocket() override { return m_nUdpSocket; }
  int GetUserConnectData(uint8_t* out, int size) override;
  void GetVersion(int16_t parts[4]) override;
  int GetDropMode() override { return 0; }
  int GetMTU() override { return m_nMTU; }
  CCHelpCtrl* GetHelpCtrl() override { return m_pHelp.get(); }
  CRunLog* GetRunLog() override { return &m_RunLog; }
  void NotifyConnectChange(int loch, uint8_t type, const char* msg, int value, const char* file, int line,
                           const char* func, int userDataLen, const char* userData) override;
  void NotifyNormalData(int loch, uint8_t type, const uint8_t* data, int size, int v1, int v2) override;
  void NotifyCheckResult(int loch, const uint8_t* data, int size) override;
  void NotifyChatData(int loch, uint8_t type, const uint8_t* data, int size) override;
  void NotifyTextData(int loch, uint8_t type, const uint8_t* data, int size) override;
  void NotifyDownload(int loch, uint8_t type, const uint8_t* data, int size, int fileLen) override;
  void NotifyPlayData(int loch, uint8_t type, const uint8_t* data, int size, int v1, int v2, int count, uint8_t rawType,
                      const uint8_t* rawData, int rawSize, uint64_t time, int frameSeq) override;
  void NotifyBufRate(int loch, uint8_t type, const uint8_t* data, int size, int rate) override;
  void CloseUDTSocket(int sock) override;
  uint32_t GetNetCardIP() override;
  void AddRemoteConnect(const char* group, int nbr, int udpSock, const char* ip, int port) override;
  int FindHelperDevice(const char* group, int nbr, int* unused, char* ipOut, int* portOut) override;
  int FindHelperDeviceByNbrText(const char* text, char* ipOut, int* portOut) override;
  int GetGroupSvrList(const char* group, CNbrSvrList& out) override;
  bool ReadSvrListFile(const char* name, const char* group, std::vector<STCSERVER>& out) override;
  bool DownLoadFile(const char* host, const char* path, int port, uint8_t* buf, int* len, int size, int kind,
                    const std::atomic<bool>* stop) override;
  const char* GetSvrListHost(int which) override;
  const char* GetOnlineListSuffix() override;
  bool IgnoreCachedRelay() override { return false; }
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

  // Ends a light channel; one ended from its own thread is deleted later, as Dispose does.
  void DisposeMobile(std::unique_ptr<CMobileChannelIf> m);

  // How long a callback waits for its kind's turn before it is delivered anyway.
  static constexpr int kDeliveryWaitMs = 1000;

 private:
  // The slots are set from the application's set-up calls and read on channel threads: each is one atomic
  // pointer, so a late registration is seen whole.
  struct Callbacks {
    std::atomic<qlkConnectCallBack> connect{nullptr};
    std::atomic<qlkNormalDataCallBack> normal{nullptr};
    std::atomic<qlkCheckResultCallBack> check{nullptr};
    std::atomic<qlkChatDataCallBack> chat{nullptr};
    std::atomic<qlkTextDataCallBack> text{nullptr};
    std::atomic<qlkDownloadCallBack> download{nullptr};
    std::atomic<qlkPlayDataCallBack> play{nullptr};
    std::atomic<qlkBufRateCallBack> bufRate{nullptr};
  };

  void StartUp();
  void OpenSockets();
  void StartThreads();
  void ResolveProc();
  void PositionProc();
  void CleanupProc();
  void NatProc();
  // Waits on the stop condition for at most `ms` of the process clock; true when `flag` is set.
  bool WaitStop(const std::atomic<bool>& flag, int ms);
  // The address lists are fetched for `kind`, noted before the pass: a change during it starts another.
  void RefreshLists(bool indexToo, int kind);
  std::string ListFileFor(int kind);
  bool DownloadList(const std::string& group, const char* file, const char* cacheName, uint8_t* buf, int size);
  std::string CachePath(const char* group, const char* name);
  bool HelperServerMode(int loch);
  void WriteHelperFrame(int sock, const std::vector<uint8_t>& frame);
  // Removes the device channel of `loch` from the table (finished channels met on the way go into `dead`).
  std::unique_ptr<CCChannel> TakeChannel(int loch, std::vector<std::unique_ptr<CCChannel>>& dead);
  static bool Finished(CCChannel& ch);
  bool LiveChannelSend70(int loch);
  bool KeptLiveChannel(int loch);
  STCONNECTPARAM NumberRecord(int mode, int loch, int ch, int nbr, const char* group, const char* user, const char* pwd,
                              bool localTry, int pathMode, bool peerFlag, int linkType, bool reqVideo, bool last);
  void StartChannel(const STCONNECTPARAM& p);
  int LinkKind(int connectType) const;
  void EndChannels(std::vector<std::unique_ptr<CCChannel>>& dead);
  void Dispose(std::unique_ptr<CCChannel> ch);
  void DeleteDeferred();
  bool ResolvedAddress(const char* host, int kind, sockaddr_in& out);
  void LanChannelBit(int loch, bool connecting);
  void StopLanParts();
  std::vector<STCSERVER> LoadQueryServers(const char* group, const char* name, const char* file);
  void QueryDeviceProc(int timeoutMs, qlkLANSerchCallBack cb);

  // Fixed at construction.
  CCWorkerSettings m_settings;
  int m_nOemId = 0;
  int m_nMTU = 1400;
  std::mutex m_pathLock;
  std::string m_strWorkPath;  // guarded by m_pathLock
  char m_chReserved[30] = {};
  std::string m_hostListMain, m_hostListBackup, m_hostPosMaker, m_hostPosIpLoc;
  const int16_t m_version[4] = {2, 0, 0, 22};
  int m_nLocalPort = 0;
  int m_nUdpSocket = 0;  // written only while the engine is made and after its threads ended
  std::atomic<bool> m_bUdpTaken{false};
  int m_nUdtSocket = 0;
  int m_nTcpSocket = 0;
  CRunLog m_RunLog{0};

  std::atomic<bool> m_bExit{false};
  Callbacks m_cb;
  std::unique_ptr<CCHelpCtrl> m_pHelp;  // not locked: changed only from the application's set-up calls
  std::mutex m_mobileHelpLock;
  std::shared_ptr<CMobileHelp> m_pMobileHelp;  // guarded by m_mobileHelpLock

  std::mutex m_userDataLock;
  std::vector<uint8_t> m_userData;  // guarded by m_userDataLock

  std::mutex m_channelLock;
  std::vector<std::unique_ptr<CCChannel>> m_channels;        // guarded by m_channelLock
  std::vector<std::unique_ptr<CMobileChannelIf>> m_mobiles;  // guarded by m_channelLock
  // Light channels being made (their threads may already report), by making (a number of its own, so a
  // cancellation never outlives the making it was meant for) to local channel, and the makings a DisConnect
  // asked to end before they were in the table; guarded by m_channelLock.
  std::map<uint64_t, int> m_mobilesMaking;
  std::set<uint64_t> m_mobilesCancelled;
  uint64_t m_nextMaking = 0;
  // Channels ended from one of their own threads: deleted later by the clean-up thread or at release.
  std::vector<std::unique_ptr<CCChannel>> m_deferred;                // guarded by m_channelLock
  std::vector<std::unique_ptr<CMobileChannelIf>> m_deferredMobiles;  // guarded by m_channelLock

  std::mutex m_connectLock, m_normalLock, m_downloadLock, m_playLock;  // helper-frame writes
  // Application callbacks of one kind (connect changes, normal data, downloads, play data) run one at a
  // time across all channels. Taken only around the call, by the delivering thread: a callback may call
  // back into the library on the same thread (the gate lets its holder in again), and a delivery that waits longer
  // than kDeliveryWaitMs goes ahead rather than block a thread another callback is waiting for.
  DeliveryGate m_connectCall, m_normalCall, m_downloadCall, m_playCall;
  std::mutex m_helperClientLock;
  std::set<int> m_helperClients;  // guarded by m_helperClientLock

  std::mutex m_groupLock;
  std::vector<CSERVER_PORT> m_groups;   // guarded by m_groupLock
  std::vector<CNbrSvrList> m_svrLists;  // guarded by m_groupLock
  std::mutex m_cacheFileLock;           // cache file writes

  std::mutex m_nbrLock;
  std::vector<STNBRNOINFO> m_nbrCache;  // guarded by m_nbrLock
  std::vector<STNBRNOINFO> m_nbrLinks;  // guarded by m_nbrLock
  std::mutex m_linkStateLock;
  std::vector<NICKNAME_CONNECT> m_linkStates;  // guarded by m_linkStateLock

  std::mutex m_closeLock;
  std::vector<int> m_delayedClose;  // guarded by m_closeLock

  std::mutex m_localAddrLock;
  std::vector<NAT> m_localAddrs;  // guarded by m_localAddrLock

  std::mutex m_packetLock;
  // Kept in arrival order (the oldest expire first), strays at most kMaxPackets and NAT answers at most
  // kMaxAnswers; `m_packetIndex` counts the kept datagrams of both by content hash, so a duplicate is found
  // without walking a list.
  struct KeptAnswer {
    UDP_PACKAGE p;
    bool fromDevice = false;  // a device's own answer, not a server's
  };
  // A number being punched on a socket: a server asked about it (`server`), or answers asked for.
  struct NatAsk {
    int sock = 0;
    int nbr = 0;
    bool server = false;
    uint32_t ip = 0;    // network order
    uint16_t port = 0;  // network order
    int64_t time = 0;
  };
  enum class AnswerKind { Stray, Server, Device, Dropped };
  AnswerKind ClassifyLocked(const UDP_PACKAGE& p);
  void NoteAskLocked(const NatAsk& ask);
  std::deque<UDP_PACKAGE> m_packets;                     // guarded by m_packetLock
  std::deque<KeptAnswer> m_answers;                      // guarded by m_packetLock
  std::deque<NatAsk> m_natAsks;                          // guarded by m_packetLock, oldest first
  std::unordered_map<uint64_t, uint32_t> m_packetIndex;  // guarded by m_packetLock

  CCExam m_exam;

  std::atomic<int> m_nSvrListKind{-1};
  std::mutex m_posLock;
  std::string m_countryFile;  // guarded by m_posLock
  std::string m_countryCode;  // guarded by m_posLock
  std::atomic<bool> m_bPosKnown{false};
  std::mutex m_reportLock;
  sockaddr_in m_addrReport{};  // guarded by m_reportLock

  // Service threads and their stop flags; m_stopCv wakes every wait at once.
  std::mutex m_stopLock;
  std::condition_variable m_stopCv;
  std::atomic<bool> m_bStopResolve{false}, m_bStopPos{false}, m_bStopCleanup{false}, m_bStopNat{false};
  tv::Thread m_resolveThread, m_posThread, m_ptlsThread, m_cleanupThread, m_natThread, m_upnpThread;
  bool m_bResolveEnabled = true;
  // Readable once the engine stops: a look-up of the list and position hosts gives up at once.
  int m_resolveCancelFd = -1;
  std::atomic<bool> m_bListResolved{false}, m_bPosResolved{false}, m_bResolveDone{false};
  std::atomic<int> m_nListRefreshes{0};
  std::mutex m_resolvedLock;
  sockaddr_in m_addrListMain{}, m_addrListBackup{}, m_addrPosIpLoc{}, m_addrPosMaker{};  // guarded by m_resolvedLock
  bool m_bHaveListMain = false, m_bHaveListBackup = false, m_bHavePosIpLoc = false,
       m_bHavePosMaker = false;  // guarded by m_resolvedLock

  // LAN search: the objects are shared so a caller keeps the one it found alive while the application stops it.
  std::mutex m_lanCreateLock;  // serialises making and deleting the objects
  std::mutex m_lanLock;
  std::shared_ptr<CSearchLan> m_pLanSearch, m_pBroadcast;  // guarded by m_lanLock
  std::string m_strLastNetCard;                            // guarded by m_lanLock
  std::atomic<int> m_nSearchType{0};
  std::atomic<bool> m_bTypeChanged{false};
  std::atomic<qlkLANSerchCallBack> m_cbLan{nullptr};
  std::atomic<qlkBroadcastCallBack> m_cbBroadcast{nullptr};
  CCHelper m_helper;

  std::mutex m_statusLock;
  std::vector<STGETSTATUS> m_statusList;  // guarded by m_statusLock
  uint64_t m_nLastStatusTime = 0;         // guarded by m_statusLock

  struct QueryThread {
    tv::Thread thread;
    std::atomic<bool> done{false};
  };
  std::mutex m_queryLock;
  std::vector<std::unique_ptr<QueryThread>> m_queryThreads;  // guarded by m_queryLock
  std::atomic<bool> m_bStopQuery{false};

  // Hole punching and UPnP: made at start-up, ended after the channels.
  std::unique_ptr<CMakeHoleList> m_pHoleList;
  std::unique_ptr<CCUpnpCtrl> m_pUpnp;
  std::atomic<int> m_nUpnpPort{0};
};
