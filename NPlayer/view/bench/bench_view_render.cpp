// Drawing speed of the view port: a 1080p picture uploaded, drawn and read back from the off-screen
// surface per frame, against swscale converting the same picture to RGBA on the CPU (the anchor).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "NPlayer/view/GlView.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"

namespace {
using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }
}  // namespace

int main() {
  const int w = 1920, h = 1080, kFrames = 60;
  std::string src = tk::mediaDir() + "/bench_view.png";
  if (tk::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080",
                      "-frames:v", "1", src}) != 0)
    return 1;
  auto frames = tk::ffmpegDecodeYuv(src, w, h);
  if (frames.empty()) return 1;
  const tk::YuvFrame& f = frames[0];
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;

  auto view = GlView::initGlView();
  if (view->kxOpenGLView() == nullptr) return 1;
  view->kxOpenGLView()->setFrame({0, 0, double(w), double(h)});
  for (int i = 0; i < 5000 && !view->kxOpenGLView()->isChangeFrame(); ++i) {
    struct timespec ts = {0, 1000000};
    nanosleep(&ts, nullptr);
  }
  view->renderViewImageBufferY(f.y.data(), f.v.data(), f.u.data(), w, w / 2, w, h, 1);  // rebuilds the surface
  view->renderViewImageBufferY(f.y.data(), f.v.data(), f.u.data(), w, w / 2, w, h, 1);
  auto t = Clock::now();
  for (int i = 0; i < kFrames; ++i) view->renderViewImageBufferY(f.y.data(), f.v.data(), f.u.data(), w, w / 2, w, h, 1);
  const double gl = seconds(t) / kFrames;
  view->closeOpenglView();

  SwsContext* sws =
      sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (sws == nullptr) return 1;
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  const uint8_t* in[3] = {f.y.data(), f.u.data(), f.v.data()};
  const int inStride[3] = {w, w / 2, w / 2};
  uint8_t* out[1] = {rgba.data()};
  const int outStride[1] = {w * 4};
  t = Clock::now();
  for (int i = 0; i < kFrames; ++i) sws_scale(sws, in, inStride, 0, h, out, outStride);
  const double cpu = seconds(t) / kFrames;
  sws_freeContext(sws);
  std::fprintf(stderr,
               "1080p upload, draw and read-back: %.2f ms per frame; swscale to RGBA %.2f ms; ratio %.2f "
               "(swscale time / view time)\n",
               gl * 1000, cpu * 1000, cpu / gl);
  return 0;
}
