// The steps driver's running: each step on the main loop against the windows, with its waits, taps, strokes,
// shots and checks.
#include <cxxabi.h>
#include <json/writer.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <typeinfo>

#include "app/shell/launch/steps_detail.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/collection_view.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/progress_hud.h"
#include "platform/uikit/pull_refresh.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/side_menu.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"
#include "testkit/core/process_stats.h"
#include "testkit/uikit/touch_injector.h"

namespace steps {

using namespace detail;

namespace {

constexpr int64_t kScreenFrameUs = 16667;  // a window's frame: the screen shows sixty pictures a second

}  // namespace

StepsRunner::StepsRunner(std::string outDir, StepsHooks hooks) : outDir_(std::move(outDir)), hooks_(std::move(hooks)) {
  if (hooks_.clockOrigin < 0) hooks_.clockOrigin = int64_t(NSDate().timeIntervalSince1970());
  if (const char* p = std::getenv("TOLLIVANE_STEPS_PATIENCE")) {
    char* end = nullptr;
    const double f = std::strtod(p, &end);
    if (end != p && *end == '\0' && f >= 1 && f <= 10) patience_ = f;
  }
}

bool StepsRunner::run(const std::vector<Step>& steps, std::string& error) {
  for (const auto& s : steps) {
    std::string reason;
    // An ending signal interrupts the loop's drivers: the run stops at the step it reached.
    const auto ended = [&] {
      if (!tv::RunLoop::main().driversInterrupted()) return false;
      error = "line " + std::to_string(s.line) + ": the run was ended by a signal";
      return true;
    };
    if (ended()) return false;
    const bool held = runStep(s, reason);
    if (ended()) return false;
    if (!held) {
      error = "line " + std::to_string(s.line) + ": " + reason;
      return false;
    }
  }
  return true;
}

bool StepsRunner::runStep(const Step& s, std::string& reason) {
  if (s.then) {
    // The second step follows the first at once, as a person's second touch does: the pause is not stretched
    // by the steps' patience, since its point is to come while the first one's page is still opening.
    Step first = s;
    first.then.reset();
    if (!runStep(first, reason)) return false;
    tv::RunLoop::main().runFor(static_cast<int64_t>(s.thenSeconds * 1e6));
    if (runStep(*s.then, reason)) return true;
    reason = "the step after then: " + reason;
    return false;
  }
  // The texts' time marks name the time of day they stand for.
  Step named = s;
  if ((s.kind == StepKind::Until || s.kind == StepKind::Tap) &&
      !withClockMarks(s.text, hooks_.clockOrigin, named.text, reason))
    return false;
  if ((s.kind == StepKind::Drag || s.kind == StepKind::TapId || s.kind == StepKind::Tap || s.kind == StepKind::Back) &&
      !s.untilText.empty() && !withClockMarks(s.untilText, hooks_.clockOrigin, named.untilText, reason))
    return false;
  return runNamedStep(named, reason);
}

// A page that is busy (an indicator over it, a reply awaited) takes a tap and does nothing, as it does for a
// person, who taps again a moment later.
bool StepsRunner::tapUntil(const Step& s, std::string& reason) {
  auto& loop = tv::RunLoop::main();
  const auto us = [this](double seconds) { return static_cast<int64_t>(seconds * patience_ * 1e6); };
  const int64_t deadline = loop.nowUs() + us(s.seconds);
  const auto arrived = [&] { return findShowing(s.untilText).view != nullptr; };
  bool tapped = false;
  while (true) {
    loop.runUntilIdle();
    if (arrived()) return true;
    if (loop.nowUs() >= deadline || loop.driversInterrupted()) break;
    if (!anyScrollViewMoving()) {
      Found f = findShowing(s.text);
      if (f.view) {
        scrollIntoView(f.view);
        loop.runUntilIdle();
        f = findShowing(s.text);
      }
      if (f.view) {
        tk::TouchInjector touch(f.window);
        touch.tap(touch.centerOf(f.view));
        tapped = true;
      }
    }
    loop.runUntil(arrived, std::min<int64_t>(us(1), deadline - loop.nowUs()));
  }
  char limit[32];
  std::snprintf(limit, sizeof limit, "%g", s.seconds * patience_);
  reason = "no visible view showed \"" + s.untilText + "\" within " + limit + " s" +
           (tapped ? " of taps on \"" + s.text + "\"" : ", and no visible view showed \"" + s.text + "\" to tap");
  return false;
}

bool StepsRunner::runNamedStep(const Step& s, std::string& reason) {
  auto& loop = tv::RunLoop::main();
  const auto us = [this](double seconds) { return static_cast<int64_t>(seconds * patience_ * 1e6); };
  switch (s.kind) {
    case StepKind::Wait:
      loop.runFor(us(s.seconds));
      return true;
    case StepKind::Until:
      if (loop.runUntil([&] { return findShowing(s.text).view != nullptr; }, us(s.seconds))) return true;
      char limit[32];
      std::snprintf(limit, sizeof limit, "%g", s.seconds * patience_);
      reason = "no visible view showed \"" + s.text + "\" within " + limit + " s";
      return false;
    case StepKind::UntilVideo: {
      const auto showing = [this] {
        return hooks_.showsVideo &&
               frontMost([this](const std::shared_ptr<UIView>& v) { return hooks_.showsVideo(v); }).view != nullptr;
      };
      const auto began = std::chrono::steady_clock::now();
      // A picture is on screen from the screen's next frame after it was presented. The video loop presents off
      // the main thread and posts nothing here, and a headless host wakes the loop five times a second, so the
      // step looks at every screen frame while it waits, as a window's frame would show the picture.
      tv::RunLoop::TimerId frameTick = 0;
      std::function<void()> screenFrame = [&] { frameTick = loop.postAfter(kScreenFrameUs, screenFrame); };
      frameTick = loop.postAfter(kScreenFrameUs, screenFrame);
      const bool shown = loop.runUntil(showing, us(s.seconds));
      loop.cancel(frameTick);
      if (shown) {
        // How long the picture took to show, for the benches: since this step began, and since the finger of
        // the last tap came down (what the person waited).
        const auto now = std::chrono::steady_clock::now();
        const int64_t nowUs = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
        if (lastTouchDownUs_ > 0)
          std::fprintf(stderr, "steps: line %d: video shown after %.0f ms, %.0f ms after the touch-down of line %d\n",
                       s.line, std::chrono::duration<double, std::milli>(now - began).count(),
                       double(nowUs - lastTouchDownUs_) / 1000.0, lastTapLine_);
        else
          std::fprintf(stderr, "steps: line %d: video shown after %.0f ms\n", s.line,
                       std::chrono::duration<double, std::milli>(now - began).count());
        return true;
      }
      char limit[32];
      std::snprintf(limit, sizeof limit, "%g", s.seconds * patience_);
      reason = std::string("no visible view showed video within ") + limit + " s";
      return false;
    }
    case StepKind::Tap:
      if (!s.untilText.empty()) return tapUntil(s, reason);
      [[fallthrough]];
    case StepKind::TapId:
    case StepKind::Hold: {
      loop.runUntilIdle();
      // A touch lands where the view is at rest: a list still gliding from a swipe would move the row away. A
      // person also waits a moment for a row that a reload has taken away to come back.
      const auto find = [&] {
        if (s.kind == StepKind::Tap) return findShowing(s.text);
        return s.untilText.empty() ? findById(s.text) : findByIdNear(s.text, s.untilText);
      };
      loop.runUntil([&] { return !anyScrollViewMoving() && find().view != nullptr; }, us(5));
      Found f = find();
      if (f.view) {
        scrollIntoView(f.view);
        loop.runUntilIdle();
        f = find();
      }
      if (!f.view) {
        reason = s.kind == StepKind::Tap ? "no visible view shows \"" + s.text + "\""
                 : s.untilText.empty()
                     ? "no visible view has the identifier " + s.text
                     : "no visible view has the identifier " + s.text + " beside \"" + s.untilText + "\"";
        return false;
      }
      tk::TouchInjector touch(f.window);
      const CGPoint at = touch.centerOf(f.view);
      lastTouchDownUs_ =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
      lastTapLine_ = s.line;
      if (s.kind == StepKind::Hold)
        touch.longPress(at, s.seconds);
      else
        touch.tap(at);
      return true;
    }
    case StepKind::Type: {
      auto responder = UIResponder::currentFirstResponder();
      if (!std::dynamic_pointer_cast<UITextField>(responder) && !std::dynamic_pointer_cast<UITextView>(responder)) {
        reason = "no text field is being edited";
        return false;
      }
      // One key at a time, each to the field editing at that moment (a page may move the focus on).
      tk::TouchInjector touch(UIApplication::sharedApplication().keyWindow());
      for (size_t i = 0; i < s.text.size();) {
        const unsigned char lead = static_cast<unsigned char>(s.text[i]);
        const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        auto now = UIResponder::currentFirstResponder();
        if (!std::dynamic_pointer_cast<UITextField>(now) && !std::dynamic_pointer_cast<UITextView>(now)) {
          reason = "no text field is being edited after \"" + s.text.substr(0, i) + "\"";
          return false;
        }
        touch.type(s.text.substr(i, n));
        i += n;
      }
      return true;
    }
    case StepKind::Swipe:
    case StepKind::Drag: {
      auto key = UIApplication::sharedApplication().keyWindow();
      if (!key) return reason = "no window to swipe on", false;
      CGRect b = key->bounds();
      if (!s.target.empty()) {
        // Across a view of its own: a stroke through the window's middle may miss it.
        loop.runUntilIdle();
        const Found f = findById(s.target);
        if (!f.view) return reason = "no visible view has the identifier " + s.target, false;
        key = f.window;
        const CGPoint c = tk::TouchInjector(f.window).centerOf(f.view);
        const CGSize size = f.view->bounds().size;
        b = CGRectMake(c.x - size.width / 2, c.y - size.height / 2, size.width, size.height);
      }
      const double cx = b.origin.x + b.size.width / 2, cy = b.origin.y + b.size.height / 2;
      const double dx = b.size.width * 0.35, dy = b.size.height * 0.3;
      CGPoint from = CGPointMake(cx, cy), to = from;
      if (s.text == "left") from.x += dx, to.x -= dx;
      if (s.text == "right") from.x -= dx, to.x += dx;
      if (s.text == "up") from.y += dy, to.y -= dy;
      if (s.text == "down") from.y -= dy, to.y += dy;
      tk::TouchInjector touch(key);
      if (s.kind == StepKind::Swipe) {
        touch.swipe(from, to);
        return true;
      }
      const auto stroke = [&] { slowStroke(touch, from, to); };
      if (s.untilText.empty()) {
        stroke();
        return true;
      }
      // A stroke moves a list by most of a screen and nothing glides after it, so the row comes into view
      // between strokes wherever it lies and however loaded the machine is.
      const auto showing = [&] {
        loop.runUntilIdle();
        return findShowing(s.untilText).view != nullptr;
      };
      for (int i = 0; i < kMaxDragsUntil; ++i) {
        if (showing()) return true;
        stroke();
        loop.runUntil([&] { return !anyScrollViewMoving(); }, us(2));
      }
      if (showing()) return true;
      reason = "no visible view showed \"" + s.untilText + "\" after " + std::to_string(kMaxDragsUntil) + " strokes " +
               s.text;
      return false;
    }
    case StepKind::Back: {
      if (s.untilText.empty()) {
        const auto leaving = frontScreen();
        if (!goBack(reason)) return false;
        // A page that first lets its devices go (off the main loop, under a panel that takes the touches) leaves a
        // moment later: as a person does, the next step waits for the screen beneath. A back the page refuses
        // leaves it in front, and the step goes on after the bound.
        loop.runUntil([&] { return frontScreen() != leaving; }, us(kBackLeaveSeconds));
        loop.runUntilIdle();
        return true;
      }
      // A screen still coming in or going out may not take the next step back: the text is looked for between
      // steps, each given its two seconds.
      const auto showing = [&] { return findShowing(s.untilText).view != nullptr; };
      for (int i = 0; i < kMaxBacksUntil; ++i) {
        loop.runUntilIdle();
        if (showing()) return true;
        if (!goBack(reason)) return false;
        loop.runUntil(showing, us(2));
      }
      loop.runUntilIdle();
      if (showing()) return true;
      reason = "no visible view showed \"" + s.untilText + "\" after going back " + std::to_string(kMaxBacksUntil) +
               " times";
      return false;
    }
    case StepKind::Rotate: {
      const long to = s.text == "left"    ? UIInterfaceOrientationLandscapeLeft
                      : s.text == "right" ? UIInterfaceOrientationLandscapeRight
                                          : UIInterfaceOrientationPortrait;
      if (!UIApplication::sharedApplication().rotateInterfaceTo(to)) {
        reason = "the screen on top does not turn to " + s.text;
        return false;
      }
      loop.runUntilIdle();
      return true;
    }
    case StepKind::Push:
      if (!hooks_.push) return reason = "this program takes no pushes", false;
      if (!hooks_.push(withNow(s.text), reason)) return false;
      loop.runUntilIdle();
      return true;
    case StepKind::AccountPush:
      if (!hooks_.accountPush) return reason = "this program has no account session to push from", false;
      if (!hooks_.accountPush(s.pushType, withNow(s.text), reason)) return false;
      loop.runUntilIdle();
      return true;
    case StepKind::Network:
      if (!hooks_.deviceAway) return reason = "this program has no world to take a device off the network", false;
      if (!hooks_.deviceAway(s.text, s.away, reason)) return false;
      loop.runUntilIdle();
      return true;
    case StepKind::TapView: {
      loop.runUntilIdle();
      loop.runUntil([&] { return !anyScrollViewMoving() && findBySelector(s.view).view != nullptr; }, us(5));
      const Placed p = findBySelector(s.view);
      if (!p.view) {
        reason = "no visible view is the " + describeSelector(s.view) + " (" +
                 std::to_string(matchingViews(s.view).size()) + " of its kind show)";
        return false;
      }
      tk::TouchInjector(p.window).tap(middleOf(p.shown));
      return true;
    }
    case StepKind::Tab: {
      loop.runUntilIdle();
      std::shared_ptr<UIWindow> window;
      std::shared_ptr<UITabBar> bar;
      for (auto& w : windowsBackToFront())
        visitVisible(w, [&](const std::shared_ptr<UIView>& v, CGRect) {
          if (auto b = std::dynamic_pointer_cast<UITabBar>(v)) bar = b, window = w;
        });
      if (!bar) return reason = "no tab bar shows", false;
      std::vector<std::shared_ptr<UIView>> buttons;
      for (const auto& b : bar->buttons())
        if (b && showsThrough(b)) buttons.push_back(b);
      std::shared_ptr<UIView> chosen;
      if (s.view.nth > 0) {
        if (size_t(s.view.nth) <= buttons.size()) chosen = buttons[size_t(s.view.nth) - 1];
      } else {
        const std::vector<std::string> showings = showingsOf(s.text);
        for (const auto& b : buttons)
          visitVisible(window, [&](const std::shared_ptr<UIView>& v, CGRect) {
            if (v->isDescendantOfView(b) && std::find(showings.begin(), showings.end(), textOf(v)) != showings.end())
              chosen = b;
          });
      }
      if (!chosen)
        return reason = s.view.nth > 0 ? "the tab bar has " + std::to_string(buttons.size()) + " tabs, not " +
                                             std::to_string(s.view.nth)
                                       : "no tab shows \"" + s.text + "\"",
               false;
      tk::TouchInjector touch(window);
      touch.tap(touch.centerOf(chosen));
      return true;
    }
    case StepKind::Pull: {
      loop.runUntilIdle();
      std::shared_ptr<UIWindow> window;
      auto scroll = pullTarget(s.target, window);
      if (!scroll || !window)
        return reason = s.target.empty() ? "no visible list has a refresh header"
                                         : "no visible scroll view has the identifier " + s.target,
               false;
      // From near the list's top down most of its height, resting before the lift: past the header, let go.
      const CGRect r = visibleRect(scroll, scroll->convertRectToView(scroll->bounds(), nullptr));
      const CGPoint from = CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height * 0.1);
      const CGPoint to = CGPointMake(from.x, r.origin.y + r.size.height * 0.9);
      tk::TouchInjector touch(window);
      slowStroke(touch, from, to);
      loop.runUntilIdle();
      return true;
    }
    case StepKind::Scroll: {
      loop.runUntilIdle();
      std::shared_ptr<UIWindow> window;
      std::shared_ptr<UIScrollView> scroll;
      CGRect r{};
      if (!s.view.cls.empty()) {
        const Placed p = findBySelector(s.view);
        scroll = std::dynamic_pointer_cast<UIScrollView>(p.view);
        window = p.window;
        r = p.shown;
        if (!scroll) return reason = "no visible scroll view is the " + describeSelector(s.view), false;
      } else {
        double best = 0;
        for (auto& w : windowsBackToFront())
          visitVisible(w, [&](const std::shared_ptr<UIView>& v, CGRect f) {
            auto sv = std::dynamic_pointer_cast<UIScrollView>(v);
            if (!sv || !sv->scrollEnabled || !takesTouches(sv) || roomToScroll(*sv, s.text) < 1) return;
            const CGRect shown = visibleRect(v, f);
            if (shown.size.width * shown.size.height > best)
              best = shown.size.width * shown.size.height, scroll = sv, window = w, r = shown;
          });
        if (!scroll) return reason = "no visible scroll view can move its content " + s.text, false;
      }
      const CGPoint c = middleOf(r);
      const double dx = r.size.width * 0.35, dy = r.size.height * 0.3;
      CGPoint from = c, to = c;
      if (s.text == "left") from.x += dx, to.x -= dx;
      if (s.text == "right") from.x -= dx, to.x += dx;
      if (s.text == "up") from.y += dy, to.y -= dy;
      if (s.text == "down") from.y -= dy, to.y += dy;
      tk::TouchInjector touch(window);
      slowStroke(touch, from, to);
      loop.runUntilIdle();
      return true;
    }
    case StepKind::Background: {
      auto& app = UIApplication::sharedApplication();
      if (app.applicationState() == UIApplicationStateBackground) return reason = "already in the background", false;
      app.enterBackground();
      loop.runFor(us(s.seconds));
      app.enterForeground();
      loop.runUntilIdle();
      return true;
    }
    case StepKind::Turn: {
      const long to = s.text == "left"    ? UIDeviceOrientationLandscapeLeft
                      : s.text == "right" ? UIDeviceOrientationLandscapeRight
                                          : UIDeviceOrientationPortrait;
      UIDevice::currentDevice().deviceDidTurn(to);
      loop.runUntilIdle();
      return true;
    }
    case StepKind::Threads: {
      loop.runUntilIdle();
      std::map<std::string, int> counts;
      for (const auto& name : tk::otherThreadNames()) ++counts[name];
      std::string line;
      for (const auto& [name, n] : counts) line += (line.empty() ? "" : ", ") + name + " x" + std::to_string(n);
      std::fprintf(stderr, "steps: line %d: threads %s\n", s.line, line.c_str());
      return true;
    }
    case StepKind::Shot: {
      loop.runUntilIdle();
      std::error_code ec;
      std::filesystem::create_directories(outDir_, ec);
      const std::string base = (std::filesystem::path(outDir_) / s.text).string();
      if (!writeScreenPNG(base + ".png")) {
        reason = "the screen could not be written to " + base + ".png";
        return false;
      }
      // Each video view's own picture beside the screen, whole even where the page's bars cover it, so a check
      // can hold it against the device's clip.
      int pictures = 0;
      Json::Value tree = visibleViewTree(hooks_, [&](const std::shared_ptr<UIView>& v) {
        const std::string file = s.text + ".video" + std::to_string(pictures++) + ".png";
        const std::string path = (std::filesystem::path(outDir_) / file).string();
        return tv::renderViewToPNGFile(v, path, 1) ? file : std::string();
      });
      tree["name"] = s.text;
      Json::StreamWriterBuilder w;
      w["indentation"] = " ";
      std::ofstream out(base + ".json", std::ios::binary | std::ios::trunc);
      out << Json::writeString(w, tree) << "\n";
      if (!out.flush()) {
        reason = "the view tree could not be written to " + base + ".json";
        return false;
      }
      return true;
    }
  }
  reason = "unknown step";
  return false;
}

}  // namespace steps
