#include "testkit/uikit/layout_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>

#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"
#include "testkit/uikit/view_tree.h"

namespace tk::checks {

namespace {

using tree::isAncestor;
using tree::Node;
using tree::nodesOf;
using tree::related;

std::string text(const Json::Value& v, const char* key) { return safe::text(v, key).value_or(""); }
bool flag(const Json::Value& v, const char* key) { return safe::boolean(v, key).value_or(false); }
int64_t idOf(const Json::Value& v) { return safe::integer<int64_t>(v, "id").value_or(0); }
std::string classOf(const Json::Value& v) { return text(v, "type").empty() ? text(v, "class") : text(v, "type"); }

Rect overlap(const Rect& a, const Rect& b) {
  const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const double x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

bool holds(const Rect& outer, const Rect& inner, double slack = 1) {
  return inner.x >= outer.x - slack && inner.y >= outer.y - slack && inner.x + inner.w <= outer.x + outer.w + slack &&
         inner.y + inner.h <= outer.y + outer.h + slack;
}

std::string rectText(const Rect& r) {
  char b[96];
  std::snprintf(b, sizeof b, "(%.0f, %.0f, %.0f x %.0f)", r.x, r.y, r.w, r.h);
  return b;
}

std::string nameOf(const Json::Value& v) {
  std::string name;
  if (const std::string shown = text(v, "text"); !shown.empty()) {
    name.append("\"").append(shown).append("\" (").append(classOf(v)).append(")");
  } else if (const std::string id = text(v, "accessibilityIdentifier"); !id.empty()) {
    name.append(id).append(" (").append(classOf(v)).append(")");
  } else if (const std::string image = text(v, "image"); !image.empty()) {
    name.append(classOf(v)).append(" showing ").append(image);
  } else {
    name = classOf(v);
  }
  return name;
}

std::string pageOf(const Shot& shot) { return text(safe::objectForKey(shot.tree, "page"), "controller"); }
std::string onPage(const Shot& shot) {
  const std::string page = pageOf(shot);
  return page.empty() ? "" : " on " + page;
}

double screenArea(const Json::Value& tree) {
  const Json::Value& screen = safe::objectForKey(tree, "screen");
  return safe::number(screen, "width").value_or(0) * safe::number(screen, "height").value_or(0);
}

// A view over nine tenths of the screen that dims what lies under it or closes when tapped: a pop-up's backdrop.
bool isBackdrop(const std::vector<Node>& nodes, size_t j, double area) {
  const Json::Value& v = nodes[j].view;
  return nodes[j].parent >= 0 && area > 0 && shownRect(v).area() >= 0.9 * area &&
         (flag(v, "tappable") || flag(v, "filled"));
}

// What lies under a later backdrop of its window (no ancestor of it): the page behind a pop-up.
std::vector<bool> behindBackdrop(const std::vector<Node>& nodes, const Json::Value& tree) {
  std::vector<bool> out(nodes.size(), false);
  const double area = screenArea(tree);
  for (size_t j = 0; j < nodes.size(); ++j) {
    if (!isBackdrop(nodes, j, area)) continue;
    for (size_t i = 0; i < j; ++i)
      if (nodes[i].window == nodes[j].window && !isAncestor(nodes, int(i), int(j))) out[i] = true;
  }
  return out;
}

// Whether a view painted between two (and holding neither) paints a background or a picture over all of `where`.
bool backedBetween(const std::vector<Node>& nodes, size_t earlier, size_t later, const Rect& where) {
  for (size_t j = earlier + 1; j < later && j < nodes.size(); ++j) {
    if (nodes[j].window != nodes[earlier].window || isAncestor(nodes, int(j), int(earlier))) continue;
    const Json::Value& v = nodes[j].view;
    const bool filled = flag(v, "filled"), picture = text(v, "draws") == "image";
    if (!filled && !picture) continue;
    if (holds(picture && !filled ? rectOf(v, "pictureFrame") : shownRect(v), where, 0.5)) return true;
  }
  return false;
}

bool moveTogether(const Json::Value& a, const Json::Value& b) {
  return safe::integer<int64_t>(a, "scroller").value_or(0) == safe::integer<int64_t>(b, "scroller").value_or(0);
}

// Where a view's text shows: its text's frame within the part of it not clipped away.
Rect textShown(const Json::Value& v) {
  if (text(v, "text").empty()) return {};
  return overlap(rectOf(v, "textFrame"), shownRect(v));
}

// Where a control shows: its picture, the box it paints (a field's, a filled button's), else its title; nothing
// for a tap area that shows nothing (one that widens a small box's reach).
Rect controlShown(const Json::Value& v) {
  if (text(v, "draws") == "image") return overlap(rectOf(v, "pictureFrame"), shownRect(v));
  if (flag(v, "filled") || text(v, "class") == "UITextField") return shownRect(v);
  return textShown(v);
}

// How much of a control a toast's box may graze at its edge and leave it whole to a person's eye.
constexpr double kGrazePoints = 4;

// A control a text beside it can run into: a switch, a button, a field or a slider of its own size (not a row or a
// page-wide tap area, which texts lie on by design).
bool isSmallControl(const Json::Value& v, double area) {
  static const std::set<std::string> kinds = {"UISwitch", "UIButton", "UITextField", "UISlider", "UISegmentedControl"};
  if (!kinds.count(text(v, "class"))) return false;
  const Rect r = controlShown(v);
  return r.area() > 0 && r.area() < area / 20;
}

// Whether the view lies inside a busy indicator or toast (which draws its own box under its texts).
bool inIndicator(const std::vector<Node>& nodes, size_t i) {
  for (int p = int(i); p >= 0; p = nodes[size_t(p)].parent)
    if (safe::hasKey(nodes[size_t(p)].view, "busy")) return true;
  return false;
}

}  // namespace

Failures textsIntoViews(const Shot& shot) {
  Failures out;
  const auto nodes = nodesOf(shot.tree);
  const double area = screenArea(shot.tree);
  const std::vector<bool> behind = behindBackdrop(nodes, shot.tree);
  std::vector<size_t> texts, controls;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (behind[i]) continue;
    if (textShown(nodes[i].view).area() > 0) texts.push_back(i);
    if (isSmallControl(nodes[i].view, area)) controls.push_back(i);
  }
  std::set<std::pair<size_t, size_t>> told;
  for (size_t t : texts) {
    const Json::Value& tv = nodes[t].view;
    const Rect tr = textShown(tv);
    const auto judge = [&](size_t o, const Rect& orr, bool isText) {
      const Json::Value& ov = nodes[o].view;
      if (nodes[t].window != nodes[o].window || related(nodes, int(t), int(o)) || !moveTogether(tv, ov)) return;
      // A toast's or busy indicator's own texts over the page lie on the box it draws.
      if (inIndicator(nodes, t) != inIndicator(nodes, o)) return;
      const Rect x = overlap(tr, orr);
      if (x.w < 2 || x.h < 2) return;
      // A control that holds the text whole is what the text names (a title on its button).
      if (!isText && holds(orr, tr)) return;
      if (backedBetween(nodes, std::min(t, o), std::max(t, o), x)) return;
      // The later one paints its own background there (a sheet's title bar over the ends of its buttons).
      const Json::Value& later = nodes[std::max(t, o)].view;
      if (flag(later, "filled") && holds(shownRect(later), x, 0.5)) return;
      const auto key = std::make_pair(std::min(t, o), std::max(t, o));
      if (!told.insert(key).second) return;
      out.push_back({"textIntoView", "the text " + nameOf(tv) + " at " + rectText(tr) + " runs into " +
                                         (isText ? "the text " : "") + nameOf(ov) + " at " + rectText(orr) +
                                         onPage(shot)});
    };
    for (size_t o : texts)
      if (o != t) judge(o, textShown(nodes[o].view), true);
    for (size_t c : controls) judge(c, controlShown(nodes[c].view), false);
  }
  return out;
}

const std::vector<MarginAllowance>& marginAllowances() {
  static const std::vector<MarginAllowance> allowed = {
      {"HVBellPushAlarmViewController", "replyTableView",
       "the call page's quick-reply list slides in against the screen's right edge in landscape (inset only on "
       "phones with a notch), its rows as wide as the list"},
  };
  return allowed;
}

Failures controlsKeepMargin(const Shot& shot) {
  const auto nodes = nodesOf(shot.tree);
  const auto pageId = safe::integer<int64_t>(safe::objectForKey(shot.tree, "page"), "view");
  const Json::Value& screen = safe::objectForKey(shot.tree, "screen");
  const double width = safe::number(screen, "width").value_or(0);
  if (!pageId || width <= 0) return {};
  int page = -1;
  for (size_t i = 0; i < nodes.size() && page < 0; ++i)
    if (idOf(nodes[i].view) == *pageId) page = int(i);
  if (page < 0) return {};
  // The page's texts and controls, each where it shows.
  struct Item {
    size_t node;
    Rect where;
  };
  std::vector<Item> items;
  const std::string pageName = pageOf(shot);
  const auto allowedAtEdge = [&](size_t i) {
    for (const auto& a : marginAllowances()) {
      if (a.page != pageName) continue;
      for (int p = int(i); p >= 0; p = nodes[size_t(p)].parent)
        if (text(nodes[size_t(p)].view, "accessibilityIdentifier") == a.within) return true;
    }
    return false;
  };
  for (size_t i = size_t(page) + 1; i < nodes.size(); ++i) {
    if (!isAncestor(nodes, page, int(i)) || inIndicator(nodes, i) || allowedAtEdge(i)) continue;
    const Json::Value& v = nodes[i].view;
    const Rect shown = shownRect(v), frame = rectOf(v, "frame");
    // Cut sideways by its scroller or the window: a strip that scrolls, judged where it rests.
    if (shown.area() <= 0 || shown.w < frame.w - 1) continue;
    const bool control = flag(v, "tappable") || text(v, "class") == "UITextField";
    const Rect where = control ? controlShown(v) : textShown(v);
    if (where.area() <= 0 || where.w >= 0.9 * width) continue;
    items.push_back({i, where});
  }
  Failures out;
  const auto side = [&](bool left) {
    const auto margin = [&](const Rect& r) { return left ? r.x : width - (r.x + r.w); };
    int keep = 0;
    for (const auto& it : items)
      if (margin(it.where) >= kEdgeMarginPoints && margin(it.where) < width / 3) ++keep;
    if (keep < 2) return;
    // A strip of buttons that spans the screen (two halves of a switch between lists, a tool bar) meets its edges by
    // design: one of its row, beside it in the same view, touches the other edge.
    const auto inStrip = [&](const Item& it) {
      for (const auto& o : items) {
        if (&o == &it || nodes[o.node].parent != nodes[it.node].parent) continue;
        const double other = left ? width - (o.where.x + o.where.w) : o.where.x;
        if (std::abs(other) <= 1 && std::abs(o.where.y - it.where.y) <= 2 && std::abs(o.where.h - it.where.h) <= 2)
          return true;
      }
      return false;
    };
    // A grid of windows laid edge to edge (the live page's 4, 9 or 16 video windows) meets both edges by design,
    // though only some of its windows answer a tap: the view, or the window that holds it, starts a row of views
    // of one height, each beside the next, that runs from this edge to the other.
    const auto inGrid = [&](const Item& it) {
      for (int n = int(it.node); n > page; n = nodes[size_t(n)].parent) {
        const Rect r = shownRect(nodes[size_t(n)].view);
        if (std::abs(margin(r)) > 1 || std::abs(margin(it.where) - margin(r)) > 1) continue;
        std::vector<Rect> row;
        for (size_t o = 0; o < nodes.size(); ++o) {
          if (nodes[o].parent != nodes[size_t(n)].parent) continue;
          const Rect orr = shownRect(nodes[o].view);
          if (std::abs(orr.y - r.y) <= 1 && std::abs(orr.h - r.h) <= 1 && orr.w > 0) row.push_back(orr);
        }
        std::sort(row.begin(), row.end(), [](const Rect& a, const Rect& b) { return a.x < b.x; });
        double reach = 0;  // the row's run from the left edge
        bool joined = !row.empty() && std::abs(row.front().x) <= 1;
        for (const Rect& c : row) {
          if (c.x > reach + 1) break;
          reach = std::max(reach, c.x + c.w);
        }
        if (joined && reach >= width - 1 && row.size() >= 2) return true;
      }
      return false;
    };
    std::set<int> told;
    for (const auto& it : items) {
      if (margin(it.where) > 1 || margin(it.where) < -1 || inStrip(it) || inGrid(it)) continue;
      // A control's own texts are told with it.
      bool partOfTold = false;
      for (int p = nodes[it.node].parent; p >= 0 && !partOfTold; p = nodes[size_t(p)].parent)
        partOfTold = told.count(p) > 0;
      told.insert(int(it.node));
      if (partOfTold) continue;
      out.push_back({"edgeMargin", nameOf(nodes[it.node].view) + " at " + rectText(it.where) +
                                       " touches the screen's " + (left ? "left" : "right") +
                                       " edge where the page keeps a margin" + onPage(shot)});
    }
  };
  side(true);
  side(false);
  return out;
}

const std::vector<ToastAllowance>& toastAllowances() {
  static const std::vector<ToastAllowance> allowed = {
      {"HVAlarmViewController", "HVCalendarView",
       "the alarm list's delete button answers with the window's centred toast that the calendar must be closed "
       "first while the calendar, which covers the middle of the screen, stays open"},
      {"HVPlayBackViewController", "HVCalendarView",
       "a calendar day without recordings is answered with the window's toast that the day has none, and the "
       "calendar stays open for another day"},
      {"HVIPCPlayBackViewController", "HVCalendarView",
       "a calendar day without recordings is answered with the window's toast that the day has none, and the "
       "calendar stays open for another day"},
      {"DEMOHomeViewController", "HVMoreBtnView",
       "the device pop-up reads the device's alarm switch over a connection of its own and, when that connection "
       "fails, tells it with the window's toast while the pop-up stays up for a new tap"},
      {"", "UITextField",
       "an input dialog refuses a typed character with the window's centred toast and stays up for the next one"},
      {"HVMemeryManagementViewController", "UIProgressView",
       "the relay firmware's end: the progress dialog stays up saying the device restarts, and the window's toast "
       "(centred, with no offset) says the firmware is updated"},
      {"HVVersionViewController", "UIProgressView",
       "the relay firmware's end: the progress dialog stays up saying the device restarts, and the window's toast "
       "(centred, with no offset) says the firmware is updated"},
      {"", "",
       "the connect-library camera's factory reset tells its end with the window's toast ten seconds after the "
       "device's answer, whatever page is in front by then (the page that asked has gone to the root screen); a "
       "dialog opened meanwhile stays whole and usable under it while the toast lasts",
       "dev_opeartion_reBoot_sucess"},
  };
  return allowed;
}

Failures toastsOverDialogs(const Shot& shot) {
  const auto nodes = nodesOf(shot.tree);
  const double area = screenArea(shot.tree);
  const auto pageId = safe::integer<int64_t>(safe::objectForKey(shot.tree, "page"), "view");
  std::set<int64_t> open;
  for (const auto& p : safe::elements(safe::objectForKey(shot.tree, "popups"))) open.insert(idOf(p));
  // The dialogs: open pop-ups, and backdrops (no part of the page's own view's line) that hold a card with a
  // text or a control.
  int pageNode = -1;
  for (size_t i = 0; pageId && i < nodes.size() && pageNode < 0; ++i)
    if (idOf(nodes[i].view) == *pageId) pageNode = int(i);
  std::vector<size_t> dialogs;
  for (size_t j = 0; j < nodes.size(); ++j) {
    const Json::Value& v = nodes[j].view;
    if (safe::hasKey(v, "busy") || inIndicator(nodes, j)) continue;
    if (open.count(idOf(v))) {
      dialogs.push_back(j);
      continue;
    }
    // A list that fills the page is the page itself, not something over it; a dialog lies over the page in front,
    // no part of it (the page it leaves, still sliding out behind it, is none).
    if (!isBackdrop(nodes, j, area) || safe::hasKey(v, "contentOffset") || safe::hasKey(v, "scroller")) continue;
    if (pageNode >= 0 && (int(j) < pageNode || related(nodes, int(j), pageNode))) continue;
    bool holdsPage = false, card = false;
    for (size_t k = j + 1; k < nodes.size() && isAncestor(nodes, int(j), int(k)); ++k) {
      const Json::Value& c = nodes[k].view;
      holdsPage |= pageId && idOf(c) == *pageId;
      card |= flag(c, "filled") && shownRect(c).area() < 0.9 * area &&
              (nodes[k].parent == int(j) || isAncestor(nodes, int(j), nodes[k].parent));
    }
    if (pageId && idOf(v) == *pageId) holdsPage = true;
    if (!holdsPage && card) dialogs.push_back(j);
  }
  Failures out;
  const std::string page = pageOf(shot);
  for (size_t t = 0; t < nodes.size(); ++t) {
    const Json::Value& tv = nodes[t].view;
    // A toast or panel over the whole window; a spinner of a view's own (a video's while it buffers) is its view's.
    if (!safe::hasKey(tv, "busy") || shownRect(tv).area() < 0.9 * area) continue;
    // The box it draws: its filled parts, else its texts.
    std::vector<Rect> box;
    std::string words;
    for (size_t k = t + 1; k < nodes.size() && isAncestor(nodes, int(t), int(k)); ++k) {
      const Json::Value& c = nodes[k].view;
      if (flag(c, "filled")) box.push_back(shownRect(c));
      if (words.empty()) words = text(c, "text");
    }
    if (box.empty())
      for (size_t k = t + 1; k < nodes.size() && isAncestor(nodes, int(t), int(k)); ++k)
        if (textShown(nodes[k].view).area() > 0) box.push_back(textShown(nodes[k].view));
    for (size_t d : dialogs) {
      if (d > t || isAncestor(nodes, int(d), int(t))) continue;  // the dialog's own indicator lies on it
      const auto dialogHolds = [&](const std::string& cls) {
        for (size_t k = d; k < nodes.size() && (k == d || isAncestor(nodes, int(d), int(k))); ++k)
          if (cls.empty() || classOf(nodes[k].view) == cls || text(nodes[k].view, "class") == cls) return true;
        return false;
      };
      bool allowed = false;
      for (const auto& a : toastAllowances())
        allowed |= (a.page.empty() || a.page == page) && dialogHolds(a.dialogHolds) &&
                   (a.toastKey.empty() || words == NSLocalizedString(a.toastKey));
      if (allowed) continue;
      // The dialog's words and controls under the box, as a person sees them: any of a text covered, or more than
      // a few points of a control (a box that only grazes a control's edge, its title whole, hides nothing of it).
      std::string under;
      for (size_t k = d; k < nodes.size() && (k == d || isAncestor(nodes, int(d), int(k))) && under.empty(); ++k) {
        const Json::Value& c = nodes[k].view;
        const Rect words = textShown(c), body = flag(c, "tappable") ? shownRect(c) : Rect{};
        for (const Rect& b : box) {
          const Rect onWords = words.area() < 0.9 * area ? overlap(b, words) : Rect{};
          const Rect onBody = body.area() < 0.9 * area ? overlap(b, body) : Rect{};
          if ((onWords.w >= 2 && onWords.h >= 2) || (onBody.w > kGrazePoints && onBody.h > kGrazePoints))
            under = nameOf(c);
        }
      }
      if (under.empty()) continue;
      out.push_back({"toastOverDialog", "the toast " + nameOf(tv) + (words.empty() ? "" : " \"" + words + "\"") +
                                            " lies over " + under + " of the dialog " + nameOf(nodes[d].view) +
                                            onPage(shot)});
      break;
    }
  }
  return out;
}

Failures layoutFailures(const Shot& shot) {
  Failures out;
  for (auto&& f : {textsIntoViews(shot), controlsKeepMargin(shot), toastsOverDialogs(shot)})
    out.insert(out.end(), f.begin(), f.end());
  return out;
}

}  // namespace tk::checks
