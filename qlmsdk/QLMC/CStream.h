// The stream connection: the second link a legacy channel opens when the device sends it to a stream
// server. It proves itself to that server with the device's two pass values, receives the device's frames
// and messages from it (video paced through a legacy frame buffer) and carries the legacy channel's
// messages with the pass values in front of each payload.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/thread.h"

class CCWorkerIf;
class CCOldChannel;
class CCOldBufferCtrl;

class CCStream {
 public:
  static constexpr int kRecvBufBytes = 819200;
  static constexpr int kChatPiece = 20000;
  static constexpr int kPassInfoBytes = 44;
  static constexpr int kPassRepeatBytes = 25;
  // Not accepted by the server within this long (and no frame): the connection ends.
  static constexpr int kAcceptLimitMs = 30000;
  // Not accepted after this long: the short pass information is sent again on every idle step.
  static constexpr int kPassRepeatMs = 3000;
  static constexpr int kKeepAliveMs = 40000;

  // `legacy` (may be null) is the legacy channel the stream serves; it is not owned and never called from
  // the receive thread: it reads Ended() instead.
  CCStream(int devChannel, int localChannel, int linkKind, CCWorkerIf* engine, CCOldChannel* legacy);
  virtual ~CCStream();
  CCStream(const CCStream&) = delete;
  CCStream& operator=(const CCStream&) = delete;

  // Connects to the stream server, sends the pass information and starts the receive thread. Any thread
  // but the receive thread; a link left from an earlier call is closed first.
  bool LocalConnect();
  // Frames one stream message (pass values in front) and sends it. False only when a send failed.
  bool SendStreamData(uint8_t type, const uint8_t* data, int len);
  // The connection's own frames without the pass values: 0x06 (acknowledgement, keep-alive) and 0x80.
  bool SendData(int sock, uint8_t type, const uint8_t* data, int len);
  // Sends the close notice, stops the receive thread and waits for it (unless called on it), then closes
  // the link.
  void DisConnect();

  // True once the receive thread has ended (link lost, closed by the server, not accepted in time, or
  // stopped); the legacy channel polls it.
  bool Ended() const { return m_bEnded.load(); }
  bool IsRecvThread() const { return m_recvThread.isCurrent(); }
  bool Accepted() const { return m_bAccepted.load(); }
  bool TransferActive() const { return m_bTransfer.load(); }
  bool VoiceOn() const { return m_bVoiceOn.load(); }
  bool TextOn() const { return m_bTextOn.load(); }
  int Socket() const { return m_nSocket.load(); }
  // The two pacing values the server last set (0x79).
  int PaceFirst() const { return m_nPaceFirst.load(); }
  int PaceSecond() const { return m_nPaceSecond.load(); }
  // Passes of the receive loop (tests pace a virtual clock by them).
  uint32_t RecvPasses() const { return m_nRecvPasses.load(); }

  // Test seam: the clock the connection's own time-outs run on (null: the process clock). The transport
  // keeps the process clock, so a test can move this one without ageing the link.
  void SetClock(tv::Clock* clock) { m_pClock = clock; }

  // Test seam: one pass of the receive loop over this message, without a link (nothing goes out); false
  // when the message ends the connection.
  bool TakeMessage(const uint8_t* data, int len);

  // Test seam: how the receive thread is started (false: it could not be).
  static std::function<bool(tv::Thread&, const char* name, std::function<void()>)> s_startThread;

  // Set by the legacy channel before LocalConnect, from the device's redirect.
  uint32_t m_nServerIP = 0;  // network order
  int m_nServerPort = 0;     // host order
  uint32_t m_nStreamID = 0;
  uint32_t m_nPassA = 0;
  uint32_t m_nPassB = 0;
  int m_nLegacyLink = 0;  // the legacy channel's transport link, whose local port the stream reuses

 private:
  struct RecvState;
  void RecvFromSServer();
  void RecvProc(std::vector<uint8_t>& buf);
  // False when the thread must end.
  bool IdleStep(RecvState& st);
  // False when the thread must end.
  bool HandleMsg(RecvState& st, uint8_t* msg, int got);
  void HandleFrame(RecvState& st, uint8_t t, uint8_t* p, int32_t L);
  void HandlePlayData(const uint8_t* p, int32_t L);
  bool SendLoop(const uint8_t* bytes, int n);
  bool SendPassInfo(bool repeated);
  void CloseLink();
  void Report(const std::function<void()>& fn);
  void ReportChange(uint8_t type, const char* text);
  int64_t NowMs() const;
  void RunLog(const char* text, const char* detail);

  int m_nChannel = 0;
  int m_nLocalChannel = 0;
  int m_nLinkKind = 0;
  CCWorkerIf* m_pWorker = nullptr;        // not owned
  CCOldChannel* m_pOldChannel = nullptr;  // not owned
  std::atomic<int> m_nSocket{0};
  std::atomic<bool> m_bAccepted{false}, m_bVoiceOn{false}, m_bTextOn{false}, m_bTransfer{false};
  std::atomic<bool> m_bStop{false}, m_bEnded{false};
  std::atomic<int> m_nPaceFirst{0}, m_nPaceSecond{0};
  std::atomic<uint32_t> m_nRecvPasses{0};
  int m_nFrameCount = 0;                    // receive thread only
  tv::Clock* m_pClock = nullptr;            // set before LocalConnect
  std::unique_ptr<RecvState> m_pTestState;  // TakeMessage only
  std::unique_ptr<CCOldBufferCtrl> m_pBuffer;
  // One whole message at a time on the link, whoever sends; closing the link takes it too.
  std::mutex m_sendLock;
  tv::Thread m_recvThread;
};
