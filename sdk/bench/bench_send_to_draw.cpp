// Live pictures through the facade, each figure a ratio against its anchor in the same run:
// - send-to-picture-drawn: a 720p25 H.264 frame handed to the classic library's stand-in until the channel's
//   GL view presented it, with 1 and 4 channels open, against the player adapter's own pull latency (the
//   same frame sent to a bare player until its blocking pull returned the picture).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "NPlayer/view/GlView.h"
#include "QLKPlayerSDK/HVPlayer.h"
#include "platform/uikit/view.h"
#include "sdk/tests/facade_rig.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"
#include "testkit/player/fake_qlk.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 1280, kH = 720;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[size_t(p * double(v.size() - 1))];
}

bool isKey(size_t i) { return i % 25 == 0; }

std::shared_ptr<QLKNimbrelManagerHelper> openChannel(int local) {
  QLKConnectArgs a;
  a.devType = 1;
  a.nLocalChannel = local;
  a.isWithoutIp = 1;
  a.deviceUserName = "admin";
  a.devicePassword = "pw";
  a.deviceNbrNumber = "BEN" + std::to_string(local);
  a.showView = std::make_shared<UIView>(CGRectMake(0, 0, kW / 4, kH / 4));
  auto& sdk = *QLKNimbrelSDK::shareQLKNimbrelSDK();
  if (!sdk.deviceConnectVideobyDeviceInfoDevType(a)) return nullptr;
  return sdk.returnCurrentChannelBynLocalChannel(local);
}

// The adapter alone: send, then the blocking pull that yields the picture.
std::vector<double> pullLatency(const std::vector<tk::Frame>& frames) {
  HVDevInfo d;
  d.devType = HV_DEV_CLASSIC;
  d.CLASSIC.nNbrNumber = 990;
  d.CLASSIC.nRemoteChannel = 1;
  const int id = HVPlayer_Create(&d);
  std::vector<double> out;
  if (id < 1) return out;
  HVPlayer_Start(id);
  auto& qlk = tk::FakeQlk::instance();
  qlk.normalData(id, 8, tk::classicStreamHeader(0x10, kW, kH, true, 1, 25, 0));
  HVVideoFrame v{};
  HVFrameInfo info{};
  HVPlayer_GetVideoData(id, 1, &v, &info);  // the header
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto t = Clock::now();
    qlk.normalData(id, isKey(i) ? 1 : 2, frames[i]);
    // One frame sent, one queue entry pulled: a picture held back by the decoder yields none yet.
    if (HVPlayer_GetVideoData(id, 1, &v, &info) >= 1) out.push_back(msSince(t));
  }
  HVPlayer_End(id);
  HVPlayer_PushNULLFrame(id);
  HVPlayer_Destory(id);
  return out;
}

std::vector<double> sendToDrawn(const std::vector<tk::Frame>& frames, int channels) {
  auto& sdk = *QLKNimbrelSDK::shareQLKNimbrelSDK();
  auto& qlk = tk::FakeQlk::instance();
  std::vector<std::shared_ptr<QLKNimbrelManagerHelper>> hs;
  for (int c = 0; c < channels; ++c) hs.push_back(openChannel(20 + c));
  ftest::runMain();
  for (auto& h : hs) {
    if (!h || !h->glView()) return {};
    qlk.connectChange(h->playerID, 1, "");
  }
  ftest::runMain();  // the pull loops start
  for (auto& h : hs) {
    const int id = h->playerID;
    ftest::raiseFromLibraryThread(
        [&] { qlk.normalData(id, 8, tk::classicStreamHeader(0x10, kW, kH, true, 1, 25, 0)); });
  }
  std::vector<double> out;
  for (size_t i = 0; i < frames.size(); ++i) {
    std::vector<uint64_t> before;
    for (auto& h : hs) before.push_back(h->glView()->kxOpenGLView()->layer()->presentCount());
    const auto t = Clock::now();
    for (auto& h : hs) qlk.normalData(h->playerID, isKey(i) ? 1 : 2, frames[i]);
    std::vector<bool> done(hs.size(), false);
    size_t left = hs.size();
    while (left > 0 && msSince(t) < 500) {
      for (size_t c = 0; c < hs.size(); ++c)
        if (!done[c] && hs[c]->glView()->kxOpenGLView()->layer()->presentCount() > before[c]) {
          done[c] = true;
          --left;
          out.push_back(msSince(t));
        }
      std::this_thread::yield();
    }
  }
  for (int c = 0; c < channels; ++c) sdk.disconnect(20 + c);
  ftest::runMain();
  return out;
}

}  // namespace

int main() {
  ftest::startLibraries();
  tk::FakeQlk::instance();
  const std::string es = tk::makeVideoStream(false, kW, kH, 100, 25, "bench720");
  if (es.empty()) {
    std::printf("no 720p stream could be made\n");
    return 1;
  }
  const auto frames = tk::splitAnnexB(tk::readFile(es), false);
  const auto pull = pullLatency(frames);
  const auto one = sendToDrawn(frames, 1);
  const auto four = sendToDrawn(frames, 4);
  const double p50 = pct(pull, 0.5), p99 = pct(pull, 0.99);
  std::printf("adapter pull latency (anchor), 720p25: p50 %.2f ms, p99 %.2f ms (%zu pictures)\n", p50, p99,
              pull.size());
  std::printf("send to picture drawn, 1 channel: p50 %.2f ms (x%.2f), p99 %.2f ms (x%.2f) (%zu pictures)\n",
              pct(one, 0.5), pct(one, 0.5) / p50, pct(one, 0.99), pct(one, 0.99) / p99, one.size());
  std::printf("send to picture drawn, 4 channels: p50 %.2f ms (x%.2f), p99 %.2f ms (x%.2f) (%zu pictures)\n",
              pct(four, 0.5), pct(four, 0.5) / p50, pct(four, 0.99), pct(four, 0.99) / p99, four.size());
  return 0;
}
