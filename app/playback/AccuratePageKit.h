// The pieces of the accurate playback page that both playback pages build alike: the top row's record-list button,
// the shown day with its triangle and the tap area over both, the month calendar under the row, and the white tool
// bar's five picture buttons under the video (tags 666 to 670: listen, snapshot, alarm list, record, full screen)
// with equal gaps between them and the bar's edges. The pages give each its action.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/playback/HVTimeAxisView.h"
#include "app/uikit/HVCalendarView.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view.h"

namespace playback {

struct AccurateTopRow {
  std::shared_ptr<UIButton> list;  // "icon_remote_list", 30u in from the right edge
  std::shared_ptr<UILabel> title;  // the day, system font 18, centred, 10 points wider than its text
  std::shared_ptr<UIImageView> triangle;
  std::shared_ptr<UIView> tapArea;  // over the title and the triangle ("titleDateTap")
};
// Adds the row's pieces to `host` in this order, the row 44 points deep from `top`, `width` the screen's shorter side.
AccurateTopRow accurateTopRow(const std::shared_ptr<UIView>& host, double u, double width, double top,
                              const std::string& day);

// The month calendar under the top row (88 points down on a notched phone, else 64), today shown and chosen.
std::shared_ptr<HVCalendarView> accurateCalendar(const std::shared_ptr<UIView>& host, double width,
                                                 const std::weak_ptr<SelectDateDelegate>& delegate);

// The five tool buttons laid out in `bar` (130u deep) and added to it.
std::vector<std::shared_ptr<UIButton>> accurateToolButtons(const std::shared_ptr<UIView>& bar, double u);

// The current time over the axis ("00:00:00", system font 15), centred in `hostWidth` with its top at `top`, 10
// points wider than the widest time, added to `host`.
std::shared_ptr<UILabel> accurateTimeLabel(const std::shared_ptr<UIView>& host, double hostWidth, double top);
struct AccurateAxis {
  std::shared_ptr<HVTimeAxisView> axis;  // "timeAxisView", 190u deep, at 00:00:00
  std::shared_ptr<UIView> centre;        // the centre line over it, 2u wide, a mark only (touches reach the axis)
};
// The time axis `width` wide from `top`, then its centre line, added to `host`.
AccurateAxis accurateAxis(const std::shared_ptr<UIView>& host, double u, double width, double top,
                          const std::weak_ptr<UIScrollViewDelegate>& delegate);
// The alarm list in `frame`: hidden, white, without lines, bounces or indicator, answered by `page`.
std::shared_ptr<UITableView> accurateAlarmTable(CGRect frame, const std::weak_ptr<UITableViewDataSource>& source,
                                                const std::weak_ptr<UITableViewDelegate>& delegate);

}  // namespace playback
