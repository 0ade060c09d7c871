// The legacy channel: finishes a link to a device of older firmware that a device channel handed over
// (password message, verdict, one receive thread), then carries that link's traffic.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "CCWorkerIf.h"
#include "platform/base/thread.h"

class CCChannel;
class CCStream;

class CCOldChannel : public CCOldChannelIf {
 public:
  // The connect thread's states.
  enum : int32_t {
    kDirectSend = 2,
    kDirectWait = 4,
    kConnected = 5,
    kEnded = 6,
    kLanSend = 12,
    kLanWait = 14,
    kP2PSend = 16,
    kP2PWait = 18,
    kRelaySend = 22,
    kRelayWait = 24,
  };
  // Verdicts of RecvPWCheck.
  enum : int { kPwAccepted = 1, kPwRejected = 0, kPwNoChannel = -10, kPwStream = -2, kPwNothing = -1 };

  static constexpr int kChatPiece = 20000;
  static constexpr int kSmallBuf = 5120;
  // A send on a full link gives up after this long without progress (milliseconds of the library clock);
  // a frame cut short this way leaves the link unusable for further sends.
  static constexpr int kSendStallMs = 3000;

  // Takes over the link of `owner`, whose connect state (25 to 28) names the attempt. `preface`: send the
  // 5-byte preface before the password on transport links of kinds 4 and 5.
  CCOldChannel(CCWorkerIf* engine, CCChannel* owner, bool preface);
  ~CCOldChannel() override;
  CCOldChannel(const CCOldChannel&) = delete;
  CCOldChannel& operator=(const CCOldChannel&) = delete;

  // CCOldChannelIf. Any thread; sends are serialised one whole frame at a time.
  bool SendData(uint8_t type, const uint8_t* data, int len) override;
  // Ends both threads and returns once they ended (a call from one of them leaves that one to end by
  // itself). Always true.
  bool DisConnect() override;
  bool HasEnded() override;
  bool IsOwnThread() const override;

  bool SendDataTCP(uint8_t type, const uint8_t* data, int len);
  bool StartWorkThread();
  void SetNoChannel();
  bool SendPassword();
  // One verdict read (connect thread): kPwAccepted, kPwRejected (reason set), kPwNoChannel, kPwStream or
  // kPwNothing.
  int RecvPWCheck(int& reason);
  void SendDisconnect();

  // The password message for a user name and password of up to 256 bytes each.
  static std::vector<uint8_t> BuildCheckPass(const char* user, const char* password);

  // Runs a report of this channel (`fn` calls the engine) unless the owner's disconnect has begun.
  void Gated(const std::function<void()>& fn);
  // The stream connection a redirect set up; null until then.
  CCStream* Stream() const { return m_pStream.get(); }

  // Test seam: how the channel starts its threads (false: the thread could not be started).
  static std::function<bool(tv::Thread&, const char* name, std::function<void()>)> s_startThread;

  // State, read by the owner and by tests.
  int Status() const { return m_nStatus.load(); }
  bool Connected() const { return m_bConnected.load(); }
  bool ConnThreadEnded() const { return m_bConnEnded.load(); }
  bool RecvThreadExited() const { return m_recvThreadExit.load(); }
  bool StreamMode() const { return m_bStreamMode.load(); }
  bool PlaybackRequested() const { return m_bPlayback.load(); }
  bool VoiceOn() const { return m_bVoiceOn.load(); }
  bool TextOn() const { return m_bTextOn.load(); }
  int LinkKind() const { return m_nLinkKind; }
  bool Preface() const { return m_bPreface; }
  int UserDataLen() const { return m_nUserDataLen; }
  // Size of the receive buffer (the receive thread grows it; read it once that thread is idle).
  size_t RecvBufSize() const { return m_nRecvBufSize.load(); }
  // Passes of the connect and receive loops (tests pace a virtual clock by them).
  uint32_t ConnRounds() const { return m_nConnRounds.load(); }
  uint32_t RecvPasses() const { return m_nRecvPasses.load(); }
  bool IsTcp() const { return m_nLinkKind == 2 || m_nLinkKind == 3; }

 private:
  enum class Mode { kTcp, kStream, kMsg };
  struct RecvState;

  void ConnProc();
  void SendStep(int tryKind, int nextStatus, int attempt);
  void WaitStep(int limitMs, int attempt);
  void Fail(int attempt, int outcome, int reason);
  void Succeed();
  void StreamOutcome();
  int FirstAnswering(bool sendState) const;
  int LinkSocket() const;

  // Sending.
  enum class Put { kDone, kFailed, kStalled, kStopped };
  Put PutWhole(int s, bool tcp, const uint8_t* bytes, size_t n, int pieceMax);
  bool SendFrame(bool tcp, uint8_t type, const uint8_t* data, int n, int pieceMax = 0);
  void SendOnce(bool tcp, uint8_t type, const uint8_t* data, int n);
  bool SendTyped(bool tcp, uint8_t type, const uint8_t* data, int len);
  bool SendPlay(bool tcp, uint8_t type, const uint8_t* data, int len);
  bool SendTimeRange(bool tcp, uint8_t type, const uint8_t* data, int len);

  // Verdict reading.
  int ReadVerdictTcp(int s, int& reason);
  int ReadVerdictStream(int s, int& reason);
  int ReadVerdictMsg(int s, int& reason);
  bool ReadFull(int s, bool tcp, uint8_t* out, int n, int64_t deadline);
  int TakeRedirect(const uint8_t* p);

  // Receiving.
  void RecvLoop(Mode mode);
  bool ReadLinkBytes(RecvState& st, uint8_t* out, int n, int limitMs);
  void GrowBuffer(size_t need);
  bool HandleFrame(RecvState& st, uint8_t t, int32_t L, int got);
  // The payload bytes a frame of this type and length carries on the stream links; -1: its length does
  // not fit the type (skip flag, payload left unread).
  int PayloadToRead(Mode mode, uint8_t t, int32_t L) const;
  bool HandleVideo(RecvState& st, uint8_t t, int32_t L, int got);
  void HandlePlayData(RecvState& st, const uint8_t* p, int32_t L);
  void IdleStep(RecvState& st);
  void ExitRecv(RecvState& st, bool lost, const char* detail);
  void CloseLink(bool tcp);

  // Notifications pass the owner's report gate: none starts once the owner's disconnect began.
  void NotifyChange(uint8_t type, const char* text, int value, bool withUserData);
  void RunLog(const char* text, const char* detail);

  CCWorkerIf* m_pWorker = nullptr;  // not owned
  CCChannel* m_pChannel = nullptr;  // the owner, not owned
  bool m_bFPlayFrameTime = false;
  int m_nLocalChannel = 0;
  int m_nChannel = 0;
  std::atomic<int32_t> m_nStatus{kEnded};
  int64_t m_tWaitStart = 0;  // connect thread only
  std::atomic<bool> m_bStreamMode{false};
  std::atomic<int32_t> m_nPeerVer{0};
  int m_nLinkKind = 0;
  uint8_t m_lastType = 0;  // receive thread only
  int32_t m_lastLen = 0;   // receive thread only
  int m_lastSock = 0;      // receive thread only
  std::atomic<bool> m_recvThreadExit{true};
  std::atomic<bool> m_bConnEnded{false};
  char m_userData[128] = {};
  int m_nUserDataLen = 0;
  std::atomic<bool> m_bVoiceOn{false}, m_bTextOn{false}, m_bPlayback{false}, m_bConnected{false};
  bool m_bPreface = false;
  std::atomic<bool> m_bStop{false};
  tv::Thread m_connThread, m_recvThread;
  std::atomic<bool> m_bConnStop{false}, m_bRecvStop{false};
  int m_nFrameCount = 0;  // receive thread only
  // Receive buffer: the connect thread reads verdicts into it, then the one receive thread owns it.
  std::vector<uint8_t> m_recvBuf;
  std::atomic<size_t> m_nRecvBufSize{0};
  // One whole frame at a time on the link, whoever sends.
  std::mutex m_sendLock;
  bool m_bSendBroken = false;  // guarded by m_sendLock: a frame was cut short, the link takes no more
  std::atomic<uint32_t> m_nConnRounds{0}, m_nRecvPasses{0};
  // Made by the connect thread at a redirect; stopped by DisConnect and the destructor.
  std::unique_ptr<CCStream> m_pStream;
};
