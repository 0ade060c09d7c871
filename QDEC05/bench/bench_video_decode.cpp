// Video decoding speed against ffmpeg on the same streams, each figure a ratio to its anchor in the same
// run: 1080p H.264 and H.265 through the wrapper against `ffmpeg -f null` (frame threads on both sides),
// and the codec-0 decoder on one thread against `ffmpeg -threads 1` decoding the x264 source it was
// rewritten from, with and without `-cpuflags 0`.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "QDEC05/QLD05.h"
#include "QEDC04/QLD04.h"
#include "testkit/media/codec0_rewriter.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// Best of three wall-clock runs of ffmpeg decoding `path` to nothing.
double ffmpegSeconds(const std::string& path, const std::vector<std::string>& extra) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-i", path, "-f", "null", "-"});
    auto t = Clock::now();
    if (tk::runProgram(args) != 0) return -1;
    best = std::min(best, seconds(t));
  }
  return best;
}

double wrapperSeconds(bool hevc, const std::vector<tk::Frame>& frames, int* pictures) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    QLD05_Handle* h = QLD05_DecodeOpenEx(hevc ? 1 : 0, 0);
    if (h == nullptr) return -1;
    int got = 0;
    int32_t noFlush = 0, flush = 1;
    auto t = Clock::now();
    for (const auto& f : frames) {
      QLD05_Packet pkt{int32_t(f.size()), f.data()};
      QLD05_Picture* pic = nullptr;
      QLD05_DecodeOneFrameEx(h, &pkt, &pic, &noFlush);
      got += pic->nGotPicture;
    }
    for (;;) {
      QLD05_Packet empty{};
      QLD05_Picture* pic = nullptr;
      QLD05_DecodeOneFrameEx(h, &empty, &pic, &flush);
      if (!pic->nGotPicture) break;
      ++got;
    }
    best = std::min(best, seconds(t));
    QLD05_DecodeCloseEx(h);
    *pictures = got;
  }
  return best;
}

double codec0Seconds(const tk::Codec0Stream& s) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    QLD04_DecodeParam p{};
    p.nWidth = s.width;
    p.nHeight = s.height;
    QLD04_DecodeParam* d = QLD04_DecodeOpen(&p);
    if (d == nullptr) return -1;
    uint8_t* own = d->pData;
    auto t = Clock::now();
    for (const auto& f : s.frames) {
      d->nFrameType = f.frameType;
      d->pData = const_cast<uint8_t*>(f.data.data());
      d->nDataLen = int32_t(f.data.size());
      QLD04_DecodeOneFrame(d);
    }
    best = std::min(best, seconds(t));
    d->pData = own;
    QLD04_DecodeClose(d);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // "codec0" as the only argument runs the codec-0 figures alone.
  const bool codec0Only = argc > 1 && std::string(argv[1]) == "codec0";
  QLD05_DecodeInit();
  QLD04_DecodeInit();
  // Keep the wrapper's own log lines off the figures.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  std::vector<std::string> lines;
  const int kFrames = 240;
  for (bool hevc : {false, true}) {
    if (codec0Only) break;
    std::string path = tk::makeVideoStream(hevc, 1920, 1080, kFrames, 50, hevc ? "bench_1080p" : "bench_1080p");
    if (path.empty()) return 1;
    auto frames = tk::splitAnnexB(tk::readFile(path), hevc);
    int pictures = 0;
    double ours = wrapperSeconds(hevc, frames, &pictures);
    double ffm = ffmpegSeconds(path, {});
    char line[256];
    std::snprintf(line, sizeof line, "%s 1080p wrapper: %.1f fps, ffmpeg -f null %.1f fps, ratio %.2f (%d pictures)",
                  hevc ? "H.265" : "H.264", kFrames / ours, kFrames / ffm, ffm / ours, pictures);
    lines.push_back(line);
  }
  const int kC0Frames = 120;
  std::string src = tk::makeBaselineStream(1280, 720, kC0Frames, 60, 28, "bench_codec0");
  tk::Codec0Stream s = tk::rewriteToCodec0(tk::readFile(src));
  if (!s.error.empty()) return 1;
  double ours = codec0Seconds(s);
  double single = ffmpegSeconds(src, {"-threads", "1"});
  double plain = ffmpegSeconds(src, {"-threads", "1", "-cpuflags", "0"});
  char line[256];
  std::snprintf(line, sizeof line,
                "codec 0 720p IPPP QP 28, one thread: %.1f fps; ffmpeg -threads 1 %.1f fps (ratio %.2f), "
                "with -cpuflags 0 %.1f fps (ratio %.2f)",
                kC0Frames / ours, kC0Frames / single, single / ours, kC0Frames / plain, plain / ours);
  lines.push_back(line);
  for (const auto& l : lines) std::fprintf(stderr, "%s\n", l.c_str());
  return 0;
}
