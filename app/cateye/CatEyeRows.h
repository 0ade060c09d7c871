// Row layout shared by the cat-eye settings pages: the title and the explanation under it end short of the
// row's right-hand element (its switch), and are centred vertically as one block.
#pragma once

class HVAlarmSettingCell;

namespace cateye {

void layoutSwitchRowTexts(HVAlarmSettingCell& cell, double height);

}  // namespace cateye
