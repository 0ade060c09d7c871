// Frames from a device into the MP4 packer: parameter sets, key and plain frames and audio, any bytes.
// Input: one byte naming the video codec (bit 0: H.265), then records [kind: 1 video, 2 audio, 3 marked
// video][length u16 big-endian][bytes]. Seeds: corpus/package_frame_fuzz (make_video_corpus.py).
// The recordings go to a folder of the run's own, removed at exit.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Qmp4pkg/qmp4pkg.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

// Made on first use and kept to the end of the process (the removal at exit still needs its name).
const std::string& folder() {
  static const std::string* dir = [] {
    std::string base = (std::filesystem::temp_directory_path() / "tollivane-mp4fuzz-XXXXXX").string();
    if (!mkdtemp(base.data())) std::abort();
    auto* kept = new std::string(base);
    std::atexit([] { std::filesystem::remove_all(folder()); });
    return kept;
  }();
  return *dir;
}

}  // namespace

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"h264 frame", "hevc frame", "audio frame"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int inited = QP_Init(0);
  (void)inited;
  if (size < 1) return 0;
  const bool hevc = data[0] & 1;
  const std::string mp4 = folder() + "/f.mp4", index = folder() + "/f.qdx";
  QP_PackageInfo info{};
  info.width = 32;
  info.height = 32;
  info.frameRate = 5;
  QP_Package* p =
      QP_PackageOpen(&info, 1, 1, mp4.c_str(), index.c_str(), (hevc ? QP_VIDEO_H265 : QP_VIDEO_H264) | QP_AUDIO_ALAW);
  if (!p) return 0;
  std::vector<uint8_t> frame;
  size_t at = 1;
  uint64_t stamp = 1000;
  while (at + 3 <= size) {
    const uint8_t kind = data[at];
    const size_t len = size_t(data[at + 1]) << 8 | data[at + 2];
    at += 3;
    if (len > size - at) break;
    frame.assign(data + at, data + at + len);  // the packer may write into the frame it is given
    QP_Frame f{};
    f.type = kind;
    f.data = frame.data();
    f.size = uint32_t(frame.size());
    f.timestamp = stamp;
    stamp += 100;
    if (QP_PackageOneFrame(p, &f) == 1)
      TollivaneFuzzReached(kind == 2 ? "audio frame" : hevc ? "hevc frame" : "h264 frame");
    at += len;
  }
  QP_PackageClose(p);
  return 0;
}
