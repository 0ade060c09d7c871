#include "QLKPlayerSDK/cloud/qhls_parser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qhls {

CTSParser::CTSParser(int videoBufferSize)
    : videoBufferSize_(videoBufferSize > 0 ? videoBufferSize : 0), videoBuf_(static_cast<size_t>(videoBufferSize_)) {
  video_.buf = videoBuf_.data();
  video_.cap = videoBufferSize_;
  audio_.buf = audioBuf_;
  audio_.cap = static_cast<int>(sizeof(audioBuf_));
}

void CTSParser::setVersion(int version) {
  version_ = version;
  // Only version 3 recordings may carry millisecond time stamps; the others are microseconds throughout.
  if (version != 3) timeUnitMode_ = 1;
}

int64_t CTSParser::readPts(const uint8_t* b) {
  uint64_t r = 0;
  for (int i = 0; i < 5; ++i) r = (r << 8) | b[i];
  uint64_t pts = (((r >> 33) & 7) << 30) | (((r >> 17) & 0x7FFF) << 15) | ((r >> 1) & 0x7FFF);
  return static_cast<int64_t>(pts * 300 / 27);
}

void CTSParser::parsePacket(const uint8_t* p) {
  if (p == nullptr) return;
  uint16_t pid = static_cast<uint16_t>(((p[1] << 8) | p[2]) & 0x1FFF);
  if (pid == 0) {
    if (p[5] == 0) readPat(p);
    return;
  }
  if (pid == pmtPid_) {
    readPmt(p);
  } else if (pid == videoPid_) {
    gather(p, video_, true);
  } else if (pid == audioPid_) {
    gather(p, audio_, false);
  }
}

// Section offsets are relative to p[5]; an entry is read only when all its bytes lie inside the packet.
void CTSParser::readPat(const uint8_t* p) {
  const uint8_t* s = p + 5;
  int len = ((s[1] & 0x0F) << 8) | s[2];
  for (int i = 8; i < len - 1 && 5 + i + 4 <= kTsPacketSize; i += 4) {
    int program = (s[i] << 8) | s[i + 1];
    pmtPid_ = static_cast<uint16_t>(((s[i + 2] & 0x1F) << 8) | s[i + 3]);
    if (program == 1) break;
  }
}

void CTSParser::readPmt(const uint8_t* p) {
  const uint8_t* s = p + 5;
  int len = ((s[1] & 0x0F) << 8) | s[2];
  pcrPid_ = static_cast<uint16_t>(((s[8] & 0x1F) << 8) | s[9]);
  int o = 12 + (((s[10] & 0x0F) << 8) | s[11]);
  while (o < len - 1 && 5 + o + 5 <= kTsPacketSize) {
    uint8_t type = s[o];
    uint16_t pid = static_cast<uint16_t>(((s[o + 1] << 8) | s[o + 2]) & 0x1FFF);
    switch (type) {
      case 0x1B:
        videoKind_ = 0, videoPid_ = pid;
        break;
      case 0x24:
        videoKind_ = 1, videoPid_ = pid;
        break;
      case 0x0F:
        audioKind_ = 0, audioPid_ = pid;
        break;
      case 0x03:
        audioKind_ = 1, audioPid_ = pid;
        break;
      case 0x31:
        audioKind_ = 2, audioPid_ = pid;
        break;
      case 0x32:
        audioKind_ = 3, audioPid_ = pid;
        break;
      default:
        break;
    }
    o += 5 + (((s[o + 3] & 0x0F) << 8) | s[o + 4]);
  }
  OnStreamType(videoKind_, audioKind_);
}

int64_t CTSParser::relativeTime(int64_t t) const {
  int64_t d = static_cast<uint64_t>(t) > static_cast<uint64_t>(firstTime_) ? t - firstTime_ : 0;
  return timeUnitMode_ == 2 ? d * 1000 : d;
}

void CTSParser::deliver(Stream& s, bool video) {
  int kind = video ? keyState_ : 4;
  int64_t time = relativeTime(s.pts);
  int fill = s.fill;
  s.fill = 0;
  OnFrameData(kind, time, s.buf, fill);
  if (video) keyState_ = 2;
}

void CTSParser::gather(const uint8_t* p, Stream& s, bool video) {
  const bool unitStart = (p[1] & 0x40) != 0;
  const int control = (p[3] >> 4) & 3;
  int off = 4;
  bool closeAfter = false;
  if (unitStart && s.fill > 0) deliver(s, video);
  if (control != 1) {
    closeAfter = s.fill > 0;
    if (control != 2 && video && p[5] == 0x50) keyState_ = 1;
    off = p[4] + 5;
  }
  // An adaptation field that claims more than the packet leaves no payload.
  if (off > kTsPacketSize) off = kTsPacketSize;

  if (unitStart && off + 3 <= kTsPacketSize && p[off] == 0 && p[off + 1] == 0 && p[off + 2] == 1) {
    // Prefix, stream id, packet length, two flag bytes, header data length, then the time stamp.
    if (off + 9 + 5 <= kTsPacketSize) {
      off += 9;
      s.pts = readPts(p + off);
      off += 5;
      if (video) {
        if (off + 4 <= kTsPacketSize && p[off] == 0 && p[off + 1] == 0 && p[off + 2] == 0 && p[off + 3] == 1) {
          off += 4;
        } else if (off + 3 <= kTsPacketSize && p[off] == 0 && p[off + 1] == 0 && p[off + 2] == 1) {
          off += 3;
        } else {
          std::fputs("data error\n", stdout);
        }
        if (off < kTsPacketSize && p[off] == 9) off += 2;
        if (off > kTsPacketSize) off = kTsPacketSize;
      }
    } else {
      off = kTsPacketSize;
    }
  }

  // A frame longer than its buffer keeps what fits.
  int n = kTsPacketSize - off;
  if (n > s.cap - s.fill) n = s.cap - s.fill;
  if (n > 0) {
    std::memcpy(s.buf + s.fill, p + off, static_cast<size_t>(n));
    s.fill += n;
  }

  if (closeAfter && s.fill > 0) {
    if (firstTime_ == -1) firstTime_ = s.pts;
    if (timeUnitMode_ == 0) {
      int64_t d = s.pts - firstTime_;
      if (d >= 1000) {
        timeUnitMode_ = 1;
      } else if (d >= 1) {
        timeUnitMode_ = 2;
      }
    }
    deliver(s, video);
  }
}

namespace {
bool lineEnd(char c) { return c == '\0' || c == '\r' || c == '\n'; }
bool startsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }
}  // namespace

int CM3U8Parser::parse(const char* text) {
  char remembered[sizeof(M3U8Node_t::szName)] = {};
  bool hadCurrent = current_ >= 0 && static_cast<size_t>(current_) < nodes_.size();
  if (hadCurrent) std::memcpy(remembered, nodes_[static_cast<size_t>(current_)].szName, sizeof(remembered));
  nodes_.clear();
  cursor_ = 0;
  current_ = -1;
  if (text != nullptr) {
    const char* p = text;
    while (*p != '\0') {
      while (*p == '\r' || *p == '\n' || *p == ' ') ++p;
      if (*p == '\0') break;
      parseLine(p);
      while (!lineEnd(*p)) ++p;
    }
  }
  if (hadCurrent) skipPast(remembered);
  return 0;
}

void CM3U8Parser::parseLine(const char* line) {
  if (line == nullptr) return;
  size_t len = 0;
  while (!lineEnd(line[len])) ++len;
  if (line[0] == '#') {
    const char* colon = static_cast<const char*>(std::memchr(line, ':', len));
    if (colon == nullptr) return;
    // The value is read from a bounded copy so that numbers never run on into the next line.
    char value[64] = {};
    size_t n = len - static_cast<size_t>(colon + 1 - line);
    if (n >= sizeof(value)) n = sizeof(value) - 1;
    std::memcpy(value, colon + 1, n);
    if (startsWith(line, "#EXT-X-TARGETDURATION")) {
      targetDuration_ = std::atoi(value);
    } else if (startsWith(line, "#EXT-X-MEDIA-SEQUENCE")) {
      mediaSequence_ = std::atoi(value);
    } else if (startsWith(line, "#EXT-X-ENDLIST")) {
      endList_ = std::atoi(value) != 0;
    } else if (startsWith(line, "#EXTINF")) {
      M3U8Node_t node;
      node.fDuration = std::strtof(value, nullptr);
      nodes_.push_back(node);
    } else if (startsWith(line, "#EXT-X-VERSION")) {
      version_ = std::atoi(value);
    }
    return;
  }
  if (nodes_.empty()) return;
  M3U8Node_t& last = nodes_.back();
  // A name too long for the entry is not cut (it could name another file): the entry stays nameless.
  std::memset(last.szName, 0, sizeof(last.szName));
  if (len < sizeof(last.szName)) std::memcpy(last.szName, line, len);
}

const M3U8Node_t* CM3U8Parser::nextNode() {
  if (cursor_ >= nodes_.size()) return nullptr;
  current_ = static_cast<int>(cursor_);
  ++cursor_;
  return &nodes_[static_cast<size_t>(current_)];
}

void CM3U8Parser::skipPast(const char* name) {
  cursor_ = 0;
  if (name == nullptr) return;
  for (const M3U8Node_t& node : nodes_) {
    ++cursor_;
    if (std::strcmp(node.szName, name) == 0) break;
  }
}

}  // namespace qhls
