// Drawing speed of the view port, each way it draws (through the GL: uploaded, drawn and read back from the
// off-screen surface; on the processor: converted and placed into the surface's buffer, then presented): a 1080p
// picture per frame against swscale converting the same picture to RGBA on the CPU (the anchor), and against the
// 40 ms a picture of a 25 fps stream lasts (a full-screen view must fit its frame). Then what a small view (a
// 320 x 240 tile, as every classic channel draws) costs the process in CPU a picture, with the GL rasteriser's
// thread count in use. The way a view takes by itself on this machine is named.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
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

double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The GL driver's rasteriser threads now in this process.
int rasteriserThreads() {
  int n = 0;
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(t.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.rfind("llvmpipe", 0) == 0) ++n;
  }
  return n;
}

// Milliseconds of wall clock and of the process's CPU per picture drawn into a view of w x h points.
struct DrawCost {
  double wallMs = 0, cpuMs = 0;
};
DrawCost drawCost(tv::gles::PictureDrawing how, const tk::YuvFrame& f, int w, int h, int frames) {
  tv::gles::setPictureDrawing(how);
  auto view = GlView::initGlView();
  tv::gles::setPictureDrawing(tv::gles::PictureDrawing::kAutomatic);
  if (view->kxOpenGLView() == nullptr) return {};
  // A size other than the one the view was made with first, so that the surface is laid out (and built) at w x h.
  view->kxOpenGLView()->setFrame({0, 0, double(w + 1), double(h)});
  view->kxOpenGLView()->setFrame({0, 0, double(w), double(h)});
  for (int i = 0; i < 5000 && !view->kxOpenGLView()->isChangeFrame(); ++i) {
    struct timespec ts = {0, 1000000};
    nanosleep(&ts, nullptr);
  }
  view->renderViewImageBufferY(f.y.data(), f.v.data(), f.u.data(), w, w / 2, w, h, 1);  // rebuilds the surface
  view->renderViewImageBufferY(f.y.data(), f.v.data(), f.u.data(), w, w / 2, w, h, 1);
  const double cpu0 = processCpuSeconds();
  const auto t = Clock::now();
  for (int i = 0; i < frames; ++i) view->renderViewImageBufferY(f.y.data(), f.v.data(), f.u.data(), w, w / 2, w, h, 1);
  DrawCost c{seconds(t) * 1000 / frames, (processCpuSeconds() - cpu0) * 1000 / frames};
  view->closeOpenglView();
  return c;
}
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

  using tv::gles::PictureDrawing;
  const DrawCost fullGl = drawCost(PictureDrawing::kGL, f, w, h, kFrames);
  const DrawCost fullCpu = drawCost(PictureDrawing::kProcessor, f, w, h, kFrames);
  if (fullGl.wallMs <= 0 || fullCpu.wallMs <= 0) return 1;

  SwsContext* sws =
      sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (sws == nullptr) return 1;
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  const uint8_t* in[3] = {f.y.data(), f.u.data(), f.v.data()};
  const int inStride[3] = {w, w / 2, w / 2};
  uint8_t* out[1] = {rgba.data()};
  const int outStride[1] = {w * 4};
  auto t = Clock::now();
  for (int i = 0; i < kFrames; ++i) sws_scale(sws, in, inStride, 0, h, out, outStride);
  const double swsMs = seconds(t) * 1000 / kFrames;
  sws_freeContext(sws);
  for (const auto& [name, c] : {std::pair{"through the GL (upload, draw, read-back)", fullGl},
                                std::pair{"on the processor (convert, place, present)", fullCpu}})
    std::fprintf(stderr,
                 "1080p view %s: %.2f ms a picture, %.2f of the 40 ms a 25 fps picture lasts, %.2f ms of CPU; "
                 "swscale to RGBA %.2f ms, ratio %.2f (swscale time / view time)\n",
                 name, c.wallMs, c.wallMs / 40.0, c.cpuMs, swsMs, swsMs / c.wallMs);

  // A classic channel's tile: a 320 x 240 picture into a view of its size.
  const int sw = 320, sh = 240;
  auto small = tk::ffmpegDecodeYuv(src, sw, sh);
  if (small.empty()) return 1;
  const DrawCost tileGl = drawCost(PictureDrawing::kGL, small[0], sw, sh, 500);
  const DrawCost tileCpu = drawCost(PictureDrawing::kProcessor, small[0], sw, sh, 500);
  std::fprintf(stderr,
               "320x240 view: %.3f ms of CPU a picture on the processor against %.3f ms through the GL (%.2f), wall "
               "clock %.3f ms against %.3f ms; the GL rasteriser runs %d threads (LP_NUM_THREADS %s)\n",
               tileCpu.cpuMs, tileGl.cpuMs, tileGl.cpuMs > 0 ? tileCpu.cpuMs / tileGl.cpuMs : 0.0, tileCpu.wallMs,
               tileGl.wallMs, rasteriserThreads(),
               std::getenv("LP_NUM_THREADS") != nullptr ? std::getenv("LP_NUM_THREADS") : "not set");
  // Which way a view made now takes by itself.
  if (auto probe = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
      probe && EAGLContext::setCurrentContext(probe)) {
    std::fprintf(stderr, "this machine's GL renderer: %s; a view draws %s\n",
                 reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                 tv::gles::picturesOnProcessor() ? "on the processor" : "through the GL");
    EAGLContext::setCurrentContext(nullptr);
  }
  return 0;
}
