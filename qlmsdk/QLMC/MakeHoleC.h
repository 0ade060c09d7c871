// NAT hole punching: one object per device number opens a transport link to a device behind a NAT. One
// thread learns the client's public addresses from the group's servers, asks them for the device's
// addresses and answers the device's punch handshake; the other tries a transport connect over every
// candidate address in turn. The engine's table keeps the objects and counts the links that use the UDP
// socket a successful object keeps.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QLMCTypes.h"
#include "platform/base/thread.h"

class CCWorker;
class CCChannel;
class CMakeHoleC;
struct NAT;

// What a hole punch asks of its owner: a device channel or a helper pre-connection. Every call runs on one
// of the hole object's threads; the owner is never called once it was detached (CMakeHoleList::DetachOwner).
class CMakeHoleOwner {
 public:
  virtual ~CMakeHoleOwner() = default;
  // The one result of the punch: hole-side UDP socket, peer address, connect time-out, failed flag, transport
  // socket and (device channels only) whether the peer is the device's LAN address. The owner takes the
  // transport socket when it returns true; when it returns false the hole object closes it.
  virtual bool OnHoleResult(int holeSock, const sockaddr_in& addr, int timeoutMs, bool failed, int udtSock,
                            bool localAddr) = 0;
  // Device channel: asked to stop (the punch loops end on it).
  virtual bool IsExiting() { return false; }
  // Device channel: the link type its connect started with (4, 5 and 6 shorten the punch).
  virtual int ConnectType() { return 0; }
  // Device channel: the address its connect-time report goes to.
  virtual void SetReportAddr(const sockaddr_in&) {}
  // Device channel: how many transport connects the punch tried before its result.
  virtual void SetHoleAttempts(int) {}
  // The peer's protocol version learned by a successful connect.
  virtual void SetPeerVersion(int) {}
  // The table links (or unlinks, with null) the object and puts the owner in its waiting state.
  virtual void SetHoleObject(CMakeHoleC*) {}
  virtual void SetWaitHoleState() {}
};

// One candidate address.
struct CONNECT_INFO {
  int nUdpSocket = 0;  // the hole socket or the engine's socket
  sockaddr_in addr{};
  int nChannel = 0;
  int nTimeoutMs = 1500;  // 1000 for the device's LAN address
  CMakeHoleOwner* pOwner = nullptr;
  bool bTried = false;
  bool bHeard = false;  // a probe carrying the device number came from this address
};

class CMakeHoleC {
 public:
  static constexpr int kProbeBytes = 20;
  static constexpr int kProbesPerBurst = 46;
  static constexpr int kOwnAddrWindowMs = 500;
  static constexpr int kExchangeMs = 10000, kExchangeShortMs = 3000;
  static constexpr int kConnectMs = 10000, kConnectShortMs = 5000;
  static constexpr int kCandidateMs = 1500, kLanCandidateMs = 1000;

  // Made by CMakeHoleList::AddHole: the threads start with Start(), once engine and owner are linked.
  CMakeHoleC(const char* group, int nbr, int devChannel, std::unique_ptr<CMakeHoleOwner> owner, const void* ownerId,
             bool preConnection, const std::vector<STCSERVER>& servers, int upnpPort);
  virtual ~CMakeHoleC();
  CMakeHoleC(const CMakeHoleC&) = delete;
  CMakeHoleC& operator=(const CMakeHoleC&) = delete;

  void SetEngine(CCWorker* engine, int engineSock);
  void Start();

  // Adds a candidate unless one with the same socket, address and heard flag exists; a new one gets a probe
  // burst first. Heard candidates go to the front. False when it was already there.
  bool AddConnectInfo(const CONNECT_INFO& info, bool front);
  // The probe burst towards `addr`: 46 probes, each also from the engine's socket when `sock` is another one.
  void SendProbePack(int sock, const sockaddr_in& addr);
  // The destination ports of one burst towards port `p`, in sending order.
  static std::vector<uint16_t> ProbePorts(uint16_t p);
  // The 20-byte probe for a device number.
  static void BuildProbe(uint8_t out[kProbeBytes], int nbr);
  // A device-address answer (type 256 or 135) for `nbr`, read from its layout; false for anything else.
  struct DevAnswer {
    uint32_t type = 0;
    sockaddr_in a{}, b{};  // the device's public and LAN addresses, family set to IPv4
    bool lan = false;      // 135 only: the device is on the client's LAN
    int upnpPort = 0;      // 0: none (also for a value that is no port)
  };
  static bool ParseDevAnswer(const uint8_t* p, int len, int nbr, DevAnswer& out);

  // Reads of the state, for the table and for tests.
  std::vector<CONNECT_INFO> Candidates();
  std::vector<NAT> OwnNatList();
  std::vector<NAT> MergedNatList();
  bool Found();
  sockaddr_in DevLocalAddr();
  // Both threads have ended their work.
  bool Finished() const { return m_bConnectDone.load() && m_bRemoteDone.load(); }
  int HoleSocket() const { return m_nHoleSock.load(); }
  int KeptSocket() const { return m_nKeptSock.load(); }
  int RefCount() const { return m_nRef; }  // table lock
  int Attempts() const { return m_nAttempts.load(); }
  const void* OwnerId() const { return m_ownerId; }
  const std::string& Key() const { return m_strKey; }

 private:
  friend class CMakeHoleList;

  void ConnectRemoteProc();
  void ConnectThread();
  void GetLocalNatAddr(int windowMs);
  void MergeNatList();
  void GetDevNetAddr();
  // Reads one device-address answer (types 256 and 135) whose number was checked; `sock` is where it came in.
  void TakeDevAnswer(const uint8_t* p, int len, int sock, bool viaHoleSocket, const sockaddr_in& from);
  void AnswerHandshake(const uint8_t* p, int len, const sockaddr_in& from);
  bool ConnectA(int udpSock, const sockaddr_in& addr, int timeoutMs, int* udtOut);
  void Report(int sock, const sockaddr_in& addr, int timeoutMs, bool failed, int udt, bool localAddr);
  bool Stopping(std::atomic<bool>& stopFlag);
  void CloseHoleSocket();
  // Sends from the engine's socket or the hole socket (not when the hole socket was closed meanwhile).
  int SendFrom(int sock, const void* buf, int len, const sockaddr_in& to);
  // One receive on the hole socket; -1 once it is closed.
  int HoleRecv(uint8_t* buf, int size, sockaddr_in& from, int waitUs);
  // Calls `fn` with the owner unless it was detached; a detach waits for a call under way.
  template <class F>
  bool WithOwner(F&& fn);
  void DetachOwner();
  // Detaches the owner as DetachOwner does and hands it over (null when already detached).
  std::unique_ptr<CMakeHoleOwner> TakeOwner();
  bool OwnerExiting();
  int OwnerConnectType();

  char m_chGroup[4] = {};
  int m_nNbr = 0;
  int m_nDevChannel = 0;
  std::string m_strKey;
  bool m_bPreConn = false;
  std::vector<STCSERVER> m_servers;
  int m_nUpnpPort = 0;
  CCWorker* m_pEngine = nullptr;  // set before the threads start
  int m_nEngineSock = 0;          // set before the threads start

  std::mutex m_holeSockLock;  // held over each use of the hole socket and over its close
  std::atomic<int> m_nHoleSock{0};
  std::atomic<bool> m_bTransportBound{false};  // a transport socket was bound onto the hole socket
  std::atomic<int> m_nKeptSock{0};
  int m_nRef = 0;  // guarded by the table's lock

  std::vector<NAT> m_ownNat;     // ConnectRemoteProc only, copied out under m_lock
  std::vector<NAT> m_mergedNat;  // likewise

  std::mutex m_lock;
  std::vector<CONNECT_INFO> m_candidates;            // guarded by m_lock
  bool m_bFound = false;                             // guarded by m_lock
  sockaddr_in m_devLocal{};                          // guarded by m_lock
  sockaddr_in m_reportAddr{};                        // guarded by m_lock
  bool m_bHaveReportAddr = false;                    // guarded by m_lock
  std::vector<NAT> m_ownNatShown, m_mergedNatShown;  // guarded by m_lock

  std::mutex m_ownerLock;
  std::condition_variable m_ownerCv;
  std::unique_ptr<CMakeHoleOwner> m_pOwner;  // guarded by m_ownerLock; null once detached
  const void* m_ownerId = nullptr;
  int m_nOwnerCalls = 0;                  // guarded by m_ownerLock
  std::atomic<bool> m_bToldOwner{false};  // the one result went to the owner

  std::atomic<bool> m_bRunning{true};
  std::atomic<bool> m_bStopRemote{false}, m_bStopConnect{false};
  std::atomic<bool> m_bConnectDone{false}, m_bRemoteDone{false};
  std::atomic<int> m_nAttempts{0};
  tv::Thread m_remoteThread, m_connectThread;
};

// The engine's hole-punch table: one object per device number ("%s%d" of group and number).
class CMakeHoleList {
 public:
  CMakeHoleList() = default;
  ~CMakeHoleList();
  CMakeHoleList(const CMakeHoleList&) = delete;
  CMakeHoleList& operator=(const CMakeHoleList&) = delete;

  void Start(CCWorker* engine);
  // Finds or makes the object for the number and links it to the owner; null when an older object for the
  // number still keeps a socket. `ownerId` names the owner for DetachOwner and DelHole.
  CMakeHoleC* AddHole(std::unique_ptr<CMakeHoleOwner> owner, const void* ownerId, const char* group, int nbr,
                      int devChannel, bool ownerFlag, const std::vector<STCSERVER>& servers, int natType, int upnpPort,
                      bool preConnection);
  // The device channel's form: the channel is wrapped as the owner.
  CMakeHoleC* AddHole(CCChannel* channel, const char* group, int nbr, int devChannel, bool ownerFlag,
                      const std::vector<STCSERVER>& servers, int natType, int upnpPort);
  // Counts a link over a kept socket (+1) or its end (-1); the object goes when no link is left.
  void UpdateHoleRef(int keptSock, int delta);
  // An owner that goes away first: its objects stop calling it (a call under way is waited for).
  void DetachOwner(const void* ownerId);
  // A pre-connection that ends removes its own object (when the number's object is still its own).
  void DelHole(const char* group, int nbr, const void* ownerId);
  CMakeHoleC* Find(const char* group, int nbr);
  size_t Size();

  static std::string Key(const char* group, int nbr);

 private:
  CCWorker* m_pEngine = nullptr;
  std::mutex m_lock;
  std::map<std::string, std::unique_ptr<CMakeHoleC>> m_table;  // guarded by m_lock
  std::atomic<bool> m_bStop{false};
  tv::Thread m_thread;
};
