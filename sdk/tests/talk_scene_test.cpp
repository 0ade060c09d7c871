// Scene pictures asked for with operation type 8 reach a screen that holds only the connection role, and
// the end of talk (type 4, command 67) puts the player back on the stream's sound except for the devices
// whose talk sound stays selected.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "NPlayer/view/GlView.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"
#include "sdk/tests/facade_rig.h"
#include "testkit/media/media.h"
#include "testkit/player/classic_layouts.h"

namespace {

using ftest::FacadeTest;

// A live-video screen as the connection role sees it: nothing but nbrNetWorkHelpDelegate.
class ConnectionOnlyScreen : public nbrNetWorkHelpDelegate {
 public:
  void sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int localChannel) override {
    std::lock_guard<std::mutex> lk(mu_);
    scenes_.push_back({localChannel, image});
  }
  std::vector<std::pair<int, std::shared_ptr<UIImage>>> scenes() {
    std::lock_guard<std::mutex> lk(mu_);
    return scenes_;
  }

 private:
  std::mutex mu_;
  std::vector<std::pair<int, std::shared_ptr<UIImage>>> scenes_;  // guarded by mu_
};

TEST_F(FacadeTest, ScenePicturesReachAScreenHoldingOnlyTheConnectionRole) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_TRUE(clip);
  auto h = open(6, "ABC61", std::make_shared<UIView>(CGRectMake(0, 0, clip->width, clip->height)));
  ASSERT_TRUE(h);
  ftest::runMain();
  const int id = h->playerID;
  qlk().connectChange(id, 1, "");
  ftest::runMain();  // the pull loops start
  ftest::raiseFromLibraryThread([&] {
    qlk().normalData(id, 8,
                     tk::classicStreamHeader(0x10, uint32_t(clip->width), uint32_t(clip->height), true, 1, 25, 0));
  });
  ASSERT_TRUE(screen->waitFor("sendStreamInfoChannel"));
  // Pictures are shown first, as on a live screen.
  ASSERT_TRUE(h->glView());
  auto layer = h->glView()->kxOpenGLView()->layer();
  size_t fed = 0;
  for (; fed < clip->frames.size() && layer->presentCount() < 3; ++fed) {
    qlk().normalData(id, clip->key[fed] ? 1 : 2, clip->frames[fed]);
    for (int k = 0; k < 100 && layer->presentCount() < 3 && fed >= 8; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GE(layer->presentCount(), 3u);

  // Only the connection role is held, by a screen that is no capture delegate.
  tk::RecordingScreen::dropAllRoles(sdk());
  auto live = std::make_shared<ConnectionOnlyScreen>();
  sdk().setRole(sdk().nbrNWHDelegate, std::weak_ptr<nbrNetWorkHelpDelegate>(live));
  sdk().RemoteOperationSendDataToDevice(6, 8, 1);
  EXPECT_TRUE(h->IsEnableSceneImages);
  EXPECT_TRUE(qlk().callsNamed("QLK_SendData").empty());  // nothing goes to the device

  for (size_t i = fed; i < clip->frames.size() && live->scenes().empty(); ++i) {
    qlk().normalData(id, clip->key[i] ? 1 : 2, clip->frames[i]);
    for (int k = 0; k < 100 && live->scenes().empty() && i >= 8; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(ftest::pumpUntil([&] { return !live->scenes().empty(); }));
  auto scenes = live->scenes();
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0].first, 6);
  ASSERT_TRUE(scenes[0].second);
  EXPECT_EQ(int(scenes[0].second->size().width), clip->width);
  EXPECT_TRUE(std::filesystem::exists(tv::sandbox::documents() + "/imageFold/ABC61"));
  EXPECT_FALSE(h->IsEnableSceneImages);  // one picture per request
  EXPECT_TRUE(sdk().disconnect(6));
  ftest::runMain();
}

// Whether the player takes the stream's sound (source 0): a stream sound frame is queued and pulled only
// then; the pull of an empty queue ends after its bounded wait on the test clock.
bool takesStreamSound(int id) {
  tk::FakeQlk::instance().normalData(id, 4, tk::qlsPrefixed(std::vector<uint8_t>(320, 0x55), 0));  // 40 ms of A-law
  int got = -1;
  ftest::raiseFromLibraryThread([&] {
    HVAudioFrame frame{};
    got = HVPlayer_GetAudioData(id, &frame);
  });
  return got > 0;
}

TEST_F(FacadeTest, TalkEndSelectsTheStreamSoundUnlessTheDeviceKeepsItsTalkSound) {
  auto h = open(7, "ABC71");
  ASSERT_TRUE(h);
  const int id = h->playerID;
  ftest::raiseFromLibraryThread(
      [&] { qlk().normalData(id, 8, tk::classicStreamHeader(0x10, 320, 240, true, 1, 25, 1, 2 /* A-law */)); });
  HVPlayer_PlayAudio(id, 1);
  ASSERT_TRUE(takesStreamSound(id));
  sdk().openSetAudioDataSourceChannel(7, 1);
  ASSERT_FALSE(takesStreamSound(id));  // the talk sound is selected

  struct Case {
    const char* name;
    long deviceTypeFromList;
    bool isHomeDevice;
    int connectDeviceType;
    bool streamSoundAfter;
  };
  const Case cases[] = {
      {"plain camera", 0, false, 0, true},
      {"device listed as type 2", 2, false, 0, false},
      {"home device of type 4", 0, true, 4, false},
      {"home flag on a device of type 3", 0, true, 3, true},
      {"type 4 without the home flag", 0, false, 4, true},
  };
  auto& defaults = NSUserDefaults::standardUserDefaults();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sdk().openSetAudioDataSourceChannel(7, 1);  // talk sound, as a talk open selects it
    defaults.setInteger(c.deviceTypeFromList, "deviceTypeFromList");
    defaults.setBool(c.isHomeDevice, "isHomeDevice");
    h->nConnectDeviceType = c.connectDeviceType;
    qlk().reset();
    sdk().RemoteOperationSendDataToDevice(7, 4, 67);
    EXPECT_EQ(takesStreamSound(id), c.streamSoundAfter);
    // The end of talk goes to the device in every case.
    auto sent = qlk().callsNamed("QLK_SendData");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].ints.at(1), 67);
  }
}

}  // namespace
