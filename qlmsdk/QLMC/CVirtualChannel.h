// A helper's pre-connection: reaches one device number ahead of need (the number's servers, then a direct,
// hole-punched or server-assisted transport link and the device's password check) and keeps the link, so
// a channel that later connects to the number finds its address or its link ready. It carries no video.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CCWorkerIf.h"
#include "QLMCTypes.h"
#include "platform/base/thread.h"

// Pre-connection states.
enum : int32_t {
  VC_NEW = 1,
  VC_OK = 5,
  VC_FAILED = 6,
  VC_NEXT_SERVER = 7,
  VC_WAIT_DEVADDR = 8,
  VC_LOCAL_TRY = 11,
  VC_WAIT_LPW = 14,
  VC_NET_TRY = 15,
  VC_WAIT_NPW = 18,
  VC_TURN = 19,
  VC_WAIT_SER_REQ = 34,
  VC_WAIT_SER_RSP = 35,
  VC_CONNECT_OUTER = 36,
  VC_BEGIN = 37,
  VC_WAIT_INDEX_REQ = 47,
  VC_WAIT_INDEX_RSP = 48,
  VC_WAIT_HOLE = 49,
  VC_WAIT_NAT_REQ = 52,
  VC_WAIT_NAT_RSP = 53,
  VC_CONNECT_HANDED = 54,
};

class CCVirtualChannel {
 public:
  // How the pre-connection tells its helper of a connect change (local channel, change type 1/4/6, text or
  // null). Called on the pre-connection's own threads; the helper must not wait for its table lock in it.
  using Notice = std::function<void(int localChannel, int changeType, const char* message)>;

  // Test seam in place of the engine's hole-punch table: starts a punch for this pre-connection and returns
  // its object, or null when the punch is refused. Unset: the engine's table is used (when the engine has
  // one; without it the pre-connection goes on with the server-assisted tries).
  static std::function<void*(CCVirtualChannel* owner, const char* group, int nbr, int devChannel, bool localTry,
                             const std::vector<STCSERVER>& servers, int natType)>
      s_addHole;
  // With s_addHole: removes the punch object it started for this pre-connection.
  static std::function<void(CCVirtualChannel* owner, void* hole)> s_removeHole;
  // Test seam: how the connect thread is started (false: it could not be).
  static std::function<bool(tv::Thread&, std::function<void()>)> s_startThread;

  CCVirtualChannel(const STCONNECTPARAM& param, Notice owner, CCWorkerIf* engine);
  ~CCVirtualChannel();
  CCVirtualChannel(const CCVirtualChannel&) = delete;
  CCVirtualChannel& operator=(const CCVirtualChannel&) = delete;

  // Runs the whole connect again on a stopped pre-connection; the creation time, the direct-connect failure
  // count, the bound UDP socket, the handed-over target, the device addresses and the punch object stay.
  void Restart(const STCONNECTPARAM& param, Notice owner, CCWorkerIf* engine);
  bool StartConnectThread();

  bool DisConnect();
  // Sends the close notice (type 0x80 only; any other type is refused and nothing is sent).
  bool SendData(uint8_t type, const uint8_t* data, int len);
  bool SendKeepAlive();
  bool RecvKeepAlive();
  // Hands over a UDP socket and a device address for the next start, which connects there directly.
  void SetRemoteAddr(int udpSock, const char* ip, int port);
  // Opens the link again to the device's public address on the bound UDP socket (no password request).
  bool ReconnectLink();
  // The hole punch's result (on the punch's thread, while the connect thread waits in state 49).
  bool OnHoleResult(int holeUdpSock, const sockaddr_in& devAddr, int timeoutMs, bool failed, int udtSock);

  // What the helpers read.
  int State() const { return m_nStatus.load(); }
  int LinkSocket() const { return m_nSocket.load(); }
  int BoundUdpSocket() const { return m_nUdpSocket.load(); }
  bool Ready() const { return m_bReady.load(); }
  bool Relayed() const { return m_bRelayed.load(); }
  bool LocalLink() const { return m_bLocalLink.load(); }
  bool PasswordRefused() const { return m_bPassRefused.load(); }
  // Password answers read from the link so far, whether they gave a verdict or not.
  int PasswordAnswersRead() const { return m_nPassAnswers.load(); }
  // The connect thread's run has ended (set as its last step; cleared when a run starts).
  bool RunEnded() const { return m_bRunEnded.load(); }
  int PeerVersion() const { return m_nPeerVer.load(); }
  int LocalChannel() const { return m_param.nLocalChannel; }
  int NatType() const { return m_nNatType.load(); }
  int DirectFailures() const { return m_nDirectFailures.load(); }
  uint64_t CreationTime() const { return m_tCreate; }
  sockaddr_in LinkAddr() const;
  sockaddr_in PublicAddr() const;
  std::string TargetIP() const;
  int TargetPort() const;

  // Times the helpers read and rewrite (ms of the process clock).
  std::atomic<uint64_t> m_tConnected{0};     // when the device accepted the password; 0 until then
  std::atomic<uint64_t> m_tConnectStart{0};  // the helpers pace restarts by it; 0 = restart at once
  // Set while the engine's detailed run log is on: failed steps collect per-server texts.
  bool m_bCollectDetail = false;

 private:
  struct Query;  // the connect thread's working context
  friend class CVirtualHoleOwner;

  void ResetRun();
  void ConnProc();
  void Tell(int type, const char* msg);
  void RunLog(const char* text, const char* detail);
  void AppendDetail(Query& q, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void CloseLinkSocket();
  void CloseQuerySock(Query& q);
  int NewLinkSocket(int udpSock, int mss, bool bigBuffers);
  bool PrepareLink(int udpSock);
  bool ConnectTo(const sockaddr_in& addr, int timeoutMs);
  bool LoadServers(const char* name, std::vector<STCSERVER>& out);
  void LoadGroupServers(Query& q);
  int FirstUsable() const;

  void DealNewNBR(Query& q);
  void DealWaitIndexSerREQ(Query& q);
  void DealWaitIndexSerRSP(Query& q);
  void DealWaitSerREQ(Query& q);
  void DealWaitSerRSP(Query& q);
  void DealWaitNatREQ(Query& q);
  void DealWaitNatRSP(Query& q);
  void DealConnectOuter(Query& q);
  void DealNextServer(Query& q);
  void DealWaitDevAddr(Query& q);
  void DealLocalTry(Query& q);
  void DealNetTry(Query& q);
  void DealWaitPWCheck(Query& q, bool local);
  void DealOK();
  void CloseLink();
  void StartMakeHole();
  int GetDevAddrFromSvr(Query& q, int index);
  void SendPunch(int udpSock, const sockaddr_in& addr);
  bool SendPassword();
  int RecvPassResult();
  void PasswordFailed(Query& q, bool local, bool timedOut);

  // Set at construction or restart, read by the connect thread.
  STCONNECTPARAM m_param;
  Notice m_owner;
  CCWorkerIf* m_pWorker = nullptr;
  uint64_t m_tCreate = 0;

  std::atomic<int> m_nStatus{VC_NEW};
  std::atomic<int> m_nSocket{0};     // the link's transport socket; 0 = none
  std::atomic<int> m_nUdpSocket{0};  // the system UDP socket the link runs on
  std::atomic<bool> m_bReady{false};
  std::atomic<bool> m_bRelayed{false};  // stays false: a pre-connection makes no relay link
  std::atomic<bool> m_bLocalLink{false};
  std::atomic<bool> m_bPassRefused{false};
  std::atomic<int> m_nPassAnswers{0};
  std::atomic<bool> m_bRunEnded{false};
  std::atomic<int> m_nPeerVer{0};
  std::atomic<int> m_nNatType{0};
  std::atomic<int> m_nDirectFailures{0};
  std::atomic<bool> m_bExit{false};
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bRemotePending{false};
  std::atomic<bool> m_bFailReported{false};
  std::atomic<int> m_nLinkState{0};  // the link's state read on an empty keep-alive

  mutable std::mutex m_addrLock;
  sockaddr_in m_addrPublic{};    // guarded by m_addrLock
  sockaddr_in m_addrLan{};       // guarded by m_addrLock
  sockaddr_in m_addrLink{};      // guarded by m_addrLock
  sockaddr_in m_addrLanTried{};  // guarded by m_addrLock
  std::string m_targetIP;        // guarded by m_addrLock
  int m_nTargetPort = 0;         // guarded by m_addrLock

  // Connect thread only.
  std::atomic<int64_t> m_tStep{0};  // also written by the punch result
  int m_nLinkPath = 0;
  std::vector<STCSERVER> m_SList, m_SList1, m_IndexList;
  void* m_pHole = nullptr;  // the punch object; set by the connect thread, cleared by the destructor

  std::mutex m_sendLock;    // one close notice or keep-alive at a time on the link
  std::mutex m_threadLock;  // start, stop and join of the connect thread
  tv::Thread m_thread;      // guarded by m_threadLock
};
