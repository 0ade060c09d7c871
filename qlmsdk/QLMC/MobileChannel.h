// The light device connection of the new-style connects (by address, or by device number through the index
// servers and a relay): one transport link, no password check, no partner sharing. A connect thread makes
// the link; a receive thread parses the device's channel frames, hands them to the engine, acknowledges
// video frames, keeps the link alive and answers the device's close notice.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "CCWorker.h"
#include "CCWorkerIf.h"
#include "platform/base/thread.h"

class CMobileChannel;

// One device entry of the mobile helper links; the light channel builds one on its stack as a look-up key.
struct _CONNECT_DATA {
  void* pOwner = nullptr;
  char chGroup[4] = {};
  int32_t nNbrNo = 0;
  int32_t nChannel = 0;
  std::vector<sockaddr_in> lstIndex;   // the group's index servers
  std::vector<sockaddr_in> lstOnline;  // servers an index server named for the device (asked for relays)
  std::vector<sockaddr_in> lstTurn;    // relays, in the order they are tried
  sockaddr_in addrUnused{};
  int32_t nLinkSocket = 0;
  int32_t nIndexSock = 0;
  int32_t nTurnSock = 0;
  int32_t nState = 0;  // 0 new, 1 index asked, 2 relays asked, 3 connecting, 4 link ready
  uint64_t tTime = 0;
  // Clears the fixed part and empties the lists.
  void SetZero();
};

// What the light channel asks of the mobile helper links.
class CMobileHelpIf {
 public:
  virtual ~CMobileHelpIf() = default;
  // The entry's state (0: none). At 4 *sock is the ready link, which the caller takes over; the helper may
  // fill the channel's lists and report address.
  virtual int GetStatus(const _CONNECT_DATA& key, int* sock, CMobileChannel* channel) = 0;
  // Prepares a new link after the caller took one; the entry's state after the call (0: none).
  virtual int Reconnect(const _CONNECT_DATA& key) = 0;
};

// The link calls the channel makes; tests run the channel over another message link.
struct MobileLinkIo {
  int (*recvmsg)(int sock, uint8_t* buf, int len);  // a whole message, 0 when none waits, below 0 on failure
  int (*sendmsg)(int sock, const uint8_t* buf, int len);
  int (*peerver)(int sock);
  int (*close)(int sock);  // null: closed through the engine
  const char* (*lastError)();
  static const MobileLinkIo& Transport();
};

class CMobileChannel : public CMobileChannelIf {
 public:
  static constexpr int kRecvBufSize = 819200;
  static constexpr int kSendBufSize = 30720;
  static constexpr int kKeepAliveMs = 40000;
  // Port of the server-list downloads (a setting, so tests point it at loopback).
  static std::atomic<int> s_svrListPort;
  // How the channel starts its two threads (null: tv::Thread::start); tests make a start fail through it.
  using ThreadStart = bool (*)(tv::Thread& thread, const char* name, size_t stackBytes, std::function<void()> fn);
  static std::atomic<ThreadStart> s_startThread;

  // Copies the record and starts the connect thread at once. `help`: the engine's mobile helper links, if any.
  CMobileChannel(const STMOBILECONNPARAM* param, CCWorkerIf* engine, std::shared_ptr<CMobileHelpIf> help = nullptr,
                 const MobileLinkIo* io = nullptr);
  ~CMobileChannel() override;
  CMobileChannel(const CMobileChannel&) = delete;
  CMobileChannel& operator=(const CMobileChannel&) = delete;

  // CMobileChannelIf
  int LocalChannel() const override { return m_nLocalChannel; }
  bool IsBusy() const override;
  bool SendData(uint8_t type, const uint8_t* data, int size) override;
  int SendCMD(uint8_t type, const uint8_t* data, int size) override;
  int GetPeerInfo(STPEERINFO* info) override;
  // Stops the channel; returns once both threads have ended, but for the calling one when it is one of them
  // (the destructor joins that). A stopped connect reports nothing.
  void DisConnect() override;
  bool OnOwnThread() const override;

  // out[0] the peer's version, out[1] the flags word (0); 0 without a link.
  int GetPeerInfo(int32_t out[2]);

  // The mobile helper's hand-over of what it learned (called on the connect thread, inside GetStatus).
  void AddGroupIndexServer(const sockaddr_in& a) { m_lstGroupIndex.push_back(a); }
  void AddIndexServer(const sockaddr_in& a) {
    std::lock_guard<std::mutex> lk(m_listLock);
    m_lstIndex.push_back(a);
  }
  void SetReportAddr(const sockaddr_in& a) { m_addrReport = a; }

  // For tests: states, the link and what the connect thread learned.
  int ConnState() const { return m_nConnState.load(); }
  int RecvState() const { return m_nRecvState.load(); }
  int Socket() const { return m_nSocket.load(); }
  int Attempts() const { return m_nAttempts.load(); }
  bool TransferActive() const { return m_bTransfer.load(); }
  uint32_t RecvPasses() const { return m_nRecvPasses.load(); }
  std::vector<sockaddr_in> TurnList();
  std::vector<sockaddr_in> IndexList();

 private:
  void ConnProc();
  void RecvMsgProc();
  int GetHelpStatus();
  bool ConnectIP();
  bool ConnectTURN(const sockaddr_in& addr);
  bool DealWaitIndexSerREQ(int sock);
  int DealWaitIndexSerRSP(int sock);
  bool DealWaitTurnServerREQ(int sock);
  int DealWaitTurnServerRSP(int sock);
  bool DealOK(const char* text);
  void StartRecvThread();
  static bool StartThread(tv::Thread& t, const char* name, std::function<void()> fn);
  void ThreadOver();
  void ConnectFail();
  void Report(uint8_t type, const char* text, int line);
  // Waits up to `ms` on the process clock; true once the channel is asked to stop.
  bool WaitStop(int ms);
  bool StopRequested() const { return m_bStop.load(); }
  void CloseLink();
  void TakeLink(int sock);
  void SetConnState(int s);
  // Handles one received message (receive thread only).
  void OnMessage(const uint8_t* msg, int n);
  void OnPlayData(const uint8_t* msg, int n, int len);
  // One framed send: whole, or as one datagram-like message; false on a link error.
  bool SendLoop(const uint8_t* buf, int len, int piece);
  bool SendOnce(const uint8_t* buf, int len);
  bool SendFrame(uint8_t type, const uint8_t* payload, int len, bool loop, int piece = 0);
  void SendCloseReply();
  bool ChatSendFailed();

  const STMOBILECONNPARAM m_param;
  CCWorkerIf* const m_pWorker;
  const std::shared_ptr<CMobileHelpIf> m_pHelp;  // kept while the channel lives, however the engine swaps it
  const MobileLinkIo m_io;
  const int m_nLocalChannel;
  const int64_t m_tStart;

  std::atomic<int> m_nSocket{0};
  std::mutex m_connLock;  // the connect state's writes
  std::atomic<int> m_nConnState{1};
  mutable std::mutex m_recvLock;  // the receive state's writes and the receive thread's start
  std::atomic<int> m_nRecvState{0};

  // Connect thread only (the helper fills them from inside GetStatus, on that thread).
  std::vector<sockaddr_in> m_lstGroupIndex;
  std::vector<sockaddr_in> m_lstIndex;
  std::vector<sockaddr_in> m_lstTurn;
  sockaddr_in m_addrReport{};
  std::mutex m_listLock;  // copies for tests

  std::atomic<bool> m_bVoiceChat{false}, m_bTextChat{false}, m_bTransfer{false};
  std::atomic<bool> m_bReported{false};
  std::atomic<bool> m_bStop{false};
  std::atomic<int> m_nAttempts{0};
  std::atomic<int> m_nPeerVer{0};
  std::atomic<int> m_nPeerVer2{0};

  // Receive thread only.
  int m_nExitCode = 0;
  char m_chExitText[100] = {};
  uint32_t m_nFrames = 0;
  int m_nKeepAlives = 0;
  int m_nDataRetries = 0;
  uint64_t m_tFrame = 0;
  uint64_t m_tData = 0;
  uint8_t m_lastKeyStamp[4] = {};
  int m_nLastSeq = 0;
  std::atomic<uint32_t> m_nRecvPasses{0};

  std::mutex m_sendLock;                 // one whole frame at a time
  uint8_t m_sendBuf[kSendBufSize] = {};  // guarded by m_sendLock

  std::mutex m_stopLock;
  std::condition_variable m_stopCv;
  tv::Thread m_connThread;
  tv::Thread m_recvThread;  // started under m_recvLock, joined by DisConnect
};
