// What the relay SDK's bench programs share: wall-clock spans, waiting for a connection event, and the
// live-video throughput of one connection to a fake device.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "VtlSDK/src/client/vtlc.h"
#include "testkit/vtldev/fake_device.h"
#include "testkit/vtldev/sdk_rig.h"
#include "vtltp.pb.h"

namespace vtlbench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Waits (up to 20 s) for an event of `type` on `conn`.
inline bool waitType(int conn, int type) {
  return tk::vtlrig::waitUntil(
      [&] {
        for (auto& e : tk::vtlrig::rec().conns)
          if (e.conn == conn && e.type == type) return true;
        return false;
      },
      20000);
}

// Opens a live stream, sends `frames` video frames of `size` bytes and returns MB/s until all arrived.
inline double liveThroughput(tk::vtldev::FakeDevice& dev, int conn, int frames, size_t size) {
  namespace rig = tk::vtlrig;
  dev.onOpen = [](int, int, const std::string&) {
    VtlVtltpStreamStartResponse r;
    r.set_err_code(0);
    return tk::vtldev::OpenReply{0, r.SerializeAsString()};
  };
  rig::rec().clear();
  int stream = vtlc_stream_open(conn, 1, 1, 0, 1);
  if (stream < 0 || !rig::waitUntil([&] {
        for (auto& s : rig::rec().services)
          if (s.stream == stream && s.event == 0) return true;
        return false;
      }))
    return 0;
  dev.sendMetadata(stream, 1, 0, 1280, 720, 250000, 1);
  std::string v(size, 'v');
  auto t = Clock::now();
  for (int i = 0; i < frames; ++i) dev.sendVideo(stream, 1, i % 25 == 0 ? 1 : 0, v, uint64_t(i) * 40);
  bool ok = rig::waitUntil([&] { return rig::rec().frames.size() >= size_t(frames) + 1; }, 60000);
  double ms = msSince(t);
  vtlc_stream_close(conn, stream);
  return ok ? double(frames) * double(size) / 1e6 / (ms / 1000.0) : 0;
}

}  // namespace vtlbench
