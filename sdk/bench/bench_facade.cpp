// Facade figures, each a ratio against its anchor in the same run:
// - library-thread-to-delegate latency: a relay talk event through the facade's frame and text callback to
//   the screen's role, against a direct virtual call of the same role (p50 and p99);
// - snapshot time: the helper's JPEG snapshot of a 720p picture (encode and image), against the bare
//   JPEG encoder on the same planes;
// - scene-picture time: the scene file made from that snapshot (redraw at the view's size, JPEG, PNG),
//   against the snapshot itself.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "QDEC05/YuvToJpeg.h"
#include "sdk/QLKNimbrelManagerHelper.h"
#include "sdk/QLKNimbrelSDK.h"
#include "testkit/player/fake_qlk.h"

namespace {

using Clock = std::chrono::steady_clock;

class Screen : public QLKVTLAudioDelegate {
 public:
  void VTLVoiceInterComCallBack(int a, int b) override { sum += a + b; }
  long sum = 0;
};

double nsSince(Clock::time_point t) { return std::chrono::duration<double, std::nano>(Clock::now() - t).count(); }

double pct(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[size_t(p * double(v.size() - 1))];
}

}  // namespace

int main() {
  tk::FakeQlk::instance();  // the classic library behind the player adapter is the recording stand-in
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  auto screen = std::make_shared<Screen>();
  sdk->setRole<QLKVTLAudioDelegate>(sdk->qlkVTLAudioDelegate, screen);
  const int n = 20000;
  std::vector<double> viaFacade, direct;
  const uint8_t text[] = "{\"x\":1}";
  QLKVTLAudioDelegate* role = screen.get();
  for (int i = 0; i < n; ++i) {
    auto t = Clock::now();
    sdk->frameText(26, 0, i, text, int(sizeof text - 1));
    viaFacade.push_back(nsSince(t));
    t = Clock::now();
    role->VTLVoiceInterComCallBack(i, 0);
    direct.push_back(nsSince(t));
  }
  std::printf("event to delegate: p50 %.0f ns (direct call %.0f ns), p99 %.0f ns (direct %.0f ns)\n",
              pct(viaFacade, 0.5), pct(direct, 0.5), pct(viaFacade, 0.99), pct(direct, 0.99));

  const int w = 1280, h = 720;
  std::vector<uint8_t> y(size_t(w) * h), cb(size_t(w / 2) * (h / 2)), cr(cb.size());
  for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i * 7 + i / w);
  for (size_t i = 0; i < cb.size(); ++i) {
    cb[i] = uint8_t(i * 3);
    cr[i] = uint8_t(255 - i);
  }
  HVVideoFrame f;
  f.pY = y.data();
  f.nYPitch = w;
  f.pU = cr.data();
  f.nUPitch = w / 2;
  f.pV = cb.data();
  f.nVPitch = w / 2;
  f.nWidth = w;
  f.nHeight = h;
  double snapBest = 1e18, encBest = 1e18;
  for (int i = 0; i < 20; ++i) {
    auto t = Clock::now();
    auto img = QLKNimbrelManagerHelper::GETYUVImage(f);
    snapBest = std::min(snapBest, nsSince(t));
    if (!img) return 1;
    YuvToJpegContext* ctx = YuvToJpeg_Create();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    t = Clock::now();
    YuvToJpeg_Encode(ctx, 50, y.data(), cb.data(), cr.data(), w, w / 2, w / 2, w, h, 0, &jpeg, &size);
    encBest = std::min(encBest, nsSince(t));
    YuvToJpeg_Free(ctx);
  }
  std::printf("720p snapshot: %.2f ms against the bare JPEG encode %.2f ms (ratio %.2f)\n", snapBest / 1e6,
              encBest / 1e6, snapBest / encBest);
  auto shot = QLKNimbrelManagerHelper::GETYUVImage(f);
  const std::string scenePath = std::filesystem::temp_directory_path() / "bench_facade_scene";
  double sceneBest = 1e18;
  for (int i = 0; i < 5 && shot; ++i) {
    auto t = Clock::now();
    if (!QLKNimbrelManagerHelper::writeScenePicture(shot, scenePath, CGSizeMake(w / 2, h / 2))) return 1;
    sceneBest = std::min(sceneBest, nsSince(t));
  }
  std::filesystem::remove(scenePath);
  std::printf("720p scene picture at 640x360: %.2f ms against the snapshot %.2f ms (ratio %.2f)\n", sceneBest / 1e6,
              snapBest / 1e6, sceneBest / snapBest);
  std::printf("(%ld)\n", screen->sum);
  return 0;
}
