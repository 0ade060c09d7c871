// The device's side of a live stream in partner mode, over a fake device's link (TCP or the transport): it announces
// the chunks that exist in buffer maps every 40 ms, on the stream's clock, answers chunk requests with the chunk and
// its reply, and answers partner-list requests with an empty list.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/base/clock.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/stream_builder.h"
#include "testkit/core/fake_clock.h"

namespace tk {

class StreamDevice {
 public:
  // `chunks` become available when their complete stamp is reached; the stream's first stamp is the
  // clock's time at `begin`. It answers the device's messages from number `from` on (numbered as
  // DeviceLog::messagesFrom does), each once, copying only the new ones at each step.
  StreamDevice(FakeDevice& dev, std::vector<DeviceChunk> chunks, tv::Clock& clock, size_t from = 0);
  // The same device behind the transport responder: every message is one transport message.
  StreamDevice(FakeUdtDevice& dev, std::vector<DeviceChunk> chunks, tv::Clock& clock, size_t from = 0);
  // The same over any link: how to send on it and how to read the client's messages numbered `next` on, moving
  // `next` past them (as DeviceLog::messagesFrom).
  StreamDevice(std::function<bool(const std::vector<uint8_t>&)> send,
               std::function<std::vector<DeviceMsg>(size_t& next)> messagesFrom, std::vector<DeviceChunk> chunks,
               tv::Clock& clock, size_t from = 0);
  void begin();
  // One step at the clock's current time: a buffer map when 40 ms have passed, answers to new requests.
  void step();

  // Chunk numbers asked for, in order, and those asked for before any buffer map announced them.
  std::vector<uint32_t> asked();
  std::vector<uint32_t> askedUnannounced();
  uint32_t newestAnnounced();
  int bufferMaps() const { return maps_; }
  // The number of the first message not read yet: where a later stream on the same device starts, so that it
  // answers no request of this one again. Read on the thread that steps it.
  size_t readTo() const { return seen_; }

 private:
  std::function<bool(const std::vector<uint8_t>&)> send_;
  std::function<std::vector<DeviceMsg>(size_t&)> messagesFrom_;
  std::vector<DeviceChunk> chunks_;
  tv::Clock& clock_;
  int64_t startMs_ = 0;
  int64_t lastMap_ = -1000000;
  size_t announced_ = 0;
  size_t seen_ = 0;  // the next message to read
  int maps_ = 0;
  std::mutex mu_;
  std::vector<uint32_t> asked_, unannounced_;
};

// Moves `clock` one millisecond per step for `virtualMs` steps, one step per `slice` of real time, letting
// `sd` (if any) act after each step; stops early once `until` holds and returns whether it did. Virtual time
// never runs ahead of the client: every `syncMs` steps it waits (real time, at most 2 s) until each counter
// in `passes` has moved, so every loop of the client has looked at the time at least that often, however
// loaded the machine. A driver that was held up does not catch up in a burst either.
struct DriveOptions {
  std::chrono::microseconds slice{1000};
  // Virtual milliseconds of one step (each step sleeps `slice` in real time, so a long span in 1 ms steps takes
  // thousands of sleeps, which a loaded machine stretches many times over).
  int stepMs = 1;
  std::vector<const std::atomic<uint32_t>*> passes;
  int syncMs = 10;
  std::function<bool()> until;
};
bool DriveClock(FakeClock& clock, StreamDevice* sd, int virtualMs, const DriveOptions& o);

}  // namespace tk
