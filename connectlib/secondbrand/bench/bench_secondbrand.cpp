// Second-brand player figures, each a ratio to its anchor measured in the same run:
// - decoding 1080p H.264 and H.265 on the one decode worker against `ffmpeg -threads 1` and `dec265 -t 1`
//   on the same streams (the worker decodes every frame with its parameter sets in front);
// - time to the first picture on the stream-media and the RTMP path, against one frame's decode time;
// - pacing deviation from the stamps (mean, p99) against the 56 ms interval it aims at;
// - buffers held per stream against the bytes of one 1080p picture;
// - upload and draw of one 1080p picture in the GL view against decoding it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connectlib/secondbrand/ZR_OpenGLView20.h"
#include "connectlib/secondbrand/zr_media_stream.h"
#include "connectlib/secondbrand/zr_player.h"
#include "connectlib/secondbrand/zr_stream.h"
#include "platform/base/clock.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"
#include "testkit/secondbrand/rtmp_peer.h"
#include "testkit/secondbrand/stream_media_peer.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
double since(SteadyClock::time_point a) { return std::chrono::duration<double>(SteadyClock::now() - a).count(); }

// Takes the shortest of three wall-clock runs, process start included, to keep other load on the
// machine out of the figure. The first run that exits with a non-zero status ends it with -1.
double bestOf3(const std::vector<std::string>& args) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    auto t = SteadyClock::now();
    if (tk::runProgram(args) != 0) return -1;
    best = std::min(best, since(t));
  }
  return best;
}

tk::VideoClip clipOf(const std::string& path, bool hevc) {
  tk::VideoClip c;
  c.hevc = hevc;
  c.esPath = path;
  c.frames = tk::splitAnnexB(tk::readFile(path), hevc);
  for (const auto& f : c.frames) {
    bool key = false;
    // Looks for four-byte start codes; the bound keeps the NAL header byte after the code inside
    // the frame.
    for (size_t i = 0; i + 4 < f.size(); ++i)
      if (f[i] == 0 && f[i + 1] == 0 && f[i + 2] == 0 && f[i + 3] == 1) {
        // H.264 keeps the NAL type in the low five bits, so 0x65 gives 5, an IDR slice. H.265
        // keeps it in the six bits above the lowest, so 0x26 gives 19, inside the 16 to 21 range
        // of random-access pictures.
        int t = hevc ? (f[i + 4] >> 1) & 0x3F : f[i + 4] & 0x1F;
        if (hevc ? (t >= 16 && t <= 21) : t == 5) key = true;
      }
    c.key.push_back(key);
  }
  return c;
}

// Decodes every frame through decode steps, taking pictures out as they come; returns seconds.
double workerSeconds(const tk::sb::SmStream& sm, int* pictures) {
  // Every run gets a new worker and stream, so no decoder state carries over, and the fastest run
  // counts.
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    CDecodeWorker w;
    CMediaStream s;
    auto h = std::make_unique<CMediaDataFrame>();
    // The header is queued ahead of all frames, since it carries what the decoder needs before the
    // first of them.
    h->is_header = true;
    h->data = sm.header;
    s.received.push_back(std::move(h));
    for (size_t i = 0; i < sm.frames.size(); ++i) {
      auto f = std::make_unique<CMediaDataFrame>();
      f->data = sm.frames[i];
      f->is_key = sm.key[i];
      f->stamp = 40 * (i + 1);
      s.received.push_back(std::move(f));
    }
    int got = 0;
    // The clock starts once the queue is full, so copying the frames is not timed.
    auto t = SteadyClock::now();
    for (;;) {
      uint8_t* a = s.slot_a;
      uint8_t* b = s.slot_b;
      int r = zr_decode_step(&w, &s);
      if (s.slot_a != a || s.slot_b != b) {
        // A slot counts only if this step changed it to a non-null pointer. Both are emptied right
        // after, so the same picture is not counted twice.
        got += (s.slot_a != nullptr && s.slot_a != a) + (s.slot_b != nullptr && s.slot_b != b);
        s.slot_a = s.slot_b = nullptr;  // the display takes them at once
      }
      // Both queues must be empty as well, otherwise frames still waiting would be left out of the
      // figure.
      if (r == 1 && s.decoding.empty() && s.received.empty()) break;
    }
    best = std::min(best, since(t));
    *pictures = got;
  }
  return best;
}

void decodeFigures(bool hevc, double* perFrameOut) {
  std::string path = tk::makeVideoStream(hevc, 1920, 1080, 100, 25, hevc ? "bench_1080_h265" : "bench_1080_h264");
  // Without a stream the figures are skipped and *perFrameOut keeps the caller's value.
  if (path.empty()) return;
  tk::VideoClip clip = clipOf(path, hevc);
  tk::sb::SmStream sm = tk::sb::smStreamFromClip(clip);
  int pictures = 0;
  double worker = workerSeconds(sm, &pictures);
  double ff = bestOf3({"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", path, "-f", "null", "-"});
  // The worker's rate uses the pictures it delivered, ffmpeg's the frames in the clip, so pictures
  // the worker fails to deliver lower the ratio.
  std::printf("%s 1080p, %zu frames: worker %.1f fps (%d pictures), ffmpeg -threads 1 %.1f fps, ratio %.2f\n",
              hevc ? "H.265" : "H.264", clip.frames.size(), pictures / worker, pictures, clip.frames.size() / ff,
              (pictures / worker) / (clip.frames.size() / ff));
  if (hevc) {
    double de = bestOf3({"libde265-dec265", "-q", "-t", "1", "-L", path});
    std::printf("H.265 1080p: dec265 -t 1 %.1f fps, worker/dec265 ratio %.2f\n", clip.frames.size() / de,
                (pictures / worker) / (clip.frames.size() / de));
  }
  // H.264 alone sets the anchor for the later figures; the max avoids dividing by zero when no
  // picture came out.
  if (!hevc && perFrameOut != nullptr) *perFrameOut = worker / std::max(pictures, 1);
}

void firstPictureFigures(double decodePerFrame) {
  const tk::VideoClip* clip = tk::h264Clip();
  if (clip == nullptr) return;
  tk::sb::SmStream sm = tk::sb::smStreamFromClip(*clip);
  CZRPlayer* p = CZRPlayer::instance();
  p->Init("13800138000", "1.0");
  std::vector<uint8_t> buf(4 << 20);
  // Polls about once a millisecond, up to 5000 times, and gives -1 when no picture arrives. The
  // time runs from t0, taken before Connect, so connection set-up and login are included.
  auto firstPicture = [&](int h, SteadyClock::time_point t0) {
    for (int i = 0; i < 5000; ++i) {
      int len = int(buf.size()), a, b, c, d, e, f, g, err = 0;
      if (p->GetFrame(h, buf.data(), &len, &a, &b, &c, &d, &e, &f, &g, &err)) return since(t0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1.0;
  };
  tk::sb::PeerListener srv;
  // Port 0 lets the system choose a free port, which srv.port() then supplies to the identifier.
  // The handler answers the login, sends the header and five frames, then keeps the connection
  // open so that closing it cannot cut the stream short.
  srv.listen("127.0.0.2", 0, [&](tk::sb::PeerConn& c) {
    uint8_t type;
    std::vector<uint8_t> payload;
    if (!tk::sb::readSmMessage(c, &type, &payload)) return;
    c.sendAll(tk::sb::smLoginReply(0, 1));
    c.sendAll(tk::sb::smHeader(sm.header));
    for (size_t i = 0; i < 5; ++i) c.sendAll(tk::sb::smFrame(sm.key[i], uint32_t(i + 1), 40 * i, sm.frames[i]));
    c.waitClosed(5000);
  });
  auto t0 = SteadyClock::now();
  int h = p->Connect(tk::sb::smIdentifier(srv.port(), {{0, "127.0.0.2"}}, "bench"));
  double smFirst = firstPicture(h, t0);
  p->Disconnect(h);
  srv.stop();

  tk::sb::RtmpScript script;
  script.tags = tk::sb::readFlv(tk::sb::makeFlv(clip->esPath, "bench_rtmp"));
  tk::sb::FakeRtmpServer rtmp;
  rtmp.start("127.0.0.2", script);
  t0 = SteadyClock::now();
  h = p->Connect("rtmp://127.0.0.2:" + std::to_string(rtmp.port()) + "/live/cam");
  double rtmpFirst = firstPicture(h, t0);
  p->Disconnect(h);
  rtmp.stop();
  std::printf(
      "time to first picture: stream-media %.1f ms, RTMP %.1f ms; ratios to one 1080p H.264 decode %.1f, %.1f\n",
      smFirst * 1e3, rtmpFirst * 1e3, smFirst / decodePerFrame, rtmpFirst / decodePerFrame);
}

void pacingFigures() {
  // A stream whose slots refill at once, stamps 40 ms apart, taken by a caller polling every millisecond.
  CMediaStream s;
  // The picture is 64 bytes, 32 of Y and 16 each of U and V, so copying it adds next to nothing to
  // the measured gaps.
  s.pictures.assign(128, 0);
  s.picture_size = 64;
  s.y_size = 32;
  s.u_size = s.v_size = 16;
  uint8_t out[64];
  std::vector<double> gaps;
  uint64_t stamp = 1000;
  // Places the reference one 40 ms step before the first stamp, as if a picture had just gone out.
  s.ref_stamp = stamp - 40;
  s.last_out = uint64_t(tv::defaultClock().nowMs());
  int64_t lastUs = tv::defaultClock().steadyUs();
  while (gaps.size() < 200) {
    {
      // Refilled as soon as it has been taken, with stamps 1000, 1040, 1080 and so on, so the gaps
      // come from pacing and not from a lack of pictures.
      if (s.slot_a == nullptr) {
        s.slot_a = s.pictures.data();
        s.stamp_a = stamp;
        stamp += 40;
      }
    }
    int len = 64, a, b, c, d, e, f, g, err;
    if (zr_stream_take_frame(&s, uint64_t(tv::defaultClock().nowMs()), out, &len, &a, &b, &c, &d, &e, &f, &g, &err)) {
      int64_t now = tv::defaultClock().steadyUs();
      gaps.push_back(double(now - lastUs) / 1000.0);
      lastUs = now;
    }
    // This sleep limits the resolution: a picture that falls due during it is taken late, and that
    // delay is part of the deviation.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  // The first gap runs from the set-up above and not from an earlier picture, so it is dropped,
  // leaving 199.
  gaps.erase(gaps.begin());
  std::vector<double> dev;
  for (double g : gaps) dev.push_back(std::abs(g - 56.0));
  std::sort(dev.begin(), dev.end());
  double mean = 0;
  for (double d : dev) mean += d;
  mean /= double(dev.size());
  // With 199 sorted values the index is 198 * 0.99 = 196.02, cut to 196, which leaves two larger
  // ones.
  double p99 = dev[size_t(double(dev.size() - 1) * 0.99)];
  std::printf("pacing deviation from 56 ms: mean %.2f ms (ratio %.3f), p99 %.2f ms (ratio %.3f)\n", mean, mean / 56.0,
              p99, p99 / 56.0);
}

void memoryFigures() {
  // Nothing is measured here: the sizes are written out by hand, so a changed buffer size in the
  // player must be repeated below. A picture is 3,110,400 bytes, which makes the stream-media sum
  // 7,255,040 bytes, printed as 6.9 MiB or 2.3 pictures.
  const double picture = 1920.0 * 1080 * 1.5;
  // Stream-media: assembly buffer, two picture slots, data link receive and send buffers.
  const double sm = 512000 + 2 * picture + 512000 + 10240;
  // RTMP: ring with its spare, decode buffer, parameter-set buffer.
  const double rtmp = 11534336 + 4915200 + 1048576;
  std::printf(
      "buffers per stream: stream-media %.1f MiB (%.1f pictures), RTMP %.1f MiB (%.1f pictures), "
      "each login link 0.2 MiB while it races\n",
      sm / 1048576, sm / picture, rtmp / 1048576, rtmp / picture);
}

void drawFigures(double decodePerFrame) {
  // Both this and inWindow below are needed, or the display calls return without drawing and the
  // loop times nothing.
  zr_set_application_active(true);
  auto view = ZR_OpenGLView20::initWithFrame(ZrRect{0, 0, 1920, 1080});
  if (!view) {
    std::printf("GL view: no context here\n");
    return;
  }
  view->inWindow = true;
  view->layoutSubviews();
  std::vector<uint8_t> frame(size_t(1920) * 1080 * 3 / 2);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 31);
  // One untimed draw first, because the textures get their size with the first picture.
  view->displayYUV420pData(frame.data(), 1920, 1080);
  auto t = SteadyClock::now();
  const int n = 30;
  for (int i = 0; i < n; ++i) view->displayYUV420pData(frame.data(), 1920, 1080);
  double per = since(t) / n;
  std::printf(
      "upload and draw of a 1080p picture (llvmpipe, with the read-back into the layer): %.2f ms, ratio to "
      "one 1080p H.264 decode %.2f\n",
      per * 1e3, per / decodePerFrame);
}

}  // namespace

int main() {
  // Stands in as 10 ms per frame if the H.264 stream cannot be made. That run comes first because
  // the later ratios divide by its result.
  double decodePerFrame = 0.01;
  decodeFigures(false, &decodePerFrame);
  decodeFigures(true, nullptr);
  firstPictureFigures(decodePerFrame);
  pacingFigures();
  memoryFigures();
  drawFigures(decodePerFrame);
  // Gives RTMP threads up to about 10 seconds to finish before the process exits.
  for (int i = 0; i < 1000 && zr_rtmp_threads_running() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 0;
}
