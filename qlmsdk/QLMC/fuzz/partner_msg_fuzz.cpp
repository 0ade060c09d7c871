// A partner link's message reader (and the relay partner's) over arbitrary bytes from the other side.
#include <cstring>
#include <memory>

#include "qlmsdk/QLMC/CPartner.h"
#include "qlmsdk/QLMC/CPartnerCtrl.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {
struct Host : CCPartnerLinkHost, CCPartnerHost {
  CCMultiBufferCtrl ring{false, true};
  int32_t OwnPartnerNo() override { return 5; }
  int32_t DeviceNumber() override { return 9; }
  int32_t DeviceChannel() override { return 1; }
  void DeviceGroup(char out[4]) override { std::memset(out, 0, 4); }
  uint32_t DeviceIPv4() override { return 0; }
  const char* UserName() override { return "u"; }
  const char* Password() override { return "p"; }
  bool PlayOrDownload() override { return false; }
  CCBaseBufferCtrl* LinkBufferCtrl() override { return &ring; }
  int SendToDevice(const uint8_t*, int n) override { return n; }
  int EngineUdpSocket() override { return 0; }
  int LibraryMTU() override { return 1400; }
  uint32_t NetCardIP() override { return 0; }
  void EngineVersion(int16_t parts[4]) override { std::memset(parts, 0, 8); }
  int ServerCount() override { return 1; }
  bool ServerMarked(int) override { return true; }
  sockaddr_in ServerAddr(int) override { return {}; }
  void UnmarkServer(int) override {}
  void SetRelayAddr(const sockaddr_in&) override {}
  sockaddr_in RelayAddr() override { return {}; }
  void RunLog(const char*, const char*) override {}
  CCBaseBufferCtrl* PartnerBufferCtrl() override { return &ring; }
  bool SendBMDREQ(uint32_t) override { return true; }
  bool DeviceHasChunk(uint32_t) override { return true; }
  void RequestPartnerList() override {}
  bool ExitRequested() override { return false; }
  bool RequestVideoCopy() override { return false; }
  bool SecondPartner() override { return false; }
  void MarkServersForTrial() override {}
};
}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back({0x94, 10, 0, 0, 0, 100, 0, 0, 0, 16, 0, 0, 0, 0xFF, 0x0F});
  seeds.push_back({0x9D, 4, 0, 0, 0, 100, 0, 0, 0, 0xA0, 4, 0, 0, 0, 100, 0, 0, 0});
  seeds.push_back({0x72, 0, 0, 0, 0, 0x13, 4, 0, 0, 0, 5, 0, 0, 0});
  seeds.push_back({0x14, 15, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 22, 0, 7, 0, 0, 0, 2, 0});
  std::vector<uint8_t> chunk = {0x9E, 36, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 4};
  chunk.resize(41, 0);
  seeds.push_back(chunk);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Host host;
  static CCPartnerCtrl ctrl(&host);
  if (size > 8192) size = 8192;
  STPTLI e;
  e.nID = 7;
  e.bRelay = size > 0 && (data[0] & 0x80);
  CCPartner p(e, &host);
  p.m_nState = PTS_CONNECTED;
  p.m_pendingReq[100] = 1;
  std::lock_guard<std::mutex> g(ctrl.ListLock());
  std::memcpy(p.m_recvBuf.data(), data, size);
  p.m_nRecvLen = int32_t(size);
  int rounds = 0;
  while (p.TakeMessage(&ctrl) && ++rounds < 20000) {
    TollivaneFuzzReached("message");
  }
  p.HasChunk(100, true);
  p.Flush(&ctrl);
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"message"}; }
