// What the device time journey and the firmware pages need of the world's cameras: the classic camera's clock
// parameters (zone +5, network time off), the relay camera's time, network-time and on-screen-display records, and the
// classic camera's firmware upgrade, restart and account change.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tk::world {

// Sets the classic camera's clock parameters among its starting parameters.
void devsystemClassicParams(std::map<std::string, std::string>& params);
// Adds the relay camera's starting records to its stored configuration (by topic).
void devsystemRelayConfig(Json::Value& config);
// Adds the time record's members ("tz", "tminfo") to the camera's "dev_gtime" answer, from the stored record.
void devsystemTimeAnswer(const Json::Value& storedTime, Json::Value& result);

// The classic camera's side of the firmware pages' packet upgrade, restart and reset (extended requests of family 1)
// and of the account change (family 4, sub-command 6). The upgrade runs as a real camera's would: the start is
// confirmed, the download reports 40 then 100, its end is confirmed, the write announces a total of 8 and reports
// it reached. Events go back as extended answers of count 1; the account change is accepted (count 4). Restart and
// reset are only recorded.
class DevsystemClassicSide {
 public:
  // Sends an extended answer: packet count, extended type, first and second argument.
  using Answer = std::function<void(int count, int ext, int32_t arg1, int32_t arg2)>;
  static constexpr int32_t kWriteTotal = 8;

  // Handles an extended request; false when it is none of these (the camera's own handling goes on).
  bool handle(int family, int sub, const std::vector<uint8_t>& packet, const Answer& answer);
  // Told (on the camera's thread, under no lock of this side) when the new firmware is written.
  void setInstalled(std::function<void()> installed);
  // The extended types of family 1 received, in order.
  std::vector<int> extended() const;
  // The user name and password of the last account change, "" before any.
  std::pair<std::string, std::string> login() const;

 private:
  mutable std::mutex mu_;
  std::vector<int> extended_;                  // guarded by mu_
  std::pair<std::string, std::string> login_;  // guarded by mu_
  std::function<void()> installed_;            // guarded by mu_
};

}  // namespace tk::world
