// Requests more than one gateway page sends.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>

namespace gateway {

// Asks gateway `number` to name the device at `ieee` and `endpoint` `name` (its name attribute). Returns the
// send's result, as sendMessage does.
int sendDeviceName(const std::string& number, uint64_t ieee, uint32_t endpoint, const std::string& name);

// Opens gateway `number` to new devices for `seconds` (joining through the gateway itself).
int sendPermitJoin(const std::string& number, uint32_t seconds);

// Asks the third service for the protection window of the lock `ieee` under the busy indicator: `answer` gets
// the reply's data once the indicator is down; a failure shows its message.
void requestLockTime(const std::string& ieee, std::function<void(const Json::Value& data)> answer);

}  // namespace gateway
