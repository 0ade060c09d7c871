// Adapter for devices of the classic network library: device records, connections, and the library's
// seven event callbacks turned into the adapter callback table.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "QLKPlayerSDK/DevAdapter.h"

class CCloudSvr : public CDevWrapBase {
 public:
  int init(int localPort, const char* sdkDir, int reserved, int oemId, int reserved2) override;
  int create(const HVDevInfo* dev) override;
  int start(int id) override;
  int end(int id) override;
  int destory(int id) override;
  void release() override;
  int sendData(int id, int type, const uint8_t* data, int len) override;
  int sendCmd(int id, int type, const uint8_t* data, int len) override;
  int callPlayerFun(int id, int code, va_list ap) override;
  // Channel-less commands 1 to 23; each reads exactly the arguments of its code.
  static int callStaticFunc(int code, va_list ap);
  // Where a device answers on its own access point (10.10.0.1, port 9101 unless the application sets it from
  // its settings); connects started afterwards use it.
  static void setAccessPoint(const std::string& host, int port);

  struct DevRecord {
    int isWithoutIp = -1, nRemoteChannel = -1;
    bool hasIp = false;
    std::string ip;
    int port = -1;
    std::string user, password;
    int nNbrNumber = -1;
    std::string group;
    int isLocalDetect = -1, turnType = -1, connectType = -1, isAp = -1, netLibType = -1, isPlayDirectly = -1;
    uint8_t isSupportVIFrame = 0;
  };
  struct OInfo {
    int32_t startCode = -1;
    int32_t audioCodec = -1;
    uint8_t is_vuz = 0;
    int32_t videoCodec = 0;
  };
};

// Parsers of the classic devices' byte layouts, open to tests and fuzzing. Each checks lengths first.
namespace classic {
// Device stream header into `av` (from the defaults the adapter starts with); false when too short.
bool parseStreamHeader(const uint8_t* data, int size, HVAVInfo* av, CCloudSvr::OInfo* info);
// Playback header into `av`.
void parsePlayHeader(const uint8_t* data, int size, HVAVInfo* av, CCloudSvr::OInfo* info);
// Text packet (type 81) into its JSON text (one line, with line feed).
std::string textPacketJson(const uint8_t* data, int size);
// Device audio types 1 to 4 map to codec numbers 0 to 3; others -1.
int usefulAudioType(int deviceAudioType);
}  // namespace classic
