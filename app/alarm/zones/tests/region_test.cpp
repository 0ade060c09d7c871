// The region records and the conversion between the 4:3 drawing area and the camera's coordinate space: the
// worked example, the edges, truncation both ways, telling lines from areas by their points, and the split and
// rebuild that leave the other kind's regions exactly as the camera sent them.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include "app/alarm/zones/QLKSecondRegion.h"

namespace {

Json::Value parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errors;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errors)) << errors;
  return v;
}

Json::Value point(double x, double y) {
  Json::Value p(Json::objectValue);
  p["x"] = x;
  p["y"] = y;
  return p;
}

// Two lines, a 4-point area and a 1-point region, with keys the editors must not touch.
Json::Value reading() {
  return parse(R"({"maxRectW": 704, "maxRectH": 576, "maxRegion": 4, "bEnable": true, "vendor": {"k": [1, "x"]},
    "stRegion": [
      {"type": 1, "nIvpCheckMode": 0, "stPoints": [{"x": 100, "y": 200}, {"x": 300, "y": 200}]},
      {"type": 7, "nIvpCheckMode": 9, "stPoints": [{"x": 10, "y": 10}, {"x": 600, "y": 10}, {"x": 600, "y": 500},
                                                   {"x": 10, "y": 500}]},
      {"type": 0, "nIvpCheckMode": 2, "stPoints": [{"x": 1.5, "y": 2.5}, {"x": 9, "y": 9}], "extra": "kept"},
      {"type": 3, "stPoints": [{"x": 5, "y": 5}]}
    ]})");
}

TEST(Region, TheWorkedExampleGoesToTheDeviceAndBack) {
  const region::Space space = region::spaceOf(reading(), 375);
  const Json::Value sent = region::toDevice(CGPointMake(100.7, 50.2), space);
  EXPECT_NEAR(sent["x"].asDouble(), 187.73332, 1e-4);
  EXPECT_NEAR(sent["y"].asDouble(), 102.4, 1e-4);
  // What was sent reads back through the integer part only.
  const CGPoint back = region::toScreen(sent, space);
  EXPECT_EQ(back.x, 99.609375);
  EXPECT_EQ(back.y, 49.8046875);
}

TEST(Region, EdgesAndTruncationInBothDirections) {
  const region::Space space = region::spaceOf(reading(), 375);
  EXPECT_EQ(region::toDevice(CGPointMake(375, 0), space)["x"].asDouble(), 704.0);
  EXPECT_NEAR(region::toDevice(CGPointMake(0, 281.25), space)["y"].asDouble(), 575.488, 1e-3);
  EXPECT_EQ(region::toDevice(CGPointMake(0, 0), space)["x"].asDouble(), 0.0);
  // A fraction the camera sends is dropped, not rounded: 187.9 reads as 187.
  EXPECT_EQ(region::toScreen(point(187.9, 0), space).x, region::toScreen(point(187, 0), space).x);
  // A fraction on the phone is dropped before scaling: 10.99 and 10 send the same value.
  EXPECT_EQ(region::toDevice(CGPointMake(10.99, 0), space)["x"].asDouble(),
            region::toDevice(CGPointMake(10, 0), space)["x"].asDouble());
  // A coordinate space of zero is unusable.
  EXPECT_FALSE(region::spaceOf(parse(R"({"maxRectW": 0, "maxRectH": 576})"), 375).usable());
  EXPECT_FALSE(region::spaceOf(parse(R"({"maxRectH": 576})"), 375).usable());
}

TEST(Region, FreeSlotsCountEveryRegionRead) {
  EXPECT_EQ(region::freeSlots(reading()), 0);
  Json::Value three = reading();
  three["stRegion"].removeIndex(3, nullptr);
  EXPECT_EQ(region::freeSlots(three), 1);
  EXPECT_EQ(region::freeSlots(parse(R"({"stRegion": [{}, {}]})")), -2);
}

TEST(Region, AreasSplitByPointCountAndTheRestComesBackUnchanged) {
  const Json::Value original = reading();
  Json::Value held = original;
  auto areas = region::splitAreas(held, 375);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0]->type, 7);
  EXPECT_EQ(areas[0]->nIvpCheckMode, 9);
  EXPECT_EQ(areas[0]->pointsMuArray.size(), 4u);
  EXPECT_FALSE(areas[0]->isEdit);
  // The held object keeps the two 2-point regions (one of them typed 0) and the 1-point region, as sent.
  ASSERT_EQ(held["stRegion"].size(), 3u);
  EXPECT_EQ(held["stRegion"][0], original["stRegion"][0]);
  EXPECT_EQ(held["stRegion"][1], original["stRegion"][2]);
  EXPECT_EQ(held["stRegion"][2], original["stRegion"][3]);

  region::rebuildAreas(held, areas, 375);
  ASSERT_EQ(held["stRegion"].size(), 4u);
  EXPECT_EQ(held["stRegion"][0], original["stRegion"][0]);
  EXPECT_EQ(held["stRegion"][1], original["stRegion"][2]);
  EXPECT_EQ(held["stRegion"][2], original["stRegion"][3]);
  const Json::Value& area = held["stRegion"][3];
  EXPECT_EQ(area["type"], 7);
  EXPECT_EQ(area["nIvpCheckMode"], 9);
  ASSERT_EQ(area["stPoints"].size(), 4u);
  // Unknown keys and the switch ride along.
  EXPECT_EQ(held["vendor"], original["vendor"]);
  EXPECT_EQ(held["bEnable"], true);
}

TEST(Region, LinesSplitAndRebuildLeaveAreasAndOddRegionsUntouched) {
  const Json::Value original = reading();
  Json::Value held = original;
  auto lines = region::splitLines(held, 375);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]->type, 0) << "two points make a line whatever the type";
  EXPECT_EQ(lines[1]->nIvpCheckMode, 2);
  EXPECT_EQ(lines[1]->firstPoint.x, region::toScreen(point(1, 2), region::spaceOf(original, 375)).x);
  region::rebuildLines(held, lines, 375);
  ASSERT_EQ(held["stRegion"].size(), 4u);
  EXPECT_EQ(held["stRegion"][0], original["stRegion"][1]);
  EXPECT_EQ(held["stRegion"][1], original["stRegion"][3]);
  EXPECT_EQ(held["stRegion"][2]["stPoints"].size(), 2u);
  // Every line deleted: only the other regions are sent.
  Json::Value none = original;
  region::splitLines(none, 375);
  region::rebuildLines(none, {}, 375);
  ASSERT_EQ(none["stRegion"].size(), 2u);
  EXPECT_EQ(none["stRegion"][0], original["stRegion"][1]);
}

TEST(Region, ValuesOfTheWrongTypeReadAsNothing) {
  Json::Value held = parse(R"({"maxRectW": "704", "maxRectH": 576, "stRegion": [
      {"stPoints": "none"}, 5, {"stPoints": [1, {"x": "a"}, {"y": null}]}]})");
  const Json::Value original = held;
  auto areas = region::splitAreas(held, 375);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0]->pointsMuArray[0].x, 0);
  ASSERT_EQ(held["stRegion"].size(), 2u);
  EXPECT_EQ(held["stRegion"][0], original["stRegion"][0]);
  EXPECT_EQ(held["stRegion"][1], original["stRegion"][1]);
}

}  // namespace
