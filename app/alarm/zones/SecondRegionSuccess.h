// How a detection screen opened by class name takes its opener's success block: the opener hands the registry a
// block (as "setSuccessBlock") that keeps the saved region parameter object (a copy of what was sent,
// "channelid" and the new "stRegion" in it), and the screen's registry entry gives it to the screen.
#pragma once

#include <json/value.h>

#include <functional>

class SecondRegionSuccessBlockTaker {
 public:
  using SuccessBlock = std::function<void(const Json::Value& savedRegions)>;
  virtual ~SecondRegionSuccessBlockTaker() = default;
  virtual void takeSuccessBlock(SuccessBlock block) = 0;
};
