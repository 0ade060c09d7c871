// Player identifiers of the device libraries' adapters: each library counts in a range of its own, so many
// classic connects never reach the connect library's identifiers, and a count that passes its range's end
// starts again without taking an identifier a player still holds.
#include <set>

#include "QLKPlayerSDK/DevAdapter.h"
#include "QLKPlayerSDK/tests/player_rig.h"
#include "testkit/player/fake_qlk.h"

namespace {

HVDevInfo classicDev(int number) {
  HVDevInfo d;
  d.devType = HV_DEV_CLASSIC;
  d.CLASSIC.nNbrNumber = number;
  d.CLASSIC.nRemoteChannel = 1;
  d.CLASSIC.group = "A";
  d.CLASSIC.netLibType = 0;
  return d;
}

TEST(PlayerIds, ClassicConnectsNeverTakeTheConnectLibrarysIdentifiers) {
  ptest::initOnce();
  HVDevInfo lib;
  lib.devType = HV_DEV_CONNECTLIB;
  lib.CONNECTLIB.devID = "HV0009001";
  int libId = HVPlayer_Create(&lib);
  ASSERT_GE(libId, HV_CONNECTLIB_IDS.first);
  ASSERT_LE(libId, HV_CONNECTLIB_IDS.last);

  // One classic player stays open the whole time; a full round of other connects comes and goes beside it.
  HVDevInfo kept = classicDev(70000);
  int keptId = HVPlayer_Create(&kept);
  ASSERT_GE(keptId, 1);
  std::set<int> seen;
  const int rounds = HV_CLASSIC_IDS.last + 20;
  for (int i = 0; i < rounds; ++i) {
    HVDevInfo d = classicDev(80000 + i);
    int id = DevAdapter_Create(&d);
    ASSERT_GE(id, HV_CLASSIC_IDS.first) << i;
    ASSERT_LE(id, HV_CLASSIC_IDS.last) << i;
    ASSERT_NE(id, keptId) << i;
    seen.insert(id);
    DevAdapter_Destory(id);
  }
  EXPECT_EQ(seen.size(), size_t(HV_CLASSIC_IDS.last - 1)) << "every identifier but the kept one came round";

  // Both players still answer as themselves.
  tk::FakeQlk::instance().reset();
  EXPECT_EQ(HVPlayer_Start(keptId), 0);
  auto calls = tk::FakeQlk::instance().callsNamed("QLK_ConnectNBR1");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ints[0], keptId);
  EXPECT_EQ(calls[0].ints[2], 70000);
  EXPECT_EQ(HVPlayer_End(keptId), 0);
  EXPECT_EQ(HVPlayer_Destory(keptId), 0);
  EXPECT_EQ(HVPlayer_Destory(libId), 0);
}

TEST(PlayerIds, ARangeHandsOutEachFreeIdentifierOnceAndSaysWhenNoneIsLeft) {
  const HVIdRange range{10, 14};
  std::set<int32_t> held{11, 13};
  auto taken = [&](int32_t id) { return held.count(id) != 0; };
  int32_t last = 0;
  std::vector<int32_t> got;
  for (int i = 0; i < 4; ++i) got.push_back(DevAdapter_NextFreeId(&last, range, taken));
  EXPECT_EQ(got, (std::vector<int32_t>{10, 12, 14, 10}));
  held = {10, 11, 12, 13, 14};
  EXPECT_EQ(DevAdapter_NextFreeId(&last, range, taken), -1);
  EXPECT_EQ(last, 10);
}

}  // namespace
