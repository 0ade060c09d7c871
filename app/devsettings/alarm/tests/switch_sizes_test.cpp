// The settings rows' on/off switches, whichever row cell draws them: the image switch of the alarm, storage and
// picture rows, the drawn one of the connect-library pages and the picture buttons of the notification and
// application settings rows all come in the buttons' one size, so no page (nor two pages side by side) shows two.
#include <gtest/gtest.h>

#include "app/devices/HVSettingTableViewCell.h"
#include "app/devsettings/HVDevSettingRowCell.h"
#include "app/devsettings/alarm/HVSecondSettingCell.h"
#include "app/devsettings/alarm/HVSetCenterAlarmSetViewController.h"
#include "app/uikit/HVAlarmSettingCell.h"
#include "platform/uikit/screen.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class SwitchSizes : public tk::UIKitTest {};

TEST_F(SwitchSizes, EveryRowSwitchIsTheButtonsOneSize) {
  const double width = 375, height = 70, u = UIScreen::mainScreen().bounds().size.width / 720;
  HVNMoreSetting row;
  row.itemName = "Title";
  row.infoName = "Info";
  row.type = 4;
  row.isOpen = true;

  auto alarm = std::make_shared<HVAlarmSettingCell>();
  alarm->initContentCells(row, height, width);
  auto second = std::make_shared<HVSecondSettingCell>();
  second->initContentCells(row, height, width);
  auto value = std::make_shared<HVDevSettingRowCell>();
  value->initContentCells(row, height, width);
  auto notification = std::make_shared<HVSettingAlarmTableViewCell>("n");
  notification->updateCellFrame(width, height, NSIndexPath{0, 0}, {"Title"}, {"Info"});
  auto application = std::make_shared<HVSettingTableViewCell>(UITableViewCellStyleSubtitle, "s");
  application->updateCellFrame(width, height, NSIndexPath{0, 0}, {"Title"}, {"Info"});

  ASSERT_TRUE(alarm->switchBtn && second->switchBtn && value->switchBtn);
  struct Switch {
    const char* cell;
    CGSize size;
  } switches[] = {{"alarm rows", alarm->switchBtn->frame().size},
                  {"second-generation alarm rows", second->switchBtn->frame().size},
                  {"connect-library value rows", value->switchBtn->frame().size},
                  {"notification rows", notification->selectBtn->frame().size},
                  {"application settings rows", application->selectBtn->frame().size}};
  for (const auto& s : switches) {
    SCOPED_TRACE(s.cell);
    EXPECT_NEAR(s.size.width, 84 * u, 0.01);
    EXPECT_NEAR(s.size.height, 38 * u, 0.01);
  }
}

}  // namespace
