// The 24-hour time axis under the playback video: a scale of one day with hour and minute labels, the day's
// recordings as bars (alarm recordings in red), scrolled so that a time of day stands at the centre, zoomed by
// a pinch through four levels of 12, 6, 2 and 1 minutes a line. The page draws the centre line over it and
// turns the offset into a play time.
//
// Threads: main thread only.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/gesture.h"
#include "platform/uikit/scroll_view.h"

class HVTimeAxisView : public UIScrollView {
 public:
  static std::shared_ptr<HVTimeAxisView> initWithFrame(CGRect frame);
  explicit HVTimeAxisView(CGRect frame);

  double lastScale = 1;
  int lineCount = 121;
  double lineSpace = 0;  // 20u at creation
  std::shared_ptr<UIView> listView;
  double width = 0, height = 0;
  bool isScaling = false;
  std::string timeStr = "00:00:00";
  std::vector<Json::Value> dataArr;

  // Rebuilds the scale, the bars and the offset (the platform's drawRect: of this view).
  void redraw();
  // The pinch action, and its steps by the pinch's scale and whether the gesture has ended.
  void scaleTime(UIPinchGestureRecognizer& pinch);
  void scaleTime(double g, bool ended);
  void upDateTimeAxisViewLineAndTimeWithTime(const std::string& time);
  void dyeingWithDataArray(const std::vector<Json::Value>& entries);

  double unit() const { return width / 720.0; }
  double scrollRange() const { return contentSize().width - bounds().size.width; }
  // What the last redraw built: scale lines, and bars as (start seconds, end seconds, alarm).
  size_t builtLines() const { return builtLines_; }
  struct Bar {
    long start, end;
    bool alarm;
  };
  const std::vector<Bar>& bars() const { return bars_; }
  std::vector<std::string> labels() const;

 private:
  int linesPerHour() const;
  int minutesPerLine() const { return 1440 / (lineCount - 1); }
  // The window of the day in view while scaling, in seconds (may run before 0 or past 86400).
  void window(double* left, double* right) const;
  size_t builtLines_ = 0;
  std::vector<Bar> bars_;
};
