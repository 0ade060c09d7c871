// What the steps driver's three parts share (steps_reading.cpp: the steps' lines; steps_screen.cpp: looking at
// the screen; steps.cpp: running the steps): the views found on screen and the helpers that find, scroll and
// touch them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/launch/steps.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/touch_injector.h"

namespace steps::detail {

// Reading
std::string trim(const std::string& s);
bool goodName(const std::string& name);
std::string withNow(const std::string& payload);
bool opensClockMark(const std::string& text, size_t at);
bool readClockMark(const std::string& text, size_t at, long long& seconds, size_t& end, std::string& error);

// Looking at the screen
struct Found {
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UIView> view;
};

struct Placed {
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UIView> view;
  CGRect shown;  // the part not clipped away, window points
};

std::vector<std::shared_ptr<UIWindow>> windowsBackToFront();
std::string textOf(const std::shared_ptr<UIView>& v);
void visitVisible(const std::shared_ptr<UIWindow>& window,
                  const std::function<void(const std::shared_ptr<UIView>&, CGRect)>& visit);
CGRect visibleRect(const std::shared_ptr<UIView>& v, CGRect r);
bool takesTouches(const std::shared_ptr<UIView>& v);
bool isTappable(const std::shared_ptr<UIView>& v);
bool showsThrough(const std::shared_ptr<UIView>& v);
Found frontMost(const std::function<bool(const std::shared_ptr<UIView>&)>& match);
bool anyScrollViewMoving();
void scrollIntoView(const std::shared_ptr<UIView>& view);
std::vector<std::string> showingsOf(const std::string& text);
Found findShowing(const std::string& text);
Found findById(const std::string& id);
void slowStroke(tk::TouchInjector& touch, CGPoint from, CGPoint to);
std::vector<Placed> matchingViews(const ViewSelector& sel);
Placed findBySelector(const ViewSelector& sel);
std::string describeSelector(const ViewSelector& sel);
CGPoint middleOf(CGRect r);
std::shared_ptr<UIScrollView> pullTarget(const std::string& id, std::shared_ptr<UIWindow>& window);
double roomToScroll(const UIScrollView& s, const std::string& way);
Found findByIdNear(const std::string& id, const std::string& text);
bool goBack(std::string& reason);
// The screen on top of the key window's stacks (nil without one).
std::shared_ptr<UIViewController> frontScreen();

}  // namespace steps::detail
