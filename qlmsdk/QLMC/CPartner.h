// A partner: another client that watches the same device channel and shares the live stream's chunks.
// This holds what the sharing control reads and decides with; the link to the partner (connect, hello,
// buffer maps and chunks on the wire) comes with the partner link itself. Until then a partner never
// connects: a connect step closes it again, so the control skips it as a chunk source.
#pragma once

#include <netinet/in.h>

#include <cstdint>

class CCPartnerCtrl;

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
  explicit CCPartner(const STPTLI& info);
  virtual ~CCPartner();
  CCPartner(const CCPartner&) = delete;
  CCPartner& operator=(const CCPartner&) = delete;

  // One connect step (runs on the partner-connect thread).
  virtual void Connect();
  // Applies the link's time-outs: -1 idle, closed or failed; 0 a connect step is under way; 1 connected.
  virtual int CheckState();
  virtual bool Recv();
  virtual void Flush();
  virtual bool QueueData(const uint8_t* data, int len);
  virtual bool RequestChunk(uint32_t chunk, CCPartnerCtrl* ctrl);
  virtual bool HasChunk(uint32_t chunk, bool retry);
  virtual void Disconnect();
  virtual float GetRate();
  // Appends this link's 36-byte record at out + *len and adds 36 to *len.
  virtual void GetInfo(uint8_t* out, int* len);

  STPTLI m_info;
  int32_t m_nState = PTS_NEW;
  bool m_bConnectWanted = false;
  bool m_bIncoming = false;
  bool m_bSendBM = false;
  uint32_t m_nIP = 0;  // host byte order
  int32_t m_nDropCount = 0;
  int32_t m_nScore = 0;
  uint64_t m_tConnect = 0;
  uint64_t m_tLastActive = 0;
};
