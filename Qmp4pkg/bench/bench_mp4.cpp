// MP4 library figures: write throughput against `ffmpeg -c copy` of the same stream, sample-table
// memory of an hour at 25 fps, reader frames per second and seek latency.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Qmp4pkg/qmp4pkg.h"
#include "testkit/core/temp_dir.h"
#include "testkit/media/media.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

size_t heapInUse() { return mallinfo2().uordblks; }

}  // namespace

int main() {
  QP_Init(0x20000);
  const tk::VideoClip* v = tk::h264Clip();
  const tk::AudioClip* a = tk::alawClip();
  if (!v || !a) {
    std::printf("ffmpeg could not make the test clips\n");
    return 1;
  }
  tk::TempDir dir;

  // The clip repeated into a longer stream (its key frames carry their parameter sets).
  const int loops = 400;
  std::vector<uint8_t> es = tk::readFile(v->esPath), longEs;
  for (int i = 0; i < loops; ++i) longEs.insert(longEs.end(), es.begin(), es.end());
  std::string esPath = dir.file("long.h264");
  tk::writeFile(esPath, longEs);
  size_t frames = v->frames.size() * loops;

  // --- write throughput
  std::string ours = dir.file("ours.mp4");
  QP_PackageInfo info{uint32_t(v->width), uint32_t(v->height), float(v->fps), 0, nullptr, 0};
  std::vector<uint8_t> buf;
  auto t0 = Clock::now();
  QP_Package* p = QP_PackageOpen(&info, 1, 0, ours.c_str(), dir.file("ours.qdx").c_str(), QP_VIDEO_H264);
  for (size_t i = 0; i < frames; ++i) {
    buf = v->frames[i % v->frames.size()];
    QP_Frame f{1, buf.data(), uint32_t(buf.size()), 1000 + 40 * uint64_t(i)};
    QP_PackageOneFrame(p, &f);
  }
  QP_PackageClose(p);
  double tw = secondsSince(t0);
  double mb = double(longEs.size()) / 1e6;
  std::printf("write  qmp4pkg: %zu frames, %.1f MB in %.3f s: %.0f MB/s, %.0f frames/s\n", frames, mb, tw, mb / tw,
              double(frames) / tw);
  auto t1 = Clock::now();
  bool ok = tk::ffmpegCopy(esPath, dir.file("ff.mp4"), {"-r", "25"});
  double tf = secondsSince(t1);
  std::printf("write  ffmpeg -c copy (process included)%s: %.3f s: %.0f MB/s, %.0f frames/s\n", ok ? "" : " FAILED", tf,
              mb / tf, double(frames) / tf);

  // --- sample-table memory of one hour at 25 fps (video and 40 ms G.711 frames)
  {
    std::string hour = dir.file("hour.mp4");
    std::vector<uint8_t> pframe = {0, 0, 0, 1, 0x41, 0x9A, 1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> pcm(320, 0xD5);
    std::vector<uint8_t> key = v->frames[0];
    size_t before = heapInUse();
    QP_Package* h = QP_PackageOpen(&info, 1, 1, hour.c_str(), nullptr, QP_VIDEO_H264 | QP_AUDIO_ALAW);
    size_t opened = heapInUse();
    const int n = 3600 * 25;
    for (int i = 0; i < n; ++i) {
      std::vector<uint8_t>& vf = i % 50 == 0 ? key : pframe;
      buf = vf;
      QP_Frame f{1, buf.data(), uint32_t(buf.size()), 1000 + 40 * uint64_t(i)};
      QP_PackageOneFrame(h, &f);
      QP_Frame af{2, pcm.data(), 320, 1000 + 40 * uint64_t(i)};
      QP_PackageOneFrame(h, &af);
    }
    size_t full = heapInUse();
    QP_PackageClose(h);
    std::printf(
        "memory one hour at 25 fps + G.711: handle %.1f KB, sample tables %.2f MB (%d video + %d audio samples)\n",
        double(opened - before) / 1024, double(full - opened) / 1e6, n, n);
  }

  // --- reader
  QP_UnpkgInfo ri{};
  QP_Unpkg* r = QP_UnpkgOpen(ours.c_str(), &ri);
  if (!r) {
    std::printf("reader could not open the recording\n");
    return 1;
  }
  auto t2 = Clock::now();
  size_t bytes = 0;
  for (uint32_t i = 1; i <= ri.videoSampleCount; ++i) {
    QP_UnpkgFrame f{1, i, nullptr, 0, 0, 0};
    if (QP_UnpkgOneFrame(r, &f) == 1) bytes += f.size;
  }
  double tr = secondsSince(t2);
  std::printf("read   %u frames (%.1f MB) in %.3f s: %.0f frames/s\n", ri.videoSampleCount, double(bytes) / 1e6, tr,
              double(ri.videoSampleCount) / tr);
  std::mt19937 rng(7);
  const int seeks = 2000;
  auto t3 = Clock::now();
  for (int s = 0; s < seeks; ++s) {
    int target = 1 + int(rng() % ri.videoSampleCount);
    int k = QP_UnpkgFindKeyFrame(r, target, 0);
    if (k < 0) k = 1;
    uint64_t vt, at;
    QP_UnpkgFindAudioFrame(r, k, &vt, &at);
    QP_UnpkgFrame f{1, uint32_t(k), nullptr, 0, 0, 0};
    QP_UnpkgOneFrame(r, &f);
  }
  double ts = secondsSince(t3);
  std::printf("seek   key-frame search + audio search + key-frame read: %.1f us average over %d seeks\n",
              ts * 1e6 / seeks, seeks);
  QP_UnpkgClose(r);
  return 0;
}
