#include "app/playback/FileTimeLine.h"

#include <algorithm>
#include <cstdio>

#include "platform/uikit/controls.h"
#include "platform/uikit/font.h"

namespace playback {

FileTimeLine fileTimeLine(CGRect frame, double width, const std::shared_ptr<UIColor>& accent) {
  FileTimeLine out;
  const double depth = std::max(frame.size.height, kFileRulerDepth);
  frame.size.height = depth;
  out.line = std::make_shared<UIScrollView>(frame);
  out.line->setBackgroundColor(UIColor::colorWithRed(247 / 255.0, 248 / 255.0, 249 / 255.0, 1));
  // 24 hours of 50 points from half a screen in, 10-point minor marks.
  const double paddingLeft = width * 0.5;
  out.ruler = std::make_shared<UIView>(CGRectMake(0, (depth - kFileRulerDepth) / 2, width + 1200, kFileRulerDepth));
  const auto hourColour = UIColor::colorWithRed(59 / 255.0, 110 / 255.0, 97 / 255.0, 1);
  const auto minorColour = UIColor::colorWithRed(116 / 255.0, 133 / 255.0, 130 / 255.0, 1);
  for (int i = 0; i <= 24; ++i) {
    const double x = paddingLeft + i * 50;
    auto upper = std::make_shared<UIView>(CGRectMake(x, 0, 1, 20));
    upper->setBackgroundColor(hourColour);
    out.ruler->addSubview(upper);
    auto lower = std::make_shared<UIView>(CGRectMake(x, 40, 1, 40));
    lower->setBackgroundColor(hourColour);
    out.ruler->addSubview(lower);
    for (int k = 1; k < 5 && i < 24; ++k) {
      auto minor = std::make_shared<UIView>(CGRectMake(x + k * 10, 53, 1, 15));
      minor->setBackgroundColor(minorColour);
      out.ruler->addSubview(minor);
    }
    auto label = std::make_shared<UILabel>(CGRectMake(x - 20, 22, 40, 14));
    char hour[8];
    std::snprintf(hour, sizeof hour, "%02d:00", i % 24);
    label->setText(hour);
    label->setFont(UIFont::systemFontOfSize(9));
    label->setTextColor(hourColour);
    label->setTextAlignment(NSTextAlignmentCenter);
    out.ruler->addSubview(label);
  }
  out.line->setContentSize(out.ruler->frame().size);
  out.line->addSubview(out.ruler);
  out.centre = std::make_shared<UIView>(CGRectMake(width / 2 - 1, frame.origin.y, 2, depth));
  out.centre->setBackgroundColor(accent);
  out.centre->setUserInteractionEnabled(false);
  return out;
}

}  // namespace playback
