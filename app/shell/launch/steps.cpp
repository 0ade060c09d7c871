#include "app/shell/launch/steps.h"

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
#include <sstream>

#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/side_menu.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/touch_injector.h"

namespace steps {

namespace {

// --- Reading ---------------------------------------------------------------------------------------------------

// The line without its comment: `#` outside a quoted text (and outside JSON strings, which use the same quotes).
std::string stripComment(const std::string& line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == '#' && !quoted) {
      return line.substr(0, i);
    }
  }
  return line;
}

std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// A quoted text at the start of `rest` (\" and \\ escape); the remainder after it goes to `after`.
bool readQuoted(const std::string& rest, std::string& out, std::string& after, std::string& error) {
  if (rest.empty() || rest[0] != '"') {
    error = "wants a text in double quotes";
    return false;
  }
  out.clear();
  for (size_t i = 1; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '\\' && i + 1 < rest.size() && (rest[i + 1] == '"' || rest[i + 1] == '\\')) {
      out += rest[++i];
    } else if (c == '"') {
      after = trim(rest.substr(i + 1));
      return true;
    } else {
      out += c;
    }
  }
  error = "the quoted text has no closing quote";
  return false;
}

bool readSeconds(const std::string& word, double& out, std::string& error) {
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  if (word.empty() || !end || *end || !std::isfinite(v) || v < 0 || v > kMaxStepSeconds) {
    error = "wants a number of seconds from 0 to " + std::to_string(int(kMaxStepSeconds)) + ", not \"" + word + "\"";
    return false;
  }
  out = v;
  return true;
}

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// A shot's name becomes two file names in the output folder, so it may not leave it.
bool goodShotName(const std::string& name) {
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  });
}

bool parseLine(const std::string& line, Step& step, std::string& error) {
  const size_t sp = line.find_first_of(" \t");
  const std::string word = line.substr(0, sp);
  const std::string rest = sp == std::string::npos ? "" : trim(line.substr(sp));
  const auto args = words(rest);
  auto noArgs = [&] {
    if (!rest.empty()) error = word + " takes nothing after it";
    return rest.empty();
  };
  auto oneOf = [&](std::initializer_list<const char*> allowed) {
    if (args.size() == 1)
      for (const char* a : allowed)
        if (args[0] == a) return step.text = a, true;
    error = word + " wants one of";
    for (const char* a : allowed) error += std::string(" ") + a;
    return false;
  };
  std::string after;
  if (word == "wait") {
    step.kind = StepKind::Wait;
    if (args.size() != 1) return error = "wait wants a number of seconds", false;
    return readSeconds(args[0], step.seconds, error);
  }
  // A mistake in a text's time mark shows when the file is read, not when its step comes.
  const auto marksRead = [&] {
    std::string named;
    return withClockMarks(step.text, 0, named, error);
  };
  if (word == "until") {
    step.kind = StepKind::Until;
    if (!readQuoted(rest, step.text, after, error)) return error = "until " + error, false;
    if (!marksRead()) return false;
    step.seconds = kDefaultUntilSeconds;
    if (after.empty()) return true;
    if (words(after).size() != 1) return error = "until wants at most a number of seconds after the text", false;
    return readSeconds(after, step.seconds, error);
  }
  if (word == "untilvideo") {
    step.kind = StepKind::UntilVideo;
    step.seconds = kDefaultUntilSeconds;
    if (args.empty()) return true;
    if (args.size() != 1) return error = "untilvideo wants at most a number of seconds", false;
    return readSeconds(args[0], step.seconds, error);
  }
  if (word == "tap" || word == "type") {
    step.kind = word == "tap" ? StepKind::Tap : StepKind::Type;
    if (!readQuoted(rest, step.text, after, error)) return error = word + " " + error, false;
    if (step.kind == StepKind::Tap && !marksRead()) return false;
    // tap "TEXT" until "OTHER" [SECONDS]: taps again, a second apart, while the text shows and the other does not.
    if (step.kind == StepKind::Tap && words(after).size() >= 2 && words(after)[0] == "until") {
      const size_t quote = after.find('"');
      std::string limit;
      if (!readQuoted(after.substr(quote == std::string::npos ? after.size() : quote), step.untilText, limit, error))
        return error = "tap until " + error, false;
      std::string named;
      if (!withClockMarks(step.untilText, 0, named, error)) return false;
      step.seconds = kDefaultUntilSeconds;
      if (limit.empty()) return true;
      if (words(limit).size() != 1) return error = "tap until wants at most a number of seconds after the text", false;
      return readSeconds(limit, step.seconds, error);
    }
    if (!after.empty()) return error = word + " takes nothing after the text", false;
    return true;
  }
  if (word == "tapid") {
    step.kind = StepKind::TapId;
    // tapid ID in "TEXT": the identified view that shares a row (the nearest holder) with the text's view.
    if (args.size() >= 3 && args[1] == "in") {
      step.text = args[0];
      const size_t quote = rest.find('"');
      if (!readQuoted(rest.substr(quote == std::string::npos ? rest.size() : quote), step.untilText, after, error))
        return error = "tapid in " + error, false;
      if (!after.empty()) return error = "tapid in takes nothing after the text", false;
      return withClockMarks(step.untilText, 0, after, error);
    }
    if (args.size() != 1) return error = "tapid wants one identifier", false;
    step.text = args[0];
    return true;
  }
  if (word == "hold") {
    step.kind = StepKind::Hold;
    if (args.size() != 2) return error = "hold wants an identifier and a number of seconds", false;
    step.text = args[0];
    return readSeconds(args[1], step.seconds, error);
  }
  if (word == "swipe" || word == "drag") {
    step.kind = word == "swipe" ? StepKind::Swipe : StepKind::Drag;
    // drag WAY until "TEXT": strokes one after another until a view shows the text.
    if (word == "drag" && args.size() >= 3 && args[1] == "until") {
      const size_t quote = rest.find('"');
      if (!readQuoted(rest.substr(quote == std::string::npos ? rest.size() : quote), step.untilText, after, error))
        return error = "drag until " + error, false;
      if (!after.empty()) return error = "drag until takes nothing after the text", false;
      if (!withClockMarks(step.untilText, 0, after, error)) return false;
      for (const char* way : {"left", "right", "up", "down"})
        if (args[0] == way) return step.text = way, true;
      return error = "drag wants one of left right up down before until", false;
    }
    if (args.size() == 1 || args.size() == 2)
      for (const char* way : {"left", "right", "up", "down"})
        if (args[0] == way) {
          step.text = way;
          if (args.size() == 2) step.target = args[1];
          return true;
        }
    return error = word + " wants one of left right up down, then at most an identifier", false;
  }
  if (word == "rotate") {
    step.kind = StepKind::Rotate;
    return oneOf({"left", "right", "portrait"});
  }
  if (word == "back") {
    step.kind = StepKind::Back;
    // back until "TEXT": goes back, a screen at a time, until a view shows the text.
    if (!args.empty() && args[0] == "until") {
      const size_t quote = rest.find('"');
      if (!readQuoted(rest.substr(quote == std::string::npos ? rest.size() : quote), step.untilText, after, error))
        return error = "back until " + error, false;
      if (!after.empty()) return error = "back until takes nothing after the text", false;
      return withClockMarks(step.untilText, 0, after, error);
    }
    return noArgs();
  }
  if (word == "push") {
    step.kind = StepKind::Push;
    if (!safe::parseObject(rest)) return error = "push wants a JSON object", false;
    step.text = rest;
    return true;
  }
  if (word == "accountpush") {
    step.kind = StepKind::AccountPush;
    const size_t gap = rest.find_first_of(" \t");
    const std::string type = rest.substr(0, gap);
    const std::string payload = gap == std::string::npos ? "" : trim(rest.substr(gap));
    const bool digits = !type.empty() && type.size() <= 3 &&
                        std::all_of(type.begin(), type.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::atoi(type.c_str()) > 255) return error = "accountpush wants a push type from 0 to 255", false;
    if (!safe::parseObject(payload)) return error = "accountpush wants a JSON object after the type", false;
    step.pushType = std::atoi(type.c_str());
    step.text = payload;
    return true;
  }
  if (word == "shot") {
    step.kind = StepKind::Shot;
    if (args.size() != 1 || !goodShotName(args[0]))
      return error = "shot wants one name of letters, digits, '-', '_' and '.' (not starting with '.')", false;
    step.text = args[0];
    return true;
  }
  error = "unknown step \"" + word + "\"";
  return false;
}

// A push's "atime" (or "atss") of "now" becomes the phone's clock time, so a script can deliver a fresh ring.
std::string withNow(const std::string& payload) {
  auto parsed = safe::parseObject(payload);
  if (!parsed) return payload;
  Json::Value& v = *parsed;
  bool changed = false;
  for (const char* key : {"atime", "atss"})
    if (safe::objectForKey(v, key).isString() && safe::text(v, key) == "now") {
      NSDateFormatter f;
      f.setDateFormat("yyyy-MM-dd HH:mm:ss");
      v[key] = f.stringFromDate(NSDate());
      changed = true;
    }
  if (!changed) return payload;
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// Whether a time mark opens at `text[at]`: "{" and a sign.
bool opensClockMark(const std::string& text, size_t at) {
  return at + 1 < text.size() && text[at] == '{' && (text[at + 1] == '-' || text[at + 1] == '+');
}

// The offset of the time mark that opens at `text[at]` ("{-1h10m}" is -4200 s); `end` is just past its "}". False
// with the reason when it does not read as one.
bool readClockMark(const std::string& text, size_t at, long long& seconds, size_t& end, std::string& error) {
  const long long sign = text[at + 1] == '-' ? -1 : 1;
  size_t i = at + 2;
  long long total = 0;
  bool any = false;
  const std::string units = "dhms";
  size_t lastUnit = 0;
  while (i < text.size() && text[i] != '}') {
    size_t digits = i;
    long long n = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) && n < 1000000)
      n = n * 10 + (text[digits++] - '0');
    const size_t unit = digits < text.size() ? units.find(text[digits]) : std::string::npos;
    if (digits == i || n >= 1000000 || unit == std::string::npos || (any && unit <= lastUnit)) {
      error = "the time mark " + text.substr(at, text.find('}', at) - at + 1) +
              " wants a sign, then numbers of d, h, m and s in that order";
      return false;
    }
    static const long long scale[] = {86400, 3600, 60, 1};
    total += n * scale[unit];
    lastUnit = unit;
    any = true;
    i = digits + 1;
  }
  if (!any || i >= text.size()) {
    error = "the time mark " + text.substr(at) + " wants a sign, then numbers of d, h, m and s and a closing }";
    return false;
  }
  seconds = sign * total;
  end = i + 1;
  return true;
}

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

struct Found {
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UIView> view;
};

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
    std::ifstream f(path, std::ios::binary);
    tv::parseStringsTable(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), table);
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

// The visible view with the identifier that lies nearest the view showing `text`: inside the smallest view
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
  Json::Value frame(Json::arrayValue);
  for (double x : {r.origin.x, r.origin.y, r.size.width, r.size.height}) frame.append(std::round(x * 100) / 100);
  d["frame"] = frame;
  const std::string text = textOf(v);
  if (!text.empty()) d["text"] = text;
  // A text cut short to fit its label (an ellipsis, or lines left out).
  if (auto label = std::dynamic_pointer_cast<UILabel>(v); label && label->currentLayout().truncated())
    d["truncated"] = true;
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
  if (hooks.showsVideo && hooks.showsVideo(v)) {
    d["video"] = true;
    if (picture) {
      const std::string file = picture(v);
      if (!file.empty()) d["picture"] = file;
    }
  }
  return d;
}

// The top of the controller stack: the innermost navigation controller with something to pop, or the
// front-most presented controller.
bool goBack(std::string& reason) {
  auto key = UIApplication::sharedApplication().keyWindow();
  auto c = key ? key->rootViewController() : nullptr;
  std::shared_ptr<UINavigationController> poppable;
  std::shared_ptr<UIViewController> presented;
  for (int depth = 0; c && depth < 64; ++depth) {
    if (auto p = c->presentedViewController()) {
      presented = p;
      poppable.reset();  // a presented screen covers the stacks beneath it
      c = p;
    } else if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c)) {
      if (nav->viewControllers().size() > 1) poppable = nav;
      c = nav->topViewController();
    } else if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(c)) {
      c = tabs->selectedViewController();
    } else if (auto inner = c->childForScreen()) {
      c = inner;  // a container (the side menu) shows its content
    } else {
      break;
    }
  }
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

}  // namespace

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

class Reader {
 public:
  Reader(const std::string& text, const std::map<std::string, std::string>& table,
         const std::function<std::string(const std::string&)>& lookup, size_t limit)
      : text_(text), lookup_(lookup), limit_(limit), memo_(text.size() + 1) {
    for (const auto& [key, value] : table) {
      if (value.empty()) continue;
      auto pieces = piecesOf(value);
      const bool format = std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.placeholder; });
      entries_.push_back({key, value, format, std::move(pieces)});
    }
  }

  // The readings of the text from `at` to its end.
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
    // A part in brackets is a name the screen puts there ("Gateway(Home gateway)"): it stands as it is.
    if (text_[at] == '(')
      if (const size_t close = text_.find(')', at); close != std::string::npos)
        follow(text_.substr(at, close + 1 - at), close + 1);
    // Numbers and signs stand as they are.
    auto sign = [](char c) { return c != '\0' && std::strchr("0123456789 .,:;/-+()%", c) != nullptr; };
    for (size_t end = at + 1; end <= text_.size() && sign(text_[end - 1]); ++end)
      follow(text_.substr(at, end - at), end);
    for (const auto& e : entries_) {
      if (!e.format) {
        if (text_.compare(at, e.value.size(), e.value) == 0) follow(lookup_(e.key), at + e.value.size());
        continue;
      }
      std::vector<std::string> values;
      matchPieces(e, 0, at, values, [&](size_t end) {
        if (auto r = filled(lookup_(e.key), values)) follow(*r, end);
      });
    }
    return out;
  }

 private:
  struct Entry {
    std::string key, value;
    bool format;
    std::vector<Piece> pieces;
  };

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
  const std::function<std::string(const std::string&)>& lookup_;
  size_t limit_;
  std::vector<Entry> entries_;
  std::vector<std::optional<std::vector<std::string>>> memo_;
};

}  // namespace

std::vector<std::string> readingsInLanguage(const std::string& english,
                                            const std::map<std::string, std::string>& englishTable,
                                            const std::function<std::string(const std::string& key)>& lookup,
                                            size_t limit) {
  std::vector<std::string> out{english};
  if (english.empty() || limit <= 1) return out;
  Reader reader(english, englishTable, lookup, limit);
  for (const auto& r : reader.from(0)) {
    if (out.size() >= limit) break;
    if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
  }
  return out;
}

bool parseSteps(const std::string& text, std::vector<Step>& steps, std::string& error) {
  steps.clear();
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    const std::string line = trim(stripComment(raw));
    if (line.empty()) continue;
    Step step;
    step.line = number;
    std::string why;
    if (!parseLine(line, step, why)) {
      error = "line " + std::to_string(number) + ": " + why;
      steps.clear();
      return false;
    }
    steps.push_back(std::move(step));
  }
  return true;
}

bool parseStepsFile(const std::string& path, std::vector<Step>& steps, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot read the steps file " + path;
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return parseSteps(text, steps, error);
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
  return out;
}

bool withClockMarks(const std::string& text, int64_t origin, std::string& out, std::string& error) {
  out.clear();
  for (size_t at = 0; at < text.size();) {
    if (!opensClockMark(text, at)) {
      out += text[at++];
      continue;
    }
    long long offset = 0;
    size_t end = 0;
    if (!readClockMark(text, at, offset, end, error)) return false;
    NSDateFormatter f;
    f.setDateFormat("HH:mm:ss");
    out += f.stringFromDate(NSDate::dateWithTimeIntervalSince1970(double(origin + offset)));
    at = end;
  }
  return true;
}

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
    if (!runStep(s, reason)) {
      error = "line " + std::to_string(s.line) + ": " + reason;
      return false;
    }
  }
  return true;
}

bool StepsRunner::runStep(const Step& s, std::string& reason) {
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
    if (loop.nowUs() >= deadline) break;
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
      if (loop.runUntil(showing, us(s.seconds))) {
        // How long the picture took to show (after a tap, what the person waited), for the benches.
        std::fprintf(stderr, "steps: line %d: video shown after %.0f ms\n", s.line,
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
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
      // Slow, then still before the lift: the last move carries no speed, so nothing glides on.
      const auto stroke = [&] {
        touch.down(from);
        for (int i = 1; i <= 12; ++i) {
          touch.wait(0.05);
          const double f = i / 12.0;
          touch.move(CGPointMake(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f));
        }
        touch.wait(0.2);
        touch.move(to);
        touch.up(to);
      };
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
        if (!goBack(reason)) return false;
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
    case StepKind::Shot: {
      loop.runUntilIdle();
      std::error_code ec;
      std::filesystem::create_directories(outDir_, ec);
      const std::string base = (std::filesystem::path(outDir_) / s.text).string();
      if (!tv::renderKeyWindowToPNGFile(base + ".png")) {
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
