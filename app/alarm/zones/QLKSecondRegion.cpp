#include "app/alarm/zones/QLKSecondRegion.h"

#include "app/alarm/zones/ZonesCommon.h"

namespace region {

namespace {

bool isLine(const Json::Value& r) { return pointCount(r) == 2; }
bool isArea(const Json::Value& r) { return pointCount(r) >= 3; }

const Json::Value& points(const Json::Value& r) {
  const Json::Value& p = zones::member(r, "stPoints");
  return p.isArray() ? p : Json::Value::nullSingleton();
}

const Json::Value& regions(const Json::Value& param) {
  const Json::Value& r = zones::member(param, "stRegion");
  return r.isArray() ? r : Json::Value::nullSingleton();
}

// The regions `keep` accepts, in their order.
template <class Keep>
Json::Value kept(const Json::Value& param, Keep keep) {
  Json::Value out(Json::arrayValue);
  for (const auto& r : regions(param))
    if (keep(r)) out.append(r);
  return out;
}

Json::Value regionObject(int type, int mode, Json::Value pts) {
  Json::Value r(Json::objectValue);
  r["type"] = type;
  r["stPoints"] = std::move(pts);
  r["nIvpCheckMode"] = mode;
  return r;
}

}  // namespace

Space spaceOf(const Json::Value& param, double W) {
  Space s;
  s.X = static_cast<int>(zones::intOf(zones::member(param, "maxRectW")));
  s.Y = static_cast<int>(zones::intOf(zones::member(param, "maxRectH")));
  s.W = W;
  return s;
}

CGPoint toScreen(const Json::Value& point, const Space& space) {
  if (!space.usable()) return CGPointMake(0, 0);
  const float sx = static_cast<float>(space.W / space.X);
  const float sy = static_cast<float>(0.75 * space.W / space.Y);
  const float xi = static_cast<float>(zones::intOf(zones::member(point, "x")));
  const float yi = static_cast<float>(zones::intOf(zones::member(point, "y")));
  return CGPointMake(static_cast<double>(sx * xi), static_cast<double>(sy * yi));
}

Json::Value toDevice(CGPoint p, const Space& space) {
  Json::Value out(Json::objectValue);
  if (!space.usable()) {
    out["x"] = 0.0;
    out["y"] = 0.0;
    return out;
  }
  const float kx = static_cast<float>(space.X / space.W);
  const float ky = static_cast<float>(space.Y / (0.75 * space.W));
  const float ti = static_cast<float>(zones::intOf(Json::Value(p.x)));
  const float tj = static_cast<float>(zones::intOf(Json::Value(p.y)));
  out["x"] = static_cast<double>(kx * ti);
  out["y"] = static_cast<double>(ky * tj);
  return out;
}

long pointCount(const Json::Value& region) { return static_cast<long>(points(region).size()); }

long freeSlots(const Json::Value& param) {
  return zones::intOf(zones::member(param, "maxRegion")) - static_cast<long>(regions(param).size());
}

std::vector<std::shared_ptr<QLKSecondLineModel>> splitLines(Json::Value& param, double W) {
  std::vector<std::shared_ptr<QLKSecondLineModel>> out;
  if (regions(param).empty()) return out;
  const Space space = spaceOf(param, W);
  Json::Value rest(Json::arrayValue);
  for (const auto& r : regions(param)) {
    if (!isLine(r)) {
      rest.append(r);
      continue;
    }
    auto m = std::make_shared<QLKSecondLineModel>();
    m->type = static_cast<int>(zones::intOf(zones::member(r, "type")));
    m->nIvpCheckMode = static_cast<int>(zones::intOf(zones::member(r, "nIvpCheckMode")));
    m->firstPoint = toScreen(points(r)[0], space);
    m->otherPoint = toScreen(points(r)[1], space);
    out.push_back(m);
  }
  param["stRegion"] = rest;
  return out;
}

std::vector<std::shared_ptr<QLKSecondShapeModel>> splitAreas(Json::Value& param, double W) {
  std::vector<std::shared_ptr<QLKSecondShapeModel>> out;
  if (regions(param).empty()) return out;
  const Space space = spaceOf(param, W);
  Json::Value rest(Json::arrayValue);
  for (const auto& r : regions(param)) {
    if (!isArea(r)) {
      rest.append(r);
      continue;
    }
    auto m = std::make_shared<QLKSecondShapeModel>();
    m->type = static_cast<int>(zones::intOf(zones::member(r, "type")));
    m->nIvpCheckMode = static_cast<int>(zones::intOf(zones::member(r, "nIvpCheckMode")));
    for (const auto& p : points(r)) m->pointsMuArray.push_back(toScreen(p, space));
    m->isEdit = false;
    out.push_back(m);
  }
  param["stRegion"] = rest;
  return out;
}

void rebuildLines(Json::Value& param, const std::vector<std::shared_ptr<QLKSecondLineModel>>& lines, double W) {
  if (!param.isObject()) param = Json::Value(Json::objectValue);
  Json::Value list = kept(param, [](const Json::Value& r) { return !isLine(r); });
  if (!regions(param).empty()) param["stRegion"] = list;
  if (lines.empty()) return;
  const Space space = spaceOf(param, W);
  for (const auto& l : lines) {
    Json::Value pts(Json::arrayValue);
    pts.append(toDevice(l->firstPoint, space));
    pts.append(toDevice(l->otherPoint, space));
    list.append(regionObject(l->type, l->nIvpCheckMode, pts));
  }
  param["stRegion"] = list;
}

void rebuildAreas(Json::Value& param, const std::vector<std::shared_ptr<QLKSecondShapeModel>>& areas, double W) {
  if (!param.isObject()) param = Json::Value(Json::objectValue);
  Json::Value list = kept(param, [](const Json::Value& r) { return !isArea(r); });
  if (!regions(param).empty()) param["stRegion"] = list;
  if (areas.empty()) return;
  const Space space = spaceOf(param, W);
  for (const auto& a : areas) {
    Json::Value pts(Json::arrayValue);
    for (const auto& p : a->pointsMuArray) pts.append(toDevice(p, space));
    list.append(regionObject(a->type, a->nIvpCheckMode, pts));
  }
  param["stRegion"] = list;
}

}  // namespace region
