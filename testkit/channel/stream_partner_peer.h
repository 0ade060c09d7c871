// Another viewer of the same device channel that holds the live stream's chunks and shares them over a
// partner link: it takes the caller's TCP opening and hello, announces the chunks it has in buffer maps
// every 40 ms (on the stream's clock, the same chunks the device has) and answers chunk requests.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "testkit/channel/stream_builder.h"

namespace tk {

class StreamPartnerPeer {
 public:
  // `startMs`: the clock's time when the device's stream began (its first stamp).
  StreamPartnerPeer(int32_t id, std::vector<DeviceChunk> chunks, tv::Clock& clock, int64_t startMs);
  ~StreamPartnerPeer();
  int port() const { return port_; }
  int32_t id() const { return id_; }
  bool greeted() const { return greeted_.load(); }
  std::vector<uint32_t> served();

 private:
  void loop();
  void handle(uint8_t type, const std::vector<uint8_t>& payload);
  void sendAll(const std::vector<uint8_t>& b);
  int32_t id_;
  std::vector<DeviceChunk> chunks_;
  tv::Clock& clock_;
  int64_t startMs_;
  int listen_ = -1, conn_ = -1, port_ = 0;
  std::atomic<bool> stop_{false}, greeted_{false};
  std::mutex mu_;
  std::vector<uint32_t> served_;
  std::thread thread_;
};

}  // namespace tk
