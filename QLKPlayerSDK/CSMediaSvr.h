// Adapter for cat-eye viewers and cameras of the device connect library: device records, connections,
// the library's five callbacks turned into the adapter callback table, and its channel-less commands.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

#include "QLKPlayerSDK/DevAdapter.h"

// Values the connect-library adapter must share with the devices. The stream key of a direct transmit
// is encrypted with this AES-128 key and initialisation vector (16 bytes each); they are configured by
// the deployment and never logged.
struct smedia_settings {
  std::string aesKey;
  std::string aesIv;
};
smedia_settings smedia_get_settings();
void smedia_set_settings(const smedia_settings& s);

class CSMediaSvr : public CDevWrapBase {
 public:
  int init(int localPort, const char* sdkDir, int reserved, int oemId, int reserved2) override;
  int create(const HVDevInfo* dev) override;
  int start(int id) override;
  int end(int id) override;
  int destory(int id) override;
  void release() override;
  int sendData(int id, int type, const uint8_t* data, int len) override;
  int callPlayerFun(int id, int code, va_list ap) override;
  static int callStaticFunc(int code, va_list ap);
};

namespace smedia {
// The 1025-byte direct-transmit message; empty when encryption is asked for and impossible (fewer than
// 26 bytes of data, or no key configured).
std::vector<uint8_t> directTransmitMessage(int cmd, int param, int packetType, const uint8_t* data, int size,
                                           bool encrypt);
// Stream header of the connect library into `av`; false when too short.
bool parseStreamHeader(const uint8_t* data, int size, HVAVInfo* av);
// For tests: `hook` runs in a start after the library has given its connection's handle and before the record
// names it (empty: none); the reports held for handles not named yet.
void setNamingHookForTests(std::function<void()> hook);
size_t heldReportsForTests();
}  // namespace smedia
