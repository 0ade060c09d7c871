// The free cloud-storage offer and its mission guide: the guide once, the rewarded video's events, the free-day
// grant only after the reward and what it does to the navigation stack, the placement, and the paid offer.
#include <gtest/gtest.h>

#include "app/cloud/CloudSettings.h"
#include "app/cloud/HVCloudCenterViewController.h"
#include "app/cloud/HVCloudMissionViewController.h"
#include "app/cloud/HVCloudOpenViewController.h"
#include "app/cloud/tests/cloud_fixture.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/stand_ins.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace cloudtest {
namespace {

constexpr const char* kFree = "/csManage/csDaysFree.do";

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
tv::services::AdvertisingStandIn& adverts() { return tv::services::secondAdvertising(); }

class Offer : public CloudTest {
 protected:
  // The offer opened from a live page, as the live page's cloud button does.
  void open() {
    show(std::make_shared<ShellNamedScreen>("HVVideoViewController", Json::Value()));
    Json::Value p;
    p["deviceModel"] = camera->dictionary();
    p["deviceGuid"] = kCamera;
    p["buyCloudURL"] = "http://" + host() + "/buy?plan=2";
    page = HVCloudOpenViewController::make(p);
    show(page);
  }
  void tapFreeCard() {
    tk::TouchInjector().tap(page->freeCard);
    runUntilIdle();
  }
  size_t loads() { return adverts().callCount("loadRewardVideoAd"); }
  // Runs the main loop until the advert's scripted events have all been played.
  void playEvents() {
    for (int i = 0; i < 10; ++i) runUntilIdle();
    runForMs(300);  // the busy indicator's fade, during which it still takes the touches
  }
  std::string hudText() { return ProgressHUD::shared()->label ? ProgressHUD::shared()->label->text() : ""; }
  // The advert loads and is watched to its end; `reward` says whether the package reports the reward.
  void watch(bool reward) {
    adverts().script({"loaded", "cached"});
    adverts().script(reward ? std::vector<std::string>{"shown", "reward", "played", "closed"}
                            : std::vector<std::string>{"shown", "closed"});
    tapFreeCard();
    playEvents();
  }
  std::shared_ptr<HVCloudOpenViewController> page;
};

TEST_F(Offer, LooksAsDesigned) {
  open();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cloud_offer"));
  EXPECT_TRUE(defaults().boolForKey("ShowAlarm"));
  EXPECT_TRUE(nav->isNavigationBarHidden());
  // The third benefit is the no-adverts one.
  EXPECT_TRUE(shows("cloud_info_4"));
  EXPECT_FALSE(shows("cloud_info_3"));
}

TEST_F(Offer, GuideComesOnceAndItsBackStartsNoAdvert) {
  open();
  tapFreeCard();
  EXPECT_EQ(shellScreenName(top()), "HVCloudMissionViewController");
  EXPECT_TRUE(defaults().boolForKey("allreadysShowMissionTip"));
  std::dynamic_pointer_cast<HVCloudMissionViewController>(top())->back();
  runUntilIdle();
  EXPECT_EQ(top(), page);
  EXPECT_EQ(loads(), 0u);
  // From now on the card starts the advert straight away; both taps were recorded.
  tapFreeCard();
  EXPECT_EQ(top(), page);
  EXPECT_EQ(loads(), 1u);
  EXPECT_EQ(events(), (std::vector<std::string>{"cloudVCDoMission UserName=demo", "cloudVCDoMission UserName=demo"}));
}

TEST_F(Offer, GuideStartButtonClosesItAndStartsTheAdvert) {
  open();
  tapFreeCard();
  auto guide = std::dynamic_pointer_cast<HVCloudMissionViewController>(top());
  ASSERT_TRUE(guide);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cloud_mission"));
  tk::TouchInjector().tap(guide->startButton);
  runUntilIdle();
  EXPECT_EQ(top(), page);
  EXPECT_EQ(loads(), 1u);
  EXPECT_EQ(hudText(), NSLocalizedString("cloud_free_ad_loading"));
}

TEST_F(Offer, RewardedVideoLeadsToTheFreeDayAndTheCentreTakesTheOffersPlace) {
  defaults().setBool(true, "allreadysShowMissionTip");
  open();
  reply(kFree, Json::Value(Json::objectValue));
  adverts().script({"loaded", "cached"});
  adverts().script({"shown", "reward", "played"});
  tapFreeCard();
  EXPECT_EQ(hudText(), NSLocalizedString("cloud_free_ad_loading"));
  playEvents();
  // Cached: presented over the page, the live page told not to come back.
  EXPECT_TRUE(hudGone());
  EXPECT_TRUE(page->rewardVideoAd->adView() && page->rewardVideoAd->adView()->superview());
  EXPECT_TRUE(defaults().boolForKey("disconnectNoBack"));
  EXPECT_TRUE(page->canBuyCloud);
  EXPECT_TRUE(shows("cloud_free_watch_tip"));
  auto calls = adverts().calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].args["appId"].asString(), "1234567890");
  EXPECT_EQ(calls[0].args["placementId"].asString(), cloud::settings().rewardVideoPlacementId);
  // Closed by the user after the reward: the congratulation, whose button asks for the day.
  auto adView = page->rewardVideoAd->adView();
  EXPECT_EQ(adView->superview(), window());
  runForMs(3500);  // the toasts over the video go
  tk::TouchInjector().tap(adView->closeButton);
  runUntilIdle();
  EXPECT_FALSE(adView->superview());
  ASSERT_TRUE(page->congratulationAlert && page->congratulationAlert->isOnShowing());
  EXPECT_EQ(page->congratulationAlert->tag(), 101);
  tapText(NSLocalizedString("cloud_free_im_get"));
  EXPECT_FALSE(defaults().boolForKey("disconnectNoBack"));
  ASSERT_TRUE(settle(kFree, 1));
  EXPECT_EQ(queries(kFree)[0], (Query{{"deviceGuid", kCamera}, {"sid", kSession}, {"days", "1"}}));
  EXPECT_EQ(stack(), (std::vector<std::string>{"root", "HVVideoViewController", "HVCloudCenterViewController"}));
  auto centre = std::dynamic_pointer_cast<HVCloudCenterViewController>(top());
  ASSERT_TRUE(centre && centre->deviceModel);
  EXPECT_EQ(centre->deviceModel->deviceGuid, kCamera);
}

TEST_F(Offer, NoRewardNoGrantAndFailuresToast) {
  defaults().setBool(true, "allreadysShowMissionTip");
  open();
  // Closed before the reward: nothing to grant.
  watch(false);
  EXPECT_FALSE(page->congratulationAlert);
  // The advert fails: its toast, whatever the error.
  runForMs(3500);
  adverts().script({"loaded", "failed"});
  tapFreeCard();
  playEvents();
  EXPECT_TRUE(hudGone());
  EXPECT_TRUE(shows("cloud_free_get_ad_failed"));
  // A refused grant: its toast, and the page stays.
  refuse(kFree);
  runForMs(3500);
  watch(true);
  ASSERT_TRUE(page->congratulationAlert);
  tapText(NSLocalizedString("cloud_free_im_get"));
  ASSERT_TRUE(settle(kFree, 1));
  EXPECT_TRUE(shows("cloud_free_get_failed"));
  EXPECT_EQ(top(), page);
}

TEST_F(Offer, PlacementIsTheStoredOneEvenEmptyAndTheBuiltInOneOnlyWhenAbsent) {
  EXPECT_EQ(HVCloudOpenViewController::rewardPlacement(), cloud::settings().rewardVideoPlacementId);
  defaults().setObject("", "ad_id_reward_video");
  EXPECT_EQ(HVCloudOpenViewController::rewardPlacement(), "");
  defaults().setObject("7788", "ad_id_reward_video");
  EXPECT_EQ(HVCloudOpenViewController::rewardPlacement(), "7788");
}

TEST_F(Offer, PaidCardOpensThePurchasePage) {
  open();
  tk::TouchInjector().tap(page->payCard);
  runUntilIdle();
  auto web = std::dynamic_pointer_cast<ShellNamedScreen>(top());
  ASSERT_TRUE(web);
  EXPECT_EQ(web->name, "HVWebViewController");
  EXPECT_EQ(web->params["link"].asString(), "http://" + host() + "/buy?plan=2&sid=sid-1%20%26x&version=new");
  EXPECT_TRUE(web->params["haveRightBtn"].asBool());
  EXPECT_TRUE(web->params["isCloudStorageBuy"].asBool());
  EXPECT_EQ(web->params["cloudDeviceguid"].asString(), kCamera);
  EXPECT_EQ(events(), std::vector<std::string>{"cloudVCBuyCloud UserName=demo"});
}

TEST_F(Offer, GuideStepsAlternateAndItsStartWorksWithoutAnAction) {
  auto guide = std::make_shared<HVCloudMissionViewController>();
  show(guide);
  // Step 2's block sits on the right with a left arrow, the others on the left with right arrows.
  std::vector<std::shared_ptr<UIImageView>> arrows;
  for (const auto& v : tk::findAll<UIImageView>(guide->view())) {
    auto image = v->image();
    if (image && (image->name == "icon-arrow-left" || image->name == "icon-arrow-right")) arrows.push_back(v);
  }
  ASSERT_EQ(arrows.size(), 3u);
  EXPECT_EQ(arrows[0]->image()->name, "icon-arrow-right");
  EXPECT_EQ(arrows[1]->image()->name, "icon-arrow-left");
  EXPECT_EQ(arrows[2]->image()->name, "icon-arrow-right");
  EXPECT_LT(arrows[0]->superview()->frame().origin.x, guide->view()->bounds().size.width / 2);
  EXPECT_GT(cloud::right(*arrows[1]->superview()), guide->view()->bounds().size.width / 2);
  tk::TouchInjector().tap(guide->startButton);
  runUntilIdle();
  EXPECT_EQ(stack(), std::vector<std::string>{"root"});
  EXPECT_FALSE(defaults().boolForKey("ShowAlarm"));
}

}  // namespace
}  // namespace cloudtest
