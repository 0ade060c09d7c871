#include "platform/media/volume_view.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/audio/av_audio_session.h"
#include "platform/foundation/notification_center.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class VolumeViewTest : public tk::UIKitTest {
 protected:
  VolumeViewTest() { AVAudioSession::sharedInstance().reset(); }
  ~VolumeViewTest() override { AVAudioSession::sharedInstance().reset(); }
};

// What screens do: find the slider by its class name, set a value in code, send touch-up-inside.
TEST_F(VolumeViewTest, TheSliderFoundByClassNameSetsTheSystemVolumeAndFollowsIt) {
  auto view = std::make_shared<MPVolumeView>(CGRectMake(-1000, -100, 100, 100));
  window()->addSubview(view);
  std::shared_ptr<UISlider> slider;
  for (auto& sub : view->subviews())
    if (sub->className() == "MPVolumeSlider") slider = std::dynamic_pointer_cast<UISlider>(sub);
  ASSERT_NE(slider, nullptr);
  EXPECT_FLOAT_EQ(static_cast<float>(slider->value()), 0.5f);

  std::vector<double> posted;
  auto token = std::make_shared<int>(0);
  NSNotificationCenter::defaultCenter().addObserver(
      std::weak_ptr<void>(token),
      [&](const NSNotification& n) {
        posted.push_back(n.userInfo[AVSystemController_AudioVolumeNotificationParameter].asDouble());
      },
      AVSystemController_SystemVolumeDidChangeNotification);

  slider->setValue(0.6);  // in code only: the system has not heard yet
  EXPECT_FLOAT_EQ(AVAudioSession::sharedInstance().outputVolume(), 0.5f);
  slider->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_FLOAT_EQ(AVAudioSession::sharedInstance().outputVolume(), 0.6f);
  slider->sendActionsForControlEvents(UIControlEventTouchUpInside);  // same value: no second notice
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_NEAR(posted[0], 0.6, 1e-6);

  // A change from another thread (the hardware keys) moves the slider on the main loop.
  std::thread([] { AVAudioSession::sharedInstance().setSystemVolume(0.25f); }).join();
  runUntilIdle();
  EXPECT_FLOAT_EQ(static_cast<float>(slider->value()), 0.25f);
  // A damaged value is ignored; values past the ends are clamped.
  AVAudioSession::sharedInstance().setSystemVolume(std::nanf(""));
  EXPECT_FLOAT_EQ(AVAudioSession::sharedInstance().outputVolume(), 0.25f);
  AVAudioSession::sharedInstance().setSystemVolume(7);
  EXPECT_FLOAT_EQ(static_cast<float>(slider->value()), 1.0f);

  // A drag on a visible volume view sets the volume as the thumb moves.
  view->setFrame(CGRectMake(20, 300, 228, 40));
  view->layoutIfNeeded();
  tk::TouchInjector touch;
  touch.drag(CGPointMake(134, 320), CGPointMake(34, 320), 0.2, 4);
  EXPECT_FLOAT_EQ(AVAudioSession::sharedInstance().outputVolume(), 0.0f);
  view.reset();
  window()->subviews().back()->removeFromSuperview();
  AVAudioSession::sharedInstance().setSystemVolume(0.9f);  // a released view is not called
}

}  // namespace
