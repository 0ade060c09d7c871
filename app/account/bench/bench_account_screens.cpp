// Figures of the account screens, each against its anchor measured in the same run:
//  - the login page pushed and drawn to its first frame, against a plain controller with as many views pushed
//    and drawn the same way;
//  - the gesture pad redrawn in the middle of a stroke (dots, track and the band to the finger), against the
//    same pad's dots drawn alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/account/AccountServices.h"
#include "app/account/GestureView.h"
#include "app/account/HVLoginViewController.h"
#include "app/account/PasswordAccount.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/HVDatabaseHelper.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/platform3/bench_stats.h"
#include "testkit/uikit/bench_loop.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using tk::medianMs;

// A controller with the login page's count of views (title, two fields, two lines, four side buttons, two
// entries, the button, the agreement text and the experience entry), built in the same hook.
class PlainScreen : public BaseViewController {
 public:
  void layoutDidLoaded(UIViewController&) override {
    auto v = view();
    for (int i = 0; i < 6; ++i) {
      auto l = std::make_shared<UILabel>(CGRectMake(30, 60 + 40 * i, 300, 30));
      l->setText("Label " + std::to_string(i));
      v->addSubview(l);
    }
    for (int i = 0; i < 2; ++i) {
      auto f = std::make_shared<UITextField>(CGRectMake(30, 320 + 60 * i, 300, 50));
      f->placeholder = "Field";
      v->addSubview(f);
      v->addSubview(std::make_shared<UIImageView>(CGRectMake(30, 370 + 60 * i, 300, 0.5)));
    }
    for (int i = 0; i < 5; ++i) {
      auto b = std::make_shared<UIButton>(CGRectMake(30 + 60 * i, 460, 50, 40));
      b->setTitle("B", UIControlStateNormal);
      v->addSubview(b);
    }
    auto t = std::make_shared<UITextView>(CGRectMake(30, 520, 300, 40));
    t->setText("By logging in you agree to the User Agreement and the Privacy Policy");
    v->addSubview(t);
  }
};

}  // namespace

int main() {
  tk::FoundationScope foundation;
  tk::UIKitScope ui;
  auto& db = HVDatabaseHelper::sqliteEngine();
  db.openDB();
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(true, "agreementStatus");
  d.setBool(true, "downloadDNS");
  acc::Services::shared().downLoadDNS = [] {};
  const int runs = 40;

  auto pushAndDraw = [&](const std::function<std::shared_ptr<UIViewController>()>& make) {
    return medianMs(runs, [&] {
      bench::pushAndDraw<DEMONavigationController>(
          ui.window(), [&] { foundation.runUntilIdle(); }, make);
      ui.window()->setRootViewController(nullptr);
      foundation.runUntilIdle();
    });
  };
  const double login = pushAndDraw([] {
    HVLoginViewController::resetShared();
    return HVLoginViewController::shareLoginVC();
  });
  const double plain = pushAndDraw([] { return std::make_shared<PlainScreen>(); });
  std::printf("login page push to first frame   %8.2f ms   plain controller %8.2f ms   ratio %.2f\n", login, plain,
              login / plain);

  // The pad at the login page's canvas: 620 x 560 units on a 375-point screen.
  PasswordAccount::showTrackIsOn(true);
  const double side = 620 * 375.0 / 720;
  auto container = std::make_shared<UIView>(CGRectMake(0, 0, side, side));
  container->setBackgroundColor(UIColor::whiteColor());
  auto pad = std::make_shared<GestureView>(container->bounds());
  for (int i = 0; i < 9; ++i) {
    auto dot = std::make_shared<PasswordButton>(GestureView::dotFrame(side, i));
    container->addSubview(dot);
    pad->buttonArray.push_back(dot);
  }
  container->addSubview(pad);
  auto stroke = [&] {
    pad->touchesArray.clear();
    for (int i : {0, 4, 8, 5}) {
      const CGRect f = pad->buttonArray[size_t(i)]->frame();
      pad->buttonArray[size_t(i)]->selected = true;
      pad->touchesArray.push_back({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2, i});
    }
    pad->lineEndPoint = CGPointMake(side / 2, side - 10);
  };
  const double inStroke = medianMs(runs * 5, [&] {
    stroke();
    tv::renderView(container);
  });
  const double dotsAlone = medianMs(runs * 5, [&] {
    pad->enterArgin();
    tv::renderView(container);
  });
  std::printf("gesture pad redraw in a stroke   %8.2f ms   dots alone       %8.2f ms   ratio %.2f\n", inStroke,
              dotsAlone, inStroke / dotsAlone);
  HVLoginViewController::resetShared();
  db.closeDB();
  return 0;
}
