#include "testkit/uikit/shot_checks.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "platform/foundation/bundle.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/safe_json.h"
#include "testkit/uikit/layout_checks.h"
#include "testkit/uikit/view_tree.h"

namespace tk::checks {

namespace {

std::string readText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string fmt(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char line[256];
  std::snprintf(line, sizeof line, format, a, b, c, d);
  return line;
}

std::string rectText(const Rect& r) { return fmt("(%.0f, %.0f, %.0f x %.0f)", r.x, r.y, r.w, r.h); }

Rect overlap(const Rect& a, const Rect& b) {
  const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const double x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// Whether `outer` holds `inner` (within `slack` points on every side).
bool holds(const Rect& outer, const Rect& inner, double slack = 1) {
  return inner.x >= outer.x - slack && inner.y >= outer.y - slack && inner.x + inner.w <= outer.x + outer.w + slack &&
         inner.y + inner.h <= outer.y + outer.h + slack;
}

Rect rectFrom(const Json::Value& view, const char* field) {
  const Json::Value& r = safe::objectForKey(view, field);
  if (!r.isArray() || r.size() != 4) return {};
  return {safe::number(safe::objectAtIndex(r, 0)).value_or(0), safe::number(safe::objectAtIndex(r, 1)).value_or(0),
          safe::number(safe::objectAtIndex(r, 2)).value_or(0), safe::number(safe::objectAtIndex(r, 3)).value_or(0)};
}

Rect shownRectOf(const Json::Value& view) {
  return rectFrom(view, safe::objectForKey(view, "visibleFrame").isArray() ? "visibleFrame" : "frame");
}

using tree::isAncestor;
using tree::Node;
using tree::nodesOf;
using tree::related;

// The views a pop-up's backdrop lies over: a view painted later (no ancestor of theirs) that covers nine tenths
// of the screen and dims it or closes the pop-up when tapped. What lies under it is the page behind the pop-up.
std::vector<bool> behindBackdrop(const std::vector<Node>& nodes, const Json::Value& tree) {
  std::vector<bool> out(nodes.size(), false);
  const Json::Value& screen = safe::objectForKey(tree, "screen");
  const double area = safe::number(screen, "width").value_or(0) * safe::number(screen, "height").value_or(0);
  if (area <= 0) return out;
  for (size_t j = 0; j < nodes.size(); ++j) {
    const Json::Value& v = nodes[j].view;
    if (nodes[j].parent < 0 || shownRectOf(v).area() < 0.9 * area) continue;
    if (!safe::boolean(v, "tappable").value_or(false) && !safe::boolean(v, "filled").value_or(false)) continue;
    for (size_t i = 0; i < j; ++i)
      if (nodes[i].window == nodes[j].window && !isAncestor(nodes, int(i), int(j))) out[i] = true;
  }
  return out;
}

// The views a known pop-up's dimmer lies over: a backdrop as above that is an open pop-up or holds one (a dialog's
// holder around its card) or lies just beneath one as its sibling, or holds a busy indicator (the centred panel's
// backdrop). Another full-screen layer
// (a guide, a still picture) is no pop-up: what lies under it is still what the page shows.
std::vector<bool> behindKnownDimmer(const std::vector<Node>& nodes, const Json::Value& tree) {
  std::vector<bool> out(nodes.size(), false);
  const Json::Value& screen = safe::objectForKey(tree, "screen");
  const double area = safe::number(screen, "width").value_or(0) * safe::number(screen, "height").value_or(0);
  if (area <= 0) return out;
  std::set<int64_t> open;
  for (const auto& p : safe::elements(safe::objectForKey(tree, "popups")))
    open.insert(safe::integer<int64_t>(p, "id").value_or(0));
  for (size_t j = 0; j < nodes.size(); ++j) {
    const Json::Value& v = nodes[j].view;
    if (nodes[j].parent < 0 || shownRectOf(v).area() < 0.9 * area) continue;
    if (!safe::boolean(v, "tappable").value_or(false) && !safe::boolean(v, "filled").value_or(false)) continue;
    bool known = false;
    size_t k = j;
    for (; k < nodes.size() && !known && (k == j || isAncestor(nodes, int(j), int(k))); ++k)
      known = open.count(safe::integer<int64_t>(nodes[k].view, "id").value_or(0)) > 0 ||
              safe::hasKey(nodes[k].view, "busy");
    // A dimmer laid on the window just beneath its pop-up, as its sibling (the live page's device chooser slides
    // up over a dimming view of its own, which closes it when tapped), is that pop-up's as much as a holder is.
    if (!known && k < nodes.size() && nodes[k].parent == nodes[j].parent)
      known = open.count(safe::integer<int64_t>(nodes[k].view, "id").value_or(0)) > 0;
    if (!known) continue;
    for (size_t i = 0; i < j; ++i)
      if (nodes[i].window == nodes[j].window && !isAncestor(nodes, int(i), int(j))) out[i] = true;
  }
  return out;
}

// Whether something lies between two views where they meet: a view painted after the earlier one (and not
// holding it) and before the later one that paints a background or a picture over all of `where` (a toast's box
// under its text, a card under its title, a pop-up's own background over the page it covers).
bool backedBetween(const std::vector<Node>& nodes, size_t earlier, size_t later, const Rect& where) {
  for (size_t j = earlier + 1; j < later && j < nodes.size(); ++j) {
    if (nodes[j].window != nodes[earlier].window || isAncestor(nodes, int(j), int(earlier))) continue;
    const Json::Value& v = nodes[j].view;
    const bool filled = safe::boolean(v, "filled").value_or(false);
    const bool picture = safe::text(v, "draws").value_or("") == "image";
    if (!filled && !picture) continue;
    const Rect r = picture && !filled ? rectFrom(v, "pictureFrame") : shownRectOf(v);
    if (r.x <= where.x + 0.5 && r.y <= where.y + 0.5 && r.x + r.w >= where.x + where.w - 0.5 &&
        r.y + r.h >= where.y + where.h - 0.5)
      return true;
  }
  return false;
}

// Whether a view painted later in the same window (not one of its own) paints a background or a picture over
// all of where the view shows: a person sees nothing of it there, and that view takes the touches first.
bool coveredByLater(const std::vector<Node>& nodes, size_t i) {
  const Rect where = shownRectOf(nodes[i].view);
  for (size_t j = i + 1; j < nodes.size(); ++j) {
    if (nodes[j].window != nodes[i].window || isAncestor(nodes, int(i), int(j))) continue;
    const Json::Value& v = nodes[j].view;
    const bool filled = safe::boolean(v, "filled").value_or(false);
    const bool picture = safe::text(v, "draws").value_or("") == "image";
    if (!filled && !picture) continue;
    const Rect r = picture && !filled ? rectFrom(v, "pictureFrame") : shownRectOf(v);
    if (r.x <= where.x + 0.5 && r.y <= where.y + 0.5 && r.x + r.w >= where.x + where.w - 0.5 &&
        r.y + r.h >= where.y + where.h - 0.5)
      return true;
  }
  return false;
}

// Whether the view lies inside a busy indicator or toast that is not also around `other`: such a view draws its
// own rounded box under its texts, which the tree does not show as a view of its own.
bool onIndicatorsBox(const std::vector<Node>& nodes, int view, int other) {
  for (int p = nodes[size_t(view)].parent; p >= 0; p = nodes[size_t(p)].parent)
    if (safe::hasKey(nodes[size_t(p)].view, "busy")) return !isAncestor(nodes, p, other);
  return false;
}

// Whether both views lie inside one view of the own class `type`.
bool bothInside(const std::vector<Node>& nodes, int a, int b, const std::string& type) {
  for (int p = nodes[size_t(a)].parent; p >= 0; p = nodes[size_t(p)].parent) {
    const Json::Value& v = nodes[size_t(p)].view;
    if (safe::text(v, "type").value_or("") == type || safe::text(v, "class").value_or("") == type)
      return isAncestor(nodes, p, b);
  }
  return false;
}

std::string text(const Json::Value& v, const char* key) { return safe::text(v, key).value_or(""); }

// How a person would name the view: its text, identifier or picture, and its class.
std::string nameOf(const Json::Value& v) {
  const std::string cls = text(v, "type").empty() ? text(v, "class") : text(v, "type");
  // Built by appends: GCC 12 takes a chain of + on temporaries here for an overlapping copy (-Wrestrict).
  std::string name;
  if (const std::string shown = text(v, "text"); !shown.empty()) {
    name.append("\"").append(shown).append("\" (").append(cls).append(")");
  } else if (const std::string id = text(v, "accessibilityIdentifier"); !id.empty()) {
    name.append(id).append(" (").append(cls).append(")");
  } else if (const std::string image = text(v, "image"); !image.empty()) {
    name.append(cls).append(" showing ").append(image);
  } else {
    name = cls;
  }
  return name;
}

std::string pageOf(const Shot& shot) { return text(safe::objectForKey(shot.tree, "page"), "controller"); }

// A class without its namespace: the page's name as the allowances give it.
std::string bareName(const std::string& cls) {
  const size_t colons = cls.rfind("::");
  return colons == std::string::npos ? cls : cls.substr(colons + 2);
}

// Where a failure was seen, for its line.
std::string onPage(const Shot& shot) {
  const std::string page = pageOf(shot);
  return page.empty() ? "" : " on " + page;
}

// Views of one scroller move together; a view that scrolls and one that stays only pass each other.
bool moveTogether(const Json::Value& a, const Json::Value& b) {
  return safe::integer<int64_t>(a, "scroller").value_or(0) == safe::integer<int64_t>(b, "scroller").value_or(0);
}

bool isCjk(uint32_t cp) {
  return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x3000 && cp <= 0x303F) ||
         (cp >= 0xFF00 && cp <= 0xFFEF);
}

bool hasCjk(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xF0 && i + 3 < s.size())
      cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu), n = 4;
    else if (c >= 0xE0 && i + 2 < s.size())
      cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu), n = 3;
    else if (c >= 0xC0 && i + 1 < s.size())
      cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu), n = 2;
    if (isCjk(cp)) return true;
    i += n;
  }
  return false;
}

// A dump of a record: a JSON object or array with something in it.
bool looksLikeRecord(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos || (s[b] != '{' && s[b] != '[')) return false;
  const auto v = safe::parse(std::string_view(s).substr(b));
  return v && (v->isObject() || v->isArray()) && v->size() > 0;
}

// Keys whose texts only the developer's diagnostics show (the login's own notes).
const std::vector<std::string>& diagnosticKeys() {
  static const std::vector<std::string> keys = {"登录成功", "直接进入"};
  return keys;
}

// Chinese texts the pages show as they stand in every language, each a fixed text of its page rather than a key.
const std::set<std::string>& fixedChineseTexts() {
  static const std::set<std::string> texts = {
      // The gateway's switch page: its title and its rows' titles.
      "开关产品管理",
      "智能灯泡",
      "插口",
      // The group list's section of devices in no group.
      "未分组",
      // A share that never ends.
      "永久",
      // The cloud page's failed load.
      "获取我的云存储失败",
      // The camera's built-in alarm sounds, named as their files are.
      "警戒音 1",
      "警戒音 2",
      "警戒音 3",
      // The older gateway's kinds, which its client shows as the name of a device that has none of its own.
      "PM2.5传感器",
      "zll灯",
      "一氧化碳传感器",
      "人体传感器",
      "光照传感器",
      "可燃气体传感器",
      "声光报警",
      "安防传感器",
      "开关",
      "开关/插座",
      "开关灯",
      "彩灯",
      "报警器",
      "振动传感器",
      "控制器",
      "智能插座",
      "智能气表",
      "智能水表",
      "智能电表",
      "未知设备",
      "未知设备2",
      "气体传感器",
      "水位传感器",
      "泵控制器",
      "流量传感器",
      "温控器",
      "温湿度传感器",
      "烟雾传感器",
      "窗帘",
      "紧急按钮",
      "红外遥控器",
      "自定义设备",
      "色温灯",
      "调光灯",
      "调色开关",
      "调色灯",
      "转红外设备",
      "遥控器",
      "键盘",
      "门磁",
      "门锁",
      "随意贴开关",
  };
  return texts;
}

}  // namespace

bool readPNG(const std::string& path, Picture& out) {
  out = Picture();
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const cairo_format_t format = cairo_image_surface_get_format(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  if (!data || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) {
    cairo_surface_destroy(s);
    return false;
  }
  out.width = w;
  out.height = h;
  out.rgb.resize(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p;
      std::memcpy(&p, data + size_t(y) * stride + size_t(x) * 4, 4);
      uint8_t* o = &out.rgb[(size_t(y) * w + x) * 3];
      o[0] = uint8_t(p >> 16);
      o[1] = uint8_t(p >> 8);
      o[2] = uint8_t(p);
    }
  cairo_surface_destroy(s);
  return true;
}

bool writePNG(const std::string& path, const Picture& picture) {
  if (picture.empty()) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* i = &picture.rgb[(size_t(y) * picture.width + x) * 3];
      const uint32_t p = 0xFF000000u | (uint32_t(i[0]) << 16) | (uint32_t(i[1]) << 8) | i[2];
      std::memcpy(data + size_t(y) * stride + size_t(x) * 4, &p, 4);
    }
  cairo_surface_mark_dirty(s);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

double Shot::time() const { return safe::number(tree, "time").value_or(0); }

double Shot::scale() const {
  const double w = safe::number(safe::objectForKey(tree, "screen"), "width").value_or(0);
  return w > 0 && !screen.empty() ? screen.width / w : 0;
}

Shot loadShot(const std::string& dir, const std::string& name) {
  Shot shot;
  shot.name = name;
  // A view tree of a crowded page runs to a few megabytes.
  safe::ParseRules rules;
  rules.maxBytes = 64u << 20;
  shot.tree = safe::parse(readText(dir + "/" + name + ".json"), rules).value_or(Json::Value());
  readPNG(dir + "/" + name + ".png", shot.screen);
  return shot;
}

std::vector<Json::Value> viewsOf(const Json::Value& tree) {
  std::vector<Json::Value> out;
  for (auto& n : nodesOf(tree)) out.push_back(std::move(n.view));
  return out;
}

Rect rectOf(const Json::Value& view, const char* field) { return rectFrom(view, field); }

Rect shownRect(const Json::Value& view) { return shownRectOf(view); }

std::vector<uint8_t> screenCrop(const Shot& shot, const Rect& r, int w, int h) {
  const double scale = shot.scale();
  std::vector<uint8_t> out;
  if (scale <= 0 || w <= 0 || h <= 0) return out;
  const double x0 = std::max(0.0, r.x * scale), y0 = std::max(0.0, r.y * scale);
  const double x1 = std::min(double(shot.screen.width), (r.x + r.w) * scale);
  const double y1 = std::min(double(shot.screen.height), (r.y + r.h) * scale);
  if (x1 - x0 < 1 || y1 - y0 < 1) return out;
  out.resize(size_t(w) * h * 3);
  for (int cy = 0; cy < h; ++cy)
    for (int cx = 0; cx < w; ++cx) {
      // The pixels whose centres fall in this cell, averaged.
      const int px0 = int(x0 + (x1 - x0) * cx / w), px1 = std::max(px0 + 1, int(x0 + (x1 - x0) * (cx + 1) / w));
      const int py0 = int(y0 + (y1 - y0) * cy / h), py1 = std::max(py0 + 1, int(y0 + (y1 - y0) * (cy + 1) / h));
      uint64_t sum[3] = {0, 0, 0};
      uint64_t n = 0;
      for (int y = py0; y < py1 && y < shot.screen.height; ++y)
        for (int x = px0; x < px1 && x < shot.screen.width; ++x) {
          const uint8_t* p = &shot.screen.rgb[(size_t(y) * shot.screen.width + x) * 3];
          for (int c = 0; c < 3; ++c) sum[c] += p[c];
          ++n;
        }
      for (int c = 0; c < 3; ++c) out[(size_t(cy) * w + cx) * 3 + c] = n ? uint8_t(sum[c] / n) : 0;
    }
  return out;
}

Failures loopAnswers(const Shot& shot, double limit) {
  const double waited = safe::number(shot.tree, "loopLatency").value_or(0);
  if (waited <= limit) return {};
  return {{"loop", fmt("the main loop did not answer for %.1f s (at most %.0f s)", waited, limit) + onPage(shot)}};
}

const std::vector<BusyPageLimit>& busyPageLimits() {
  static const std::vector<BusyPageLimit> limits = {
      // The call screens: a device operation that waits for an answer takes the busy panel down 10 s later at the
      // latest, whatever the device does.
      {"HVBellPushAlarmViewController", 10,
       "the door bell's call screen dismisses the busy panel of a device operation 10 s later at the latest"},
      {"HVIPCK7ViewController", 10,
       "the K7 call screen dismisses the busy panel of a device operation 10 s later at the latest"},
      // The alarm settings pages: every setting sent schedules the busy panel's dismissal 10 s after it.
      {"HVAlarmSettingViewController", 10, "an alarm setting's busy panel is dismissed 10 s after the send"},
      {"HVSecondAlarmSettingViewController", 10, "an alarm setting's busy panel is dismissed 10 s after the send"},
      {"HVIPCTurnAlarmSettingViewController", 10, "an alarm setting's busy panel is dismissed 10 s after the send"},
      {"HVSmartAlarmSettingViewController", 10, "an alarm setting's busy panel is dismissed 10 s after the send"},
      {"HVAlarmTimeViewController", 10, "the alarm plan's write is given up after 10 s, its busy panel with it"},
      {"HVIPCTurnAlarmTimeViewController", 10, "the alarm plan's write is given up after 10 s, its busy panel with it"},
      // The connect-library camera's picture settings give every change 10 s for the camera's answer.
      {"HVIPCTurnOtherViewController", 10, "a picture setting waits 10 s for the camera's answer"},
      // The settings hubs' connecting panel waits 10 s for the device's parameters; the hubs' other panels keep
      // the default bound.
      {"HVSettingViewController", 10, "the settings hub's connecting panel waits 10 s for the parameters",
       "device_connecting"},
      {"HVCSettingViewController", 10, "the cat-eye's settings hub's connecting panel waits 10 s for its parameters",
       "device_connecting"},
      // A gateway of the older family is logged in to behind a spinner with its own 10 s limit.
      {"DEMOHomeViewController", 10, "the older gateway's login spinner ends after 10 s with its time-out toast",
       "loginIng_gateWay"},
      // Talk: every start and stop of it puts up the busy panel and takes it down 10 s later at the latest, the
      // device's answer or none (a hold-to-talk from its release), on the live page and on the cat-eye's call.
      {"HVVideoViewController",
       10,
       "the live page's talk takes its busy panel down 10 s after the request at the latest",
       "",
       {"HVOperationView.104", "HVCatOperationView.chatBtn", "HVRealVideoLandToolBar.5",
        "HVCatRealVideoLandToolBar.5"}},
      {"HVSmartViewController",
       10,
       "the cat-eye call's talk requests take the busy panel down 10 s later at the latest",
       "",
       {"104"}},
  };
  return limits;
}

namespace {

// Whether a steps line taps or holds one of `controls` (an accessibility identifier or a tag), alone or with what
// follows it at once ("tapid 104 then back").
bool stepAsks(const std::string& step, const std::vector<std::string>& controls) {
  for (const char* verb : {"tapid ", "hold "})
    for (const auto& c : controls) {
      const std::string head = verb + c;
      if (step == head || step.rfind(head + " ", 0) == 0) return true;
    }
  return false;
}

}  // namespace

BusySight busySightOf(const Shot& shot) {
  BusySight sight;
  sight.time = shot.time();
  sight.page = onPage(shot);
  const std::string page = bareName(pageOf(shot));
  const std::string step = text(shot.tree, "step");
  const auto nodes = nodesOf(shot.tree);
  for (size_t n = 0; n < nodes.size(); ++n) {
    const Json::Value& v = nodes[n].view;
    const Json::Value& busy = safe::objectForKey(v, "busy");
    if (!busy.isObject() || !safe::boolean(busy, "blocksTouches").value_or(false)) continue;
    // One that a picture or a filled view covers whole neither shows nor keeps touches from what covers it.
    if (coveredByLater(nodes, n)) continue;
    double bound = std::min(15.0, safe::number(busy, "bound").value_or(15));
    double asked = std::numeric_limits<double>::infinity();
    if (safe::boolean(busy, "panel").value_or(false)) {
      // Its words: the first text it shows.
      std::string words;
      for (size_t k = n + 1; k < nodes.size() && isAncestor(nodes, int(n), int(k)) && words.empty(); ++k)
        words = text(nodes[k].view, "text");
      for (const auto& limit : busyPageLimits()) {
        if (limit.page != page || (!limit.textKey.empty() && words != NSLocalizedString(limit.textKey))) continue;
        if (limit.askedBy.empty())
          bound = std::min(bound, limit.seconds);
        else if (stepAsks(step, limit.askedBy))
          asked = std::min(asked, limit.seconds);
      }
    }
    sight.shown.push_back({safe::integer<int64_t>(v, "id").value_or(0), bound, nameOf(v), asked});
  }
  return sight;
}

namespace {

// What stays in view for longer than its bound across a run of shots: each item by its id, timed from the first
// shot of the current stretch that shows it (a shot without it ends the stretch); each item told once.
template <class Sight, class ItemsOf, class BoundOf, class Tell>
Failures heldTooLong(const std::deque<Sight>& sights, ItemsOf itemsOf, std::set<int64_t>* alreadyTold, BoundOf boundOf,
                     Tell tell) {
  Failures out;
  std::map<int64_t, double> since;
  std::set<int64_t> own;
  std::set<int64_t>& told = alreadyTold ? *alreadyTold : own;
  for (const auto& sight : sights) {
    std::map<int64_t, double> now;
    for (const auto& item : itemsOf(sight)) {
      const auto it = since.find(item.id);
      const double first = it != since.end() ? it->second : sight.time;
      now[item.id] = first;
      if (sight.time - first > boundOf(item) && told.insert(item.id).second)
        out.push_back(tell(sight, item, sight.time - first));
    }
    since = std::move(now);
  }
  return out;
}

}  // namespace

Failures busyGoneInTime(const std::deque<BusySight>& sights, std::set<int64_t>* alreadyTold) {
  Failures out;
  std::set<int64_t> own;
  std::set<int64_t>& told = alreadyTold ? *alreadyTold : own;
  // Each indicator by its id, timed from the first shot of its stretch (a shot without it ends the stretch); a
  // panel a step asked for keeps the bound it had there for as long as that page shows it.
  struct Stretch {
    double since = 0;
    double asked = std::numeric_limits<double>::infinity();
    std::string page;
  };
  std::map<int64_t, Stretch> open;
  for (const auto& sight : sights) {
    std::map<int64_t, Stretch> now;
    for (const auto& b : sight.shown) {
      const auto it = open.find(b.id);
      const Stretch stretch = it != open.end() ? it->second : Stretch{sight.time, b.askedBound, sight.page};
      now[b.id] = stretch;
      const double bound = stretch.page == sight.page ? std::min(b.bound, stretch.asked) : b.bound;
      const double held = sight.time - stretch.since;
      if (held > bound && told.insert(b.id).second)
        out.push_back({"busy", "a busy indicator " + b.name +
                                   fmt(" kept touches from the page for %.1f s (at most %.0f s)", held, bound) +
                                   sight.page});
    }
    open = std::move(now);
  }
  return out;
}

const std::vector<HeldAllowance>& heldAllowances() {
  static const std::vector<HeldAllowance> allowed = {
      // The stand-alone gateway's firmware page paces its progress dialog by its own timer and waits up to 300 s
      // at one step for the gateway's word, with no button on the dialog.
      {"HVOneSelfUpdateTableViewController", 330, "the gateway firmware's progress waits 300 s at one step"},
      // The relay camera's firmware upgrade ends on the storage page with its progress dialog up, saying the device
      // restarts (or, once the write goes on in the device, that it must not lose power): "the dialog stays up: it
      // has no buttons and is removed when the page is left".
      {"HVMemeryManagementViewController",
       std::numeric_limits<double>::infinity(),
       "the relay upgrade's end: the dialog stays up: it has no buttons and is removed when the page is left",
       {"updateSuccess_wait", "gateway_updateSystem_notOutage"}},
  };
  return allowed;
}

ReachSight reachSightOf(const Shot& shot) {
  ReachSight sight{shot.time(), onPage(shot), safe::integer<int64_t>(shot.tree, "reachable").value_or(1) > 0};
  const std::string bare = bareName(pageOf(shot));
  std::vector<Json::Value> views;
  for (const auto& a : heldAllowances()) {
    if (a.page != bare) continue;
    bool shows = a.showsKeys.empty();
    if (!shows && views.empty()) views = viewsOf(shot.tree);
    for (const auto& key : a.showsKeys) {
      const std::string words = NSLocalizedString(key);
      for (const auto& v : views) shows |= text(v, "text") == words && shownRect(v).area() > 0;
    }
    if (shows) sight.bound = a.seconds;
  }
  return sight;
}

Failures somethingToTap(const std::deque<ReachSight>& sights, bool* told, double bound) {
  if (sights.empty()) return {};
  // The stretch the sights end with: from the first shot after the last one that offered something to tap.
  size_t from = sights.size();
  while (from > 0 && !sights[from - 1].reachable) --from;
  bool own = false;
  bool& said = told ? *told : own;
  if (from == sights.size()) {
    said = false;
    return {};
  }
  const double held = sights.back().time - sights[from].time;
  if (bound <= 0) {
    // A page's longer wait holds only while the stretch shows that page alone.
    bound = sights[from].bound;
    for (size_t i = from; i < sights.size(); ++i) bound = std::min(bound, sights[i].bound);
  }
  if (held <= bound || said) return {};
  said = true;
  return {{"held",
           fmt("nothing on the screen could be tapped for %.0f s (at most %.0f s)", held, bound) + sights.back().page}};
}

Failures busyGoneInTime(const std::vector<Shot>& shots, std::set<int64_t>* alreadyTold) {
  std::deque<BusySight> sights;
  for (const auto& shot : shots) sights.push_back(busySightOf(shot));
  return busyGoneInTime(sights, alreadyTold);
}

namespace {
constexpr int kCropW = 96, kCropH = 54;

constexpr int kCells = 6;  // the crop is judged in kCells x kCells parts

// The largest mean difference of one part of two crops of kCropW x kCropH: a picture that moves in one corner
// alone (a clock in a still scene, the rest under a pop-up) moves as much as one that moves everywhere.
double largestPartDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.size() != size_t(kCropW) * kCropH * 3) return 1e9;
  double largest = 0;
  for (int py = 0; py < kCells; ++py)
    for (int px = 0; px < kCells; ++px) {
      uint64_t sum = 0, n = 0;
      for (int y = kCropH * py / kCells; y < kCropH * (py + 1) / kCells; ++y)
        for (int x = kCropW * px / kCells; x < kCropW * (px + 1) / kCells; ++x)
          for (int c = 0; c < 3; ++c, ++n) {
            const size_t i = (size_t(y) * kCropW + x) * 3 + c;
            sum += uint64_t(std::abs(int(a[i]) - int(b[i])));
          }
      if (n) largest = std::max(largest, double(sum) / double(n));
    }
  return largest;
}
}  // namespace

const std::vector<VideoCoverAllowance>& videoCoverAllowances() {
  static const std::vector<VideoCoverAllowance> allowed = {
      // A camera's privacy mask: while it is on, the tile lays its black cover, with the mask's picture, over the
      // whole picture, whatever the device still sends.
      {"HVVideoViewController", "privacyHide_video_bg",
       "the privacy mask's cover lies over the picture while it is on"},
  };
  return allowed;
}

namespace {
// Whether a cover the page lays out on purpose (videoCoverAllowances) lies over all of video view `i`: a view
// painted later in its window, none of its own, that fills all of it and holds a view showing the cover's picture.
bool underAllowedCover(const std::vector<Node>& nodes, size_t i, const std::string& page) {
  const Rect where = shownRectOf(nodes[i].view);
  for (const auto& a : videoCoverAllowances()) {
    if (!a.page.empty() && a.page != page) continue;
    for (size_t j = i + 1; j < nodes.size(); ++j) {
      const Json::Value& v = nodes[j].view;
      if (nodes[j].window != nodes[i].window || isAncestor(nodes, int(i), int(j)) ||
          !safe::boolean(v, "filled").value_or(false) || !holds(shownRectOf(v), where, 0.5))
        continue;
      for (size_t k = j + 1; k < nodes.size() && isAncestor(nodes, int(j), int(k)); ++k)
        if (safe::text(nodes[k].view, "image").value_or("") == a.picture) return true;
    }
  }
  return false;
}

// Whether a pop-up the person opened (one of the shot's open pop-ups, shown and in the window) paints over all of
// video view `i` with views of its own painted after the video, one or several together: a drop-down calendar's
// header and day grid over the live picture. The person looks at the pop-up there; a still picture left over the
// video is no pop-up and is still judged.
bool underOpenPopup(const std::vector<Node>& nodes, size_t i, const Json::Value& tree) {
  std::set<int64_t> open;
  for (const auto& p : safe::elements(safe::objectForKey(tree, "popups")))
    if (!safe::boolean(p, "hidden").value_or(false) && safe::boolean(p, "inWindow").value_or(true))
      open.insert(safe::integer<int64_t>(p, "id").value_or(0));
  if (open.empty()) return false;
  const Rect where = shownRectOf(nodes[i].view);
  if (where.area() <= 0) return false;
  // The filled views painted after the video that lie in an open pop-up (or are one), by pop-up.
  std::map<int64_t, std::vector<Rect>> painted;
  for (size_t j = i + 1; j < nodes.size(); ++j) {
    const Json::Value& v = nodes[j].view;
    if (nodes[j].window != nodes[i].window || isAncestor(nodes, int(i), int(j)) ||
        !safe::boolean(v, "filled").value_or(false))
      continue;
    for (int k = int(j); k >= 0; k = nodes[size_t(k)].parent)
      if (const int64_t id = safe::integer<int64_t>(nodes[size_t(k)].view, "id").value_or(0); open.count(id)) {
        painted[id].push_back(shownRectOf(v));
        break;
      }
  }
  // All of the video is under them: every point of a fine grid over it lies in one of one pop-up's views.
  constexpr int kGrid = 16;
  for (const auto& [id, rects] : painted) {
    bool all = true;
    for (int gy = 0; gy < kGrid && all; ++gy)
      for (int gx = 0; gx < kGrid && all; ++gx) {
        const double x = where.x + where.w * (gx + 0.5) / kGrid, y = where.y + where.h * (gy + 0.5) / kGrid;
        all = std::any_of(rects.begin(), rects.end(), [&](const Rect& r) {
          return x >= r.x - 0.5 && x <= r.x + r.w + 0.5 && y >= r.y - 0.5 && y <= r.y + r.h + 0.5;
        });
      }
    if (all) return true;
  }
  return false;
}
}  // namespace

Failures videoMovesOnScreen(const Shot& earlier, const Shot& later, double minSeconds) {
  Failures out;
  if (later.time() - earlier.time() < minSeconds || earlier.screen.empty() || later.screen.empty()) return out;
  std::map<int64_t, Json::Value> before;
  for (const auto& v : viewsOf(earlier.tree))
    if (safe::objectForKey(v, "frames").isNumeric()) before[safe::integer<int64_t>(v, "id").value_or(0)] = v;
  // A video behind a known pop-up's dimmer is the page behind the pop-up: a person does not watch it there.
  const auto nodes = nodesOf(later.tree);
  const std::vector<bool> behind = behindKnownDimmer(nodes, later.tree);
  for (size_t n = 0; n < nodes.size(); ++n) {
    const Json::Value& v = nodes[n].view;
    const int64_t id = safe::integer<int64_t>(v, "id").value_or(0);
    auto it = before.find(id);
    if (it == before.end() || !safe::objectForKey(v, "frames").isNumeric() || behind[n] ||
        underAllowedCover(nodes, n, pageOf(later)) || underOpenPopup(nodes, n, later.tree))
      continue;
    const Json::Value& was = it->second;
    // Given new pictures in between: the view says it plays.
    if (safe::integer<int64_t>(v, "frames").value_or(0) <= safe::integer<int64_t>(was, "frames").value_or(0)) continue;
    const Rect r = shownRect(v), r0 = shownRect(was);
    if (r.area() < 100 || std::fabs(r.x - r0.x) > 0.5 || std::fabs(r.y - r0.y) > 0.5 || std::fabs(r.w - r0.w) > 0.5 ||
        std::fabs(r.h - r0.h) > 0.5)
      continue;
    const double moved =
        largestPartDifference(screenCrop(earlier, r, kCropW, kCropH), screenCrop(later, r, kCropW, kCropH));
    if (moved < 1.0)
      out.push_back({"video", "the video view " + nameOf(v) + " at " + rectText(r) +
                                  fmt(" was given %.0f pictures in %.1f s, yet the screen there did not change "
                                      "(difference %.2f)",
                                      double(safe::integer<int64_t>(v, "frames").value_or(0) -
                                             safe::integer<int64_t>(was, "frames").value_or(0)),
                                      later.time() - earlier.time(), moved) +
                                  onPage(later)});
  }
  return out;
}

const std::vector<BarAllowance>& barAllowances() {
  static const std::vector<BarAllowance> allowed = {
      // The personal centre draws its own header and hides the navigation bar while it is shown.
      {"HVPersionViewController", "the personal centre hides the navigation bar while it is shown"},
  };
  return allowed;
}

const std::vector<BarAllowance>& tabBarAllowances() {
  static const std::vector<BarAllowance> allowed = {
      // The store tab's page is made to hide the bottom bar: the storefront takes the whole screen, and its back
      // button leads to the tab chosen before it.
      {"HVStoreViewController", "the store tab's page hides the tab bar and goes back to the tab chosen before"},
  };
  return allowed;
}

Failures barsAtTabRoot(const Shot& shot) {
  const Json::Value& page = safe::objectForKey(shot.tree, "page");
  Failures out;
  const double height = safe::number(safe::objectForKey(shot.tree, "screen"), "height").value_or(0);
  const Rect nav = rectOf(page, "navigationBar"), tabs = rectOf(page, "tabBar");
  if (!safe::boolean(page, "tabRoot").value_or(false)) {
    // A pushed page that keeps a bar shows it where it belongs, with something in the navigation bar.
    if (nav.area() > 0 && nav.y > 30)
      out.push_back({"bars", "the page's navigation bar lies away from the top at " + rectText(nav) + onPage(shot)});
    else if (nav.area() > 0 && safe::integer<int>(page, "navigationBarItems").value_or(1) == 0)
      out.push_back({"bars", "the page shows an empty navigation bar (no title, no button)" + onPage(shot)});
    if (tabs.area() > 0 && std::fabs(tabs.y + tabs.h - height) > 1)
      out.push_back({"bars", "the page's tab bar lies away from the bottom at " + rectText(tabs) + onPage(shot)});
    return out;
  }
  const bool ownBar = std::any_of(barAllowances().begin(), barAllowances().end(),
                                  [&](const BarAllowance& a) { return a.controller == pageOf(shot); });
  if (!ownBar && (nav.area() <= 0 || nav.y > 30))
    out.push_back({"bars", "the root page of a tab shows no navigation bar at the top" + onPage(shot)});
  else if (!ownBar && safe::integer<int>(page, "navigationBarItems").value_or(1) == 0)
    out.push_back(
        {"bars", "the root page of a tab shows an empty navigation bar (no title, no button)" + onPage(shot)});
  const bool ownScreen = std::any_of(tabBarAllowances().begin(), tabBarAllowances().end(),
                                     [&](const BarAllowance& a) { return a.controller == pageOf(shot); });
  if (!ownScreen && (tabs.area() <= 0 || std::fabs(tabs.y + tabs.h - height) > 1))
    out.push_back({"bars", "the root page of a tab shows no tab bar at the bottom" + onPage(shot)});
  return out;
}

Failures portraitPage(const Shot& shot) {
  const Json::Value& page = safe::objectForKey(shot.tree, "page");
  if (!safe::boolean(page, "portraitOnly").value_or(false)) return {};
  const std::string o = text(shot.tree, "orientation");
  if (o.empty() || o == "portrait") return {};
  return {{"portrait", "a page that supports portrait alone shows in " + o + onPage(shot)}};
}

Failures popupsOnScreen(const Shot& shot) {
  Failures out;
  for (const auto& p : safe::elements(safe::objectForKey(shot.tree, "popups"))) {
    if (safe::boolean(p, "hidden").value_or(false))
      out.push_back({"popup", nameOf(p) + " says it is open, yet it is hidden" + onPage(shot)});
    else if (!safe::boolean(p, "inWindow").value_or(true))
      out.push_back({"popup", nameOf(p) + " says it is open, yet it lies " +
                                  (safe::boolean(p, "whole").value_or(false) ? "partly " : "") +
                                  "outside the window at " + rectText(rectOf(p, "frame")) + onPage(shot)});
  }
  return out;
}

Failures rawKeys(const Shot& shot, const std::map<std::string, std::string>& table,
                 const std::set<std::string>& missing) {
  Failures out;
  std::set<std::string> told;
  for (const auto& v : viewsOf(shot.tree)) {
    const std::string t = text(v, "text");
    if (t.empty() || shownRect(v).area() <= 0 || told.count(t)) continue;
    auto it = table.find(t);
    if ((it != table.end() && it->second != t) || missing.count(t)) {
      told.insert(t);
      out.push_back({"rawKey", "the string-table key \"" + t + "\" shows as itself in " + nameOf(v) + onPage(shot)});
    }
  }
  return out;
}

Failures diagnosticTexts(const Shot& shot, const std::map<std::string, std::string>& table) {
  if (safe::boolean(shot.tree, "debug").value_or(false)) return {};
  Failures out;
  const bool english = text(shot.tree, "language").empty() || text(shot.tree, "language") == "en";
  std::set<std::string> diagnostic;
  for (const auto& key : diagnosticKeys()) {
    auto it = table.find(key);
    diagnostic.insert(it == table.end() ? key : it->second);
  }
  for (const auto& v : viewsOf(shot.tree)) {
    const std::string t = text(v, "text");
    if (t.empty() || shownRect(v).area() <= 0) continue;
    const char* why = looksLikeRecord(t)    ? "a dump of a record"
                      : diagnostic.count(t) ? "a diagnostic note"
                      : english && hasCjk(t) && table.find(t) == table.end() && !fixedChineseTexts().count(t)
                          ? "a developer's note in Chinese"
                          : nullptr;
    if (why)
      out.push_back(
          {"diagnostic", std::string(why) + " shows without the diagnostics on: " + nameOf(v) + onPage(shot)});
  }
  return out;
}

const std::vector<CutAllowance>& cutAllowances() {
  static const std::vector<CutAllowance> allowed = {
      // A video tile's status label is one line cut in the middle, so a long address keeps both its ends.
      {"HVVideoView", "middle", "", "", "the video tile's status label is one line cut in the middle"},
      // A tile's connecting ring, re-sized with its tile, takes the size of a short sample text rather than of its
      // message: a longer message is cut in its box.
      {"LSProgressHUD", "", "", "", "a re-sized tile's ring box is as wide as its sample text", "HVVideoView"},
      // After a "reloadData" the personal centre's header shows the account, a line break and the nickname in its
      // one-line name label, until the page next appears and puts the nickname back.
      {"", "", "HVPersionViewController", "\n", "the personal centre's name is two lines kept in one after a reload"},
      // The ring page's reply panel gives each preset's name one line of a fixed width, cut at its end.
      {"replyTableView", "", "HVBellPushAlarmViewController", "", "the reply panel's names are one line each"},
      // Its "more" panel gives each day/night choice a button of a fixed width; a longer title is cut in its middle.
      {"moreDetailView", "middle", "HVBellPushAlarmViewController", "",
       "the ring page's more panel's choices are buttons of one fixed width"},
  };
  return allowed;
}

Failures cutLabels(const Shot& shot) {
  Failures out;
  const auto nodes = nodesOf(shot.tree);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Json::Value& v = nodes[i].view;
    if (!safe::boolean(v, "truncated").value_or(false) || shownRect(v).area() <= 0) continue;
    bool allowed = false;
    const std::string page = pageOf(shot);
    for (const auto& a : cutAllowances()) {
      if (!a.lineBreak.empty() && text(v, "lineBreak") != a.lineBreak) continue;
      if (!a.page.empty() && a.page != page) continue;
      if (!a.textHolds.empty() && text(v, "text").find(a.textHolds) == std::string::npos) continue;
      const auto is = [&](int p, const std::string& what) {
        return text(nodes[size_t(p)].view, "type") == what || text(nodes[size_t(p)].view, "class") == what ||
               text(nodes[size_t(p)].view, "accessibilityIdentifier") == what;
      };
      const auto within = [&](int from) {
        if (a.withinType.empty()) return true;
        for (int p = from; p >= 0; p = nodes[size_t(p)].parent)
          if (is(p, a.withinType)) return true;
        return false;
      };
      allowed |= a.insideType.empty() && within(nodes[i].parent);
      for (int p = nodes[i].parent; p >= 0 && !allowed; p = nodes[size_t(p)].parent)
        allowed = is(p, a.insideType) && within(nodes[size_t(p)].parent);
    }
    if (!allowed) out.push_back({"cutLabel", "the label " + nameOf(v) + " cuts its text short" + onPage(shot)});
  }
  return out;
}

Failures smallTexts(const Shot& shot) {
  Failures out;
  for (const auto& v : viewsOf(shot.tree)) {
    const auto size = safe::number(v, "fontSize");
    if (!size || *size >= kSmallestTextPoints - 0.01 || text(v, "text").empty() || shownRect(v).area() <= 0) continue;
    const Rect r = rectOf(v, "textFrame").area() > 0 ? rectOf(v, "textFrame") : shownRect(v);
    out.push_back({"smallText", "the text " + nameOf(v) +
                                    fmt(" is drawn at %.1f points (at least %.0f)", *size, kSmallestTextPoints) +
                                    " at " + rectText(r) + onPage(shot)});
  }
  return out;
}

Failures textOverPictures(const Shot& shot) {
  Failures out;
  const auto nodes = nodesOf(shot.tree);
  std::vector<size_t> texts, pictures;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Json::Value& v = nodes[i].view;
    if (!text(v, "text").empty() && rectOf(v, "textFrame").area() > 0) texts.push_back(i);
    if (text(v, "draws") == "image" && rectOf(v, "pictureFrame").area() > 0) pictures.push_back(i);
  }
  const std::vector<bool> behind = behindBackdrop(nodes, shot.tree);
  for (size_t t : texts) {
    const Json::Value& tv = nodes[t].view;
    if (behind[t]) continue;
    const Rect tr = overlap(rectOf(tv, "textFrame"), shownRect(tv));
    if (tr.area() <= 0) continue;
    for (size_t p : pictures) {
      const Json::Value& pv = nodes[p].view;
      if (behind[p] || nodes[t].window != nodes[p].window || related(nodes, int(t), int(p)) || !moveTogether(tv, pv))
        continue;
      const Rect pr = rectOf(pv, "pictureFrame");
      const Rect o = overlap(tr, pr);
      // A text the picture holds whole is the picture's own (a badge on its dot, a title on a background); one
      // with a backing of its own between them lies on that, not on the picture.
      if (o.w < 2 || o.h < 2 || holds(pr, tr) || backedBetween(nodes, std::min(t, p), std::max(t, p), o) ||
          (p < t && onIndicatorsBox(nodes, int(t), int(p))))
        continue;
      out.push_back({"textOverPicture", "the text " + nameOf(tv) + " at " + rectText(tr) +
                                            (p < t ? " lies over " : " lies under ") + "the picture of " + nameOf(pv) +
                                            " at " + rectText(pr) + onPage(shot)});
    }
  }
  return out;
}

namespace {
// What a playback page's slider lies over at the seam of its video and its tool bar: the video's tile and the bar's
// buttons.
std::vector<std::string> playbackSeam() {
  return {"HVVideoView", "btnPause", "btnTalk", "btnCapture", "btnRecVideo", "btnFullScreen"};
}
}  // namespace

const std::vector<OverlapAllowance>& overlapAllowances() {
  static const std::vector<OverlapAllowance> allowed = {
      // The live page's round pads lay their buttons out as rectangles that meet in the pad's corners.
      {"", "HVOperationView", "", "", "the camera's round pad: its four arc buttons' rectangles meet in its corners"},
      {"", "HVCatOperationView", "", "", "the cat-eye's round pad: its arc buttons' rectangles meet in its corners"},
      {"", "HVPTZView", "", "", "the pan-tilt pad: its four arrows' rectangles meet in its corners"},
      // The playback pages' progress sliders ride the seam of the video and the tool bar under it: 10 points over
      // the video and 20 over the bar on the card playback page, 15 and 15 on the camera playback page. Only the
      // video's tile and the bar's buttons lie under them so.
      {"HVPlayBackViewController", "", "", "sliderPlay", "the playback slider rides the seam of the video and its bar",
       "", playbackSeam()},
      {"HVIPCPlayBackViewController", "", "UISlider", "", "the playback slider rides the seam of the video and its bar",
       "", playbackSeam()},
      // The gateway switch page's rows keep a transparent button beneath each switch, its touch area.
      {"HVSwitchProductManagerTableViewController", "", "HVSwitch", "",
       "a switch row's transparent button lies beneath its switch as its touch area"},
      // The door-bell page's two full-screen buttons, the tool row's and the picture's, do one thing.
      {"HVDoorbellViewController", "", "", "imageChangeLandBtn",
       "the door bell's two full-screen buttons do one thing"},
      // An own fisheye camera's view-point markers stay shown over its tile when the connection fails (they open
      // the other cameras), and the tile's retry text spans the tile's width across its middle.
      {"HVVideoViewController", "", "HVDragView", "connectInfoTV",
       "a fisheye view point lies on its tile's full-width retry text"},
      // The camera playback page's landscape column stands centred on the screen's height with its snapshot
      // button in its middle row, and a snapshot's thumbnail shrinks to mid-height beside it: both lie on the
      // tile's full-width text across its middle.
      {"HVIPCPlayBackViewController", "", "", "connectInfoTV",
       "the landscape snapshot button lies on its tile's full-width text", "btn-playback-land-capture-new-n"},
      {"HVIPCPlayBackViewController", "", "", "connectInfoTV",
       "the landscape snapshot's thumbnail lies on its tile's full-width text", "captureThumbnail"},
      // The card playback page lays out its landscape column and its snapshot's thumbnail the same way.
      {"HVPlayBackViewController", "", "", "connectInfoTV",
       "the landscape snapshot button lies on its tile's full-width text", "btn-playback-land-capture-new-n"},
      {"HVPlayBackViewController", "", "", "connectInfoTV",
       "the landscape snapshot's thumbnail lies on its tile's full-width text", "captureThumbnail"},
  };

  return allowed;
}

Failures overlappingControls(const Shot& shot) {
  Failures out;
  const auto nodes = nodesOf(shot.tree);
  std::vector<size_t> taps;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (safe::boolean(nodes[i].view, "tappable").value_or(false) && shownRect(nodes[i].view).area() > 0)
      taps.push_back(i);
  const std::vector<bool> behind = behindBackdrop(nodes, shot.tree);
  const std::string page = pageOf(shot);
  for (size_t a = 0; a < taps.size(); ++a)
    for (size_t b = a + 1; b < taps.size(); ++b) {
      const size_t i = taps[a], j = taps[b];
      const Json::Value &vi = nodes[i].view, &vj = nodes[j].view;
      if (behind[i] || behind[j] || nodes[i].window != nodes[j].window || related(nodes, int(i), int(j)) ||
          !moveTogether(vi, vj))
        continue;
      const bool allowed = std::any_of(overlapAllowances().begin(), overlapAllowances().end(), [&](const auto& al) {
        if (!al.page.empty() && al.page != page) return false;
        if (!al.insideType.empty()) return bothInside(nodes, int(i), int(j), al.insideType);
        const auto ofClass = [&](const Json::Value& v) { return text(v, "class") == al.cls; };
        const auto named = [&](const Json::Value& v) { return text(v, "accessibilityIdentifier") == al.identifier; };
        const auto isOther = [&](const Json::Value& v) {
          return text(v, "accessibilityIdentifier") == al.other || text(v, "image") == al.other;
        };
        const auto amongOthers = [&](const Json::Value& v) {
          for (const auto& o : al.others)
            if (text(v, "accessibilityIdentifier") == o || text(v, "image") == o || text(v, "class") == o ||
                text(v, "type") == o)
              return true;
          return false;
        };
        if (!al.others.empty()) {
          const auto first = [&](const Json::Value& v) { return al.cls.empty() ? named(v) : ofClass(v); };
          return (first(vi) && amongOthers(vj)) || (first(vj) && amongOthers(vi));
        }
        if (!al.other.empty()) return (named(vi) && isOther(vj)) || (named(vj) && isOther(vi));
        if (!al.cls.empty() && !al.identifier.empty()) return (ofClass(vi) && named(vj)) || (ofClass(vj) && named(vi));
        if (!al.cls.empty()) return ofClass(vi) || ofClass(vj);
        return named(vi) || named(vj);
      });
      if (allowed) continue;
      const Rect ri = shownRect(vi), rj = shownRect(vj);
      const Rect o = overlap(ri, rj);
      if (o.w < 2 || o.h < 2) continue;
      // One on the other as a button on a tappable backdrop is a design; the same place twice is not. Where a
      // background or picture lies between them the earlier one is covered there.
      const bool same = holds(ri, rj) && holds(rj, ri);
      if (!same && (holds(ri, rj) || holds(rj, ri))) continue;
      if (backedBetween(nodes, i, j, o)) continue;
      out.push_back({"overlap", "the tappable views " + nameOf(vi) + " at " + rectText(ri) + " and " + nameOf(vj) +
                                    " at " + rectText(rj) + " overlap" + onPage(shot)});
    }
  return out;
}

Failures stayedOnLoopback(const Shot& shot) {
  Failures out;
  for (const auto& p : safe::elements(safe::objectForKey(shot.tree, "offLoopback")))
    out.push_back({"network", "traffic left loopback: " + safe::text(p).value_or("?") + onPage(shot)});
  return out;
}

bool exitThreadAllowed(const std::string& name) {
  // The graphics library's own workers ("llvmpipe-3", "prog:disk$0") are none of the program's.
  if (name.rfind("llvmpipe-", 0) == 0 || name.find(':') != std::string::npos) return true;
  // The web engine's thread (`tv-web`) and the threads serving its context are ended before main returns; what
  // stays is process-long and no call of the engine or GLib ends it (names cut to 15 characters): GLib's workers,
  // the engine's memory pressure monitor and a helper it started from tv-web (renamed once tv-web is joined).
  static const std::set<std::string> web = {"gmain",        "gdbus",        "PressureMonitor",
                                            "pool-spawner", "dconf worker", "wpe-engine"};
  return web.count(name) > 0;
}

Failures processEnd(int exitCode, const std::string& printed) {
  Failures out;
  const struct {
    const char* mark;
    const char* what;
  } reports[] = {
      {"ERROR: AddressSanitizer", "an AddressSanitizer report"},
      {"ERROR: LeakSanitizer", "a LeakSanitizer report"},
      {"WARNING: ThreadSanitizer", "a ThreadSanitizer report"},
      {"runtime error:", "an UndefinedBehaviorSanitizer report"},
      {"terminate called", "an uncaught exception"},
  };
  for (const auto& r : reports) {
    const size_t at = printed.find(r.mark);
    if (at == std::string::npos) continue;
    const size_t end = printed.find('\n', at);
    out.push_back({"process", std::string(r.what) + ": " + printed.substr(at, std::min<size_t>(end - at, 300))});
  }
  // The demo program names the threads still running once it has released everything ("threads at exit none").
  const std::string mark = "threads at exit ";
  for (size_t at = printed.find(mark); at != std::string::npos; at = printed.find(mark, at + 1)) {
    const size_t end = printed.find('\n', at);
    const std::string names =
        printed.substr(at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size());
    std::string ours;
    std::istringstream list(names);
    for (std::string name; std::getline(list, name, ',');) {
      name.erase(0, name.find_first_not_of(' '));
      if (name.empty() || name == "none" || exitThreadAllowed(name)) continue;
      ours += (ours.empty() ? "" : ", ") + name;
    }
    if (!ours.empty()) out.push_back({"process", "threads of its own left at exit: " + ours});
  }
  if (exitCode == 124)
    out.push_back({"process", "the program did not end within its time limit"});
  else if (exitCode >= 128)
    out.push_back({"process", "the program ended by signal " + std::to_string(exitCode - 128)});
  else if (exitCode != 0 && out.empty())
    out.push_back({"process", "the program ended with status " + std::to_string(exitCode)});
  return out;
}

namespace {

// The index of the front page's own view in `nodes` (-1 when the tree does not name it or it does not show).
int pageViewIndex(const std::vector<Node>& nodes, const Json::Value& tree) {
  const auto id = safe::integer<int64_t>(safe::objectForKey(tree, "page"), "view");
  if (!id) return -1;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (safe::integer<int64_t>(nodes[i].view, "id").value_or(-1) == *id) return int(i);
  return -1;
}

Rect windowRect(const Json::Value& tree) {
  const Json::Value& screen = safe::objectForKey(tree, "screen");
  return {0, 0, safe::number(screen, "width").value_or(0), safe::number(screen, "height").value_or(0)};
}

bool landscape(const Json::Value& tree) { return text(tree, "orientation").rfind("landscape", 0) == 0; }

}  // namespace

Failures pageControlsInWindow(const Shot& shot) {
  const auto nodes = nodesOf(shot.tree);
  const int page = pageViewIndex(nodes, shot.tree);
  const Rect window = windowRect(shot.tree);
  if (page < 0 || window.area() <= 0) return {};
  Failures out;
  for (size_t i = size_t(page) + 1; i < nodes.size() && isAncestor(nodes, page, int(i)); ++i) {
    const Json::Value& v = nodes[i].view;
    const Rect r = rectOf(v, "frame");
    if (!safe::boolean(v, "tappable").value_or(false) || r.area() <= 0 || holds(window, r)) continue;
    if (safe::hasKey(v, "scroller")) continue;
    // A panel wholly outside the window is parked there until it slides in.
    bool parked = false;
    for (int p = nodes[i].parent; p > page && !parked; p = nodes[size_t(p)].parent)
      parked = overlap(rectOf(nodes[size_t(p)].view, "frame"), window).area() <= 0;
    if (parked) continue;
    out.push_back({"controlsInWindow", "the page's control " + nameOf(v) + " at " + rectText(r) +
                                           " lies outside the window " + rectText(window) + " in " +
                                           text(shot.tree, "orientation") + onPage(shot)});
  }
  return out;
}

Failures landscapeLayout(const Shot& shot) {
  if (!landscape(shot.tree)) return {};
  const auto nodes = nodesOf(shot.tree);
  const int page = pageViewIndex(nodes, shot.tree);
  const Rect window = windowRect(shot.tree);
  if (page < 0 || window.w <= window.h) return {};
  // The portrait screen is as wide as the turned one is high, and as high as it is wide: a portrait layout kept
  // lies in the left part and reaches below the turned screen.
  const double portraitWidth = window.h;
  int own = 0;
  double right = 0, bottom = 0;
  for (size_t i = size_t(page) + 1; i < nodes.size() && isAncestor(nodes, page, int(i)); ++i) {
    const Json::Value& v = nodes[i].view;
    const Rect r = rectOf(v, "frame");
    const bool seen = !text(v, "text").empty() || safe::hasKey(v, "draws") ||
                      safe::boolean(v, "filled").value_or(false) || safe::boolean(v, "tappable").value_or(false);
    if (!seen || r.area() <= 0 || safe::hasKey(v, "scroller")) continue;
    bottom = std::max(bottom, r.y + r.h);
    if (r.w >= 0.9 * window.w) continue;
    ++own;
    right = std::max(right, r.x + r.w);
  }
  if (own < 2 || right > portraitWidth + 1 || bottom <= window.h + 1) return {};
  return {{"landscapeLayout", "the page shows in " + text(shot.tree, "orientation") +
                                  fmt(" laid out for portrait: its %.0f views but the stretched ones lie in the "
                                      "left %.0f points of the %.0f,",
                                      own, right, window.w) +
                                  fmt(" reaching down to %.0f of %.0f", bottom, window.h) + onPage(shot)}};
}

const std::vector<std::string>& callPages() {
  static const std::vector<std::string> pages = {"HVBellPushAlarmViewController", "HVSmartViewController",
                                                 "HVIPCK7ViewController"};
  return pages;
}

namespace {
// Whether the view lies in a busy indicator or toast (it draws its own box over whatever is in front).
bool inIndicator(const std::vector<Node>& nodes, size_t i) {
  for (int p = int(i); p >= 0; p = nodes[size_t(p)].parent)
    if (safe::hasKey(nodes[size_t(p)].view, "busy")) return true;
  return false;
}
}  // namespace

Failures nothingOverCallPage(const Shot& shot, CallCover* state) {
  const std::string front = bareName(pageOf(shot));
  if (std::find(callPages().begin(), callPages().end(), front) == callPages().end()) {
    if (state) *state = CallCover();
    return {};
  }
  const auto nodes = nodesOf(shot.tree);
  const int page = pageViewIndex(nodes, shot.tree);
  if (page < 0) return {};
  const int64_t pageId = safe::integer<int64_t>(nodes[size_t(page)].view, "id").value_or(0);
  const bool first = state && state->page != pageId;
  if (first) *state = CallCover{pageId, {}};
  const Rect where = overlap(shownRect(nodes[size_t(page)].view), windowRect(shot.tree));
  Failures out;
  std::set<int> told;
  for (size_t i = size_t(page) + 1; i < nodes.size(); ++i) {
    if (isAncestor(nodes, page, int(i)) || inIndicator(nodes, i)) continue;
    const Json::Value& v = nodes[i].view;
    // Only what a person sees or touches there: a text, a picture, a fill or a control.
    const bool seen = !text(v, "text").empty() || safe::hasKey(v, "draws") ||
                      safe::boolean(v, "filled").value_or(false) || safe::boolean(v, "tappable").value_or(false);
    const Rect o = overlap(shownRect(v), where);
    if (!seen || o.w < 2 || o.h < 2) continue;
    // Its own parts are told as one: the outermost view over the page.
    bool partOfTold = false;
    for (int p = nodes[i].parent; p >= 0 && !partOfTold; p = nodes[size_t(p)].parent) partOfTold = told.count(p) > 0;
    told.insert(int(i));
    if (partOfTold) continue;
    const int64_t id = safe::integer<int64_t>(v, "id").value_or(0);
    if (first) state->before.insert(id);
    if (state && !state->before.count(id)) continue;  // the call page's own, opened after it showed
    out.push_back({"overCall", nameOf(v) + " at " + rectText(shownRect(v)) + " lies over the call page" + onPage(shot) +
                                   ", put there by no part of it"});
  }
  return out;
}

const std::vector<CallHangUp>& callHangUps() {
  static const std::vector<CallHangUp> hangUps = {
      {"HVBellPushAlarmViewController", "closeBellButton", 0},
      {"HVSmartViewController", "", 103},
      {"HVIPCK7ViewController", "rightRightBtn", 0},
  };
  return hangUps;
}

namespace {
// Whether the screen where a view lies is black: every part of it dark (no picture drawn there at all).
bool blackOnScreen(const Shot& shot, const Rect& r) {
  const std::vector<uint8_t> crop = screenCrop(shot, r, 16, 9);
  if (crop.empty()) return false;  // no screen to tell by
  return std::all_of(crop.begin(), crop.end(), [](uint8_t c) { return c <= 20; });
}

// Whether view `i` shows over `r` what a person sees there: one of its views that fills, draws or writes (its card,
// its box, its text) lies over it, or, where it paints nothing of that kind, the view itself (a spinner's ring).
bool liesOver(const std::vector<Node>& nodes, size_t i, const Rect& r) {
  bool paints = false;
  for (size_t k = i; k < nodes.size() && (k == i || isAncestor(nodes, int(i), int(k))); ++k) {
    const Json::Value& v = nodes[k].view;
    if (!safe::boolean(v, "filled").value_or(false) && !safe::hasKey(v, "draws") && text(v, "text").empty()) continue;
    paints = true;
    if (overlap(shownRect(v), r).area() > 0) return true;
  }
  return !paints && overlap(shownRect(nodes[i].view), r).area() > 0;
}

// Whether something that says why a call shows no picture lies over `r`, where its picture is (or, with no video
// view, the middle of the page): a busy indicator or a toast, an open pop-up.
bool whyLiesOver(const std::vector<Node>& nodes, const Json::Value& tree, const Rect& r) {
  std::set<int64_t> open;
  for (const auto& p : safe::elements(safe::objectForKey(tree, "popups")))
    if (!safe::boolean(p, "hidden").value_or(false)) open.insert(safe::integer<int64_t>(p, "id").value_or(0));
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Json::Value& v = nodes[i].view;
    if ((safe::hasKey(v, "busy") || open.count(safe::integer<int64_t>(v, "id").value_or(0))) && liesOver(nodes, i, r))
      return true;
  }
  return false;
}
}  // namespace

CallSight callSightOf(const Shot& shot, const std::set<std::string>& statusTexts) {
  CallSight sight;
  sight.time = shot.time();
  sight.page = onPage(shot);
  const std::string page = bareName(pageOf(shot));
  const auto hangUp =
      std::find_if(callHangUps().begin(), callHangUps().end(), [&](const CallHangUp& h) { return h.page == page; });
  if (hangUp == callHangUps().end()) return sight;
  const auto nodes = nodesOf(shot.tree);
  const int pageView = pageViewIndex(nodes, shot.tree);
  if (pageView < 0) return sight;
  // The page behind a pop-up's or a busy panel's dimmer says why there is no picture.
  if (behindKnownDimmer(nodes, shot.tree)[size_t(pageView)]) return sight;
  bool running = false;
  for (size_t i = size_t(pageView) + 1; i < nodes.size() && isAncestor(nodes, pageView, int(i)); ++i) {
    const Json::Value& v = nodes[i].view;
    const bool isHangUp = hangUp->identifier.empty() ? safe::integer<int64_t>(v, "tag").value_or(0) == hangUp->tag
                                                     : text(v, "accessibilityIdentifier") == hangUp->identifier;
    running |= isHangUp && safe::boolean(v, "tappable").value_or(false) && shownRect(v).area() > 0 &&
               !coveredByLater(nodes, i);
    // A tile's status (connecting, the device gone) says why.
    if (statusTexts.count(text(v, "text")) && shownRect(v).area() > 0) return sight;
  }
  if (!running) return sight;
  const Rect window = windowRect(shot.tree);
  std::string black;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Json::Value& v = nodes[i].view;
    if (nodes[i].window != nodes[size_t(pageView)].window || !safe::boolean(v, "video").value_or(false)) continue;
    const Rect r = overlap(shownRect(v), window);
    if (r.area() < window.area() / 20 || coveredByLater(nodes, i) || underOpenPopup(nodes, i, shot.tree)) continue;
    if (!blackOnScreen(shot, r)) return sight;           // the call's picture shows
    if (whyLiesOver(nodes, shot.tree, r)) return sight;  // a busy indicator or a pop-up over it says why
    black = "its video view " + nameOf(v) + " at " + rectText(r) + " shows black";
  }
  if (black.empty()) {
    const Rect page = shownRect(nodes[size_t(pageView)].view);
    const Rect middle{page.x + page.w / 2 - 1, page.y + page.h / 2 - 1, 2, 2};
    if (whyLiesOver(nodes, shot.tree, middle)) return sight;
  }
  sight.call = safe::integer<int64_t>(nodes[size_t(pageView)].view, "id").value_or(0);
  sight.missing = black.empty() ? "no video view shows" : black;
  return sight;
}

Failures callPictureShown(const std::deque<CallSight>& sights, std::set<int64_t>* alreadyTold, double bound) {
  Failures out;
  std::set<int64_t> own;
  std::set<int64_t>& told = alreadyTold ? *alreadyTold : own;
  int64_t call = 0;
  double since = 0;
  for (const auto& sight : sights) {
    if (sight.call != call) since = sight.time;
    call = sight.call;
    if (call == 0 || sight.time - since <= bound || !told.insert(call).second) continue;
    out.push_back({"callPicture", "the call runs (its hang-up shows) with its picture gone: " + sight.missing +
                                      fmt(" for %.0f s (at most %.0f s)", sight.time - since, bound) + sight.page});
  }
  return out;
}

ProgressSight progressSightOf(const Shot& shot) {
  ProgressSight sight;
  sight.time = shot.time();
  sight.page = onPage(shot);
  const auto nodes = nodesOf(shot.tree);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Json::Value& v = nodes[i].view;
    const auto progress = safe::number(v, "progress");
    if (!progress || *progress > 0 || shownRect(v).area() <= 0 || coveredByLater(nodes, i)) continue;
    sight.atZero.push_back({safe::integer<int64_t>(v, "id").value_or(0), nameOf(v)});
  }
  return sight;
}

Failures progressMoves(const std::deque<ProgressSight>& sights, std::set<int64_t>* alreadyTold, double bound) {
  return heldTooLong(
      sights, [](const ProgressSight& s) -> const auto& { return s.atZero; }, alreadyTold,
      [bound](const ProgressSight::Bar&) { return bound; },
      [bound](const ProgressSight& sight, const ProgressSight::Bar& b, double held) {
        return Failure{"progress", "the progress bar " + b.name +
                                       fmt(" stood at 0 %% for %.0f s (at most %.0f s)", held, bound) + sight.page};
      });
}

const std::vector<VideoStallAllowance>& videoStallAllowances() {
  static const std::vector<VideoStallAllowance> allowed = {};
  return allowed;
}

const std::vector<std::string>& tileStatusKeys() {
  // What the video tiles say of their picture (the live page's, the playback pages', the call screens', the alarm
  // video's): connecting or disconnecting, buffering or loading the list, a connection's end or failure with its
  // retry, the device offline or asleep, a day without recordings, a playback that failed, the privacy mask
  // being switched.
  static const std::vector<std::string> keys = {
      "video_connecting",
      "video_disconnecting",
      "device_connecting",
      "connectResultInfo_*",
      "connectErr*",
      "VTLconnectErr*",
      "HVNetError205",
      "device_online_false",
      "wakeUpDeviceTimeout",
      "playback_nofile",
      "playback_getingPlayBackList",
      "playbackerror",
      "bell_disConnnect_goBack",
      "bell_wait_play",
      "bell_play_fail",
      "privacy_hide_openg_ing",
      "privacy_hide_close_ing",
  };
  return keys;
}

std::set<std::string> tileStatusTexts(const std::map<std::string, std::string>& table) {
  std::set<std::string> out;
  for (const auto& key : tileStatusKeys()) {
    if (!key.empty() && key.back() == '*') {
      const std::string start = key.substr(0, key.size() - 1);
      for (auto it = table.lower_bound(start); it != table.end() && it->first.rfind(start, 0) == 0; ++it)
        if (!it->second.empty()) out.insert(it->second);
      continue;
    }
    auto it = table.find(key);
    out.insert(it == table.end() || it->second.empty() ? key : it->second);
  }
  return out;
}

VideoSight videoSightOf(const Shot& shot, const std::set<std::string>& statusTexts) {
  VideoSight sight;
  sight.time = shot.time();
  sight.page = onPage(shot);
  const auto nodes = nodesOf(shot.tree);
  // Anything busy on the screen says the picture is on its way.
  for (const auto& n : nodes)
    if (safe::hasKey(n.view, "busy")) return sight;
  const std::string page = pageOf(shot);
  for (const auto& a : videoStallAllowances()) {
    if (!a.page.empty() && a.page != bareName(page)) continue;
    for (const auto& n : nodes)
      if (text(n.view, "image") == a.picture && shownRect(n.view).area() > 0) return sight;
  }
  const std::vector<bool> behind = behindKnownDimmer(nodes, shot.tree);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Json::Value& v = nodes[i].view;
    if (!safe::boolean(v, "video").value_or(false) || !safe::objectForKey(v, "frames").isNumeric()) continue;
    if (shownRect(v).area() < 100 || behind[i] || coveredByLater(nodes, i) || underAllowedCover(nodes, i, page) ||
        underOpenPopup(nodes, i, shot.tree))
      continue;
    // A status of its tile over it (connecting, a retry, an error) says why it stands; the tile's buttons (its
    // quality button, the landscape fold) and other texts say nothing of it.
    bool status = false;
    for (size_t j = i + 1; j < nodes.size() && !status; ++j)
      status = nodes[j].window == nodes[i].window && !isAncestor(nodes, int(i), int(j)) &&
               statusTexts.count(text(nodes[j].view, "text")) > 0 && holds(shownRect(v), shownRect(nodes[j].view)) &&
               shownRect(nodes[j].view).area() > 0;
    if (status) continue;
    sight.playing.push_back(
        {safe::integer<int64_t>(v, "id").value_or(0), safe::integer<int64_t>(v, "frames").value_or(0), nameOf(v)});
  }
  return sight;
}

Failures videoKeepsComing(const std::deque<VideoSight>& sights, std::set<int64_t>* alreadyTold, double bound) {
  Failures out;
  // Each playing view: since when it has shown the same count of pictures.
  std::map<int64_t, std::pair<int64_t, double>> since;
  std::set<int64_t> own;
  std::set<int64_t>& told = alreadyTold ? *alreadyTold : own;
  for (const auto& sight : sights) {
    std::map<int64_t, std::pair<int64_t, double>> now;
    for (const auto& p : sight.playing) {
      const auto it = since.find(p.id);
      const double first = it != since.end() && it->second.first == p.frames ? it->second.second : sight.time;
      now[p.id] = {p.frames, first};
      if (sight.time - first >= bound && told.insert(p.id).second)
        out.push_back({"videoStalled", "the video view " + p.name +
                                           fmt(" got no new picture for %.0f s, with nothing on the screen saying "
                                               "why (at most %.0f s)",
                                               sight.time - first, bound) +
                                           sight.page});
    }
    since = std::move(now);
  }
  return out;
}

const std::vector<std::string>& cardPlaybackPages() {
  // The pages that play a device's card: while one stands open (in front or under another) it may start again.
  static const std::vector<std::string> pages = {"HVIPCPlayBackViewController", "HVPlayBackViewController",
                                                 "HVPlayListControllerViewController", "HVAlarmVideoController"};
  return pages;
}

Failures noStartAfterStop(const Shot& shot, std::map<std::string, std::string>& stopped) {
  Failures out;
  // Open: on the stack in front, or under the page presented over it (a day's sheet over the playback page).
  bool open = false;
  const Json::Value& page = safe::objectForKey(shot.tree, "page");
  for (const char* where : {"stack", "under"})
    for (const auto& c : safe::elements(safe::objectForKey(page, where))) {
      const std::string name = bareName(safe::text(c).value_or(""));
      open |= std::find(cardPlaybackPages().begin(), cardPlaybackPages().end(), name) != cardPlaybackPages().end();
    }
  const Json::Value& told = safe::objectForKey(shot.tree, "told");
  for (const auto& device : safe::keys(told)) {
    // A start after a stop, unless a later stop of the same shot answers it: a page opened, played and left
    // between two shots (a back 0.4 s after the button that opened it) stood open while it started, which the
    // stack seen now no longer shows.
    std::optional<std::pair<std::string, std::string>> late;  // the start and the stop it followed
    for (const auto& m : safe::elements(safe::objectForKey(told, device))) {
      const std::string what = text(m, "what"), detail = text(m, "detail");
      if (what == "stop") {
        late.reset();
        stopped[device] = detail;
      } else if (what == "start") {
        auto it = stopped.find(device);
        if (it != stopped.end()) late = std::make_pair(detail, it->second);
        stopped.erase(device);
      }
    }
    if (late && !open)
      out.push_back({"startAfterStop", "the device " + device + " was told to start (" + late->first +
                                           ") after its stop (" + late->second + "), with no page open that plays it" +
                                           onPage(shot)});
  }
  return out;
}

Failures shotFailures(const Shot& shot, const std::map<std::string, std::string>& table,
                      const std::set<std::string>& missing, double loopLimit) {
  Failures out;
  for (auto&& f : {loopAnswers(shot, loopLimit), barsAtTabRoot(shot), portraitPage(shot), popupsOnScreen(shot),
                   rawKeys(shot, table, missing), diagnosticTexts(shot, table), cutLabels(shot), smallTexts(shot),
                   textOverPictures(shot), overlappingControls(shot), stayedOnLoopback(shot),
                   pageControlsInWindow(shot), landscapeLayout(shot), layoutFailures(shot)})
    out.insert(out.end(), f.begin(), f.end());
  return out;
}

std::map<std::string, std::string> readStringTable(const std::string& resourcesDir, const std::string& language) {
  std::map<std::string, std::string> table;
  tv::parseStringsTable(readText(resourcesDir + "/" + language + ".lproj/Localizable.strings"), table);
  return table;
}

}  // namespace tk::checks
