// The detection regions of a relay camera's channel: one parameter object read with "ivp_rl_get_param" and
// written back whole with "ivp_rl_set_param", the line and area records the two editors work on, and the
// conversion of points between the editors' 4:3 drawing area (W points wide) and the camera's coordinate space
// (maxRectW x maxRectH). A region is a line when it has exactly two points and an area when it has three or
// more, whatever its "type"; every other region passes through as the camera sent it.
//
// Threads: none of its own; the editors use it on the main thread.
#pragma once

#include <json/value.h>

#include <memory>
#include <vector>

#include "platform/uikit/geometry.h"

// One trip-wire line being edited, in drawing-area points.
class QLKSecondLineModel {
 public:
  CGPoint firstPoint;
  CGPoint otherPoint;
  int type = 0;
  int nIvpCheckMode = 0;
};

// One intrusion area being edited: its corners in drawing order, in drawing-area points.
class QLKSecondShapeModel {
 public:
  std::vector<CGPoint> pointsMuArray;
  int type = 0;
  int nIvpCheckMode = 0;
  bool isEdit = false;
};

namespace region {

// Codes the editors write.
inline constexpr int kAreaType = 0;
inline constexpr int kLineType = 1;
inline constexpr int kNoDirection = 5;

// The camera's coordinate space for a drawing area `W` points wide.
struct Space {
  int X = 0;  // maxRectW
  int Y = 0;  // maxRectH
  double W = 0;
  // A space of zero (or negative) width or height leaves the reply unusable.
  bool usable() const { return X > 0 && Y > 0 && W > 0; }
};
Space spaceOf(const Json::Value& param, double W);

// Device to screen: the point's "x" and "y" read as integers (fraction dropped toward zero) and scaled in single
// precision by W / X and 0.75 W / Y.
CGPoint toScreen(const Json::Value& point, const Space& space);
// Screen to device: the point truncated to whole points and scaled in single precision by X / W and
// Y / 0.75 W; the values keep their fraction.
Json::Value toDevice(CGPoint p, const Space& space);

// Points of a region (0 for a region without a points array).
long pointCount(const Json::Value& region);
// "maxRegion" less the number of regions, lines and areas together.
long freeSlots(const Json::Value& param);

// Splitting a read: every region of the editor's kind becomes a record and leaves "stRegion", which keeps the
// other regions untouched, in their order. Nothing changes when "stRegion" is empty or missing.
std::vector<std::shared_ptr<QLKSecondLineModel>> splitLines(Json::Value& param, double W);
std::vector<std::shared_ptr<QLKSecondShapeModel>> splitAreas(Json::Value& param, double W);

// Rebuilding for a save: "stRegion" keeps the regions not of the editor's kind, in their order, followed by one
// region per record ({"type", "stPoints", "nIvpCheckMode"}, points in device coordinates).
void rebuildLines(Json::Value& param, const std::vector<std::shared_ptr<QLKSecondLineModel>>& lines, double W);
void rebuildAreas(Json::Value& param, const std::vector<std::shared_ptr<QLKSecondShapeModel>>& areas, double W);

}  // namespace region
