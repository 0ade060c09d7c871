// An RTMP server written from the protocol's byte layouts from the server's side: handshake, chunk
// streams, AMF0 commands (connect, createStream, play), the brand's redirect answer (an "_error" whose
// information object holds ex.redirect) and video tags taken from an FLV file made by ffmpeg.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/secondbrand/peer_socket.h"

namespace tk::sb {

struct FlvTag {
  uint8_t type = 0;  // 8 audio, 9 video, 18 script
  uint32_t timestamp = 0;
  std::vector<uint8_t> data;
};
// Reads an FLV file's tags; empty when it is not one.
std::vector<FlvTag> readFlv(const std::string& path);
// Makes an FLV of an Annex-B H.264 stream with ffmpeg (stream copy, 25 fps). "" on failure.
std::string makeFlv(const std::string& h264Path, const std::string& name);

struct RtmpScript {
  std::string redirectTo;  // non-empty: answer connect with a redirect to this URL
  std::vector<FlvTag> tags;
  std::vector<FlvTag> extraAfter;  // sent after the tags (hostile ones)
  bool closeAfterTags = false;
};

struct RtmpSeen {
  std::string app, tcUrl, phone, phoneVersion, playName;
  double zerviakid = -1;
  bool connected = false, played = false;
};

class FakeRtmpServer {
 public:
  bool start(const std::string& addr, RtmpScript script);
  uint16_t port() const { return listener_.port(); }
  void stop() { listener_.stop(); }
  std::vector<RtmpSeen> seen();
  std::atomic<int> tagsSent{0};
  // Set when the client answered the ping sent behind the last tag: it has read (and handed on) every tag.
  std::atomic<bool> pongAfterTags{false};

 private:
  void serve(PeerConn& c);
  RtmpScript script_;
  PeerListener listener_;
  std::mutex mu_;
  std::vector<RtmpSeen> seen_;  // guarded by mu_
};

}  // namespace tk::sb
