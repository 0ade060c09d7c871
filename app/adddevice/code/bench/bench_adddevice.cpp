// Figures of adding a device, each against its anchor measured in the same run:
//  - a camera frame holding a device's code to the bind-check request reaching the device service, against the
//    platform reader decoding that frame alone;
//  - the scanner page pushed and drawn to its first frame, against a plain controller with as many views of the
//    same kinds pushed and drawn the same way.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/adddevice/code/HVAddDeviceQRCoderViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/capture.h"
#include "platform/media/qr_code.h"
#include "platform/uikit/window.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/bench_loop.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// The scanner's count of views: the bar with four items, two texts, the entry button, the overlay with four
// bands, the square and its line, the can't-read view with three parts and the error card with six.
class PlainScreen : public BaseViewController {
 public:
  void layoutDidLoaded(UIViewController&) override {
    auto v = view();
    for (int i = 0; i < 5; ++i) {
      auto b = std::make_shared<UIButton>(CGRectMake(10 + 60 * i, 20, 44, 44));
      b->setTitle("B", UIControlStateNormal);
      v->addSubview(b);
    }
    for (int i = 0; i < 5; ++i) {
      auto l = std::make_shared<UILabel>(CGRectMake(30, 100 + 40 * i, 300, 30));
      l->setText("Hold the code inside the frame " + std::to_string(i));
      l->setNumberOfLines(0);
      v->addSubview(l);
    }
    for (int i = 0; i < 10; ++i) {
      auto r = std::make_shared<UIView>(CGRectMake(10 * i, 300, 40, 40));
      r->setBackgroundColor(UIColor::colorWithWhite(0, 0.6));
      v->addSubview(r);
    }
    for (int i = 0; i < 4; ++i) v->addSubview(std::make_shared<UIImageView>(CGRectMake(60, 400 + 10 * i, 250, 10)));
  }
};

}  // namespace

int main() {
  tk::FoundationScope foundation;
  tk::UIKitScope ui;
  tk::HttpServer web;
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("127.0.0.1:" + std::to_string(web.port()), "deviceService");
  d.setBool(true, "netCon");
  d.setObject("en", "languages");
  web.route("GET", "/deviceManage/deviceIsBind.do", tk::webError("500", "busy"));
  tv::media::setCameraSource(true, true);
  const int runs = 30;

  // The page and its stack stay for the frames.
  auto scanner = HVAddDeviceQRCoderViewController::make();
  auto nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  ui.window()->setRootViewController(nav);
  nav->pushViewController(scanner, false);
  foundation.runUntilIdle();
  auto frame = tv::media::qrImage("H12345", 720);
  std::vector<double> toRequest, decodeAlone;
  for (int i = 0; i < runs; ++i) {
    const size_t before = web.requests().size();
    const auto t0 = Clock::now();
    tv::media::deliverCameraFrame(frame);
    foundation.runUntil([&] { return web.requests().size() > before; }, 5000);
    toRequest.push_back(ms(t0));
    // The refusal resumes scanning.
    foundation.runUntil([&] { return scanner->isScanning; }, 5000);
    const auto t1 = Clock::now();
    if (tv::media::detectQRCodes(frame).empty()) std::fprintf(stderr, "no code read\n");
    decodeAlone.push_back(ms(t1));
  }
  const double request = median(toRequest), decode = median(decodeAlone);
  std::printf("code frame to bind-check request %8.2f ms   reader on the frame %8.2f ms   ratio %.2f\n", request,
              decode, request / decode);
  ui.window()->setRootViewController(nullptr);
  scanner.reset();
  foundation.runUntilIdle();

  auto pushAndDraw = [&](const std::function<std::shared_ptr<UIViewController>()>& make) {
    return bench::medianPushAndDraw<DEMONavigationController>(
        runs, ui.window(), [&] { foundation.runUntilIdle(); }, make);
  };
  const double page = pushAndDraw([] { return HVAddDeviceQRCoderViewController::make(); });
  const double plain = pushAndDraw([] { return std::make_shared<PlainScreen>(); });
  std::printf("scanner push to first frame      %8.2f ms   plain controller    %8.2f ms   ratio %.2f\n", page, plain,
              page / plain);
  tv::media::setCameraSource(false, false);
  return 0;
}
