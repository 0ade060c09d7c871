// A partner: another client that watches the same device channel and shares the live stream's chunks,
// or the relay partner, a second link to the device itself through a relay server. One partner is one
// link: its opening (TCP, then the transport directly or with the device's hole-punching help, or the
// relay probe), the hello, buffer maps, chunk requests and answers, and the link's statistics.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "CMultiBufferCtrl.h"

class CCPartnerCtrl;
class CCBaseBufferCtrl;

// What a partner link needs of its channel and engine.
class CCPartnerLinkHost {
 public:
  virtual ~CCPartnerLinkHost() = default;
  virtual int32_t OwnPartnerNo() = 0;  // the number the device gave this client
  virtual int32_t DeviceNumber() = 0;
  virtual int32_t DeviceChannel() = 0;
  virtual void DeviceGroup(char out[4]) = 0;
  virtual uint32_t DeviceIPv4() = 0;  // network byte order
  virtual const char* UserName() = 0;
  virtual const char* Password() = 0;
  virtual bool PlayOrDownload() = 0;
  virtual CCBaseBufferCtrl* LinkBufferCtrl() = 0;
  // Sends bytes on the channel's own link to the device; bytes sent or -1.
  virtual int SendToDevice(const uint8_t* data, int len) = 0;
  virtual int EngineUdpSocket() = 0;
  virtual int LibraryMTU() = 0;
  virtual uint32_t NetCardIP() = 0;  // network byte order
  virtual void EngineVersion(int16_t parts[4]) = 0;
  // Servers of the channel's list and their relay-trial marks.
  virtual int ServerCount() = 0;
  virtual bool ServerMarked(int i) = 0;
  virtual sockaddr_in ServerAddr(int i) = 0;
  virtual void UnmarkServer(int i) = 0;
  virtual void SetRelayAddr(const sockaddr_in& a) = 0;
  virtual sockaddr_in RelayAddr() = 0;
  virtual void RunLog(const char* text, const char* detail) = 0;
};

// Partner-list entry as the device sends it in QLM_RSP_PARTNERLIST (24 bytes on the wire).
struct STPTLI {
  int32_t nID = 0;
  bool bPreferred = false;
  bool bSpare = false;
  bool bNoRemote = false;
  bool bDirect = false;
  bool bRelay = false;  // never set from the wire
  sockaddr_in addr{};

  static constexpr int kWireSize = 24;
  // Reads one wire entry (24 bytes); a flag byte counts only when it is 1.
  static STPTLI Read(const uint8_t* p);
};

enum : int32_t {
  PTS_NEW = 1,
  PTS_CONNECTING = 2,
  PTS_CONNECTED = 4,
  PTS_HELLO = 5,
  PTS_PUNCH = 7,
  PTS_CLOSED = 8,
  PTS_RELAYNEXT = 10,
  PTS_RELAYPROBE = 11,
  PTS_RELAYCHECK = 12,
  PTS_RELAYPASS = 13,
};

class CCPartner {
 public:
  static constexpr int kBufSize = 102400;
  static constexpr int kBitmapBytes = 5000;
  static constexpr int kMissLimit = 40;

  explicit CCPartner(const STPTLI& info, CCPartnerLinkHost* host = nullptr);
  virtual ~CCPartner();
  CCPartner(const CCPartner&) = delete;
  CCPartner& operator=(const CCPartner&) = delete;

  // One connect step (runs on the partner-connect thread).
  // 0 a link is on its way, -1 nothing done or failed.
  virtual int Connect(CCPartnerCtrl* ctrl = nullptr);
  // Applies the link's time-outs: -1 idle, closed or failed; 0 a connect step is under way; 1 connected.
  virtual int CheckState();
  virtual bool Recv(CCPartnerCtrl* ctrl = nullptr);
  virtual bool Flush(CCPartnerCtrl* ctrl = nullptr);
  virtual bool QueueData(const uint8_t* data, int len);
  virtual bool RequestChunk(uint32_t chunk, CCPartnerCtrl* ctrl);
  virtual bool HasChunk(uint32_t chunk, bool retry);
  virtual void Disconnect();
  virtual float GetRate();
  // Appends this link's 36-byte record at out + *len and adds 36 to *len.
  virtual void GetInfo(uint8_t* out, int* len);

  // Takes one message off the front of the receive buffer: false when more bytes are needed.
  bool TakeMessage(CCPartnerCtrl* ctrl);
  void SetBM(uint32_t first, int32_t count, const uint8_t* bitmap, int len);
  void OnChunkAnswer(uint32_t chunk, bool miss);
  int SendPData(const uint8_t* data, int len, CCPartnerCtrl* ctrl, int tries, bool wait);
  static bool IsPrivateIPv4(uint32_t hostOrderIp);

  STPTLI m_info;
  STPTLI m_stepInfo;  // copy of the entry that the running connect step works from
  // A connect step runs on the partner-connect thread; a removal meanwhile only marks the partner, and
  // the step's end closes it.
  bool m_bStepRunning = false;
  bool m_bCloseAfterStep = false;
  CCPartnerLinkHost* m_host = nullptr;
  bool m_bTCP = false;
  int32_t m_nUdtSocket = 0;
  int32_t m_nTcpSocket = 0;
  int32_t m_nProbeSocket = 0;
  std::atomic<int32_t> m_nState{PTS_NEW};
  uint64_t m_tState = 0;
  int32_t m_nMiss = 0;
  uint64_t m_tAnswerWait = 0;
  uint64_t m_nRecvBytes = 0;
  uint64_t m_nSentBytes = 0;
  uint64_t m_nRecvAtRecord = 0;
  uint64_t m_tRecord = 0;
  float m_fKBAtConnect = 0;
  uint32_t m_nBMFirst = 0;
  int32_t m_nBMCount = 0;
  std::vector<uint8_t> m_bitmap;
  std::map<uint32_t, uint64_t> m_pendingReq;  // chunk -> request time
  std::vector<STREQ> m_requests;              // the other side's requests, in arrival order
  std::vector<uint8_t> m_sendBuf;
  int32_t m_nSendOff = 0;
  int32_t m_nSendLen = 0;
  std::vector<uint8_t> m_recvBuf;
  int32_t m_nRecvLen = 0;
  bool m_bConnectWanted = false;
  std::atomic<bool> m_bIncoming{false};
  bool m_bSendBM = false;
  uint32_t m_nIP = 0;  // host byte order
  std::atomic<int32_t> m_nDropCount{0};
  int32_t m_nScore = 0;
  uint64_t m_tConnect = 0;
  std::atomic<uint64_t> m_tLastActive{0};

 private:
  void ResetLink(bool incoming);
  void CloseSockets();
  void CloseLink();
  void EndPending(CCPartnerCtrl* ctrl);
  int SendTCP(const uint8_t* data, int len, CCPartnerCtrl* ctrl, int tries, bool wait);
  void SendFailed(CCPartnerCtrl* ctrl);
  void SendHello(int32_t id);
  // An empty message (close notice, hello answers).
  void SendNotice(uint8_t type, int tries, bool wait);
  int ConnectRelayStep();
  bool ProbeRelayServer(const sockaddr_in& server);
  void RelayNextServer();
  void CheckRelayProbe();
  bool NewUdtSocket();
  bool ConnectRelay();
  bool SendRelayRecheck();
  bool SendRelayPassword();
  void OnRelayRecheck(const uint8_t* p);
  void Accepted(bool incoming);
  void AnswerFirstRequest();
  uint64_t Now();
};
