// Video decoding speed against libavcodec doing the same work, each figure a ratio to its anchor in the same
// run, five rounds taken in turns (min / median / max): 1080p H.264 and H.265 through the wrapper against
// libavcodec in this process with the same frame threads, both fed the same access units from memory and timed
// on the wall clock from the first packet to the last picture (the `ffmpeg -f null` program is printed beside
// it, as it also pays its start, the file's reading and its parse); and the codec-0 decoder on one thread against
// libavcodec's decoder on one thread decoding the x264 source it was rewritten from (thread CPU time, best of
// five, so a loaded machine does not tilt it), with `ffmpeg -threads 1` as a program beside it (wall time, with
// and without `-cpuflags 0`).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <ctime>

#include "QDEC05/QLD05.h"
#include "QEDC04/QLD04.h"
#include "testkit/bench/bench_args.h"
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

double wrapperSeconds(bool hevc, const std::vector<tk::Frame>& frames, int* pictures, int runs = 3) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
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

// CPU time of the calling thread in seconds.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Every access unit through an opened decoder, then its flush; the pictures it gave.
int decodeAll(AVCodecContext* ctx, const std::vector<tk::Frame>& units, AVPacket* pkt, AVFrame* frame) {
  int got = 0;
  for (const auto& u : units) {
    pkt->data = const_cast<uint8_t*>(u.data());
    pkt->size = int(u.size());
    if (avcodec_send_packet(ctx, pkt) < 0) continue;
    while (avcodec_receive_frame(ctx, frame) == 0) ++got;
  }
  avcodec_send_packet(ctx, nullptr);
  while (avcodec_receive_frame(ctx, frame) == 0) ++got;
  return got;
}

// One wall-clock run of libavcodec's decoder with the wrapper's frame threads ("auto") over the access units,
// from the first packet to the last picture out.
double libavcodecThreadedSeconds(bool hevc, const std::vector<tk::Frame>& units, int* pictures) {
  const AVCodec* codec = avcodec_find_decoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
  if (!codec) return -1;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "threads", "auto", 0);
  const bool opened = ctx && avcodec_open2(ctx, codec, &options) >= 0;
  av_dict_free(&options);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  double took = -1;
  if (opened && pkt && frame) {
    const auto t = Clock::now();
    *pictures = decodeAll(ctx, units, pkt, frame);
    took = seconds(t);
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return took;
}

struct Spread {
  double min = 0, median = 0, max = 0;
};
Spread spreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? Spread{} : Spread{v.front(), v[v.size() / 2], v.back()};
}

// Best of `rounds` thread-CPU times of libavcodec's H.264 decoder on one thread over the access units.
double libavcodecSeconds(const std::vector<tk::Frame>& units, int rounds, int* pictures) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!codec) return -1;
  double best = 1e9;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (int r = 0; r < rounds; ++r) {
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
      avcodec_free_context(&ctx);
      best = -1;
      break;
    }
    const double t = threadCpuSeconds();
    *pictures = decodeAll(ctx, units, pkt, frame);
    best = std::min(best, threadCpuSeconds() - t);
    avcodec_free_context(&ctx);
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  return best;
}

// Best of `rounds` thread-CPU times of the codec-0 decoder over the stream.
double codec0Seconds(const tk::Codec0Stream& s, int rounds = 3) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    QLD04_DecodeParam p{};
    p.nWidth = s.width;
    p.nHeight = s.height;
    QLD04_DecodeParam* d = QLD04_DecodeOpen(&p);
    if (d == nullptr) return -1;
    uint8_t* own = d->pData;
    const double t = threadCpuSeconds();
    for (const auto& f : s.frames) {
      d->nFrameType = f.frameType;
      d->pData = const_cast<uint8_t*>(f.data.data());
      d->nDataLen = int32_t(f.data.size());
      QLD04_DecodeOneFrame(d);
    }
    best = std::min(best, threadCpuSeconds() - t);
    d->pData = own;
    QLD04_DecodeClose(d);
  }
  return best;
}

}  // namespace

TK_BENCH_USAGE("[codec0]", "  codec0  the codec-0 decoder's figures alone\n");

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
    int pictures = 0, anchorPictures = 0;
    // Figure and anchor in turns, so a change in the machine's load falls on both.
    std::vector<double> ratios, oursFps, anchorFps;
    for (int r = 0; r < 5; ++r) {
      const double ours = wrapperSeconds(hevc, frames, &pictures, 1);
      const double lib = libavcodecThreadedSeconds(hevc, frames, &anchorPictures);
      if (ours <= 0 || lib <= 0) return 1;
      ratios.push_back(lib / ours);
      oursFps.push_back(kFrames / ours);
      anchorFps.push_back(kFrames / lib);
    }
    const double ffm = ffmpegSeconds(path, {});
    const Spread ratio = spreadOf(ratios), fps = spreadOf(oursFps), anchor = spreadOf(anchorFps);
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s 1080p wrapper: %.1f fps (median of 5), libavcodec in this process on the same frames %.1f fps; "
                  "ratio min / median / max %.2f / %.2f / %.2f (%d and %d pictures); the ffmpeg -f null program, "
                  "with its start and the file's reading, %.1f fps (ratio %.2f)",
                  hevc ? "H.265" : "H.264", fps.median, anchor.median, ratio.min, ratio.median, ratio.max, pictures,
                  anchorPictures, kFrames / ffm, ffm / (kFrames / fps.median));
    lines.push_back(line);
  }
  const int kC0Frames = 120;
  std::string src = tk::makeBaselineStream(1280, 720, kC0Frames, 60, 28, "bench_codec0");
  tk::Codec0Stream s = tk::rewriteToCodec0(tk::readFile(src));
  if (!s.error.empty()) return 1;
  // Each side's best of five, taken in turn.
  double ours = 1e9, lib = 1e9;
  int libPictures = 0;
  for (int r = 0; r < 5; ++r) {
    ours = std::min(ours, codec0Seconds(s, 1));
    lib = std::min(lib, libavcodecSeconds(tk::splitAnnexB(tk::readFile(src), false), 1, &libPictures));
  }
  double single = ffmpegSeconds(src, {"-threads", "1"});
  double plain = ffmpegSeconds(src, {"-threads", "1", "-cpuflags", "0"});
  char line[512];
  std::snprintf(line, sizeof line,
                "codec 0 720p IPPP QP 28, one thread: %.1f fps; libavcodec on one thread, same frames from memory "
                "%.1f fps (%d pictures; ratio %.2f); the ffmpeg program -threads 1 %.1f fps (ratio %.2f), with "
                "-cpuflags 0 %.1f fps (ratio %.2f)",
                kC0Frames / ours, kC0Frames / lib, libPictures, lib / ours, kC0Frames / single, single / ours,
                kC0Frames / plain, plain / ours);
  lines.push_back(line);
  for (const auto& l : lines) std::fprintf(stderr, "%s\n", l.c_str());
  return 0;
}
