// Readers for the cloud recordings' HLS files: the playlist (the subset of HLS the recordings use) and the
// MPEG-2 transport stream packets of one program with one video and one audio stream, gathered into whole
// frames. Every length read from the input is checked against the packet or text before it is used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qhls {

constexpr int kTsPacketSize = 188;

class CTSParser {
 public:
  explicit CTSParser(int videoBufferSize);
  virtual ~CTSParser() = default;
  CTSParser(const CTSParser&) = delete;
  CTSParser& operator=(const CTSParser&) = delete;

  virtual void OnStreamType(int videoKind, int audioKind) { (void)videoKind, (void)audioKind; }
  virtual void OnUnused(int) {}
  // frameKind: 0 video before any key packet, 1 video with a key packet, 2 other video, 4 audio.
  virtual void OnFrameData(int frameKind, int64_t time, const uint8_t* data, int length) {
    (void)frameKind, (void)time, (void)data, (void)length;
  }

  void setVersion(int version);
  // One packet of kTsPacketSize bytes.
  void parsePacket(const uint8_t* p);

  // The 33-bit time stamp in the five PES bytes, in microseconds.
  static int64_t readPts(const uint8_t* b);

  int version() const { return version_; }
  int videoKind() const { return videoKind_; }
  int audioKind() const { return audioKind_; }
  uint16_t pmtPid() const { return pmtPid_; }
  int timeUnitMode() const { return timeUnitMode_; }

 private:
  struct Stream {
    uint8_t* buf;
    int cap;
    int fill = 0;
    int64_t pts = 0;
  };
  void readPat(const uint8_t* p);
  void readPmt(const uint8_t* p);
  void gather(const uint8_t* p, Stream& s, bool video);
  void deliver(Stream& s, bool video);
  int64_t relativeTime(int64_t t) const;

  int version_ = 0;
  int videoBufferSize_;
  uint16_t pmtPid_ = 0xFFFF, pcrPid_ = 0xFFFF, videoPid_ = 0xFFFF, audioPid_ = 0xFFFF;
  int videoKind_ = 2;
  int audioKind_ = 4;
  std::vector<uint8_t> videoBuf_;
  uint8_t audioBuf_[1024] = {};
  Stream video_;
  Stream audio_;
  int timeUnitMode_ = 0;
  int64_t firstTime_ = -1;
  int keyState_ = 0;
};

struct M3U8Node_t {
  float fDuration = 0;
  char szName[256] = {};
};

class CM3U8Parser {
 public:
  virtual ~CM3U8Parser() = default;
  // The whole playlist text, zero-terminated. Returns 0.
  int parse(const char* text);
  void parseLine(const char* line);
  const M3U8Node_t* nextNode();
  void skipPast(const char* name);

  int version() const { return version_; }
  int mediaSequence() const { return mediaSequence_; }
  int targetDuration() const { return targetDuration_; }
  bool endList() const { return endList_ != 0; }
  const std::vector<M3U8Node_t>& nodes() const { return nodes_; }

 private:
  int version_ = 0;
  int mediaSequence_ = 0;
  int targetDuration_ = 0;
  uint8_t endList_ = 0;
  std::vector<M3U8Node_t> nodes_;
  uint32_t cursor_ = 0;
  int current_ = -1;
};

}  // namespace qhls
