// The other side of a partner link (another viewer of the same device channel, over TCP) and a helper
// link that delivers scripted bytes: both speak the byte layouts from the far end.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "qlmsdk/QLMC/CCWorkerIf.h"
#include "qlmsdk/QLMC/CPartnerCtrl.h"

namespace tk {

using PeerBytes = std::vector<uint8_t>;

// Frame [type:1][length:4 LE][payload].
PeerBytes PeerFrame(uint8_t type, const PeerBytes& payload);
PeerBytes PeerLE32(uint32_t v);
// A TCP socket listening on 127.0.0.1, port 0; its port in *port.
int ListenLoopbackTcp(int* port);
// QLM_RSP_PARTNERLIST naming direct partners on 127.0.0.1: [count:4] then 24-byte entries [id:4][preferred]
// [spare][no remote][direct][family:2][port:2 network order][IPv4:4 network order][8 zero bytes].
PeerBytes DirectPartnerList(const std::vector<std::pair<int32_t, int>>& idAndPort);

// The channel and engine as a partner link sees them: a fixed identity, a buffer control, the engine's UDP
// socket and the server list with its trial marks.
struct PartnerLinkHostFake : CCPartnerLinkHost {
  CCBaseBufferCtrl* ring = nullptr;
  int32_t own = 55;
  int udpSocket = 0;
  std::vector<STCSERVER> servers;
  sockaddr_in relay{};
  std::vector<PeerBytes> toDevice;
  int32_t OwnPartnerNo() override { return own; }
  int32_t DeviceNumber() override { return 1234; }
  int32_t DeviceChannel() override { return 1; }
  void DeviceGroup(char out[4]) override;
  uint32_t DeviceIPv4() override { return htonl(0x7F000009); }
  const char* UserName() override { return "u"; }
  const char* Password() override { return "p"; }
  bool PlayOrDownload() override { return false; }
  CCBaseBufferCtrl* LinkBufferCtrl() override { return ring; }
  int SendToDevice(const uint8_t* d, int n) override;
  int EngineUdpSocket() override { return udpSocket; }
  int LibraryMTU() override { return 1400; }
  uint32_t NetCardIP() override { return htonl(INADDR_LOOPBACK); }
  void EngineVersion(int16_t parts[4]) override;
  int ServerCount() override { return int(servers.size()); }
  bool ServerMarked(int i) override { return servers[size_t(i)].bUsable != 0; }
  sockaddr_in ServerAddr(int i) override { return servers[size_t(i)].addr; }
  void UnmarkServer(int i) override { servers[size_t(i)].bUsable = 0; }
  void SetRelayAddr(const sockaddr_in& a) override { relay = a; }
  sockaddr_in RelayAddr() override { return relay; }
  void RunLog(const char*, const char*) override {}
};

// A sharing control's channel that has nothing to say: no buffer control, no device window.
struct PartnerHostStub : CCPartnerHost {
  CCBaseBufferCtrl* PartnerBufferCtrl() override { return nullptr; }
  bool SendBMDREQ(uint32_t) override { return true; }
  bool DeviceHasChunk(uint32_t) override { return false; }
  void RequestPartnerList() override {}
  bool ExitRequested() override { return false; }
  bool RequestVideoCopy() override { return false; }
  bool SecondPartner() override { return false; }
  void MarkServersForTrial() override {}
};

class PartnerPeer {
 public:
  PartnerPeer();  // listens on 127.0.0.1, port 0
  ~PartnerPeer();
  int port() const { return port_; }
  bool accept(int waitMs);
  // Reads one whole frame; false when none arrived within waitMs.
  bool readFrame(uint8_t* type, PeerBytes* payload, int waitMs);
  void send(const PeerBytes& bytes);
  // True when the link was closed from the other side within waitMs.
  bool closedWithin(int waitMs);

 private:
  bool readExact(uint8_t* out, size_t n, int waitMs);
  int listen_ = -1, conn_ = -1, port_ = 0;
};

// A helper link whose helper side is scripted: RecvData hands out what push() queued.
class HelperLinkFake : public CCHelpConnCtrlIf {
 public:
  bool ConnectHelper(const uint8_t*, int) override { return true; }
  int RecvConnectResult(uint8_t*, int) override { return 1; }
  int SendData(const uint8_t* data, int len) override;
  int SendKeepAlive() override;
  int RecvData(uint8_t* buf, int len) override;
  void DisConnect() override;
  int Socket() const override;

  void push(const PeerBytes& b);
  PeerBytes written();
  int keepAlives();

 private:
  mutable std::mutex mu_;
  std::deque<uint8_t> in_;
  PeerBytes out_;
  int keepAlives_ = 0;
  bool open_ = true;
};

}  // namespace tk

namespace tk {

// A server of the device's list as the relay partner probes it: an 8-byte probe (tag 157, device number)
// is answered with the relay to use (141 + 16-byte socket address), a refusal (136) or a scripted reply.
class RelayProbeServer {
 public:
  RelayProbeServer();  // 127.0.0.1, port 0
  ~RelayProbeServer();
  sockaddr_in addr() const;
  void grant(const sockaddr_in& relay);
  void refuse();
  void reply(const PeerBytes& raw);  // sent as it stands to every probe
  std::vector<PeerBytes> probes();

 private:
  void loop();
  int fd_ = -1;
  int port_ = 0;
  std::mutex mu_;
  PeerBytes reply_;
  std::vector<PeerBytes> probes_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tk
