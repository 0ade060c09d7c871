// The steps driver's look at the screen: the visible views in paint order, what a text, an identifier or a
// selector finds, the facts of the page in front, the ways back, the readings of an English text in the
// phone's language, the view tree and the screen's picture, the controls a tap can reach, and the pushes
// sent to the demo program's socket.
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
#include "platform/foundation/file_manager.h"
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
#include "testkit/uikit/touch_injector.h"

namespace steps {

namespace detail {

// --- Looking at the screen ----------------------------------------------------------------------------------------

// Windows from back to front: by level, then in the order they were made.
std::vector<std::shared_ptr<UIWindow>> windowsBackToFront() {
  auto all = UIApplication::sharedApplication().windows();
  std::vector<std::shared_ptr<UIWindow>> shown;
  for (auto& w : all)
    if (w && !w->isHidden() && w->alpha() > 0.01) shown.push_back(w);
  std::stable_sort(shown.begin(), shown.end(), [](auto& a, auto& b) { return a->windowLevel < b->windowLevel; });
  return shown;
}

std::string textOf(const std::shared_ptr<UIView>& v) {
  if (auto b = std::dynamic_pointer_cast<UIButton>(v)) return b->currentTitle();
  return v->dumpText();
}

// Visits the visible views of `window` in paint order (a view before its subviews, later siblings on top),
// with each view's frame in the window's space.
void visitVisible(const std::shared_ptr<UIWindow>& window,
                  const std::function<void(const std::shared_ptr<UIView>&, CGRect)>& visit) {
  window->layoutIfNeeded();
  const CGRect screen = window->bounds();
  std::function<void(const std::shared_ptr<UIView>&)> walk = [&](const std::shared_ptr<UIView>& v) {
    if (!v || v->isHidden() || v->alpha() <= 0.01) return;
    const CGRect r = v->convertRectToView(v->bounds(), nullptr);
    const bool onScreen = r.size.width > 0 && r.size.height > 0 && r.origin.x < screen.size.width &&
                          r.origin.y < screen.size.height && r.origin.x + r.size.width > 0 &&
                          r.origin.y + r.size.height > 0;
    if (onScreen) visit(v, r);
    for (const auto& s : std::vector<std::shared_ptr<UIView>>(v->subviews())) walk(s);
  };
  walk(window);
}

// Where two rectangles overlap (a zero size at the first one's corner when they do not).
CGRect overlapOf(CGRect a, CGRect b) {
  const double x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
  const double x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
  if (x1 <= x0 || y1 <= y0) return CGRectMake(a.origin.x, a.origin.y, 0, 0);
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

Json::Value rectValue(CGRect r) {
  Json::Value out(Json::arrayValue);
  for (double x : {r.origin.x, r.origin.y, r.size.width, r.size.height}) out.append(std::round(x * 100) / 100);
  return out;
}

bool sameRect(CGRect a, CGRect b) {
  return std::fabs(a.origin.x - b.origin.x) < 0.01 && std::fabs(a.origin.y - b.origin.y) < 0.01 &&
         std::fabs(a.size.width - b.size.width) < 0.01 && std::fabs(a.size.height - b.size.height) < 0.01;
}

// The view's own class ("HVCalendarView"), as the compiler names it, without namespaces.
std::string typeName(const UIView& v) {
  const char* raw = typeid(v).name();
  int status = 0;
  char* name = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : raw;
  std::free(name);
  if (const size_t colon = out.rfind("::"); colon != std::string::npos) out = out.substr(colon + 2);
  return out;
}

// A number for each view that stays its own while it lives (an address a freed view left may come back).
long viewId(const std::shared_ptr<UIView>& v) {
  struct Seen {
    std::weak_ptr<UIView> view;
    long id;
  };
  static std::map<const UIView*, Seen> seen;
  static long next = 1;
  auto it = seen.find(v.get());
  if (it != seen.end() && it->second.view.lock() == v) return it->second.id;
  if (seen.size() > 20000)
    for (auto i = seen.begin(); i != seen.end();) i = i->second.view.expired() ? seen.erase(i) : std::next(i);
  seen[v.get()] = {v, next};
  return next++;
}

// The part of the view's frame (window points) that no clipping superview cuts away, inside the window.
CGRect visibleRect(const std::shared_ptr<UIView>& v, CGRect r) {
  for (auto s = v->superview(); s; s = s->superview())
    if (s->clipsToBounds() || s->isWindow()) r = overlapOf(r, s->convertRectToView(s->bounds(), nullptr));
  if (r.size.width <= 0 || r.size.height <= 0) r = CGRectMake(r.origin.x, r.origin.y, 0, 0);
  return r;
}

// Whether touches reach the view: it and every superview take them.
bool takesTouches(const std::shared_ptr<UIView>& v) {
  for (auto s = v; s; s = s->superview())
    if (!s->isUserInteractionEnabled()) return false;
  return true;
}

// Whether a tap on the view does something: an enabled control, a tap recogniser, a row of a list that selects.
bool isTappable(const std::shared_ptr<UIView>& v) {
  if (v->isWindow() || !takesTouches(v)) return false;
  if (auto c = std::dynamic_pointer_cast<UIControl>(v)) return c->isEnabled();
  for (const auto& g : v->gestureRecognizers())
    if (g && g->enabled && std::dynamic_pointer_cast<UITapGestureRecognizer>(g)) return true;
  if (std::dynamic_pointer_cast<UITableViewCell>(v)) {
    for (auto s = v->superview(); s; s = s->superview())
      if (auto table = std::dynamic_pointer_cast<UITableView>(s)) return table->allowsSelection;
    return false;
  }
  if (std::dynamic_pointer_cast<UICollectionViewCell>(v)) {
    for (auto s = v->superview(); s; s = s->superview())
      if (auto grid = std::dynamic_pointer_cast<UICollectionView>(s)) return grid->allowsSelection;
    return false;
  }
  return false;
}

// Where a picture of `size` lies in `frame` under the view's content mode.
CGRect pictureRect(CGRect frame, CGSize size, UIViewContentMode mode) {
  if (size.width <= 0 || size.height <= 0) return frame;
  const double fx = frame.size.width / size.width, fy = frame.size.height / size.height;
  double w = size.width, h = size.height;
  switch (mode) {
    case UIViewContentModeScaleToFill:
    case UIViewContentModeRedraw:
    case UIViewContentModeScaleAspectFill:
      return frame;  // aspect fill overflows the frame; what shows of it is the frame
    case UIViewContentModeScaleAspectFit:
      w = size.width * std::min(fx, fy), h = size.height * std::min(fx, fy);
      break;
    default:
      break;
  }
  double x = frame.origin.x + (frame.size.width - w) / 2, y = frame.origin.y + (frame.size.height - h) / 2;
  if (mode == UIViewContentModeTop || mode == UIViewContentModeTopLeft || mode == UIViewContentModeTopRight)
    y = frame.origin.y;
  if (mode == UIViewContentModeBottom || mode == UIViewContentModeBottomLeft || mode == UIViewContentModeBottomRight)
    y = frame.origin.y + frame.size.height - h;
  if (mode == UIViewContentModeLeft || mode == UIViewContentModeTopLeft || mode == UIViewContentModeBottomLeft)
    x = frame.origin.x;
  if (mode == UIViewContentModeRight || mode == UIViewContentModeTopRight || mode == UIViewContentModeBottomRight)
    x = frame.origin.x + frame.size.width - w;
  return CGRectMake(x, y, w, h);
}

// Where a label's lines lie in its frame: aligned across, centred down, as the label draws them.
CGRect textRect(const UILabel& label, CGRect frame) {
  const CGSize size = label.currentLayout().size();
  const double w = std::min(size.width, frame.size.width), h = std::min(size.height, frame.size.height);
  double x = frame.origin.x;
  if (label.textAlignment() == NSTextAlignmentCenter) x += (frame.size.width - w) / 2;
  if (label.textAlignment() == NSTextAlignmentRight) x += frame.size.width - w;
  return CGRectMake(x, frame.origin.y + (frame.size.height - h) / 2, w, h);
}

// Whether the view and every superview show (not hidden, not clear).
bool showsThrough(const std::shared_ptr<UIView>& v) {
  for (auto s = v; s; s = s->superview())
    if (s->isHidden() || s->alpha() <= 0.01) return false;
  return true;
}

// The front-most visible view that `match` accepts.
Found frontMost(const std::function<bool(const std::shared_ptr<UIView>&)>& match) {
  Found found;
  for (auto& w : windowsBackToFront())
    visitVisible(w, [&](const std::shared_ptr<UIView>& v, CGRect) {
      if (match(v)) found = {w, v};
    });
  return found;
}

// Whether a scroll view on screen is still moving (a fling decelerating, a drag or an animated scroll).
bool anyScrollViewMoving() {
  bool moving = false;
  for (auto& w : windowsBackToFront())
    visitVisible(w, [&](const std::shared_ptr<UIView>& v, CGRect) {
      if (auto s = std::dynamic_pointer_cast<UIScrollView>(v); s && (s->isDecelerating() || s->isDragging()))
        moving = true;
    });
  return moving;
}

// Scrolls each scroll view that holds `view` (innermost first) just enough to show the view whole, as a person
// scrolls a row out from under a bar before touching it. Paging and fixed scroll views are left as they are.
void scrollIntoView(const std::shared_ptr<UIView>& view) {
  for (auto v = view->superview(); v; v = v->superview()) {
    auto scroll = std::dynamic_pointer_cast<UIScrollView>(v);
    if (!scroll || scroll->pagingEnabled || !scroll->scrollEnabled) continue;
    const CGRect r = view->convertRectToView(view->bounds(), scroll);
    const CGRect b = scroll->bounds();
    if (r.size.height > b.size.height || r.size.width > b.size.width) continue;
    if (r.origin.y >= b.origin.y && CGRectGetMaxY(r) <= CGRectGetMaxY(b) && r.origin.x >= b.origin.x &&
        CGRectGetMaxX(r) <= CGRectGetMaxX(b))
      continue;
    scroll->scrollRectToVisible(r, false);
  }
}

// The English table of the bundle, read once per bundle.
const std::map<std::string, std::string>& englishTable() {
  static std::string readFrom;
  static std::map<std::string, std::string> table;
  const std::string path = NSBundle::mainBundle().bundlePath() + "/en.lproj/Localizable.strings";
  if (path != readFrom) {
    readFrom = path;
    table.clear();
    tv::parseStringsTable(tv::readFile(path).value_or(""), table);
  }
  return table;
}

// The texts a step's text may show as: itself, its key's text, and with the phone in another language than
// English, the readings of the English text there (asked again at every look, so remembered per bundle and
// language).
std::vector<std::string> showingsOf(const std::string& text) {
  // The driver's own look-ups are no texts the application missed.
  auto textOfKey = [](const std::string& key) { return NSBundle::mainBundle().textForKey(key).value_or(key); };
  std::vector<std::string> out{text, textOfKey(text)};
  const std::string language = tv::Environment::language();
  if (language == "en") return out;
  static std::map<std::string, std::vector<std::string>> readings;
  auto [it, fresh] = readings.try_emplace(NSBundle::mainBundle().bundlePath() + '\n' + language + '\n' + text);
  if (fresh) it->second = readingsInLanguage(text, englishTable(), textOfKey);
  out.insert(out.end(), it->second.begin(), it->second.end());
  return out;
}

Found findShowing(const std::string& text) {
  const std::vector<std::string> showings = showingsOf(text);
  return frontMost([&](const std::shared_ptr<UIView>& v) {
    std::string t = textOf(v);
    // An empty field is found by its placeholder, as a person finds it.
    if (auto field = std::dynamic_pointer_cast<UITextField>(v); field && field->text().empty()) t = field->placeholder;
    return !t.empty() && std::find(showings.begin(), showings.end(), t) != showings.end();
  });
}

Found findById(const std::string& id) {
  char* end = nullptr;
  const long tag = std::strtol(id.c_str(), &end, 10);
  const bool numeric = !id.empty() && end && !*end;
  return frontMost(
      [&](const std::shared_ptr<UIView>& v) { return numeric ? v->tag() == tag : v->accessibilityIdentifier() == id; });
}

// A slow stroke that rests before the lift: the last move carries no speed, so nothing glides on after it.
void slowStroke(tk::TouchInjector& touch, CGPoint from, CGPoint to) {
  touch.down(from);
  for (int i = 1; i <= 12; ++i) {
    touch.wait(0.05);
    const double f = i / 12.0;
    touch.move(CGPointMake(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f));
  }
  touch.wait(0.2);
  touch.move(to);
  touch.up(to);
}

// The visible views a selector's class and picture match, in reading order: top to bottom, then left to right
// (rounded to whole points, so a row's views read across), front-most first where two start at one place.
std::vector<Placed> matchingViews(const ViewSelector& sel) {
  std::vector<Placed> out;
  for (auto& w : windowsBackToFront())
    visitVisible(w, [&](const std::shared_ptr<UIView>& v, CGRect r) {
      if (v->className() != sel.cls && typeName(*v) != sel.cls) return;
      if (!sel.image.empty() && v->dumpImageName() != sel.image) return;
      const CGRect shown = visibleRect(v, r);
      if (shown.size.width > 0 && shown.size.height > 0) out.push_back({w, v, shown});
    });
  std::reverse(out.begin(), out.end());
  std::stable_sort(out.begin(), out.end(), [](const Placed& a, const Placed& b) {
    const double ay = std::round(a.shown.origin.y), by = std::round(b.shown.origin.y);
    if (ay != by) return ay < by;
    return std::round(a.shown.origin.x) < std::round(b.shown.origin.x);
  });
  return out;
}

Placed findBySelector(const ViewSelector& sel) {
  const auto all = matchingViews(sel);
  return sel.nth >= 1 && size_t(sel.nth) <= all.size() ? all[size_t(sel.nth) - 1] : Placed{};
}

std::string describeSelector(const ViewSelector& sel) {
  std::string out = sel.cls;
  if (!sel.image.empty()) out += " image " + sel.image;
  if (sel.nth != 1) out += " nth " + std::to_string(sel.nth);
  return out;
}

CGPoint middleOf(CGRect r) { return CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2); }

// The scroll view of a pull: by identifier, else the front-most visible one with a refresh header.
std::shared_ptr<UIScrollView> pullTarget(const std::string& id, std::shared_ptr<UIWindow>& window) {
  if (!id.empty()) {
    const Found f = findById(id);
    window = f.window;
    return std::dynamic_pointer_cast<UIScrollView>(f.view);
  }
  std::shared_ptr<UIScrollView> found;
  for (auto& w : windowsBackToFront())
    visitVisible(w, [&](const std::shared_ptr<UIView>& v, CGRect) {
      if (auto scroll = std::dynamic_pointer_cast<UIScrollView>(v))
        for (const auto& sub : scroll->subviews())
          if (std::dynamic_pointer_cast<PullRefreshHeader>(sub)) found = scroll, window = w;
    });
  return found;
}

// How far a scroll view's content can still move the way a stroke `way` moves it (points).
double roomToScroll(const UIScrollView& s, const std::string& way) {
  const CGPoint o = s.contentOffset();
  const UIEdgeInsets in = s.contentInset();
  const CGSize b = s.bounds().size, c = s.contentSize();
  if (way == "up") return c.height + in.bottom - b.height - o.y;
  if (way == "down") return o.y + in.top;
  if (way == "left") return c.width + in.right - b.width - o.x;
  return o.x + in.left;
}

// The view with the identifier that lies nearest the view showing `text`: inside the smallest view
// holding both, so a row's own button is found whatever place the row has in its list.
Found findByIdNear(const std::string& id, const std::string& text) {
  const Found anchor = findShowing(text);
  if (!anchor.view) return {};
  std::vector<std::shared_ptr<UIView>> matching;
  visitVisible(anchor.window, [&](const std::shared_ptr<UIView>& v, CGRect) {
    if (v->accessibilityIdentifier() == id) matching.push_back(v);
  });
  for (auto holder = anchor.view->superview(); holder; holder = holder->superview())
    for (const auto& v : matching)
      for (auto up = v->superview(); up; up = up->superview())
        if (up == holder) return {anchor.window, v};
  return {};
}

Json::Value describe(const std::shared_ptr<UIView>& v, CGRect r, const StepsHooks& hooks,
                     const PictureWriter& picture) {
  Json::Value d(Json::objectValue);
  d["class"] = v->className();
  if (const std::string type = typeName(*v); type != v->className()) d["type"] = type;
  d["id"] = Json::Int64(viewId(v));
  d["frame"] = rectValue(r);
  const CGRect shown = visibleRect(v, r);
  if (!sameRect(shown, r)) d["visibleFrame"] = rectValue(shown);
  for (auto s = v->superview(); s; s = s->superview())
    if (auto scroller = std::dynamic_pointer_cast<UIScrollView>(s)) {
      d["scroller"] = Json::Int64(viewId(scroller));
      break;
    }
  const std::string text = textOf(v);
  if (!text.empty()) d["text"] = text;
  // A text cut short to fit its label (an ellipsis, or lines left out).
  if (auto label = std::dynamic_pointer_cast<UILabel>(v)) {
    const tv::TextLayout layout = label->currentLayout();
    if (layout.truncated()) d["truncated"] = true;
    // The font it draws in once it has shrunk its text to fit: a text shrunk into a small box is too small to read.
    if (const double size = layout.smallestPointSize(); size > 0) d["fontSize"] = std::round(size * 100) / 100;
    // How a cut shows, where the label asks for other than an ellipsis at the end.
    switch (label->lineBreakMode()) {
      case NSLineBreakByTruncatingHead:
        d["lineBreak"] = "head";
        break;
      case NSLineBreakByTruncatingMiddle:
        d["lineBreak"] = "middle";
        break;
      case NSLineBreakByClipping:
        d["lineBreak"] = "clip";
        break;
      case NSLineBreakByWordWrapping:
        d["lineBreak"] = "word";
        break;
      case NSLineBreakByCharWrapping:
        d["lineBreak"] = "char";
        break;
      default:
        break;
    }
    if (!label->dumpText().empty()) d["textFrame"] = rectValue(textRect(*label, r));
  }
  d["tag"] = Json::Int64(v->tag());
  // Where a scrolling view stands tells the page it shows (a paged grid, a banner).
  if (auto scroll = std::dynamic_pointer_cast<UIScrollView>(v)) {
    const CGPoint o = scroll->contentOffset();
    Json::Value offset(Json::arrayValue);
    for (double x : {o.x, o.y}) offset.append(std::round(x * 100) / 100);
    d["contentOffset"] = offset;
  }
  if (!v->accessibilityIdentifier().empty()) d["accessibilityIdentifier"] = v->accessibilityIdentifier();
  const std::string image = v->dumpImageName();
  if (!image.empty()) d["image"] = image;
  if (isTappable(v)) d["tappable"] = true;
  // A background colour, or a blur, paints over what lies under the view.
  if (auto colour = v->backgroundColor(); (colour && colour->alpha > 0.05) || v->className() == "UIVisualEffectView")
    d["filled"] = true;
  if (auto c = std::dynamic_pointer_cast<UIControl>(v); c && !c->isEnabled()) d["enabled"] = false;
  if (auto iv = std::dynamic_pointer_cast<UIImageView>(v)) {
    if (auto pic = iv->shownImage(); pic && pic->size().width > 0 && pic->size().height > 0) {
      d["draws"] = "image";
      d["pictureFrame"] = rectValue(overlapOf(pictureRect(r, pic->size(), v->contentMode()), shown));
    }
  } else if (auto b = std::dynamic_pointer_cast<UIButton>(v); b && b->backgroundImageForState(b->state())) {
    d["draws"] = "image";
    d["pictureFrame"] = rectValue(shown);
  }
  if (hooks.showsVideo && hooks.showsVideo(v)) {
    d["video"] = true;
    d["draws"] = "video";
    d["pictureFrame"] = rectValue(shown);
    if (picture) {
      const std::string file = picture(v);
      if (!file.empty()) d["picture"] = file;
    }
  }
  if (hooks.videoFrames)
    if (const int64_t n = hooks.videoFrames(v); n >= 0) d["frames"] = Json::Int64(n);
  if (auto bar = std::dynamic_pointer_cast<UIProgressView>(v))
    d["progress"] = std::round(bar->progress() * 1000) / 1000;
  std::optional<StepsHooks::Busy> busy;
  if (auto hud = std::dynamic_pointer_cast<ProgressHUDView>(v); hud && hud->isShown())
    busy = StepsHooks::Busy{takesTouches(hud), 0};
  if (!busy && hooks.busy) busy = hooks.busy(v);
  if (busy) {
    d["busy"]["blocksTouches"] = busy->blocksTouches;
    d["busy"]["bound"] = busy->bound > 0 ? std::min(busy->bound, kBusyBoundSeconds) : kBusyBoundSeconds;
    if (busy->panel) d["busy"]["panel"] = true;
  }
  return d;
}

const char* orientationName(long o) {
  switch (o) {
    case UIInterfaceOrientationPortraitUpsideDown:
      return "portraitUpsideDown";
    case UIInterfaceOrientationLandscapeLeft:
      return "landscapeLeft";
    case UIInterfaceOrientationLandscapeRight:
      return "landscapeRight";
    default:
      return "portrait";
  }
}

const char* deviceOrientationName(long o) {
  switch (o) {
    case UIDeviceOrientationPortraitUpsideDown:
      return "portraitUpsideDown";
    case UIDeviceOrientationLandscapeLeft:
      return "landscapeLeft";
    case UIDeviceOrientationLandscapeRight:
      return "landscapeRight";
    case UIDeviceOrientationFaceUp:
      return "faceUp";
    case UIDeviceOrientationFaceDown:
      return "faceDown";
    default:
      return "portrait";
  }
}

// The bar's frame in window points when it shows in a window, else null.
Json::Value barFrame(const std::shared_ptr<UIView>& bar) {
  if (!bar || !bar->window() || !showsThrough(bar)) return Json::Value();
  const CGRect r = visibleRect(bar, bar->convertRectToView(bar->bounds(), nullptr));
  if (r.size.width <= 0 || r.size.height <= 0) return Json::Value();
  return rectValue(r);
}

// The classes of the stack a controller shows (through its tabs, navigation and side-menu containers), its own
// class when it is a plain page.
std::vector<std::string> shownStack(std::shared_ptr<UIViewController> c) {
  std::vector<std::string> out;
  std::shared_ptr<UIViewController> listed;  // the top of the navigation stack just listed
  for (int depth = 0; c && depth < 64; ++depth) {
    if (auto n = std::dynamic_pointer_cast<UINavigationController>(c)) {
      for (const auto& vc : n->viewControllers()) out.push_back(vc ? vc->className() : "");
      listed = c = n->topViewController();
    } else if (auto t = std::dynamic_pointer_cast<UITabBarController>(c)) {
      c = t->selectedViewController();
    } else if (auto inner = c->childForScreen()) {
      c = inner;
    } else {
      if (c != listed) out.push_back(c->className());
      break;
    }
  }
  return out;
}

// The page in front of the key window, as the person sees it: which controller, on which stack, under which bars.
Json::Value pageFacts() {
  Json::Value page(Json::objectValue);
  auto key = UIApplication::sharedApplication().keyWindow();
  auto root = key ? key->rootViewController() : nullptr;
  if (!root) return page;
  std::shared_ptr<UIViewController> c = root;
  std::shared_ptr<UINavigationController> nav;
  std::shared_ptr<UITabBarController> tabs;
  std::shared_ptr<UIViewController> menu;
  bool presented = false;
  // The pages a presented page lies over, which stand open under it: each presenting level's stack.
  Json::Value under(Json::arrayValue);
  for (int depth = 0; c && depth < 64; ++depth) {
    if (auto p = c->presentedViewController()) {
      if (nav)
        for (const auto& vc : nav->viewControllers()) under.append(vc ? vc->className() : "");
      else
        for (const auto& name : shownStack(c)) under.append(name);
      c = p;
      presented = true;
      nav.reset();
      tabs.reset();
      menu.reset();
    } else if (auto n = std::dynamic_pointer_cast<UINavigationController>(c)) {
      nav = n;
      c = n->topViewController();
    } else if (auto t = std::dynamic_pointer_cast<UITabBarController>(c)) {
      tabs = t;
      nav.reset();
      c = t->selectedViewController();
    } else if (auto inner = c->childForScreen()) {
      // An open side menu is a page of its own a person sees, though the content still answers for the screen.
      if (auto side = std::dynamic_pointer_cast<SideMenuViewController>(c))
        if (side->isLeftMenuVisible() && side->leftMenuViewController()) menu = side->leftMenuViewController();
      c = inner;
    } else {
      break;
    }
  }
  if (!c) return page;
  page["controller"] = c->className();
  // The page's own view: what lies in it is the page's, what lies over it and outside it is another's.
  if (c->isViewLoaded()) page["view"] = Json::Int64(viewId(c->view()));
  if (menu) safe::setObjectForKey(page, Json::Value(menu->className()), Json::Value("menu"));
  page["stack"] = Json::Value(Json::arrayValue);
  if (nav)
    for (const auto& vc : nav->viewControllers()) page["stack"].append(vc ? vc->className() : "");
  else
    page["stack"].append(c->className());
  page["presented"] = presented;
  if (!under.empty()) page["under"] = under;
  page["tabRoot"] = !presented && tabs && nav && nav->viewControllers().size() == 1 &&
                    tabs->selectedViewController() == std::static_pointer_cast<UIViewController>(nav);
  // The screen on top answers for the orientations, as the interface turns by it.
  auto top = root;
  while (top->presentedViewController()) top = top->presentedViewController();
  unsigned mask = top->supportedInterfaceOrientations();
  if (auto d = UIApplication::sharedApplication().delegate())
    if (unsigned m = d->applicationSupportedInterfaceOrientationsForWindow(UIApplication::sharedApplication(), key))
      mask &= m;
  page["portraitOnly"] = (mask & UIInterfaceOrientationMaskAll) == UIInterfaceOrientationMaskPortrait;
  if (nav && !nav->isNavigationBarHidden())
    if (Json::Value f = barFrame(nav->navigationBar()); !f.isNull()) {
      page["navigationBar"] = f;
      // What the bar shows: its title and buttons (an empty bar is as good as none).
      int shown = 0;
      auto bar = nav->navigationBar();
      std::function<void(const std::shared_ptr<UIView>&)> walk = [&](const std::shared_ptr<UIView>& v) {
        if (!v || v->isHidden() || v->alpha() <= 0.01) return;
        if (v != bar && (!textOf(v).empty() || std::dynamic_pointer_cast<UIControl>(v))) ++shown;
        for (const auto& sub : v->subviews()) walk(sub);
      };
      walk(bar);
      page["navigationBarItems"] = shown;
    }
  if (tabs) {
    if (Json::Value f = barFrame(tabs->tabBar()); !f.isNull()) page["tabBar"] = f;
    page["tabs"] = Json::Value(Json::arrayValue);
    for (const auto& vc : tabs->viewControllers()) page["tabs"].append(vc ? vc->tabBarItem().title : "");
  }
  return page;
}

// Every view of the windows that says it is open, shown or not.
Json::Value openPopups(const StepsHooks& hooks) {
  Json::Value out(Json::arrayValue);
  if (!hooks.saysOpen) return out;
  std::function<void(const std::shared_ptr<UIView>&)> walk = [&](const std::shared_ptr<UIView>& v) {
    if (!v) return;
    if (auto popup = hooks.saysOpen(v); popup && popup->open) {
      Json::Value p(Json::objectValue);
      p["class"] = v->className();
      if (const std::string type = popup->what.empty() ? typeName(*v) : popup->what; type != v->className())
        p["type"] = type;
      p["id"] = Json::Int64(viewId(v));
      const CGRect r = v->convertRectToView(v->bounds(), nullptr);
      p["frame"] = rectValue(r);
      p["hidden"] = !showsThrough(v);
      const CGRect screen = UIScreen::mainScreen().bounds();
      const CGRect inside = overlapOf(r, screen);
      const bool lies =
          popup->whole ? inside.size.width >= r.size.width - 1 && inside.size.height >= r.size.height - 1
                       : inside.size.width * inside.size.height >= 0.5 * std::max(1.0, r.size.width * r.size.height);
      p["inWindow"] = v->window() != nullptr && lies;
      if (popup->whole) p["whole"] = true;
      out.append(p);
    }
    for (const auto& s : std::vector<std::shared_ptr<UIView>>(v->subviews())) walk(s);
  };
  for (auto& w : UIApplication::sharedApplication().windows()) walk(w);
  return out;
}

// The top of the controller stack: the innermost navigation controller with something to pop, or the
// front-most presented controller.
struct BackWay {
  std::shared_ptr<UINavigationController> poppable;
  std::shared_ptr<UIViewController> presented;
  std::shared_ptr<UIViewController> front;  // the screen shown on top
};

BackWay backWay() {
  BackWay way;
  auto key = UIApplication::sharedApplication().keyWindow();
  auto c = key ? key->rootViewController() : nullptr;
  for (int depth = 0; c && depth < 64; ++depth) {
    if (auto p = c->presentedViewController()) {
      way.presented = p;
      way.poppable.reset();  // a presented screen covers the stacks beneath it
      c = p;
    } else if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c)) {
      if (nav->viewControllers().size() > 1) way.poppable = nav;
      c = nav->topViewController();
    } else if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(c)) {
      c = tabs->selectedViewController();
    } else if (auto inner = c->childForScreen()) {
      c = inner;  // a container (the side menu) shows its content
    } else {
      break;
    }
  }
  way.front = c;
  return way;
}

std::shared_ptr<UIViewController> frontScreen() { return backWay().front; }

bool goBack(std::string& reason) {
  const BackWay way = backWay();
  const auto& poppable = way.poppable;
  const auto& presented = way.presented;
  if (poppable) {
    // As a person does: the screen's own back button when it has one (its teardown runs), else a plain pop.
    if (auto top = poppable->topViewController()) {
      for (const auto& item : top->navigationItem().leftBarButtonItems) {
        auto button = item ? std::dynamic_pointer_cast<UIControl>(item->customView) : nullptr;
        if (button && !button->isHidden() && button->isEnabled()) {
          button->sendActionsForControlEvents(UIControlEventTouchUpInside);
          return true;
        }
      }
    }
    poppable->popViewControllerAnimated(true);
    return true;
  }
  if (presented) {
    presented->dismissViewControllerAnimated(true);
    return true;
  }
  reason = "nothing to go back from: no navigation stack to pop and no presented screen";
  return false;
}

}  // namespace detail

using namespace detail;

namespace {

// A text's literal parts and placeholders ("%@", "%d", "%ld", "%.1f" ...), in order; "%%" is a literal "%".
struct Piece {
  bool placeholder = false;
  std::string text;
};

std::vector<Piece> piecesOf(const std::string& s) {
  std::vector<Piece> out;
  size_t from = 0;
  auto literal = [&](size_t to) {
    std::string t;
    for (size_t i = from; i < to; ++i) {
      t += s[i];
      if (s[i] == '%' && i + 1 < to && s[i + 1] == '%') ++i;  // "%%" reads as one "%"
    }
    if (!t.empty()) out.push_back({false, t});
  };
  for (const auto& p : tv::formatPlaceholders(s)) {
    literal(p.at);
    out.push_back({true, s.substr(p.at, p.length)});
    from = p.at + p.length;
  }
  literal(s.size());
  return out;
}

// `format`'s placeholders filled in order with `values`; empty when the counts differ.
std::optional<std::string> filled(const std::string& format, const std::vector<std::string>& values) {
  std::string out;
  size_t next = 0;
  for (const auto& p : piecesOf(format)) {
    if (!p.placeholder) {
      out += p.text;
    } else {
      if (next == values.size()) return std::nullopt;
      out += values[next++];
    }
  }
  if (next != values.size()) return std::nullopt;
  return out;
}

// A table entry as the reader matches it: its English text cut at its placeholders.
struct Entry {
  std::string key, value;
  bool format;
  std::vector<Piece> pieces;
};

std::vector<Entry> entriesOf(const std::map<std::string, std::string>& table) {
  std::vector<Entry> out;
  for (const auto& [key, value] : table) {
    if (value.empty()) continue;
    auto pieces = piecesOf(value);
    const bool format = std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.placeholder; });
    out.push_back({key, value, format, std::move(pieces)});
  }
  return out;
}

// The readings of each text a format's placeholder took, shared by the readers of one English text.
using PartReadings = std::map<std::string, std::vector<std::string>>;

class Reader {
 public:
  Reader(const std::string& text, const std::vector<Entry>& entries,
         const std::function<std::string(const std::string&)>& lookup, size_t limit, PartReadings& parts)
      : text_(text), entries_(entries), lookup_(lookup), limit_(limit), parts_(parts), memo_(text.size() + 1) {}

  // The readings of the text from `at` to its end. Entries come first, so that where the limit cuts, it cuts
  // readings that keep English parts.
  const std::vector<std::string>& from(size_t at) {
    auto& slot = memo_[at];
    if (slot) return *slot;
    slot.emplace();
    if (at == text_.size()) {
      slot->push_back("");
      return *slot;
    }
    auto& out = *slot;
    auto follow = [&](const std::string& head, size_t next) {
      for (const auto& tail : from(next)) {
        if (out.size() >= limit_) return;
        const std::string r = head + tail;
        if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
      }
    };
    for (const auto& e : entries_) {
      if (!e.format) {
        if (text_.compare(at, e.value.size(), e.value) == 0) follow(lookup_(e.key), at + e.value.size());
        continue;
      }
      std::vector<std::string> values;
      matchPieces(e, 0, at, values, [&](size_t end) {
        // A filled part is a text of its own: a line may join entries with an entry ("1 picture" and
        // "0 videos" by "%@, %@"), and each part reads in the phone's language as well as it stands.
        std::vector<std::vector<std::string>> choices;
        for (const auto& v : values) choices.push_back(readingsOfPart(v));
        const std::string format = lookup_(e.key);
        std::vector<std::string> picked(values.size());
        std::function<void(size_t)> choose = [&](size_t i) {
          if (out.size() >= limit_) return;
          if (i == choices.size()) {
            if (auto r = filled(format, picked)) follow(*r, end);
            return;
          }
          for (const auto& c : choices[i]) {
            picked[i] = c;
            choose(i + 1);
          }
        };
        choose(0);
      });
    }
    // A part in brackets is a name the screen puts there ("Gateway(Home gateway)"): it stands as it is.
    if (text_[at] == '(')
      if (const size_t close = text_.find(')', at); close != std::string::npos)
        follow(text_.substr(at, close + 1 - at), close + 1);
    // Numbers and signs stand as they are.
    auto sign = [](char c) { return c != '\0' && std::strchr("0123456789 .,:;/-+()%", c) != nullptr; };
    for (size_t end = at + 1; end <= text_.size() && sign(text_[end - 1]); ++end)
      follow(text_.substr(at, end - at), end);
    return out;
  }

 private:
  // How a placeholder's text reads: its readings in the phone's language, then the text as it stands (a
  // number, a name). A part met again while it is being read reads as nothing on that inner way.
  std::vector<std::string> readingsOfPart(const std::string& part) {
    auto [it, fresh] = parts_.try_emplace(part);
    if (!fresh) return it->second;
    std::vector<std::string> found;
    Reader inner(it->first, entries_, lookup_, limit_, parts_);
    for (const auto& r : inner.from(0))
      if (r != part && found.size() + 1 < limit_) found.push_back(r);
    found.push_back(part);
    it->second = std::move(found);
    return it->second;
  }

  // Matches the pieces of `e` from piece `i` at `at`; every way through calls `done` with where it ended.
  void matchPieces(const Entry& e, size_t i, size_t at, std::vector<std::string>& values,
                   const std::function<void(size_t)>& done) {
    if (i == e.pieces.size()) return done(at);
    const Piece& p = e.pieces[i];
    if (!p.placeholder) {
      if (text_.compare(at, p.text.size(), p.text) == 0) matchPieces(e, i + 1, at + p.text.size(), values, done);
      return;
    }
    for (size_t end = at + 1; end <= text_.size(); ++end) {
      values.push_back(text_.substr(at, end - at));
      matchPieces(e, i + 1, end, values, done);
      values.pop_back();
    }
  }

  const std::string& text_;
  const std::vector<Entry>& entries_;
  const std::function<std::string(const std::string&)>& lookup_;
  size_t limit_;
  PartReadings& parts_;
  std::vector<std::optional<std::vector<std::string>>> memo_;
};

}  // namespace

std::vector<std::string> readingsInLanguage(const std::string& english,
                                            const std::map<std::string, std::string>& englishTable,
                                            const std::function<std::string(const std::string& key)>& lookup,
                                            size_t limit) {
  std::vector<std::string> out{english};
  if (english.empty() || limit <= 1) return out;
  const std::vector<Entry> entries = entriesOf(englishTable);
  PartReadings parts;
  Reader reader(english, entries, lookup, limit, parts);
  for (const auto& r : reader.from(0)) {
    if (out.size() >= limit) break;
    if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
  }
  return out;
}

bool sendPushToSocket(const std::string& socketPath, const std::string& json, std::string& error) {
  sockaddr_un addr{};
  if (socketPath.empty() || socketPath.size() >= sizeof(addr.sun_path)) {
    error = "the push socket path is empty or too long";
    return false;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("no socket: ") + std::strerror(errno);
    return false;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socketPath.data(), socketPath.size());
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  if (!ok) error = "the host's push socket " + socketPath + " does not answer: " + std::strerror(errno);
  for (size_t sent = 0; ok && sent < json.size();) {
    const ssize_t n = ::send(fd, json.data() + sent, json.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::string("the payload could not be sent: ") + std::strerror(errno);
      ok = false;
    } else {
      sent += size_t(n);
    }
  }
  std::string answer;
  if (ok) {
    ::shutdown(fd, SHUT_WR);
    char buf[64];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || answer.size() > 256) break;
      answer.append(buf, size_t(n));
    }
    answer = trim(answer.substr(0, answer.find('\n')));
    ok = answer == "ok";
    if (!ok) error = answer.empty() ? "the host did not answer the push" : "the host refused the push: " + answer;
  }
  ::close(fd);
  return ok;
}

Json::Value visibleViewTree(const StepsHooks& hooks, const PictureWriter& picture) {
  Json::Value out(Json::objectValue);
  const CGRect screen = UIScreen::mainScreen().bounds();
  out["screen"]["width"] = screen.size.width;
  out["screen"]["height"] = screen.size.height;
  out["windows"] = Json::Value(Json::arrayValue);
  for (auto& w : windowsBackToFront()) {
    // Each view's entry goes under its nearest visible ancestor's entry; the stack holds the open path.
    Json::Value root;
    std::vector<std::pair<UIView*, Json::Value*>> path;
    visitVisible(w, [&](const std::shared_ptr<UIView>& v, CGRect r) {
      Json::Value d = describe(v, r, hooks, picture);
      while (!path.empty()) {
        bool inside = false;
        for (UIView* s = v->superview().get(); s; s = s->superview().get())
          if (s == path.back().first) inside = true;
        if (inside) break;
        path.pop_back();
      }
      if (path.empty()) {
        root = d;
        path.emplace_back(v.get(), &root);
      } else {
        Json::Value& subs = (*path.back().second)["subviews"];
        Json::Value& added = subs.append(d);
        path.emplace_back(v.get(), &added);
      }
    });
    if (!root.isNull()) {
      root["key"] = w->isKeyWindow();
      out["windows"].append(root);
    }
  }
  out["time"] = std::round(tv::RunLoop::main().nowUs() / 1e3) / 1e3;
  out["orientation"] = orientationName(UIApplication::sharedApplication().statusBarOrientation());
  out["deviceOrientation"] = deviceOrientationName(UIDevice::currentDevice().orientation());
  out["page"] = pageFacts();
  // What a finger can land on now: nothing at all for minutes is a screen a person cannot use.
  safe::setObjectForKey(out, Json::Value(Json::UInt(tapChoices().size())), Json::Value("reachable"));
  out["popups"] = openPopups(hooks);
  out["debug"] = NSUserDefaults::standardUserDefaults().boolForKey("logDebug");
  out["language"] = tv::Environment::language();
  return out;
}

bool writeScreenPNG(const std::string& path) {
  const auto png = UIImagePNGRepresentation(renderScreen());
  if (png.empty()) return false;
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out.flush()) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

std::shared_ptr<UIImage> renderScreen() {
  const auto windows = windowsBackToFront();
  const CGRect screen = UIScreen::mainScreen().bounds();
  const double scale = UIScreen::mainScreen().scale();
  UIGraphicsBeginImageContextWithOptions(screen.size, true, scale);
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return nullptr;
  cairo_t* cr = ctx->cairo();
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  for (const auto& w : windows) {
    auto picture = tv::renderView(w, scale);
    if (!picture || !picture->surface()) continue;
    const CGRect f = w->frame();
    cairo_save(cr);
    cairo_translate(cr, f.origin.x, f.origin.y);
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, picture->surface(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

namespace {

// The nearest view from `v` up that a tap does something on.
std::shared_ptr<UIView> tapOwner(std::shared_ptr<UIView> v) {
  for (; v; v = v->superview())
    if (isTappable(v)) return v;
  return nullptr;
}

// The view a touch at `p` (window points) lands on: the front-most window that takes it decides.
std::shared_ptr<UIView> touchedAt(CGPoint p) {
  auto windows = windowsBackToFront();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if ((*it)->isUserInteractionEnabled())
      if (auto hit = (*it)->hitTest((*it)->convertPointFromView(p, nullptr))) return hit;
  return nullptr;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A text a steps line can carry: one line, no time mark (which a tap would read as one).
bool usableText(const std::string& t) {
  if (t.empty() || t.size() > 200 || t.find('\n') != std::string::npos || t.find('\r') != std::string::npos)
    return false;
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if (t[i] == '{' && (t[i + 1] == '-' || t[i + 1] == '+')) return false;
  return true;
}

bool inBarOf(const std::shared_ptr<UIView>& v) {
  for (auto s = v; s; s = s->superview())
    if (std::dynamic_pointer_cast<UINavigationBar>(s) || std::dynamic_pointer_cast<UITabBar>(s)) return true;
  return false;
}

}  // namespace

std::vector<TapChoice> tapChoices() {
  std::vector<TapChoice> out;
  std::vector<std::pair<std::shared_ptr<UIWindow>, std::shared_ptr<UIView>>> tappable;
  for (auto& w : windowsBackToFront())
    visitVisible(w, [&](const std::shared_ptr<UIView>& v, CGRect r) {
      const CGRect shown = visibleRect(v, r);
      if (shown.size.width >= 4 && shown.size.height >= 4 && isTappable(v)) tappable.emplace_back(w, v);
    });
  // Where a line's own finder puts the finger, and whether that lands on the view.
  const auto reaches = [](const std::shared_ptr<UIView>& found, const std::shared_ptr<UIView>& target) {
    if (!found || !found->window()) return false;
    const CGPoint p = found->convertPointToView(middleOf(found->bounds()), nullptr);
    return tapOwner(touchedAt(p)) == target;
  };
  for (const auto& [window, v] : tappable) {
    TapChoice c;
    c.inBar = inBarOf(v);
    // Its own text, else a text drawn inside it (a row's name).
    std::vector<std::string> texts;
    if (const std::string t = textOf(v); usableText(t)) texts.push_back(t);
    visitVisible(window, [&](const std::shared_ptr<UIView>& sub, CGRect) {
      if (sub != v && sub->isDescendantOfView(v) && tapOwner(sub) == v && usableText(textOf(sub)))
        texts.push_back(textOf(sub));
    });
    for (const auto& t : texts)
      if (reaches(findShowing(t).view, v)) {
        c.line = "tap " + quoted(t);
        c.label = t;
        break;
      }
    if (c.line.empty() && goodName(v->accessibilityIdentifier()) &&
        reaches(findById(v->accessibilityIdentifier()).view, v)) {
      c.line = "tapid " + v->accessibilityIdentifier();
      c.label = v->accessibilityIdentifier();
    }
    if (c.line.empty() && v->tag() > 0 && reaches(findById(std::to_string(v->tag())).view, v)) {
      c.line = "tapid " + std::to_string(v->tag());
      c.label = "tag " + std::to_string(v->tag());
    }
    if (c.line.empty()) {
      for (const std::string& cls : {v->className(), typeName(*v)}) {
        if (!goodName(cls)) continue;
        ViewSelector sel;
        sel.cls = cls;
        if (goodName(v->dumpImageName())) sel.image = v->dumpImageName();
        const auto all = matchingViews(sel);
        for (size_t i = 0; i < all.size(); ++i)
          if (all[i].view == v) sel.nth = int(i) + 1;
        const Placed p = findBySelector(sel);
        if (p.view != v || tapOwner(touchedAt(middleOf(p.shown))) != v) continue;
        c.line = "tapview " + describeSelector(sel);
        c.label = describeSelector(sel);
        break;
      }
    }
    if (!c.line.empty() && std::none_of(out.begin(), out.end(), [&](const TapChoice& o) { return o.line == c.line; }))
      out.push_back(c);
  }
  return out;
}

ScreenFacts screenFacts() {
  ScreenFacts f;
  const BackWay way = backWay();
  // A person goes back from a pushed page by its bar's back button; a page that hides its bar (a turned player)
  // offers its own way back among its controls, and a back taken through the hidden bar's button is one no
  // person can take (it left a turned playback page without its turn back to upright).
  const bool barShown = way.poppable && !way.poppable->isNavigationBarHidden() && way.poppable->navigationBar() &&
                        !way.poppable->navigationBar()->isHidden();
  f.canGoBack = way.presented || barShown;
  std::shared_ptr<UIWindow> window;
  f.canPull = pullTarget("", window) != nullptr;
  std::set<std::string> ways;
  for (auto& w : windowsBackToFront())
    visitVisible(w, [&](const std::shared_ptr<UIView>& v, CGRect r) {
      if (auto b = std::dynamic_pointer_cast<UITabBar>(v)) {
        f.tabs = 0;
        for (const auto& button : b->buttons()) f.tabs += button && showsThrough(button);
      }
      auto sv = std::dynamic_pointer_cast<UIScrollView>(v);
      if (!sv || !sv->scrollEnabled || !takesTouches(sv) || visibleRect(v, r).size.height < 40) return;
      for (const char* way : {"up", "down", "left", "right"})
        if (roomToScroll(*sv, way) >= 1) ways.insert(way);
    });
  f.scrolls.assign(ways.begin(), ways.end());
  return f;
}

}  // namespace steps
