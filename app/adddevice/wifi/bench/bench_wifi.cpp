// Figures of giving a device the home Wi-Fi, each against its anchor measured in the same run:
//  - the Wi-Fi entry page pushed and drawn to its first frame, against a plain controller with as many views of
//    the same kinds pushed and drawn the same way;
//  - the process's CPU time over 10 s of the sound-wave sending page while its tones (on the clocked null audio
//    device) and its side signals run, against 10 s of the same page idle. Both spans are 10 s of the page's
//    clock, a virtual one moved in 20 ms steps, so the figure is the work the sending adds, not a share of a core.
// The side signals' datagrams are counted and dropped: nothing reaches a network. The tones are stopped and
// played out before the page's clock goes, since the null device's queue runs on that clock.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "NPlayer/src/sound_wave.h"
#include "app/adddevice/wifi/HVAddDeviceNetSettingViewController.h"
#include "app/adddevice/wifi/HVAddDeviceSendSoundWaveViewController.h"
#include "app/adddevice/wifi/WifiDeviceSdk.h"
#include "app/adddevice/wifi/signals/signal_keys.h"
#include "app/adddevice/wifi/signals/signal_out.h"
#include "app/adddevice/wifi/tests/home_wifi.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/audio/null_device.h"
#include "platform/foundation/network_info.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/uikit/bench_loop.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class CountingAir : public wifisig::DatagramOut {
 public:
  bool send(const wifisig::Datagram&) override {
    ++sent;
    return true;
  }
  std::atomic<long> sent{0};
};

// The entry page's views: the name and password fields, the drop-down, eye, clear and start buttons, the
// covering button, the warning text view, two lines, the title, two tips with their icons and the log label.
class PlainScreen : public BaseViewController {
 public:
  void layoutDidLoaded(UIViewController&) override {
    auto v = view();
    for (int i = 0; i < 2; ++i) {
      auto f = std::make_shared<UITextField>(CGRectMake(30, 80 + 60 * i, 300, 50));
      f->setText(i ? "secret12" : "HomeNet");
      v->addSubview(f);
    }
    for (int i = 0; i < 5; ++i) {
      auto b = std::make_shared<UIButton>(CGRectMake(30 + 60 * i, 220, 44, 44));
      b->setTitle(i ? "B" : "Start connecting", UIControlStateNormal);
      v->addSubview(b);
    }
    auto text = std::make_shared<UITextView>(CGRectMake(30, 280, 300, 60));
    text->setText("Only 2.4 GHz Wi-Fi is supported, not 5 GHz: switch the phone to another network");
    v->addSubview(text);
    for (int i = 0; i < 2; ++i) {
      auto line = std::make_shared<UIView>(CGRectMake(30, 130 + 60 * i, 300, 1));
      line->setBackgroundColor(UIColor::grayColor());
      v->addSubview(line);
    }
    for (int i = 0; i < 4; ++i) {
      auto l = std::make_shared<UILabel>(CGRectMake(40, 360 + 30 * i, 280, 0));
      l->setText("The phone must allow location access to read the Wi-Fi name " + std::to_string(i));
      l->setNumberOfLines(0);
      l->sizeToFit();
      v->addSubview(l);
    }
    for (int i = 0; i < 2; ++i) v->addSubview(std::make_shared<UIImageView>(CGRectMake(20, 360 + 30 * i, 12, 12)));
  }
};

}  // namespace

int main() {
  tk::FoundationScope foundation;
  tk::UIKitScope ui;
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("en", "languages");
  wifitest::pinHomeWifi();
  auto air = std::make_shared<CountingAir>();
  wifisig::setDatagramOut(air);
  wifisig::SignalKeys keys;
  keys.smartConnectionKey = "BenchSmartKey012";
  wifisig::setSignalKeys(keys);
  const SoundConfigKey savedKey = sound_config_key();
  sound_config_set_key({769, 16777259});  // a test exponent and prime modulus
  tv::audio::setDevice(tv::audio::Device::Null);

  Json::Value params(Json::objectValue);
  params["addDeviceType"] = 2;
  params["deviceType"] = 100;
  params["deviceGuid"] = "A123";
  params["strSSID"] = "HomeNet";
  params["strPassword"] = "secret12";

  const int runs = 30;
  auto pushAndDraw = [&](const std::function<std::shared_ptr<UIViewController>()>& make) {
    return bench::medianPushAndDraw<DEMONavigationController>(
        runs, ui.window(), [&] { foundation.runUntilIdle(); }, make);
  };
  const double page = pushAndDraw([&] { return HVAddDeviceNetSettingViewController::make(params); });
  const double plain = pushAndDraw([] { return std::make_shared<PlainScreen>(); });
  std::printf("entry page push to first frame      %8.2f ms   plain controller %8.2f ms   ratio %.2f\n", page, plain,
              page / plain);

  // The sending page, idle for 10 s and then sending for 10 s, on its clock in 20 ms steps.
  auto sending = HVAddDeviceSendSoundWaveViewController::make(params);
  auto stack = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  ui.window()->setRootViewController(stack);
  stack->pushViewController(sending, false);
  foundation.runUntilIdle();
  auto span = [&] {
    const double c0 = cpuMs();
    for (int step = 0; step < 500; ++step) foundation.runForMs(20);
    return cpuMs() - c0;
  };
  const double idle = span();
  sending->sendClick();
  const long before = air->sent;
  const double busy = span();
  const long datagrams = air->sent - before;
  std::printf("sending page CPU over 10 s, sending %8.2f ms   idle %8.2f ms   ratio %.2f   (%ld datagrams)\n", busy,
              idle, idle > 0 ? busy / idle : 0.0, datagrams);
  // The tones end after the repetition in play; the clock moves on until the page shows it has returned
  // (the engine's output is gone by then), bounded at 120 s of the page's clock.
  WifiDeviceSdk::shared()->stopSendSound();
  for (int step = 0; step < 6000 && sending->sendBtn->isSelected(); ++step) foundation.runForMs(20);
  if (sending->sendBtn->isSelected()) {
    std::fprintf(stderr, "the tones did not end within 120 s of the page's clock\n");
    return 1;
  }
  sending->stopSideSignals();
  ui.window()->setRootViewController(nullptr);
  foundation.runUntilIdle();
  sending.reset();
  wifisig::setDatagramOut(nullptr);
  wifisig::setSignalKeys(wifisig::SignalKeys());
  sound_config_set_key(savedKey);
  tv::NetworkInfo::unpin();
  return 0;
}
