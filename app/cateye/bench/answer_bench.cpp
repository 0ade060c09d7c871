// Figure of the cat-eye ring screen's answer over the real facade, player adapter and device connect library
// against a simulated cat-eye viewer on loopback, with its anchor measured in the same run: the time from the
// answer tap to the first picture on the call's tile, against the facade's own connect of the same cat-eye to
// its first picture. Runs alternate, so both see the same machine.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "QLKPlayerSDK/HVPlayer.h"
#include "app/cateye/HVSmartViewController.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/DEMONavigationController.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/connectlib/new_peers.h"
#include "testkit/connectlib/peers.h"
#include "testkit/connectlib/rig.h"
#include "testkit/media/media.h"
#include "testkit/player/classic_layouts.h"
#include "testkit/uikit/bench_pictures.h"
#include "tests/e2e/tests/world.h"

namespace {

using Clock = std::chrono::steady_clock;
using tk::hv::Out;
constexpr const char* kNumber = "C1008001";

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A receiver of the facade's connection reports that notes the first picture of a channel.
class FirstPicture : public nbrNetWorkHelpDelegate, public nbrNetWorkHelpTextDataDelegate {
 public:
  std::atomic<bool> seen{false};
  void OutVideoFrameDataCallBack(int) override { seen = true; }
};

}  // namespace

int main() {
  // Not the default bundle: it is looked up from the folder the bench was started in.
  if (!tk::useBenchBundle()) return 1;
  e2e::startWorld();
  const tk::VideoClip* clip = tk::h264Clip();
  if (!clip) {
    std::fprintf(stderr, "ffmpeg could not make the test clip\n");
    return 1;
  }
  tk::hv::LookupServer lookup("127.0.0.31");
  tk::hv::NewLookupServer newLookup("127.0.0.31");
  tk::hv::CatEyeServer eye("127.0.0.32");
  newLookup.setType(kNumber, 2);
  lookup.texts[kNumber] = rig::catEyeAddr(eye.ip(), eye.port());
  hv_settings hs = hv_get_settings();
  hs.lookupHost = "127.0.0.31";
  hs.lookupPort = uint16_t(lookup.port());
  hs.newLookupPort = uint16_t(newLookup.port());
  hv_set_settings(hs);
  std::vector<char> numbers = rig::slots({kNumber});
  HVPlayer_CallStaticFun(102, numbers.data(), 1);
  if (!e2e::pumpUntil([&] { return newLookup.count('e') >= 1; })) {
    std::fprintf(stderr, "no type look-up\n");
    return 1;
  }
  // The viewer streams the clip after each login: its header, then the pictures 40 ms apart.
  std::atomic<bool> stop{false};
  std::thread pump([&] {
    size_t served = 0;
    while (!stop) {
      if (eye.logins() <= served) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      served = eye.logins();
      eye.sendFrame(
          0, Out()
                 .u8(3)
                 .u64(0)
                 .raw(tk::classicStreamHeader(0x10, uint32_t(clip->width), uint32_t(clip->height), true, 1, 25, 1, 2))
                 .b);
      const auto start = Clock::now();
      for (size_t i = 0; i < clip->frames.size() && !stop && eye.logins() == served; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * i));
        eye.sendFrame(0, Out().u8(clip->key[i] ? 1 : 2).u64(i * 40).raw(clip->frames[i]).b);
      }
    }
  });

  auto record = std::make_shared<DeviceInfoModel>();
  record->deviceGuid = kNumber;
  record->constyle = "1";
  record->permission = "1";  // no lock look-up
  record->setDeviceUsername(std::string("admin"));
  record->setDevicePassword(std::string("pw"));
  HVDeviceManager::sharedInstance()->devDict[kNumber] = record;
  auto& sdk = *QLKNimbrelSDK::shareQLKNimbrelSDK();
  auto window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
  window->makeKeyAndVisible();

  std::vector<double> answers, connects;
  const int runs = 5;
  for (int r = 0; r < runs; ++r) {
    // The facade's own connect of the cat-eye to its first picture.
    auto receiver = std::make_shared<FirstPicture>();
    sdk.setRole(sdk.nbrNWHDelegate, std::weak_ptr<nbrNetWorkHelpDelegate>(receiver));
    QLKConnectArgs a;
    a.devType = 3;
    a.nLocalChannel = 2;
    a.deviceUserName = "admin";
    a.devicePassword = "pw";
    a.deviceNbrNumber = kNumber;
    a.isPlayDirectly = 1;
    a.showView = std::make_shared<UIView>(CGRectMake(0, 0, 640, 360));
    auto t0 = Clock::now();
    sdk.deviceConnectVideobyDeviceInfoDevType(a);
    if (e2e::pumpUntil([&] { return receiver->seen.load(); }, e2e::kLoadedBoundMs)) connects.push_back(msSince(t0));
    sdk.disconnect(2);
    e2e::pumpUntil([&] { return !sdk.returnCurrentChannelBynLocalChannel(2); }, 10000);

    // The ring screen answered: the tile connects, the first picture comes to the screen.
    auto nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
    window->setRootViewController(nav);
    Json::Value p(Json::objectValue);
    p["selectLocalChannel"] = 1;
    p["alarmDict"]["dguid"] = kNumber;
    auto screen = HVSmartViewController::make(p);
    nav->pushViewController(screen, false);
    e2e::runMain();
    t0 = Clock::now();
    screen->openBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);
    if (e2e::pumpUntil([&] { return screen->showVideo; }, e2e::kLoadedBoundMs)) answers.push_back(msSince(t0));
    screen->btnClick(screen->hangBtn);
    e2e::pumpUntil([&] { return !sdk.returnCurrentChannelBynLocalChannel(1); }, 10000);
    window->setRootViewController(nullptr);
    screen.reset();
    e2e::runMain();
  }
  stop = true;
  pump.join();
  sdk.disconnectAll();
  if (!tk::benchPicturesFound()) return 1;
  const double answer = median(answers), connect = median(connects);
  std::printf(
      "answer tap to first picture      %8.1f ms   facade connect to first picture %8.1f ms   ratio %.2f"
      "   (%zu and %zu of %d runs)\n",
      answer, connect, connect > 0 ? answer / connect : 0.0, answers.size(), connects.size(), runs);
  return answers.size() == size_t(runs) && connects.size() == size_t(runs) ? 0 : 1;
}
