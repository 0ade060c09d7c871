/*
 * Lays out the title and explanation of a settings row from their measured sizes, in units of
 * 1/720 of the screen's short side.
 */
#include "app/cateye/CatEyeRows.h"

#include <algorithm>

#include "app/uikit/HVAlarmSettingCell.h"
#include "app/video/cateye/CatEyeCommon.h"

namespace cateye {

void layoutSwitchRowTexts(HVAlarmSettingCell& cell, double height) {
  if (!cell.switchBtn || !cell.labelTitle || !cell.labelInfo) return;
  const double u = shortSide() / 720;
  const double width = std::max(10.0, cell.switchBtn->frame().origin.x - 80 * u);
  const CGSize t = cell.labelTitle->sizeThatFits(CGSizeMake(width, 100));
  const CGSize i =
      cell.labelInfo->text().empty() ? CGSize{0, 0} : cell.labelInfo->sizeThatFits(CGSizeMake(width, 1000));
  const double gap = i.height > 0 ? 10 * u : 0;
  // An empty explanation adds neither height nor gap. Height 200, title 40, text 30 and gap 10
  // give a top of 60.
  const double top = (height - t.height - i.height - gap) / 2;
  cell.labelTitle->setFrame(CGRectMake(40 * u, top, std::min(t.width, width), t.height));
  cell.labelInfo->setFrame(CGRectMake(40 * u, top + t.height + gap, width, i.height));
}

}  // namespace cateye
