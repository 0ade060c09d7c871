// MP4 library figures: write time against libavformat's MP4 muxer doing the same work in this process (the same
// Annex-B frames into a new file each round, both fed alike: each frame copied into one reused buffer, which the packer
// is handed and the muxer's packet points at; the thread's processor time, 25 rounds in turns, min / median / max of
// the ratio), beside it the floor the file's format sets (the same bytes written in blocks of the packer's buffer size,
// and the index file's 1000-byte blocks, each as a share of the muxer's time) and the packer's own work above it;
// the `ffmpeg -c copy` program (which also pays its start, the file's reading and its parse); sample-table memory of
// an hour at 25 fps, reader frames per second and seek latency.
#include <fcntl.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Qmp4pkg/qmp4pkg.h"
#include "platform/foundation/safe_json.h"
#include "testkit/core/temp_dir.h"
#include "testkit/media/media.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The write figures count this thread's processor time (its own and the system's on its behalf): on a machine that
// others share, time spent waiting for a core would otherwise land on whichever side ran then.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

size_t heapInUse() { return mallinfo2().uordblks; }

// The NAL units of an Annex-B frame: (type, start, size) with the start code left out.
struct Nal {
  int type;
  size_t at, size;
};
std::vector<Nal> nalsOf(const std::vector<uint8_t>& f) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= f.size(); ++i)
    if (f[i] == 0 && f[i + 1] == 0 && f[i + 2] == 1) {
      starts.push_back(i + 3);
      i += 2;
    }
  std::vector<Nal> out;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : f.size();
    while (end > starts[k] && f[end - 1] == 0) --end;  // a four-byte start code's leading zero
    if (end > starts[k]) out.push_back({f[starts[k]] & 0x1F, starts[k], end - starts[k]});
  }
  return out;
}

// libavformat's MP4 muxer writing the frames to `path` as the packer does: one H.264 track at 1/1000 s, each
// frame one sample, the parameter sets of the first key frame as the track's configuration. Seconds, or -1.
double libavformatWriteSeconds(const std::string& path, const tk::VideoClip& v, size_t frames) {
  std::vector<uint8_t> config;
  for (const Nal& n : nalsOf(v.frames[0]))
    if (n.type == 7 || n.type == 8) {
      config.insert(config.end(), {0, 0, 0, 1});
      config.insert(config.end(), v.frames[0].begin() + long(n.at), v.frames[0].begin() + long(n.at + n.size));
    }
  const double t = cpuSeconds();
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()) < 0 || !out) return -1;
  AVStream* st = avformat_new_stream(out, nullptr);
  bool ok = st != nullptr;
  if (ok) {
    st->time_base = {1, 1000};
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_H264;
    st->codecpar->width = v.width;
    st->codecpar->height = v.height;
    st->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    ok = st->codecpar->extradata != nullptr;
    if (ok) {
      std::copy(config.begin(), config.end(), st->codecpar->extradata);
      st->codecpar->extradata_size = int(config.size());
    }
  }
  ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  AVPacket* pkt = av_packet_alloc();
  std::vector<uint8_t> buf;
  for (size_t i = 0; ok && pkt && i < frames; ++i) {
    const size_t k = i % v.frames.size();
    // Fed as the packer is: the frame copied into a reused buffer, the packet pointing at it (not counted, so the
    // muxer neither takes it over nor frees it).
    buf = v.frames[k];
    pkt->data = buf.data();
    pkt->size = int(buf.size());
    pkt->pts = pkt->dts = av_rescale_q(int64_t(1000 + 40 * i), {1, 1000}, st->time_base);
    pkt->duration = av_rescale_q(40, {1, 1000}, st->time_base);
    pkt->stream_index = st->index;
    pkt->flags = v.key[k] ? AV_PKT_FLAG_KEY : 0;
    ok = av_write_frame(out, pkt) >= 0;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  if (out->pb) {
    ok = av_write_trailer(out) >= 0 && ok;
    avio_closep(&out->pb);
  }
  avformat_free_context(out);
  return ok ? cpuSeconds() - t : -1;
}

double packerWriteSeconds(const std::string& dir, const tk::VideoClip& v, size_t frames) {
  QP_PackageInfo info{uint32_t(v.width), uint32_t(v.height), float(v.fps), 0, nullptr, 0};
  std::vector<uint8_t> buf;
  const double t = cpuSeconds();
  QP_Package* p = QP_PackageOpen(&info, 1, 0, (dir + "/ours.mp4").c_str(), (dir + "/ours.qdx").c_str(), QP_VIDEO_H264);
  if (!p) return -1;
  for (size_t i = 0; i < frames; ++i) {
    buf = v.frames[i % v.frames.size()];
    QP_Frame f{1, buf.data(), uint32_t(buf.size()), 1000 + 40 * uint64_t(i)};
    QP_PackageOneFrame(p, &f);
  }
  QP_PackageClose(p);
  return cpuSeconds() - t;
}

// What the file's format alone costs, in seconds (or -1). The MP4 bytes: the file's 44-byte head written at once,
// then every frame taken as the packer is fed it and its bytes (as many as its sample takes) written in blocks of the
// packer's buffer size.
double bytesFloorSeconds(const std::string& path, const tk::VideoClip& v, size_t frames) {
  std::vector<uint8_t> buf, block(0x20000);
  const double t = cpuSeconds();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && ::write(fd, block.data(), 44) == 44;
  size_t used = 0;
  for (size_t i = 0; ok && i < frames; ++i) {
    buf = v.frames[i % v.frames.size()];
    for (size_t at = 0; ok && at < buf.size();) {
      const size_t k = std::min(block.size() - used, buf.size() - at);
      std::copy(buf.begin() + long(at), buf.begin() + long(at + k), block.begin() + long(used));
      at += k;
      used += k;
      if (used == block.size()) {
        ok = ::write(fd, block.data(), used) == ssize_t(used);
        used = 0;
      }
    }
  }
  if (ok && used) ok = ::write(fd, block.data(), used) == ssize_t(used);
  if (fd >= 0) ::close(fd);
  return ok ? cpuSeconds() - t : -1;
}

// The index file's blocks: 1000 bytes written for every 25 frames.
double indexFloorSeconds(const std::string& path, size_t frames) {
  const std::vector<uint8_t> records(1000, 0x41);
  const double t = cpuSeconds();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  for (size_t i = 24; ok && i < frames; i += 25) ok = ::write(fd, records.data(), records.size()) == 1000;
  if (fd >= 0) ::close(fd);
  return ok ? cpuSeconds() - t : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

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

  // --- write time: the packer against libavformat's muxer on the same frames, in turns, with the floor beside them
  std::string ours = dir.file("ours.mp4");
  const double mb = double(longEs.size()) / 1e6;
  const int rounds = 25;
  std::vector<double> ratios, oursSeconds, anchorSeconds, bytesShare, indexShare, ownShare;
  for (int r = 0; r < rounds; ++r) {
    // Each writes a new file: replacing last round's would add the file system's cost of dropping it, which
    // falls unevenly (and, on ext4, a flush at the close of a file that replaced one by truncating it).
    for (const char* file : {"ours.mp4", "ours.qdx", "lavf.mp4", "floor.mp4", "floor.qdx"})
      std::remove(dir.file(file).c_str());
    const double tw = packerWriteSeconds(dir.path(), *v, frames);
    const double ta = libavformatWriteSeconds(dir.file("lavf.mp4"), *v, frames);
    const double tb = bytesFloorSeconds(dir.file("floor.mp4"), *v, frames);
    const double ti = indexFloorSeconds(dir.file("floor.qdx"), frames);
    if (tw <= 0 || ta <= 0 || tb <= 0 || ti <= 0) {
      std::printf("write  failed (packer %.3f s, libavformat %.3f s, floor %.3f + %.3f s)\n", tw, ta, tb, ti);
      return 1;
    }
    ratios.push_back(tw / ta);
    oursSeconds.push_back(tw);
    anchorSeconds.push_back(ta);
    bytesShare.push_back(tb / ta);
    indexShare.push_back(ti / ta);
    ownShare.push_back((tw - tb - ti) / ta);
  }
  // Both files hold every frame, or the figure means nothing.
  for (const char* file : {"ours.mp4", "lavf.mp4"}) {
    const Json::Value stream = tk::probeStream(tk::ffprobe(dir.file(file)), "video");
    const std::string counted = safe::text(stream, "nb_read_frames").value_or("");
    if (counted != std::to_string(frames)) {
      std::printf("write  %s holds %s frames of %zu\n", file, counted.empty() ? "no" : counted.c_str(), frames);
      return 1;
    }
  }
  std::sort(ratios.begin(), ratios.end());
  const double tw = median(oursSeconds);
  std::printf(
      "write  qmp4pkg: %zu frames, %.1f MB in %.3f s of processor time (median of %d): %.0f MB/s, %.0f frames/s\n",
      frames, mb, tw, rounds, mb / tw, double(frames) / tw);
  std::printf(
      "write  libavformat's MP4 muxer in this process, fed alike (each frame copied into a reused buffer, the packet "
      "pointing at it): %.3f s (median of %d); qmp4pkg's time against it min / median / max %.2f / %.2f / %.2f\n",
      median(anchorSeconds), rounds, ratios.front(), ratios[ratios.size() / 2], ratios.back());
  std::printf(
      "write  the floor, of the muxer's time (medians): the MP4 bytes in blocks of the buffer size %.2f, the index "
      "file's 1000-byte blocks %.2f; qmp4pkg's own work above them %.2f\n",
      median(bytesShare), median(indexShare), median(ownShare));
  auto t1 = Clock::now();
  bool ok = tk::ffmpegCopy(esPath, dir.file("ff.mp4"), {"-r", "25"});
  double tf = secondsSince(t1);
  std::printf(
      "write  ffmpeg -c copy (its start, the file's reading and its parse included)%s: %.3f s: %.0f MB/s, "
      "qmp4pkg's time against it %.2f\n",
      ok ? "" : " FAILED", tf, mb / tf, tw / tf);

  // --- sample-table memory of one hour at 25 fps (video and 40 ms G.711 frames)
  QP_PackageInfo info{uint32_t(v->width), uint32_t(v->height), float(v->fps), 0, nullptr, 0};
  std::vector<uint8_t> buf;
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
