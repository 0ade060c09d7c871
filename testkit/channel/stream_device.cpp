/*
 * Plays a prepared list of chunks to a client as a live device would, over whatever link the two
 * callables given at construction wrap. The caller runs it: `begin` fixes time zero, then each
 * `step` announces the chunks that have become due, sends a buffer map if one is owed and answers
 * the messages that arrived since the last step. `DriveClock` couples those steps to a fake clock,
 * and holds virtual time back until the client's counters have moved.
 */
#include "testkit/channel/stream_device.h"

#include <algorithm>
#include <thread>

#include "platform/base/byteorder.h"

namespace tk {

StreamDevice::StreamDevice(FakeDevice& dev, std::vector<DeviceChunk> chunks, tv::Clock& clock, size_t from)
    : StreamDevice([&dev](const std::vector<uint8_t>& b) { return dev.send(b); },
                   [&dev](size_t& next) { return dev.messagesFrom(next); }, std::move(chunks), clock, from) {}

StreamDevice::StreamDevice(FakeUdtDevice& dev, std::vector<DeviceChunk> chunks, tv::Clock& clock, size_t from)
    : StreamDevice([&dev](const std::vector<uint8_t>& b) { return dev.send(b); },
                   [&dev](size_t& next) { return dev.messagesFrom(next); }, std::move(chunks), clock, from) {}

StreamDevice::StreamDevice(std::function<bool(const std::vector<uint8_t>&)> send,
                           std::function<std::vector<DeviceMsg>(size_t&)> messagesFrom, std::vector<DeviceChunk> chunks,
                           tv::Clock& clock, size_t from)
    : send_(std::move(send)),
      messagesFrom_(std::move(messagesFrom)),
      chunks_(std::move(chunks)),
      clock_(clock),
      seen_(from) {}

void StreamDevice::begin() { startMs_ = clock_.nowMs(); }

void StreamDevice::step() {
  int64_t now = clock_.nowMs();
  uint32_t base = chunks_.empty() ? 0 : chunks_.front().stamp;
  // A chunk is due when its complete stamp, taken from the first chunk's stamp, has elapsed: with
  // a base of 1000, a chunk completed at 1400 appears 400 ms after `begin`. The scan stops at the
  // first chunk not due, so complete stamps must not decrease along the list.
  while (announced_ < chunks_.size() && int64_t(chunks_[announced_].completeStamp) - int64_t(base) <= now - startMs_)
    ++announced_;
  if (now - lastMap_ >= 40 && announced_ > 0) {
    lastMap_ = now;
    uint32_t st[10] = {};
    // Newest first; with fewer than ten chunks announced the remaining slots stay 0, which means
    // no stamp.
    for (size_t i = 0; i < 10 && i < announced_; ++i) st[i] = chunks_[announced_ - 1 - i].stamp;
    int32_t count = int32_t(std::min<size_t>(announced_, 60));
    send_(deviceBufferMap(chunks_[announced_ - 1].number, count, st));
    ++maps_;
  }
  for (const DeviceMsg& m : messagesFrom_(seen_)) {
    if (m.type == 0x98 && m.n == 0) {
      send_(Frame(0x98, {0, 0, 0, 0}));
      continue;
    }
    if (m.type != 0x9D || m.payload.size() != 4) continue;
    uint32_t number = tv::getLE32(m.payload.data());
    std::lock_guard<std::mutex> g(mu_);
    asked_.push_back(number);
    uint32_t first = chunks_.empty() ? 0 : chunks_.front().number;
    // `announced_ == 0` must be tested first, since the last test indexes `announced_ - 1`.
    // Numbers below the first chunk are recorded as unannounced too.
    if (announced_ == 0 || number < first || number > chunks_[announced_ - 1].number) {
      unannounced_.push_back(number);
      uint8_t miss[4];
      tv::putLE32(miss, number);
      send_(Frame(0xA0, {miss, miss + 4}));
      continue;
    }
    // Indexing by difference relies on the chunks being numbered consecutively. The data goes out
    // before the 0x99 reply.
    send_(chunks_[number - first].message());
    uint8_t reply[4];
    tv::putLE32(reply, number);
    send_(Frame(0x99, {reply, reply + 4}));
  }
}

std::vector<uint32_t> StreamDevice::asked() {
  std::lock_guard<std::mutex> g(mu_);
  return asked_;
}

std::vector<uint32_t> StreamDevice::askedUnannounced() {
  std::lock_guard<std::mutex> g(mu_);
  return unannounced_;
}

uint32_t StreamDevice::newestAnnounced() { return announced_ ? chunks_[announced_ - 1].number : 0; }

bool DriveClock(FakeClock& clock, StreamDevice* sd, int virtualMs, const DriveOptions& o) {
  std::vector<uint32_t> seen;
  for (auto* p : o.passes) seen.push_back(p->load());
  const int step = std::max(1, o.stepMs);
  for (int ms = 0; ms < virtualMs; ms += step) {
    if (o.until && o.until()) return true;
    // True once per `syncMs` span even when the step does not divide it: with steps of 4 and a
    // span of 10 it holds at 0, 12 and 20.
    if (!o.passes.empty() && o.syncMs > 0 && ms % o.syncMs < step) {
      // One deadline covers all the counters of this sync, so a stalled loop costs 2 s in total,
      // not 2 s per counter.
      auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      for (size_t i = 0; i < o.passes.size(); ++i) {
        while (o.passes[i]->load() == seen[i] && std::chrono::steady_clock::now() < limit)
          std::this_thread::sleep_for(std::chrono::microseconds(50));
        seen[i] = o.passes[i]->load();
      }
    }
    clock.advanceMs(step);
    if (sd) sd->step();
    std::this_thread::sleep_for(o.slice);
  }
  return o.until && o.until();
}

}  // namespace tk
