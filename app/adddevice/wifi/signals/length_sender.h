// The two-stream sender for devices with the Montage Wi-Fi chip: the home network in the lengths of datagrams to
// the Wi-Fi gateway on two priority streams, and in the group addresses of small IPv4 and IPv6 multicast
// datagrams, both to port 9.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// CRC-8 with polynomial 0x07, initial 0, no reflection, no final XOR.
uint8_t montageCrc8(const uint8_t* data, size_t len);

class MontageLengthSender {
 public:
  // Looks up the gateway of `interface` (an empty `gateway` leaves the length stream out).
  explicit MontageLengthSender(const std::string& interface = "en0");
  MontageLengthSender(const std::string& interface, const std::string& gateway);
  ~MontageLengthSender();
  MontageLengthSender(const MontageLengthSender&) = delete;
  MontageLengthSender& operator=(const MontageLengthSender&) = delete;

  void setInterval(int ms);
  void setSsid(const std::string& ssid, const std::string& password, uint8_t mode);
  void setVersion(int version);
  // Starts the sending thread unless one runs.
  void apply();
  // Ends the thread after its current round and joins it.
  void stop();

  // What the settings make, for inspection.
  std::vector<uint8_t> recordA() const;
  std::vector<uint8_t> recordB() const;
  std::vector<int> contentLengths() const;
  const std::string& gateway() const { return gateway_; }

  // The default gateway of `interface` from the routing table ("" when none).
  static std::string lookUpGateway(const std::string& interface);

 private:
  void run();
  void lengthStep(bool leadIn);
  void addressStep();

  std::string interface_;
  std::string gateway_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<uint8_t> recordA_, recordB_;  // guarded by mu_
  std::vector<int> content_;                // guarded by mu_
  int intervalMs_ = 15;                     // guarded by mu_
  int version_ = 2;                         // guarded by mu_
  bool stop_ = true;                        // guarded by mu_
  std::thread thread_;
  // Positions; touched only by the sending thread while it runs.
  size_t lockAt_ = 0, contentAt_ = 0;
  size_t addressStep_ = 0;  // guarded by mu_ (kept across applies, reset by setSsid)
};
