// The world's listed classic cameras on their legacy channel: a live view's stream is the camera's own for that link,
// and goes on while the phone opens another link to the camera.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "qlmsdk/QLMC/CChannel.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/world/world_cameras.h"
#include "testkit/world/world_media.h"
#include "testkit/world/world_wifi.h"
#include "tests/e2e/tests/world.h"

namespace {

class LegacyCameraLinkStreams : public e2e::E2ETest {
 protected:
  // Connects local channel `local` to the camera by its address and returns its helper once it plays.
  std::shared_ptr<QLKNimbrelManagerHelper> view(int port, int local) {
    // The listed cameras take the same login as the world's classic camera ("admin", "pw").
    if (!sdk().deviceConnectVideobyDeviceInfoDevType(
            e2e::classicByAddress(local, port, std::make_shared<UIView>(CGRectMake(0, 0, 640, 360)))))
      return nullptr;
    return sdk().returnCurrentChannelBynLocalChannel(local);
  }
  static int64_t pictures(const std::shared_ptr<QLKNimbrelManagerHelper>& h) {
    auto gl = h->glView();
    return gl && gl->kxOpenGLView() ? int64_t(gl->kxOpenGLView()->layer()->presentCount()) : 0;
  }
  // Whether `h` draws `more` pictures beyond those drawn so far.
  static bool keepsPlaying(const std::shared_ptr<QLKNimbrelManagerHelper>& h, int64_t more) {
    const int64_t before = pictures(h);
    return e2e::pumpUntil([&] { return pictures(h) >= before + more; }, e2e::kLoadedBoundMs);
  }
};

TEST_F(LegacyCameraLinkStreams, AViewersStreamOutlivesAnotherLinkOpeningToTheCamera) {
  const std::string clip = e2e::worldDir() + "/legacy-link-camera.h264";
  ASSERT_TRUE(tk::world::makeClip(clip, "Porch camera", false));
  tk::FakeUdtDevice camera(tk::world::listedCameraScript());
  tk::world::LegacyCameraLink link(camera, clip, tk::world::kListedUser, tk::world::kListedPassword);

  auto live = view(camera.port(), 1);
  ASSERT_TRUE(live);
  ASSERT_TRUE(keepsPlaying(live, 5)) << "the live view never played";

  // Another link opens to the camera and has its version recheck, as the phone's status link to a listed device
  // does while a live page plays. The camera reads only the newest link, yet the live stream goes on.
  tk::FakeEngine engine;
  engine.openUdpSocket();
  auto other = std::make_unique<CCChannel>(
      tk::LoopbackParam(0, camera.port(), 9, 1, tk::world::kListedUser, tk::world::kListedPassword), &engine);
  ASSERT_TRUE(camera.waitFor([](const std::vector<tk::DeviceMsg>& msgs) {
    for (const auto& m : msgs)
      if (m.connection == 2 && m.type == 0x13) return true;
    return false;
  })) << "the other link never reached the camera";
  EXPECT_TRUE(keepsPlaying(live, 25)) << "the live stream ended when another link opened";
  EXPECT_EQ(link.accepted(), 1);
  other->DisConnect();
  other.reset();
  sdk().disconnectAll();
  e2e::runMain();
}

}  // namespace
