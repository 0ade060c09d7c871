// A settings row's info line stays one line beside the longest value its row shows, in every table: a wrapped
// info leaves one word alone under the rest and lifts the row's title above its neighbours'.
#include <gtest/gtest.h>

#include <string>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/HVDevSettingRowCell.h"
#include "app/devsettings/alarm/HVSecondSettingCell.h"
#include "app/uikit/HVSettingCell.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class InfoLines : public tk::UIKitTest, public ::testing::WithParamInterface<const char*> {};

// The height one line of `label`'s text takes when nothing limits its width.
double oneLine(const std::shared_ptr<UILabel>& label) { return label->sizeThatFits(CGSizeMake(10000, 1000)).height; }

struct Row {
  const char* title;
  const char* info;
  const char* value;
};

TEST_P(InfoLines, TheStorageAndAlarmRowsInfoIsOneLineBesideTheirValue) {
  foundation().usePhoneLanguage(GetParam());
  const double width = 375, height = settingsScale() * 136;
  // The storage page's record mode with each mode it names.
  for (const char* mode : {"qlk_Stop_video", "qlk_Manual_video", "qlk_Alarm_video", "qlk_DrawFrame_video"}) {
    HVNMoreSetting row;
    row.itemName = devsettings::L("Video_mode");
    row.infoName = devsettings::L("setting_memery_record_type_info");
    row.detailText = devsettings::L(mode);
    row.type = 2;
    HVDevSettingRowCell cell;
    cell.initContentCells(row, height, width);
    ASSERT_TRUE(cell.labelInfo);
    EXPECT_LE(cell.labelInfo->frame().size.height, oneLine(cell.labelInfo) + 0.5) << GetParam() << " " << mode;
  }
  // The alarm page's mode row with each mode and the info that goes with it.
  const Row modes[] = {{"second_seting_alarmMode", "select_alarm_mode_motion_tip", "move_zhence"},
                       {"second_seting_alarmMode", "select_alarm_mode_human_tip", "alarm_shape_name"},
                       {"second_seting_alarmMode", "setting_face_info", "alarm_face_name"},
                       {"second_seting_alarmMode", "select_alarm_mode_intelligence_tip", "intelligentAnalysis"},
                       {"second_seting_alarmMode", "select_alarm_close_tip", "alarm_close_name"}};
  for (const Row& m : modes) {
    HVNMoreSetting row;
    row.itemName = devsettings::L(m.title);
    row.infoName = devsettings::L(m.info);
    row.type = 2;
    HVSecondSettingCell cell;
    cell.initContentCells(row, height, width);
    cell.layoutValue(devsettings::L(m.value));
    ASSERT_TRUE(cell.labelInfo);
    EXPECT_LE(cell.labelInfo->frame().size.height, oneLine(cell.labelInfo) + 0.5) << GetParam() << " " << m.info;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, InfoLines, ::testing::Values("en", "zh-Hans", "zh-Hant"));

}  // namespace
