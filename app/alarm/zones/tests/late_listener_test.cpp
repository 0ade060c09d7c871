// A screen takes the camera's answers right before it asks. When the asking runs late on a pooled queue, after a
// newer screen has taken them, the newer screen keeps hearing its own answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/alarm/zones/AlarmSoundFiles.h"
#include "app/alarm/zones/HVSecondAlarmRecordListVController.h"
#include "app/alarm/zones/HVSecondAlarmShapeViewController.h"
#include "app/alarm/zones/tests/zones_fixture.h"
#include "platform/audio/null_device.h"

namespace {

using zt::parse;
using zt::reply;

class LateListener : public zt::ZonesTest {};

struct NewerScreen : VTLSETDEVICEDelegate {};

TEST_F(LateListener, AQuestionAskedLateLeavesANewerScreenTheAnswers) {
  std::shared_ptr<HVSecondAlarmShapeViewController> shape;
  std::shared_ptr<HVSecondAlarmRecordListVController> list;
  auto openShape = [&] {
    shape = std::make_shared<HVSecondAlarmShapeViewController>();
    shape->deviceModel = zt::relayCamera();
    shape->selectChannel = 2;
    nav->pushViewController(shape, false);
  };
  struct Case {
    const char* name;
    std::function<void()> ready;  // what comes before, with nothing held
    std::function<void()> ask;    // has the screen ask
    const char* question;
  };
  const Case cases[] = {
      {"area read", [] {}, openShape, "ivp_rl_get_param"},
      {"area save",
       [&] {
         openShape();
         settle();
         answer(reply("ivp_rl_get_param", parse(R"({"maxRectW": 704, "maxRectH": 576, "bEnable": true, "maxRegion": 4,
           "stRegion": [{"type": 0, "nIvpCheckMode": 0, "stPoints": [{"x": 100, "y": 100}, {"x": 600, "y": 100},
           {"x": 600, "y": 480}, {"x": 100, "y": 480}]}]})")));
       },
       [&] { shape->saveButton(); }, "ivp_rl_set_param"},
      {"alarm sound read", [] {},
       [&] {
         auto list = std::make_shared<HVSecondAlarmRecordListVController>();
         list->deviceModel = zt::relayCamera();
         list->selectChannel = 3;
         nav->pushViewController(list, false);
       },
       "alarm_sound_get"},
      {"alarm sound write",
       [&] {
         list = std::make_shared<HVSecondAlarmRecordListVController>();
         list->deviceModel = zt::relayCamera();
         list->selectChannel = 3;
         push(list);
         Json::Value current(Json::objectValue);
         current["file_name"] = "Default";
         answer(reply("alarm_sound_get", current));
       },
       [&] {
         list->tableViewDidSelectRowAtIndexPath(*list->tableView, NSIndexPath{0, 1});
       },
       "alarm_sound_set"},
  };
  // The sound write plays the chosen sound first: on the silent device, and with no sounds of the camera kept.
  tv::audio::setDevice(tv::audio::Device::Null);
  std::filesystem::remove_all(alarmsound::folder("VT1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sdk->clear();
    c.ready();
    sdk->offMain.close();
    c.ask();
    runUntilIdle();
    auto newer = std::make_shared<NewerScreen>();
    sdk->setVTLSETDEVICEDelegate(newer);  // on the main loop, as a screen opened since does
    sdk->offMain.open();
    EXPECT_TRUE(foundation().runUntil([&] { return !sdk->named(c.question).empty(); }, 5000));
    settle();
    EXPECT_EQ(sdk->relayRole().get(), newer.get()) << "the newer screen lost its answers";
    nav->popToRootViewControllerAnimated(false);
    settle();
    if (list && list->alertview) list->alertview->hide();
    shape.reset();
    list.reset();
  }
  tv::audio::setDevice(tv::audio::Device::OpenAL);
  std::filesystem::remove_all(alarmsound::folder("VT1"));
}

}  // namespace
