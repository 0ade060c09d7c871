// One connection from the phone to one channel of one device (a local channel of the engine).
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CCWorkerIf.h"
#include "CChannelFrame.h"
#include "CMultiBufferCtrl.h"
#include "CPartnerCtrl.h"
#include "QLMCTypes.h"
#include "platform/base/thread.h"

// Connect states.
enum : int32_t {
  NEW_IP = 1,
  WAIT_IPRECHECK = 2,
  WAIT_VERCHECK = 3,
  WAIT_IPPWCHECK = 4,
  OK = 5,
  FAILD = 6,
  NEW_P2P = 7,
  WAIT_S = 8,
  WAIT_S2 = 9,
  RECVA_S = 10,
  NEW_P2P_L = 11,
  WAIT_LRECHECK = 12,
  WAIT_LPWCHECK = 14,
  NEW_P2P_N = 15,
  WAIT_NRECHECK = 16,
  WAIT_NPWCHECK = 18,
  NEW_TURN = 19,
  WAIT_TURN = 20,
  RECV_TURN = 21,
  WAIT_TSRECHECK = 22,
  WAIT_TSPWCHECK = 24,
  WAIT_IP_CONNECTOLD = 25,
  WAIT_LW_CONNECTOLD = 26,
  WAIT_NW_CONNECTOLD = 27,
  WAIT_TSW_CONNECTOLD = 28,
  WAIT_IP_CONNECTOLD_F = 29,
  WAIT_LW_CONNECTOLD_F = 30,
  WAIT_NW_CONNECTOLD_F = 31,
  WAIT_TSW_CONNECTOLD_F = 32,
  OK_OLD = 33,
  WAIT_SER_REQ = 34,
  WAIT_SER_RSP = 35,
  NEW_HAVEIP = 36,
  NEW_NBR = 37,
  NEW_VIRTUAL_IP = 38,
  NEW_HELP_CONN = 39,
  WAIT_HELP_RET = 40,
  HELP_OK = 41,
  NEW_TCP_IP = 42,
  NEW_TCP_P2PL = 43,
  NEW_VTCP_IP = 44,
  WAIT_TCPIPRECHECK = 45,
  WAIT_LTCPRECHECK = 46,
  WAIT_INDEXSER_REQ = 47,
  WAIT_INDEXSER_RSP = 48,
  WAIT_MAKE_HOLE = 49,
  NEW_HAVETCP = 50,
  NEW_HAVE_LOCAL = 51,
  WAIT_CHECK_A_NAT = 52,
  WAIT_NAT_A = 53,
  DIRECT_CONNECT = 54,
  REQ_FORWARD_TURNADDR = 60,
  RECV_TURNLIST = 61,
  REQ_DEV_PUBADDR = 62,
};
// The nickname lookup's states (no names in the state table).
enum : int32_t {
  NICK_NEW = 55,
  NICK_INDEX_REQ = 56,
  NICK_INDEX_RSP = 57,
  NICK_ONLINE_REQ = 58,
  NICK_ONLINE_RSP = 59,
};

// The state's name as the logs print it.
const char* QlmcStateName(int state);

// The channel's own copy of the connect parameters: the engine's record plus what only the channel uses.
struct STCHCONNECTPARAM : STCONNECTPARAM {
  char chNickName[36] = {};
  int32_t nTryKind = 0;      // route kind: 1 direct, 2 peer-to-peer, 3 relay
  int32_t nCacheSocket = 0;  // a link socket taken over from a cache or the helper
  uint8_t bStartVideo = 1;   // DealOK sends the first video request
  uint8_t bRelayRequest = 0;
  uint8_t bSuperMode = 0;
};

// The connect thread's query context, handed to every state handler.
struct STCONNQUERY {
  int32_t sock = 0;
  sockaddr_in local{};
  sockaddr_in from{};
  int32_t fromLen = 16;
  uint8_t work[1024] = {};
  std::vector<STCSERVER> answers;
  int64_t time = 0;
  char reason[256] = {};
  char detail[20480] = {};
  char localIP[96] = {};
  ~STCONNQUERY();
};

// Called with (local channel, code, offset, text) as an upload goes on: 1 a full piece went out (more may
// follow), 2 the last piece went out, 3 the file cannot be read (the text is the path).
using QlmcUploadCallback = void (*)(int localChannel, int code, int offset, const char* text);

class CCChannel {
 public:
  // A link that takes none of a frame's bytes for this long is taken as failed (milliseconds).
  static constexpr int kSendStallMs = 3000;
  // DisConnect's bounds: the connect thread's longest blocking step is a 3 s TCP connect; reports on
  // other threads and the send lock are waited for briefly (real milliseconds).
  static constexpr int kConnThreadWaitMs = 4000;
  static constexpr int kReportDrainMs = 2000;
  // The longest a receive thread blocks with nothing due: data, a stop, a closed link and partner data all
  // wake it before. Tests lengthen it so that only a wake-up or a due frame can end a wait.
  static inline int s_nRecvWaitBoundMs = 1000;
  static constexpr int kNoticeLockTries = 20;

  // `nickName` is the name a connect by nickname (connect mode 2) looks up; the engine gives it here so it
  // is in place before the connect thread starts (at most 35 bytes are taken).
  CCChannel(const STCONNECTPARAM& param, CCWorkerIf* engine, const char* nickName = nullptr);
  virtual ~CCChannel();
  CCChannel(const CCChannel&) = delete;
  CCChannel& operator=(const CCChannel&) = delete;

  // Operations of the engine.
  bool SendData(uint8_t type, const uint8_t* data, int len);
  bool SendDataTCP(uint8_t type, const uint8_t* data, int len);
  bool SendDataHelp(uint8_t type, const uint8_t* data, int len);
  int SendCMD(uint8_t type, const uint8_t* data, int len);
  int SendBytes(const uint8_t* data, int len);
  // A ready-made frame, whole, on the TCP or transport link under the send lock (false: not all sent).
  bool SendWhole(const uint8_t* bytes, int n);
  // DisConnect's close notice: one attempt that never waits for a full link; true when the link took it.
  bool SendCloseNoticeOnce();
  int GetPeerInfo(int32_t out[2]);
  void GetLinkInfo(uint8_t* out, int& size);
  bool DeviceHasChunk(uint32_t chunk);
  void RefreshNbrNoInfo();
  // Runs on the engine's hole-punch thread: the result is handed over to the connect thread, which takes
  // it up in its next round (TakeHoleResult). False when the channel takes no more results (its connect
  // ended or it is ending); a punched socket is then closed here.
  bool OnHoleResult(int punchSock, const sockaddr_in& addr, int ignored, bool failed, int udtSock, bool direct);
  // The connect thread's side of the hand-over: applies a pending hole-punch result, if any.
  bool TakeHoleResult();
  // Connect thread: a punch that gave no result within kHoleWaitMs counts as failed (the relay is next).
  void CheckHoleWait();
  // The punch's connect window (10 s) plus one candidate's connect (1.5 s) and a margin.
  static constexpr int kHoleWaitMs = 12500;
  // The punch's report address and attempt count, told on the punch's thread just before its result; the
  // connect thread takes them over with the result.
  void SetHoleReport(const sockaddr_in& addr);
  void SetHoleAttempts(int attempts);
  // Ends the link and the channel's threads and returns within its bounds (it never waits on a send).
  // Callable from any thread, also from inside the channel's own callbacks: the calling thread is then
  // left to end by itself and joined by the destructor. Nothing is reported once it began. The
  // destructor must run on a thread of the engine, never on one of the channel's own threads.
  bool DisConnect();
  // Waits (bounded) for the connect thread to end; true when it has.
  bool WaitConnThreadEnded();
  bool IsExiting() const { return m_bExit.load(); }
  CCChannel* Self() { return this; }

  // File upload: the application names the file (and the offset to start from) before the device asks for
  // pieces; the device's requests are refused while no upload runs.
  bool StartUpload(const char* path, int offset, QlmcUploadCallback callback);
  void StopUpload();
  // The device asks for the next piece of `len` bytes.
  void SendUpFilePiece(int len);

  bool StartConnectThread();
  bool StartWorkThread();
  bool StartHelpWorkThread();

  // Socket helpers shared by the engine, the helper and the legacy channel.
  static int UDPSend(int s, const void* buf, int len, int flags, const sockaddr* to, int tolen, int sec);
  static int UDPRecv(int s, void* buf, int size, int flags, sockaddr* from, int* fromlen, int sec);
  static int UDPSendUs(int s, const void* buf, int len, int flags, const sockaddr* to, int tolen, int us);
  static int UDPRecvUs(int s, void* buf, int size, int flags, sockaddr* from, int* fromlen, int us);
  static int TCPSend(int s, const void* buf, int len, int sec);
  static int TCPRecv(int s, void* buf, int len, int sec);
  static int TCPRecvUs(int s, void* buf, int len, int us);
  static int TCPSendAll(int s, const void* buf, int len, bool retry);
  static int UDTSendAll(int u, const void* buf, int len, bool retry);
  static int ConnectTCP(int s, const sockaddr* addr, int addrlen, int sec);
  static int GetPeerVersionDiff(const int16_t mine[4], const int16_t peer[4]);

  // Test seam: how the channel starts its threads (false: the thread could not be started).
  static std::function<bool(tv::Thread&, const char* name, std::function<void()>)> s_startThread;

  // Connect steps (the connect thread's state handlers and their helpers).
  void ConnProc();
  void Dispatch(STCONNQUERY& q);
  void DealOK(STCONNQUERY& q);
  void DealHelpOK(STCONNQUERY& q);
  void DealFailed(STCONNQUERY& q);
  void DealNewIP(STCONNQUERY& q);
  void DealNewTCP(STCONNQUERY& q);
  void DealNEWTCPIP(STCONNQUERY& q);
  void DealNEWVTCPIP(STCONNQUERY& q);
  void DealWaitIPRECheck(STCONNQUERY& q);
  void DealWaitIPPWCheck(STCONNQUERY& q);
  void DealWaitIPConnectOldF(STCONNQUERY& q);
  bool ConnectIP();
  // A transport socket for a link, bound onto the engine's UDP port (or the cached one) with the link
  // options set; -1 on failure. `udpSock` gets the UDP descriptor it was bound onto.
  int NewLinkUdt(int* udpSock = nullptr);
  // The device address text and port of the connect parameters.
  void SetServerAddr(const sockaddr_in& a);
  bool ConnectIPTCP();
  int TCPRecvAll(int s, uint8_t* buf, int len, int limitMs);
  bool SendReCheck(bool byNumber);
  bool ReadsAsStream(int s, bool tcp);
  int RecvReCheck(int* versionOrder, char* peerVersionText);
  bool SendPWCheck();
  int RecvPWCheckAnswer(int32_t* value);
  bool HandToOldChannel(int waitState, int flag);
  bool TcpRefused(const uint8_t* answer, int got);
  void SendTcpRecheck();
  void DealNEWP2P(STCONNQUERY& q);
  // The peer-to-peer route: the servers' device addresses, the local try and the net connect.
  void DealWaitSvrInfo(STCONNQUERY& q);
  bool PeerRouteTest(const sockaddr_in& server, int index, std::string& detail);
  int QuerySvrDevAddr(const sockaddr_in& server, int index, std::string& detail);
  void SendOpenProbes(int udpSock, const sockaddr_in& target);
  bool ConnectLocalTry(int index, std::string& detail);
  bool ConnectNet(int index, std::string& detail);
  bool ConnectNetViaSvr(const sockaddr_in& server, int index, std::string& detail);
  void DealLocalTry(STCONNQUERY& q);
  void DealNetConnect(STCONNQUERY& q);
  void DealNEWTCPP2PL(STCONNQUERY& q);
  void DealWaitLReCheck(STCONNQUERY& q);
  void DealWaitNReCheck(STCONNQUERY& q);
  bool TakeP2PRecheck(int answer, int pwState, int oldState);
  void DealWaitLPWCheck(STCONNQUERY& q);
  void DealWaitNPWCheck(STCONNQUERY& q);
  // Ends a peer-to-peer password exchange that failed: every server is dropped and the relay is not tried.
  void GiveUpPeerRoute(const char* text, int value);
  // The legacy channel's flag for a link made again after an unanswered recheck.
  int ReconnectedOldFlag();
  // One pass of a peer-to-peer password wait; `reached` is the address the link went to.
  void PeerPWCheckPass(STCONNQUERY& q, int limitMs, const sockaddr_in& reached);
  // A fresh transport link socket on the engine's UDP port with `c` filled for this device; -1 on failure.
  int NewPeerLink(struct QlmcUdtConnect& c, int* udpSock, int timeoutMs);
  int FirstMarkedServer() const;
  int CheckNewHelp();

  // Connect by number: the helper, the number cache, the server lists, the index and online queries.
  void DealNewNBR(STCONNQUERY& q);
  void DealNewHelpConn(STCONNQUERY& q);
  void DealWaitHelpRet(STCONNQUERY& q);
  void DealNewVirtualIP(STCONNQUERY& q);
  void GetSerAndBegin(STCONNQUERY& q);
  void BeginHoleOrTurn(STCONNQUERY& q);
  // Loads the group's list file `name` ("index.dat" or "nbr.dat"), downloading it when no copy is cached;
  // only valid entries are kept, at most kMaxServers. False when nothing could be read.
  bool LoadSvrList(const char* name, std::vector<STCSERVER>& out);
  void DealWaitIndexSerREQ(STCONNQUERY& q);
  void DealWaitIndexSerRSP(STCONNQUERY& q);
  void ResendIndexReq();
  int RcvIndexSvrList(STCONNQUERY& q, bool firstCall);
  static bool InSvrList(const STCONNQUERY& q, const char* ipText);
  void DealWaitSerREQ(STCONNQUERY& q);
  void DealWaitSerRSP(STCONNQUERY& q);
  void DealF(const char* detail, const char* message);
  bool RelayForced() const;
  void StoreNbrCache();
  // The device's address query and the servers' TCP exchange.
  void DealWaitCheckANat(STCONNQUERY& q);
  void DealWaitNatA(STCONNQUERY& q);
  bool SendDataAToSvr(const sockaddr_in& server, int index, std::string& detail);
  int RcvSvrDataA(int index, std::string& detail);
  // The relay route.
  void DealNEWTURN(STCONNQUERY& q);
  void DealWaitTURN(STCONNQUERY& q);
  bool SendTSToSvr(const sockaddr_in& server, int index, std::string& detail);
  int RecvSTURN(int index, std::string& detail);
  void ResendTSToSvr();
  int SelectAliveSvrList(const std::vector<STCSERVER>& asked);
  bool ConnectTURN(int index, std::string& detail);
  void DealTSConnect(STCONNQUERY& q);
  void DealWaitTSReCheck(STCONNQUERY& q);
  void DealWaitTSPWCheck(STCONNQUERY& q);
  void DealWaitReqDevPubAddr(STCONNQUERY& q);
  void DealReqCompleteTurn(STCONNQUERY& q);
  void ReqTurnAddrViaSvr(STCONNQUERY& q);
  bool DealRecvTURNLIST(STCONNQUERY& q);
  int RcvTurnList(int sock, uint32_t type, const std::vector<STCSERVER>& asked);
  bool SendTurnAddrReq(const sockaddr_in& server, int sock);
  // Connect by nickname.
  void DealNewNickName(STCONNQUERY& q);
  void DealWaitIndexNickNameSerREQ(STCONNQUERY& q);
  void DealWaitIndexNickNameSerRSP(STCONNQUERY& q);
  void DealWaitNbrNickNameSerREQ(STCONNQUERY& q);
  void DealWaitNbrNickNameSerRSP(STCONNQUERY& q);
  void NickNameMissing(STCONNQUERY& q, const char* func);

  // Receive side.
  void RecvProcTCP();
  void RecvProc();
  bool ParseMsg();
  bool HandleFrame(const FrameView& f);
  bool CloseByDevice(uint8_t type);
  void AddCount(int size);
  void EndRecvThread(bool tcp);
  // Shared by the TCP and the transport receive loops.
  enum class RecvStep { kRead, kIdle, kStop };
  void PrepareRecvLoop();
  // Before each read: stops the loop (telling the device) once the link or the channel ends, idles while
  // the channel is not working. `func` is the loop reported as the place of a lost link.
  RecvStep RecvLoopGate(int s, const char* func);
  // A present frame whose pacing ends within this many milliseconds is waited for alone, the link read at
  // its wake-up. The pacing of a frame is one frame interval of the stream (its stamp gap, held up to 5 ms
  // longer) and never above kDueSoonMaxMs, the pacing's own ceiling.
  static constexpr int kDueSoonMaxMs = 200;
  // How long a frame due next may be waited for without looking at the link (0: the link is waited on).
  int RecvDueSoonMs() const;
  // Counts what ended a wait of the TCP receive thread.
  void CountWake(int why);
  // Hands due frames to the engine until none is due (a bounded number in one go).
  // Returns the number of frames handed on.
  int PlayOut(bool udt);
  bool PlayOutOne(bool udt);
  void SendDisconnNotice();
  void RecvHelpProc();
  bool ParseHelpMsg();
  void HelpLinkEnded();

  // Every notification to the engine passes this gate: none starts once DisConnect began, and DisConnect
  // waits (bounded) for those already running on other threads. It is a counter, not a lock: a callback
  // may call DisConnect.
  class ReportGate {
   public:
    explicit ReportGate(CCChannel& ch);
    ~ReportGate();
    bool open() const { return open_; }
    ReportGate(const ReportGate&) = delete;
    ReportGate& operator=(const ReportGate&) = delete;

   private:
    CCChannel& ch_;
    bool open_ = false;
    bool swapped_ = false;
    const CCChannel* prev_ = nullptr;
    int prevDepth_ = 0;
  };
  // Waits until no report of another thread runs (at most `limitMs` of real time).
  void WaitReportsDrained(int limitMs);

  // Reports a connect failure once per connect.
  void ReportFailure(const char* text, int value, const char* file, int line, const char* func);
  void ReportChange(uint8_t type, const char* text, int value, const char* file, int line, const char* func);
  bool ClaimEnd() { return !m_bEndReported.exchange(true); }

  bool IsTcpLink() const { return m_nProtocolType == 2 || m_nProtocolType == 3; }
  // Closes the link socket (as a TCP socket or a transport socket) once no send uses it. Never called with
  // the send lock held: a failing send closes the socket itself.
  void CloseLinkSocket();
  void CloseLinkSocketAs(bool tcp);
  // Closes the link socket as what it really is (a transport socket or a TCP socket), whatever the link
  // type says: a peer-to-peer link type can switch to TCP while a transport socket is still open.
  void CloseLinkSocketByKind();
  // The 8-byte TCP link opening: our channel and link type.
  void SendTcpLinkOpening(int s);
  // A TCP link to a device address found by the servers, from the card address and `localPort`, within
  // `limitSec`. A socket that cannot bind or connect is closed and the link socket left at 0.
  bool ConnectPeerTCP(const sockaddr_in& to, int localPort, int limitSec);
  // A transport link normally closes at once (linger off); after the channel queued its close notice the
  // close lingers briefly so that the notice is delivered before the link goes.
  void LingerLinkClose();
  // Stops and joins the receive and partner threads of an earlier link, before its buffers are replaced.
  void StopWorkThreads();
  void CloseSysSocket(std::atomic<int32_t>& s);
  // A TCP socket with address reuse, and in `local` the card address and our local port to bind it to.
  int NewTcpSocketOnLocalPort(sockaddr_in* local) const;
  void CloseUdtField(std::atomic<int32_t>& s);
  // A failed send over the UDT socket or the helper link closes the socket and logs why.
  void DropUdtAfterSendFailure(uint8_t type, bool emptyGroup);
  // Stream sharing with partners.
  void InitPartnerCtrl();
  void StopPartners();
  bool StartPartnerThreads();
  void PartnerProc();
  void PTConnectProc();
  bool SendBMDREQ(uint32_t chunk);
  void OnDeviceBufferMap(uint32_t newest, int32_t count, const uint32_t stamps[10]);
  bool OnPartnerList(const uint8_t* payload, int32_t n);
  void SendUdpProbe(const uint8_t* addrText, uint32_t port);

  // Fields (the engine's hole punch, the helper and the legacy channel read and write them).
  int32_t m_nPeerInfo[2] = {0, 0};
  int64_t m_tLastRefresh = 0;
  std::atomic<bool> m_bRelayed{false};
  int32_t m_nLocalChannel = 0;
  int32_t m_nChannel = 0;
  int32_t m_nLocalPort = 0;
  std::atomic<int32_t> m_nSocket{0};
  uint8_t m_chPartnerNo[4] = {};
  std::atomic<int32_t> m_nSocket2{0};
  std::atomic<int32_t> m_nSocket3{0};
  std::atomic<int32_t> m_nRelaySocket{0};
  sockaddr_in m_addrPublic{};
  sockaddr_in m_addrDevice{};
  sockaddr_in m_addrRelay{};
  sockaddr_in m_addrSavedPublic{};
  std::atomic<int32_t> m_nStatus{1};
  int64_t m_tStatus = 0;
  sockaddr_in m_addrReached{};
  std::atomic<bool> m_bPassRefused{false};
  std::atomic<int32_t> m_nRecvBytes{0}, m_nRecvKB{0}, m_nRecvMB{0};
  int32_t m_nSnapBytes = 0, m_nSnapKB = 0, m_nSnapMB = 0;
  int64_t m_tSnap = 0;
  std::atomic<uint32_t> m_nChunkFirst{0};
  std::atomic<int32_t> m_nChunkCount{0};
  std::atomic<bool> m_bPartnerMode{true};
  std::atomic<bool> m_bPartner2{false};
  std::atomic<bool> m_bPlayOrDownload{false};
  std::atomic<bool> m_bReqVideoCopy{false};
  std::atomic<bool> m_bRelayLink{false};
  std::atomic<bool> m_bStampedAudio{false};
  std::atomic<int32_t> m_nFNBRVER{0};
  int8_t PlayFrameTime = 0;
  int8_t VideoFrameTime = 0;
  STCHCONNECTPARAM m_param;
  uint8_t m_helpReq[QLM_HELPCONNREQ_SIZE] = {};
  std::vector<STCSERVER> m_SList;
  std::vector<STCSERVER> m_IndexList;
  std::atomic<bool> m_bFailReported{false};
  std::vector<uint8_t> m_playBuf;
  std::vector<uint8_t> m_recvBuf;
  int32_t m_nRecvLen = 0;
  std::vector<uint8_t> m_linkInfo;
  int32_t m_nLinkInfoLen = 0;
  // The legacy channel: replaced by the connect thread, used by the engine's threads; each user holds its
  // own reference, so the object lives until its last send returned.
  std::shared_ptr<CCOldChannelIf> OldChannel() const { return std::atomic_load(&m_pOldChannel); }
  void SetOldChannel(std::shared_ptr<CCOldChannelIf> c) { std::atomic_store(&m_pOldChannel, std::move(c)); }
  std::shared_ptr<CCOldChannelIf> m_pOldChannel;
  CCBaseBufferCtrl* m_pBuffer = nullptr;  // owned
  int32_t m_nLastRate = -1;
  std::unique_ptr<CCPartnerHost> m_pPartnerHost;
  std::unique_ptr<CCPartnerCtrl> m_pPartnerCtrl;
  uint64_t m_tPartnerPump = 0;
  // The receive thread and the partner thread both pump frames: taking a frame and handing it on is one
  // step, so frames reach the engine in the order they left the buffer. The pump is a token, never waited
  // for: the thread that finds it taken skips its turn (the data callback runs while it is held).
  std::atomic<bool> m_bPumping{false};
  std::atomic<bool> m_bConnThreadEnded{false};
  std::atomic<int32_t> m_nProtocolType{0};
  int32_t m_nVirtualStatus = 0;
  int32_t m_nChannelStatus = 0;
  sockaddr_in m_addrCache{};
  char m_chPeerUserData[128] = {};
  int32_t m_nPeerUserDataLen = 0;
  std::atomic<bool> m_bVoiceOn{false};
  std::atomic<bool> m_bTextOn{false};
  std::atomic<bool> m_bWorking{false};
  CCWorkerIf* m_pWorker = nullptr;
  std::atomic<bool> m_bExit{false};
  std::atomic<int64_t> m_tDeviceBM{0};
  int32_t m_nFrameCount = 1;
  bool m_bResync = false;
  std::atomic<bool> m_bEndReported{false};
  CCHelpConnCtrlIf* m_pHelp = nullptr;
  int64_t m_tHelpLink = 0;    // last keep-alive sent to or received from the helper
  bool m_bHelpEnded = false;  // the helper reported the link's end (helper receive thread only)
  bool m_bVirtualTried = false;
  int32_t m_nHelpSearchCount = 0;
  tv::Thread m_connThread, m_recvThread, m_ptThread, m_ptcThread;
  std::atomic<bool> m_bConnStop{false}, m_bRecvStop{false}, m_bPtStop{false}, m_bPtcStop{false};
  // One whole frame at a time on the link, whatever its kind (transport, TCP, helper link); every holder
  // gives up within kSendStallMs or at the exit request, so DisConnect never waits on it for long.
  std::mutex m_sendLock;
  // Closing a system socket and the TCP receive thread's registering of its link with its wait set (so a
  // descriptor being closed is never registered, nor a reused number taken for it).
  std::mutex m_sysSocketLock;
  std::atomic<uint32_t> m_nSendStalls{0};  // whole-frame sends given up after kSendStallMs
  // The work threads wait for their next task, a stop or a closed link: the receive thread on m_nWakeFd
  // (and its link: the TCP socket, or m_nRecvDataFd that the transport signals), the partner thread on
  // m_wakeCv, the partner-connect thread on m_ptcWakeCv. WakeWorkThreads ends every such wait at once;
  // it is called after a stop flag is set or the link closed, and by the partner thread when partner data
  // changed what the play-out may release.
  void WakeWorkThreads();
  void WakeRecvThread();
  // The partner thread's wait: `ms` of real time at most, less once `done` holds or WakePartnerThreads or
  // WakeWorkThreads came.
  void WaitForWork(int ms, const std::function<bool()>& done);
  // Wakes the partner thread alone (ring changes, a partner whose link came up).
  void WakePartnerThreads();
  // The partner-connect thread's wait: only WakeWorkThreads ends it early, as nothing else concerns its
  // timed connect and purge rounds. True when it ended before its time ran out.
  bool WaitForPtConnectWork(int ms, const std::function<bool()>& done);
  void JoinWorkThread(tv::Thread& t, std::atomic<bool>& stop);
  int m_nWakeFd = -1;
  // Registered with a transport link: the transport adds to it for each readable message and a broken or
  // closed link, apart from m_nWakeFd so the receive thread can wait for a due frame without the link.
  int m_nRecvDataFd = -1;
  std::mutex m_wakeLock;
  std::condition_variable m_wakeCv, m_ptcWakeCv;
  uint64_t m_nWakeSeq = 0;     // guarded by m_wakeLock
  uint64_t m_nPtcWakeSeq = 0;  // guarded by m_wakeLock
  // Rounds of the connect, receive and partner loops (tests pace a virtual clock by them).
  std::atomic<uint32_t> m_nConnRounds{0}, m_nRecvPasses{0}, m_nPtPasses{0};
  // Why the receive and partner threads woke and what they did then (tests and the stream bench read them).
  struct WakeStats {
    // Receive thread: the link became readable (or closed), the wait ran out (a frame fell due, or the
    // bound), another thread woke it; link reads; frames it handed to the engine.
    std::atomic<uint32_t> recvLink{0}, recvDue{0}, recvSignal{0}, recvReads{0}, recvFrames{0};
    // Partner thread: its period ran out or another thread woke it; request rounds run and skipped as
    // nothing could be asked for; buffer maps sent to connected partners; scheduling steps; frames its pump
    // handed on.
    std::atomic<uint32_t> ptTimer{0}, ptSignal{0}, ptRounds{0}, ptRoundsSkipped{0}, ptMaps{0}, ptManage{0}, ptFrames{0};
    // Partner-connect thread: its period ran out or another thread woke it.
    std::atomic<uint32_t> ptcTimer{0}, ptcSignal{0};
  } m_wake;
  // The partner thread's last request round found nothing to ask for at this value of the ring's request
  // count; it runs no round until the count moves, and whoever moves it wakes the thread. kRoundsOnTime:
  // rounds run on their period.
  static constexpr uint64_t kRoundsOnTime = ~uint64_t(0);
  std::atomic<uint64_t> m_nPtIdleAt{kRoundsOnTime};
  // Wakes the partner thread when its idle request rounds have something new to look at.
  void NoteRequestChange();
  // WaitForWork that tells whether it ended before its time ran out (true) or by the time.
  bool WaitForPartnerWork(int ms, const std::function<bool()>& done);
  int32_t m_nUdtDropMode = 0;
  bool m_bReportConnectTime = false;
  int64_t m_tConnectStart = 0;
  int32_t m_nHoleTime = 0;
  sockaddr_in m_addrAnswerServer{};
  int32_t m_nUdpSocket = 0;
  std::atomic<bool> m_bDisconnecting{false};
  // DisConnect calls running now: one from an application callback on a channel thread may still be
  // joining the other threads when the engine deletes the channel; the destructor lets it finish first.
  std::atomic<int32_t> m_nInDisConnect{0};
  std::atomic<int32_t> m_nInReport{0};  // notifications running now, on any thread

  // The hole-punch result waiting for the connect thread.
  struct HoleResult {
    int punchSock = 0;
    sockaddr_in addr{};
    bool failed = false;
    int udtSock = 0;
    bool direct = false;
  };
  std::mutex m_holeLock;
  bool m_bHolePending = false;  // guarded by m_holeLock
  HoleResult m_hole;            // guarded by m_holeLock
  bool m_bHoleWaiting = false;  // connect thread only
  int64_t m_tHoleWait = 0;      // connect thread only
  sockaddr_in m_holeReport{};   // guarded by m_holeLock
  bool m_bHoleReport = false;   // guarded by m_holeLock
  int m_nHoleAttempts = -1;     // guarded by m_holeLock; -1: none told
  bool m_bGroupValid = false;

  // Connect by number.
  static constexpr size_t kMaxServers = 32;  // entries taken from one list or answer
  static constexpr size_t kMaxRelays = 64;
  // The port of the server-list downloads (a setting; tests point it at a local server).
  static std::atomic<int> s_svrListPort;
  std::vector<STCSERVER> m_SList1, m_SList2;  // working copies of m_SList
  CNbrSvrList m_PubSvrList;                   // the group's online servers
  CNbrSvrList m_ReqSvrList;                   // servers still to ask for relay addresses
  std::vector<STCSERVER> m_TurnList;          // relay addresses with their loads
  struct PendingIndexQuery {
    uint8_t bytes[13] = {};
    int count = 0;
    int sock = 0;
    int64_t time = 0;
  } m_indexQuery;
  int32_t m_nNatType = 0;
  int32_t m_nRouteCode = -1;
  // The peer-to-peer route: the local address whose try failed, and the opening probes of this connect
  // (a bounded number of rounds, spaced in time).
  sockaddr_in m_addrLocalFailed{};
  int32_t m_nProbeRounds = 0;
  int64_t m_tProbeRound = 0;
  static constexpr int kMaxProbeRounds = 4;
  static constexpr int kProbeRoundGapMs = 200;
  // The relay request as last sent.
  uint8_t m_tsReq[10] = {};
  sockaddr_in m_addrTsServer{};
  int32_t m_nTsSock = 0;
  int32_t m_nTsResends = 0;
  int64_t m_tTsResend = 0;
  int32_t m_nTsIndex = -1;             // the server of m_SList the relay request went to
  std::vector<STCSERVER> m_nickAsked;  // the online servers asked for the nickname

  // Upload state.
  std::mutex m_uploadLock;
  QlmcUploadCallback m_pfnUpload = nullptr;
  std::string m_uploadPath;
  int32_t m_nUploadOffset = 0;
  bool m_bUploading = false;
};
