// The device channel's end of a helper link: a local TCP link to the helper server's data port, over which
// the server connects to a device on the channel's behalf and relays its traffic. Frames on the link are
// [type:1][length:4 LE][payload]; the length counts the payload only.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "CCWorkerIf.h"

// Frame types of the helper link and of the helper server's command port.
enum : uint8_t {
  QLM_HELP_KEEPALIVE = 1,
  QLM_HELP_CONNREQ = 3,
  QLM_HELP_DISCONN = 4,
  QLM_HELP_FORWARD = 5,  // device channel to server: an inner channel frame
  QLM_HELP_CHANGE = 6,   // server to device channel: a connect change
  QLM_HELP_EVENT = 7,    // server to device channel: an event of the server's channel
  QLM_HELP_VLINK = 8,    // command port, server to client: one pre-connection record
  QLM_HELP_ADDNBR = 9,   // command port, client to server: add this number
};

// Longest payload the server and the helper client read; longer (or negative) lengths are skipped.
constexpr int32_t QLM_HELP_FRAME_MAX = 30720;

// Where the helper server listens (127.0.0.1, command port 9000, data port 8000 by default); tests point
// these at ports of their own.
struct CHelpLinkSettings {
  static std::atomic<int> cmdPort;
  static std::atomic<int> dataPort;
};

// The connect result of the helper server's first type-6 frame.
struct STHELPCONNRESULT {
  int nChangeType = 0;  // the connect-change type (signed byte)
  char chText[1024] = {};
  int nTextLen = 0;  // the announced text length
};

class CCHelpConnCtrl : public CCHelpConnCtrlIf {
 public:
  CCHelpConnCtrl() = default;
  // Closes the link's socket: the device channel drops this object once its helper link has ended.
  ~CCHelpConnCtrl() override;
  CCHelpConnCtrl(const CCHelpConnCtrl&) = delete;
  CCHelpConnCtrl& operator=(const CCHelpConnCtrl&) = delete;

  // Connects to the data port within 1 s and sends the connect request as one type-3 frame; false only
  // when the link could not be opened (or the request is not 632 bytes).
  bool ConnectHelper(const uint8_t* request, int len) override;
  // 0 nothing (yet); 1 the server's channel connected; 2 any other change (the link is of no use).
  int RecvConnectResult(STHELPCONNRESULT& result);
  // The same, with the reply's change type and text copied into `reply` (type byte, then the text).
  int RecvConnectResult(uint8_t* reply, int len) override;
  int SendData(const uint8_t* data, int len) override;
  int SendKeepAlive() override;
  int RecvData(uint8_t* buf, int len) override;
  void DisConnect() override;
  int Socket() const override { return m_sock.load(); }

 private:
  // Sends a whole control frame between the channel's frames (the channel may be part-way through one).
  int SendControl(uint8_t type);
  void Track(const uint8_t* data, int sent);

  std::atomic<int> m_sock{0};
  std::mutex m_sendLock;  // one send at a time on the link
  // Where the outgoing byte stream stands, so control frames never land inside a channel frame.
  uint8_t m_head[5] = {};  // guarded by m_sendLock
  int m_headHave = 0;      // guarded by m_sendLock
  int64_t m_bodyLeft = 0;  // guarded by m_sendLock
};

// The 136-byte pre-connection record of the command port's type-8 and type-9 frames (integers little-endian;
// the address at 16 is a BSD socket address: length, family 2, port and IPv4 address in network order).
constexpr int QLM_VLINK_SIZE = 136;
// The 528-byte device-number list record of the helper's list calls.
constexpr int QLM_HELPNBRNO_SIZE = 528;

struct HelpVLinkRecord {
  char chGroup[4] = {};
  int32_t nNbrNo = 0;
  int32_t nChannel = 0;
  sockaddr_in addr{};
  int32_t nConnectType = 0;
  char chUser[32] = {};
  char chPassword[32] = {};
  int32_t nReconnects = 0;
  int32_t nUdpSocket = 0;
  uint8_t bIPChanged = 0;
};

void QlmPutVLink(const HelpVLinkRecord& r, uint8_t out[QLM_VLINK_SIZE]);
// Texts are taken up to their field's end and always terminated.
HelpVLinkRecord QlmGetVLink(const uint8_t in[QLM_VLINK_SIZE]);
