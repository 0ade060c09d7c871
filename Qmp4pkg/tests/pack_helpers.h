// Recording helpers shared by the packer and reader tests.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "Qmp4pkg/qmp4pkg.h"
#include "platform/base/byteorder.h"
#include "testkit/media/media.h"

namespace qmp4test {

struct PackOptions {
  bool stamps = true;
  uint64_t base = 100000;  // first stamp, ms
  uint32_t reserveMinutes = 0;
  QP_AacInfo* aac = nullptr;
  bool index = true;
  int maxVideo = -1;  // frames of the clip to use (-1 all)
};

inline int audioNumber(const tk::AudioClip& a) {
  if (a.codec == "amr") return QP_AUDIO_AMRNB;
  if (a.codec == "alaw") return QP_AUDIO_ALAW;
  if (a.codec == "ulaw") return QP_AUDIO_ULAW;
  return QP_AUDIO_AAC;
}

// Records the clips interleaved by time, as a device delivers them. Returns false when a frame was
// refused.
inline bool pack(const std::string& path, const tk::VideoClip* v, const tk::AudioClip* a, const PackOptions& o = {}) {
  QP_Init(0x20000);
  QP_PackageInfo info{};
  if (v) {
    info.width = uint32_t(v->width);
    info.height = uint32_t(v->height);
    info.frameRate = float(v->fps);
  }
  info.aac = o.aac;
  info.reserveMinutes = o.reserveMinutes;
  int codec = (v ? (v->hevc ? QP_VIDEO_H265 : QP_VIDEO_H264) : 0) | (a ? audioNumber(*a) : 0);
  std::string qdx = path.substr(0, path.size() - 3) + "qdx";
  QP_Package* p =
      QP_PackageOpen(&info, v != nullptr, a != nullptr, path.c_str(), o.index ? qdx.c_str() : nullptr, codec);
  if (!p) return false;
  size_t nv = v ? (o.maxVideo >= 0 ? size_t(o.maxVideo) : v->frames.size()) : 0;
  size_t na = a ? a->frames.size() : 0;
  if (v && a) {  // audio no longer than the video
    double videoMs = double(nv) * 1000.0 / v->fps;
    na = std::min(na, size_t(videoMs / a->frameMs));
  }
  size_t iv = 0, ia = 0;
  bool ok = true;
  while (iv < nv || ia < na) {
    double tv = iv < nv ? double(iv) * 1000.0 / v->fps : 1e18;
    double ta = ia < na ? double(ia) * a->frameMs : 1e18;
    bool video = tv <= ta;
    std::vector<uint8_t> buf = video ? v->frames[iv++] : a->frames[ia++];
    QP_Frame f{};
    f.type = video ? 1 : 2;
    f.data = buf.data();
    f.size = uint32_t(buf.size());
    f.timestamp = o.stamps ? o.base + uint64_t(std::llround(video ? tv : ta)) : 0;
    if (QP_PackageOneFrame(p, &f) != 1) ok = false;
  }
  QP_PackageClose(p);
  return ok;
}

// Sample numbers (1-based) of the sync-sample box of the first track that has one.
inline std::vector<uint32_t> syncSamples(const std::string& path) {
  std::vector<uint8_t> stss;
  std::vector<uint32_t> out;
  if (!tk::findBox(tk::readFile(path), "stss", &stss) || stss.size() < 8) return out;
  uint32_t n = tv::getBE32(stss.data() + 4);
  for (uint32_t i = 0; i < n && 8 + 4 * i + 4 <= stss.size(); ++i) out.push_back(tv::getBE32(stss.data() + 8 + 4 * i));
  return out;
}

inline unsigned fileMode(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0xFFFF;
  return st.st_mode & 0777;
}

// A file-size limit on this process for the test's span: writes past it fail with EFBIG (the signal that
// would end the process is ignored meanwhile), as on a full disk.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  void set(rlim_t bytes) {
    rlimit l = saved_;
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  void lift() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

}  // namespace qmp4test
