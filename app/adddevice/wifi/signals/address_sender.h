// The multicast group-address sender for devices with the HiSilicon Wi-Fi chip: an enciphered message about the
// home network spelled out in the destination addresses 239.x.y.z of small datagrams (port 3516).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct HiSiliconNetworkRecord {
  std::string ssid;
  std::string password;
  int security = 2;        // 0 open, 1 WEP, 2 pre-shared key; 3 and 4 pass unchecked
  std::string deviceName;  // four hexadecimal digits: the access point's BSSID, last two bytes
  std::string ip;          // the phone's IPv4 address, dotted
  int port = 13590;
  int onlineProtocol = 1;
};

class HiSiliconAddressSender {
 public:
  static HiSiliconAddressSender& shared();

  // Checks the record and builds a new message (random key and vectors), replacing the last; false when refused.
  bool buildMessage(const HiSiliconNetworkRecord& record);
  // Sends the message round after round while allowed; blocks. 1 after a stop, 0 on a send error or with no
  // message. The message is discarded when it returns.
  int startSending(bool allowed, uint16_t port);
  // Clears the allowed flag; the loop ends at its next pause.
  void stopSending();

  // The plain block of a record (no checks), and the message built last (empty when none).
  static std::vector<uint8_t> plainBlock(const HiSiliconNetworkRecord& record);
  std::vector<uint8_t> message() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<uint8_t> message_;  // guarded by mu_
  bool allowed_ = false;          // guarded by mu_
};
