// Figures of the UI kit's views, each against its anchor measured in the same run:
//  - a 750 x 1334 screen full of the kit's controls (every widget, both HUDs, a list alert) rendered to pixels
//    and to PNG, against plain views of the same frames;
//  - each alert style built and laid out, against a label and two buttons;
//  - a toast asked for on another thread until its first render, against a plain view added the same way.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "app/uikit/HVSwitch.h"
#include "app/uikit/KTPageControl.h"
#include "app/uikit/LSProgressHUD.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKControlFactory.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/bench_pictures.h"

namespace {

using bench::sample;
using bench::Stats;

// Ends the process with status 1, without running destructors, when the pictures were not found,
// so no row is printed for a screen drawn without them. The ratio compares the medians, which a
// few slow samples hardly move.
void row(const char* what, Stats s, Stats anchor) {
  if (!tk::benchPicturesFound()) std::_Exit(1);
  std::printf("%-46s p50=%8.3f ms  p99=%8.3f ms   anchor p50=%8.3f ms  p99=%8.3f ms   ratio=%6.2fx\n", what, s.p50,
              s.p99, anchor.p50, anchor.p99, s.p50 / anchor.p50);
}

std::shared_ptr<UIWindow> freshWindow() {
  UIApplication::sharedApplication().reset();
  auto window = std::make_shared<UIWindow>();
  window->setBackgroundColor(UIColor::whiteColor());
  window->makeKeyAndVisible();
  return window;
}

// Every widget of the kit on one screen; returns their frames in the window's space.
std::vector<CGRect> fillWithControls(const std::shared_ptr<UIWindow>& window) {
  auto on = UIImage::imageNamed("select_Icon_new"), off = UIImage::imageNamed("no_select_Icon_new");
  auto bg = UIImage::imageNamed("Alert_head");
  for (int i = 0; i < 6; ++i) {
    // Six rows 50 points apart, from y = 80 to 330. The parity of `i` alternates the on state and
    // the last argument, so both variants are on the screen.
    auto s = HVSwitch::initWithFrameImages(CGRectMake(20, 80 + 50 * i, 0, 0), nullptr, bg, bg, on, off, "", "", nullptr,
                                           nullptr, i % 2 == 0, 1 + i % 2);
    window->addSubview(s);
    window->addSubview(HVSwitch::initWithFrame(CGRectMake(250, 80 + 50 * i, 60, 30), nullptr, "on", "off", nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr));
  }
  auto pc = KTPageControl::initWithFrame(CGRectMake(0, 400, 375, 20), on, off);
  pc->setNumberOfPages(5);
  pc->setCurrentPage(2);
  window->addSubview(pc);
  window->addSubview(QLKControlFactory::creatButtonWithGradient(CGRectMake(20, 440, 150, 40), "Gradient", nullptr, 1,
                                                                {UIColor::redColor(), UIColor::blueColor()},
                                                                {UIColor::blueColor(), UIColor::redColor()}, 1));
  window->addSubview(HVHeadButton::initButtonWithFrame(CGRectMake(200, 440, 100, 40), "Tab"));
  auto tile = std::make_shared<UIView>(CGRectMake(20, 500, 160, 90));
  window->addSubview(tile);
  LSProgressHUD::showToView(tile, "Connecting", 4);
  ProgressHUD::show("Loading");
  auto sheet = QLAlertView::initWithTableView("", "", {}, {"HD", "SD", "Auto"}, 0, "Cancel", "OK");
  sheet->withOutAnimation = true;
  sheet->show();
  // Work that the show calls left on the main loop gets its turn before the frames are collected.
  tv::RunLoop::main().runUntilIdle();
  std::vector<CGRect> frames;
  // A std::function lets the lambda call itself by name. Parents are listed before their children
  // and siblings in subview order, so views added in list order stack the same way.
  std::function<void(const std::shared_ptr<UIView>&)> walk = [&](const std::shared_ptr<UIView>& v) {
    for (auto& s : v->subviews()) {
      frames.push_back(s->convertRectToView(s->bounds(), nullptr));
      walk(s);
    }
  };
  walk(window);
  return frames;
}

// The anchor is a flat copy of the kit's screen: one plain view for each frame, all directly in
// the window, which works because the frames are already in window space.
void renderBench() {
  auto kit = freshWindow();
  auto frames = fillWithControls(kit);
  // 375 x 667 points at the iPhone 6 scale of 2 are the 750 x 1334 pixels named in the output.
  auto plain = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 667));
  plain->setBackgroundColor(UIColor::whiteColor());
  for (CGRect f : frames) {
    auto v = std::make_shared<UIView>(f);
    // Half-transparent fill makes overlapping plain views blend with what lies under them.
    v->setBackgroundColor(UIColor::colorWithWhite(0.9, 0.5));
    plain->addSubview(v);
  }
  if (!tk::benchPicturesFound()) std::_Exit(1);
  std::printf("screen: %zu views of the kit at 750x1334\n", frames.size());
  // One render of each window goes unsampled, so work done only the first time stays out of the
  // figures.
  tv::renderView(kit);
  tv::renderView(plain);
  Stats anchor = sample(40, [&] { tv::renderView(plain); });
  row("kit screen rendered to pixels", sample(40, [&] { tv::renderView(kit); }), anchor);
  Stats pngAnchor = sample(20, [&] { tv::renderViewToPNG(plain); });
  row("kit screen rendered to PNG", sample(20, [&] { tv::renderViewToPNG(kit); }), pngAnchor);
  // The loop runs on after the dismissal so that what it leaves there can finish before
  // alertBench() resets the application.
  ProgressHUD::dismiss();
  tv::RunLoop::main().runFor(500000);
}

void alertBench() {
  auto window = freshWindow();
  // The box and its views are local, so releasing them is part of the sampled lambda, as it is for
  // the alert further down.
  Stats anchor = sample(200, [&] {
    auto box = std::make_shared<UIView>(CGRectMake(0, 0, 280, 145));
    auto label = std::make_shared<UILabel>(CGRectMake(15, 10, 250, 60));
    label->setText("A message on one line");
    auto a = std::make_shared<UIButton>(CGRectMake(0, 95, 140, 50));
    a->setTitle("Cancel", UIControlStateNormal);
    auto b = std::make_shared<UIButton>(CGRectMake(140, 95, 140, 50));
    b->setTitle("OK", UIControlStateNormal);
    box->addSubview(label);
    box->addSubview(a);
    box->addSubview(b);
    box->layoutIfNeeded();
  });
  // One view object serves styles 4, 5, 14 and 15 and every sample of them, so building it is not
  // part of their figures.
  auto custom = std::make_shared<UIView>(CGRectMake(0, 0, 200, 80));
  Json::Value alarm;
  alarm["atss"] = "2024-05-06 07:30:00";
  alarm["atype"] = "2";
  for (long style = 0; style <= 15; ++style) {
    QLAlertView::Content c;
    c.style = style;
    c.title = "Title";
    c.message = "A message on one line";
    c.cancelTitle = "Cancel";
    c.otherTitle = "OK";
    c.alarmDict = alarm;
    // Content is made anew for each style, so the extra fields set here do not carry over to the
    // next one.
    if (style == 4 || style == 5 || style == 14 || style == 15) c.custom = custom;
    if (style == 9) c.tableViewArr = {"HD", "SD", "Auto", "Low", "Lowest"};
    if (style == 13) c.total = 200;
    char what[64];
    std::snprintf(what, sizeof what, "alert style %ld built and laid out", style);
    // Each sample builds a new alert and lays it out without showing it; the lambda's reference to
    // `c` is used only within this iteration.
    row(what, sample(200, [&] { QLAlertView::initWithStyle(c)->layoutIfNeeded(); }), anchor);
  }
}

void toastBench() {
  auto window = freshWindow();
  auto& loop = tv::RunLoop::main();
  // Keeps running the loop until the condition holds, so a single runUntil that returns early does
  // not end the wait.
  auto until = [&](const std::function<bool()>& done) {
    while (!done()) loop.runUntil(done, 1000000);
  };
  Stats anchor = sample(50, [&] {
    // The main thread sits in join() while the worker runs, so the worker may only queue its work
    // and must not wait for the main thread. The queued block runs afterwards, inside until(),
    // while `window` is still alive.
    std::thread([&] {
      dispatch_async(dispatch_get_main_queue(),
                     [&] { window->addSubview(std::make_shared<UIView>(CGRectMake(0, 0, 10, 10))); });
    }).join();
    until([&] { return !window->subviews().empty(); });
    tv::renderView(window);
    // Emptying the window again matters: the next sample's wait tests for any subview and would
    // otherwise end at once.
    window->subviews().back()->removeFromSuperview();
  });
  Stats s = sample(50, [&] {
    std::thread([] {
      QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow("A toast from a worker");
    }).join();
    // The wait relies on the toast landing in this window, which freshWindow() made the key one.
    until([&] { return !window->subviews().empty(); });
    tv::renderView(window);
    window->subviews().back()->removeFromSuperview();
  });
  row("toast from another thread to its first render", s, anchor);
}

}  // namespace

int main() {
  // The bundle, the screen profile and the loop's thread are set up before the first window is
  // made; without the bundle the run ends with status 1.
  if (!tk::useBenchBundle()) return 1;
  UIScreen::setProfile("iPhone6");
  tv::RunLoop::main().bindToCurrentThread();
  renderBench();
  alertBench();
  toastBench();
  return 0;
}
