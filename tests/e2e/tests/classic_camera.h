// A classic camera on loopback as the real classic library meets it: the test kit's device over the transport
// or TCP (handshake, password, partner-mode stream), sending the stream header and then the test clip with
// its sound as a live stream paced by the process clock, and recording every message the client sent.
// (Its own file: the channel kit's frame builder and the media kit's frame type share a name.)
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tk {
class FakeDevice;
class FakeUdtDevice;
class StreamDevice;
}  // namespace tk

namespace e2e {

// One message the client sent to the camera.
struct CameraMsg {
  uint8_t type = 0;
  std::vector<uint8_t> payload;
};

class ClassicCamera {
 public:
  explicit ClassicCamera(bool tcp);
  ~ClassicCamera();
  ClassicCamera(const ClassicCamera&) = delete;
  ClassicCamera& operator=(const ClassicCamera&) = delete;

  // A channel frame as the device sends it: type, 32-bit little-endian length, payload.
  static std::vector<uint8_t> frame(uint8_t type, const std::vector<uint8_t>& payload);

  int port() const;
  bool send(const std::vector<uint8_t>& bytes);
  bool waitClosed();

  // Sends the stream header (H.264 of width x height, 25 frames a second, sound of the device audio type
  // `audioType` at 8000 Hz: 2 A-law, 4 G.729) and then `rounds` plays of the video frames (40 ms apart) and
  // the sound frames (`soundMs` apart), in stamp order, as chunks that come due on the process clock.
  void startStream(int width, int height, const std::vector<std::vector<uint8_t>>& video, const std::vector<bool>& key,
                   const std::vector<std::vector<uint8_t>>& sound, int soundMs, int audioType, int rounds);
  void stop();

  // What the client sent so far, in order.
  std::vector<CameraMsg> messages();
  // Payloads of the messages of `type`.
  std::vector<std::vector<uint8_t>> received(uint8_t type);
  // Waits (real time, at most `limitMs`) until `pred` holds over the messages.
  bool waitFor(const std::function<bool(const std::vector<CameraMsg>&)>& pred, int limitMs = 10000);

 private:
  std::unique_ptr<tk::FakeDevice> tcp_;
  std::unique_ptr<tk::FakeUdtDevice> udt_;
  std::unique_ptr<tk::StreamDevice> stream_;
  std::atomic<bool> stop_{false};
  std::thread pump_;
};

}  // namespace e2e
