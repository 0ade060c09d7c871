// Figure of the cat-eye ring screen, against its anchor measured in the same run: a ring pushed (the push's
// dictionary made into the screen and pushed onto the navigation stack) and drawn to its first frame, against
// a plain controller with the same views (picture, ripple, two tips, five buttons with their labels) pushed and
// drawn the same way.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/cateye/HVSmartViewController.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/QLKSystemSoundHelper.h"
#include "app/video/QLKRippleView.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "platform/audio/null_device.h"
#include "platform/uikit/window.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/platform3/bench_stats.h"
#include "testkit/uikit/bench_loop.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using tk::medianMs;

// The ring screen's views in a plain controller: the picture and its ripple, two tips, five buttons with
// their labels, on the same background.
class PlainScreen : public BaseViewController {
 public:
  void layoutDidLoaded(UIViewController&) override {
    auto v = view();
    v->setBackgroundColor(UIColor::colorWithRed(36 / 255.0, 39 / 255.0, 54 / 255.0, 1));
    auto picture = std::make_shared<UIImageView>(CGRectMake(125, 150, 125, 125));
    picture->setImage(UIImage::imageNamed("icon_cat_smart"));
    v->addSubview(QLKRippleView::initWithFrame(CGRectMake(75, 100, 225, 225), nullptr));
    v->addSubview(picture);
    for (int i = 0; i < 2; ++i) {
      auto l = std::make_shared<UILabel>(CGRectMake(20, 380 + 32 * i, 335, 26));
      l->setText(i ? "The cat-eye is ringing" : "Someone is at your door");
      v->addSubview(l);
    }
    for (int i = 0; i < 5; ++i) {
      auto b = std::make_shared<UIButton>(CGRectMake(20 + 70 * i, 500, 60, 60));
      b->setBackgroundImage(UIImage::imageNamed("btn_openVideo_n"), UIControlStateNormal);
      b->setHidden(i > 1);
      v->addSubview(b);
      auto l = std::make_shared<UILabel>(CGRectMake(10 + 70 * i, 566, 80, 20));
      l->setText("Answer");
      l->setHidden(i > 1);
      v->addSubview(l);
    }
  }
};

// The facade does nothing here: the figure is the screen's own.
class QuietSdk : public CatEyeSdk {
 public:
  void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate>) override {}
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate>) override {}
  void setQlkAudioDelegate(std::weak_ptr<QLKAudioDelegate>) override {}
  void setCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate>) override {}
  std::shared_ptr<nbrNetWorkHelpDelegate> nbrNWHDelegate() override { return nullptr; }
  std::shared_ptr<nbrNetWorkHelpTextDataDelegate> nbrNWTDDelegate() override { return nullptr; }
  std::shared_ptr<QLKAudioDelegate> qlkAudioDelegate() override { return nullptr; }
  std::shared_ptr<QLKNimbrelSDKCaptureDelegate> captureDelegate() override { return nullptr; }
};

}  // namespace

int main() {
  tk::FoundationScope foundation;
  tk::UIKitScope ui;
  tv::audio::setDevice(tv::audio::Device::Null);
  CatEyeSdk::install(std::make_shared<QuietSdk>());
  auto record = std::make_shared<DeviceInfoModel>();
  record->deviceGuid = "C100005";
  record->constyle = "1";
  record->permission = "1";  // no lock look-up: no web request in the figure
  HVDeviceManager::sharedInstance()->devDict["C100005"] = record;
  const int runs = 40;

  auto pushAndDraw = [&](const std::function<std::shared_ptr<UIViewController>()>& make) {
    return medianMs(runs, [&] {
      bench::pushAndDraw<DEMONavigationController>(
          ui.window(), [&] { foundation.runUntilIdle(); }, make);
      ui.window()->setRootViewController(nullptr);
      QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
      foundation.runUntil([] { return tv::RunLoop::main().externalWork() == 0; }, 3000);
      foundation.runUntilIdle();
    });
  };
  const double ring = pushAndDraw([] {
    Json::Value p(Json::objectValue);
    p["selectLocalChannel"] = 1;
    p["alarmDict"]["dguid"] = "C100005";
    p["alarmDict"]["aguid"] = "bench";
    return HVSmartViewController::make(p);
  });
  const double plain = pushAndDraw([] { return std::make_shared<PlainScreen>(); });
  std::printf("ring push to first frame         %8.2f ms   plain controller %8.2f ms   ratio %.2f\n", ring, plain,
              ring / plain);
  CatEyeSdk::install(nullptr);
  HVDeviceManager::deviceManagerDealloc();
  return 0;
}
