// Frame times of the playback time axis at its finest level (1441 lines) on the iPhone 6 profile: one pinch
// frame (only the hours in view rebuilt, then a render) and the full rebuild at the end of a pinch. Anchor, in
// the same run: one render of a plain view holding the same 1441 line layers.
#include <cstdio>

#include "app/playback/HVTimeAxisView.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

int main() {
  UIScreen::setProfile("iPhone6");
  tv::RunLoop::main().bindToCurrentThread();
  auto window = std::make_shared<UIWindow>();
  window->setBackgroundColor(UIColor::whiteColor());
  window->makeKeyAndVisible();
  const double w = UIScreen::mainScreen().bounds().size.width;
  auto axis = HVTimeAxisView::initWithFrame(CGRectMake(0, 0, w, 200 * w / 720));
  window->addSubview(axis);
  axis->redraw();
  axis->scaleTime(9, true);  // 1441 lines
  axis->upDateTimeAxisViewLineAndTimeWithTime("12:00:00");
  std::printf("axis lines: %d\n", axis->lineCount);

  auto plainHost = std::make_shared<UIWindow>();
  auto plain = std::make_shared<UIView>(CGRectMake(0, 0, w, 200 * w / 720));
  plainHost->addSubview(plain);
  const double u = w / 720;
  for (int i = 0; i < 1441; ++i) {
    auto line = CAShapeLayer::layer();
    auto p = UIBezierPath::bezierPath();
    const double x = (i * 3.0) - 1800;  // spread like the scale, most of it out of view
    p->moveToPoint(CGPointMake(x, 0));
    p->addLineToPoint(CGPointMake(x, 20 * u));
    line->path = p->CGPath();
    line->lineWidth = u;
    line->strokeColor = UIColor::blackColor();
    plain->layer()->addSublayer(line);
  }

  const auto anchor = bench::sample(60, [&] { tv::renderView(plain); });
  const auto pinch = bench::sample(60, [&] {
    axis->isScaling = true;
    axis->redraw();
    tv::renderView(window);
  });
  axis->isScaling = false;
  const auto full = bench::sample(30, [&] {
    axis->redraw();
    tv::renderView(window);
  });
  bench::line("pinch frame at 1441 lines (+render)", pinch, anchor);
  bench::line("full rebuild at 1441 lines (+render)", full, anchor);
  return 0;
}
