// The device cloud centre: its look, the status replies, the recording switch, the renew button, the card of a
// purchase and its copy, and its openers' flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/cloud/HVCloudCenterViewController.h"
#include "app/cloud/tests/cloud_fixture.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/pasteboard.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/progress_hud.h"
#include "platform/uikit/window.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/legibility.h"

namespace cloudtest {
namespace {

constexpr const char* kDetail = "/csManage/csDetail.do";
constexpr const char* kSwitch = "/csManage/csManage/csSwitch.do";
constexpr const char* kBuy = "/csManage/csBuyUrl.do";
constexpr const char* kCard = "/csManage/csVideoCard.do";
constexpr const char* kCardUse = "/csManage/csVideoCardUse.do";

// One status reply. In `status`, 0 is expired, 1 recording, 2 never bought and 3 paused. `days`
// becomes timeInterval, the number in the day line, while saveDuration stays "7" and feeds the
// "Kept 7d" badge. A `pay` of 1 marks the paid service.
Json::Value status(long s, const std::string& due = "2030-01-01", const std::string& days = "7", long pay = 0) {
  Json::Value d(Json::objectValue);
  d["status"] = Json::Int64(s);
  d["csPay"] = Json::Int64(pay);
  d["deadLineDate"] = due;
  d["timeInterval"] = days;
  d["saveDuration"] = "7";
  return d;
}

bool near(double a, double b) { return std::fabs(a - b) < 0.01; }

class Centre : public CloudTest {
 protected:
  // Opens the centre for the camera with the first status reply `first`, and waits for it to show.
  void open(const Json::Value& first, Json::Value params = Json::Value(Json::objectValue)) {
    reply(kDetail, first);
    // The camera is added to whatever flags the test passes, so a test names only what differs,
    // such as isBell or isJump.
    params["deviceModel"] = camera->dictionary();
    page = HVCloudCenterViewController::make(params);
    show(page);
    ASSERT_TRUE(settle(kDetail, 1));
  }
  // Goes through an injected touch, not a direct call, so the button must really be reachable. The
  // service's answers are waited for separately by each test.
  void tapSwitch() {
    tk::TouchInjector().tap(page->switchBtn);
    runUntilIdle();
  }
  std::shared_ptr<HVCloudCenterViewController> page;
};

TEST_F(Centre, PausedServiceShowsItsStateAndAsksWithTheSession) {
  open(status(3));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cloud_centre"));
  EXPECT_EQ(queries(kDetail)[0], (Query{{"sid", kSession}, {"deviceGuid", kCamera}}));
  EXPECT_EQ(page->devNameLabel->text(), "Front door");
  EXPECT_EQ(page->devInfoLabel->text(), "Service ends on 2030-01-01");
  EXPECT_EQ(page->statusLable->text(), NSLocalizedString("cloud_pause"));
  EXPECT_EQ(page->saveDadysLabel->text(), "Kept 7d");
  EXPECT_EQ(page->dayLable->attributedText()->string(), "Safe for 7 days");
  EXPECT_FALSE(page->switchBtn->isSelected());
  EXPECT_FALSE(page->saveDadysLabel->isHidden());
  // The stack stands on the switch: day line, badges, name.
  const double u = cloud::unit();
  // Checked from the switch upwards, as each view is placed from the one below it: 46 units to the
  // day line, 46 more to the badge and 12 to the name. Moving the switch therefore moves them all.
  EXPECT_TRUE(near(cloud::bottom(*page->dayLable), page->switchBtn->frame().origin.y - 46 * u));
  EXPECT_TRUE(near(cloud::bottom(*page->statusLable), page->dayLable->frame().origin.y - 46 * u));
  EXPECT_TRUE(near(cloud::bottom(*page->devNameLabel), page->statusLable->frame().origin.y - 12 * u));
  EXPECT_TRUE(near(page->statusLable->frame().origin.x, cloud::right(*page->devInfoLabel) + 10 * u));
  // Opening the page leaves two marks in the defaults: one under a key with the device's number,
  // and the common "ShowAlarm".
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("showUpdateTipAlarmSetting-AB100001"));
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("ShowAlarm"));
  EXPECT_TRUE(nav->isNavigationBarHidden());
}

// After the first reply, statusArrived is called directly, so each reply is applied without a
// round trip to the server. They all land on one page in turn, and the order matters: the unknown
// status 4 is expected to keep the badge that the recording reply before it set.
TEST_F(Centre, StatusRepliesSetBadgeSwitchAndDayLine) {
  open(status(3));
  auto& d = NSUserDefaults::standardUserDefaults();
  // Set to true first, so that the check below proves the paid reply cleared it and didn't just
  // find it unset.
  d.setBool(true, "BoolShowBannerAd");
  // A paid, endless service: the due line says so and the third benefit becomes the no-adverts one.
  page->statusArrived(status(3, "forever", "7", 1));
  EXPECT_EQ(page->devInfoLabel->text(), NSLocalizedString("cloud_free"));
  EXPECT_EQ(page->statusLable->text(), NSLocalizedString("cloud_pause"));
  EXPECT_FALSE(page->switchBtn->isSelected());
  EXPECT_FALSE(d.boolForKey("BoolShowBannerAd"));
  // Tags 102, 202 and 302 belong to the third benefit: its picture, its title and its detail line.
  auto title = std::dynamic_pointer_cast<UILabel>(page->view()->viewWithTag(202));
  auto detail = std::dynamic_pointer_cast<UILabel>(page->view()->viewWithTag(302));
  auto icon = std::dynamic_pointer_cast<UIImageView>(page->view()->viewWithTag(102));
  ASSERT_TRUE(title && detail && icon);
  EXPECT_EQ(title->text(), NSLocalizedString("cloud_info_4"));
  EXPECT_EQ(detail->text(), NSLocalizedString("cloud_info_4_less"));
  EXPECT_EQ(icon->image()->name, "icon-adTip");
  // Recording: the switch shows "stop" and its shadow goes grey-blue.
  page->statusArrived(status(1));
  EXPECT_TRUE(page->switchBtn->isSelected());
  EXPECT_EQ(page->statusLable->text(), NSLocalizedString("cloud_Already_opened"));
  EXPECT_NEAR(page->layer->shadowColor->red, 101 / 255.0, 1e-6);
  // A status the page does not know keeps the badge and turns the switch off.
  page->statusArrived(status(4));
  EXPECT_EQ(page->statusLable->text(), NSLocalizedString("cloud_Already_opened"));
  EXPECT_FALSE(page->switchBtn->isSelected());
  // The page still stores the unknown value, even though the badge doesn't change.
  EXPECT_EQ(page->cloudStatus, 4);
  // A service that names no keeping time shows no retention badge (never one reading " days").
  Json::Value noKeeping = status(1);
  noKeeping["saveDuration"] = "";
  page->statusArrived(noKeeping);
  EXPECT_TRUE(page->saveDadysLabel->isHidden());
  // Expired: the day line counts the days without protection; an empty count reads 0.
  page->statusArrived(status(0, "2020-01-01", ""));
  EXPECT_EQ(page->statusLable->text(), NSLocalizedString("cloud_expire"));
  EXPECT_EQ(page->dayLable->attributedText()->string(), "Not protected: 0 days");
  // Never bought: the retention badge goes.
  page->statusArrived(status(2, ""));
  EXPECT_EQ(page->statusLable->text(), NSLocalizedString("cloud_never_bug"));
  EXPECT_TRUE(page->saveDadysLabel->isHidden());
  // With no due date the badge starts where the empty line starts.
  EXPECT_EQ(page->devInfoLabel->text(), "");
  EXPECT_TRUE(near(page->statusLable->frame().origin.x, page->devInfoLabel->frame().origin.x));
  // The badge keeps its height of 30 units although the due line beside it is empty.
  EXPECT_TRUE(near(page->statusLable->frame().size.height, 30 * cloud::unit()));
}

TEST_F(Centre, DayLineColoursItsNumberAndStaysInsideShortTexts) {
  open(status(3, "2030-01-01", "12"));
  auto text = page->dayLable->attributedText();
  ASSERT_TRUE(text);
  // Captures `text` by reference, so after the reassignment further down it reads the new line.
  auto fontAt = [&](unsigned long i) {
    auto attrs = text->attributesAtIndex(i);
    return std::get<std::shared_ptr<UIFont>>(attrs.at(NSFontAttributeName))->pointSize;
  };
  // "Safe for " (9), then "12 " large and teal, then "days".
  EXPECT_EQ(fontAt(0), 14);
  EXPECT_EQ(fontAt(8), 14);
  EXPECT_EQ(fontAt(9), 24);
  // The blank after "12" is part of the large stretch, offsets 9 to 11; the small "days" starts at
  // 12.
  EXPECT_EQ(fontAt(11), 24);
  EXPECT_EQ(fontAt(12), 14);
  // Other languages: five characters, then the number, then the last one; a text shorter than the parts is
  // coloured as far as it goes.
  NSUserDefaults::standardUserDefaults().setObject("zh-Hans", "languages");
  page->setDayLabel("7", true);
  text = page->dayLable->attributedText();
  EXPECT_EQ(fontAt(4), 14);
  EXPECT_EQ(fontAt(5), 24);
  EXPECT_EQ(fontAt(text->length() - 1), 14);
}

TEST_F(Centre, SwitchStartsRecordingThenAsksAgain) {
  open(status(3));
  // Both replies are set before the tap, because the page asks for its status again as soon as the
  // switch call succeeds.
  reply(kSwitch, Json::Value(Json::objectValue));
  reply(kDetail, status(1));
  tapSwitch();
  EXPECT_TRUE(page->switchBtn->isSelected());  // flipped before the call
  ASSERT_TRUE(settle(kDetail, 2));
  auto q = queries(kSwitch);
  ASSERT_EQ(q.size(), 1u);
  // The status sent is the wish, "1" to start and "0" to stop. It isn't the reply's code, in which
  // 0 means expired and a stopped service comes back as 3.
  EXPECT_EQ(q[0], (Query{{"sid", kSession}, {"deviceGuid", kCamera}, {"status", "1"}, {"deviceType", "ipc"}}));
  EXPECT_EQ(page->statusLable->text(), NSLocalizedString("cloud_Already_opened"));
  EXPECT_TRUE(page->switchBtn->isSelected());
  EXPECT_EQ(page->switchBtn->titleForState(page->switchBtn->state()), NSLocalizedString("cloud_stop_servise"));
  // And stops it: "0".
  reply(kDetail, status(3));
  tapSwitch();
  ASSERT_TRUE(settle(kDetail, 3));
  EXPECT_EQ(queries(kSwitch).back().at("status"), "0");
}

TEST_F(Centre, FailedSwitchToastsAndKeepsTheToggle) {
  open(status(3));
  refuse(kSwitch);
  tapSwitch();
  ASSERT_TRUE(runUntil([&] { return showsText(NSLocalizedString("error_streamCat")); }));
  // The button was flipped before the call and isn't flipped back on failure. No new status is
  // asked for either, as the single detail query below shows, so nothing corrects it here.
  EXPECT_TRUE(page->switchBtn->isSelected());
  EXPECT_TRUE(hudGone());
  EXPECT_EQ(queries(kDetail).size(), 1u);
}

TEST_F(Centre, SwitchOfAnExpiredServiceOpensThePurchasePage) {
  // With an expired service the tap asks for the purchase address instead of switching, so the
  // button isn't flipped and no switch query goes out.
  open(status(0));
  Json::Value buy;
  buy["url"] = "http://" + host() + "/pay?plan=1";
  reply(kBuy, buy);
  tapSwitch();
  ASSERT_TRUE(runUntil([&] { return shellScreenName(top()) == "HVWebViewController"; }));
  EXPECT_FALSE(page->switchBtn->isSelected());
  EXPECT_TRUE(queries(kSwitch).empty());
  EXPECT_EQ(queries(kBuy)[0], (Query{{"sid", kSession}, {"deviceGuid", kCamera}}));
  auto web = std::dynamic_pointer_cast<ShellNamedScreen>(top());
  ASSERT_TRUE(web);
  // The address already has a "?", so the session and version are joined with "&". The session is
  // percent-encoded: its blank becomes %20 and its own "&" becomes %26, which would otherwise
  // start a new parameter.
  EXPECT_EQ(web->params["link"].asString(), "http://" + host() + "/pay?plan=1&sid=sid-1%20%26x&version=new");
  EXPECT_TRUE(web->params["isCloudStorageBuy"].asBool());
  EXPECT_TRUE(web->params["haveRightBtn"].asBool());
  EXPECT_EQ(web->params["cloudDeviceguid"].asString(), kCamera);
}

TEST_F(Centre, SwitchReplyWithAnAddressOpensItInsteadOfAskingAgain) {
  open(status(3));
  Json::Value go;
  // A successful switch reply may carry goToUrl with an address. The page then opens that address
  // and skips the usual second status request.
  go["goToUrl"] = true;
  go["url"] = "http://" + host() + "/open?d=1";
  reply(kSwitch, go);
  tapSwitch();
  ASSERT_TRUE(runUntil([&] { return shellScreenName(top()) == "HVWebViewController"; }));
  auto web = std::dynamic_pointer_cast<ShellNamedScreen>(top());
  EXPECT_EQ(web->params["link"].asString(), "http://" + host() + "/open?d=1&sid=sid-1%20%26x&version=new");
  EXPECT_TRUE(web->params["haveRightBtn"].asBool());
  // Gives a status request sent by mistake 200 ms to arrive; counting at once could miss it.
  runForMs(200);
  EXPECT_EQ(queries(kDetail).size(), 1u);
}

TEST_F(Centre, RenewAndFailedRequestsToast) {
  open(status(3));
  refuse(kBuy);
  tapText(NSLocalizedString("cloud_renew"));
  ASSERT_TRUE(runUntil([&] { return showsText(NSLocalizedString("error_streamCat")); }));
  // A refused address leaves the centre on top, with the toast shown and the spinner gone.
  EXPECT_EQ(top(), page);
  EXPECT_TRUE(hudGone());
}

TEST_F(Centre, PurchaseBringsTheCardWhichIsMarkedUsedAndCopied) {
  Json::Value card;
  card["videocard"] = "VC-0001";
  card["usetime"] = "30 days";
  card["videotype"] = 4;
  reply(kCard, card);
  replyRaw(kCardUse, [] {
    auto r = tk::webOk("{}");
    // Holds the reply to the "used" call back for 300 ms, so that the dialog is checked while the
    // call is still open: the card is shown without waiting for the service to confirm it.
    r.delayMs = 300;
    return r;
  }());
  Json::Value p;
  p["getVideomember"] = true;
  open(status(1), p);
  ASSERT_TRUE(waitForQueries(kCardUse, 1));
  ASSERT_TRUE(page->videoCardAlert && page->videoCardAlert->isOnShowing());
  ASSERT_TRUE(runUntil([&] { return hudGone(); }));
  runForMs(300);
  // The flag is cleared once it has been used, which is what keeps the later appearance at the end
  // of this test from fetching a card again.
  EXPECT_FALSE(page->getVideomember);
  EXPECT_EQ(queries(kCard)[0], (Query{{"sid", kSession}, {"deviceGuid", kCamera}}));
  EXPECT_EQ(queries(kCardUse)[0], (Query{{"sid", kSession}, {"videocard", "VC-0001"}}));
  EXPECT_TRUE(showsText("You received an iQIYI membership"));
  EXPECT_TRUE(showsText("Card number: VC-0001"));
  EXPECT_TRUE(showsText("Valid for: 30 days"));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cloud_centre_card"));
  tapText(NSLocalizedString("videoCard_copy"));
  EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "VC-0001");
  ASSERT_TRUE(page->copyTipView && page->copyTipView->isOnShowing());
  EXPECT_TRUE(showsText("Open iQIYI to use it"));
  {
    // The heading stands clear of the white card's top edge, as on the home page's same tip.
    auto heading = tk::findByText(window(), NSLocalizedString("videoCard_copy_success1"));
    ASSERT_TRUE(heading && page->copyTipView->contentBg);
    const CGRect card = tk::frameIn(page->copyTipView->contentBg, window());
    const CGRect h = tk::frameIn(heading, window());
    // The tip's card is 540/720 of the window's shorter side. On a side of 375 points that is
    // 281.25, and the heading is expected 281.25 * 17 / 54 - 40, about 48.5 points, below the
    // card's top edge.
    const double w = std::min(window()->bounds().size.width, window()->bounds().size.height) * 540 / 720;
    EXPECT_NEAR(h.origin.y - card.origin.y, w * 17 / 54 - 40, 0.5);
  }
  tapText(NSLocalizedString("device_goup_complate"));
  runForMs(500);
  EXPECT_FALSE(page->copyTipView->isOnShowing());
  // A later appearance asks for no card.
  page->viewWillAppear(false);
  // The second status query proves that the appearance was handled; only then does a card count of
  // 1 mean that no card was asked for.
  ASSERT_TRUE(settle(kDetail, 2));
  EXPECT_EQ(queries(kCard).size(), 1u);
}

// The purchase page's "purchased" toast is still up when the centre's membership card comes over it: it is read in
// front of the card's dialog, clear of the card, and the card's copy button takes a tap while the toast lasts.
TEST_F(Centre, ThePurchasedToastStaysReadableOverTheCardsDialog) {
  Json::Value card;
  card["videocard"] = "VC-0001";
  card["usetime"] = "30 days";
  card["videotype"] = 4;
  reply(kCard, card);
  reply(kDetail, status(1));
  // The toast goes up before the centre is made, in the order a purchase brings them, so the
  // dialog arrives over a toast already on the window.
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("cloud_buy_success"));
  runUntilIdle();
  Json::Value p;
  p["deviceModel"] = camera->dictionary();
  p["getVideomember"] = true;
  page = HVCloudCenterViewController::make(p);
  show(page);
  ASSERT_TRUE(runUntil([&] { return page->videoCardAlert && page->videoCardAlert->isOnShowing(); }));
  runForMs(550);  // the card has grown to its size
  std::shared_ptr<ProgressHUDView> toast;
  // Other progress views may be on the window too, so the toast is picked by being shown and by
  // its text.
  for (const auto& hud : tk::findAll<ProgressHUDView>(window()))
    if (hud->isShown() && hud->detailsLabel()->text() == NSLocalizedString("cloud_buy_success")) toast = hud;
  ASSERT_TRUE(toast) << "the toast outlasts the card's arrival";
  const auto& onWindow = window()->subviews();
  // The position among the window's subviews, where a later one is drawn in front. A view that
  // isn't a direct child gives the list's size.
  const auto at = [&](const std::shared_ptr<UIView>& v) {
    return std::distance(onWindow.begin(), std::find(onWindow.begin(), onWindow.end(), v));
  };
  // Without this check a toast missing from the window's own children would get the highest
  // position and pass the next comparison.
  ASSERT_LT(at(toast), long(onWindow.size()));
  EXPECT_GT(at(toast), at(page->videoCardAlert)) << "the toast lies under the dialog";
  // The toast's dark box (its first view) and all that the card draws, its picture above its top edge too.
  ASSERT_FALSE(toast->subviews().empty());
  const CGRect box = tk::frameIn(toast->subviews().front(), window());
  const auto cardView = page->videoCardAlert->contentView;
  CGRect drawn = tk::frameIn(cardView, window());
  for (const auto& v : tk::findAll<UIView>(cardView)) {
    if (v->isHidden()) continue;
    const CGRect r = tk::frameIn(v, window());
    // Grows `drawn` to take in the view's top and bottom. The height must be worked out before the
    // origin moves, because CGRectGetMaxY reads both. For example, 200 to 400 joined with a view
    // from 170 to 230 gives a height of 400 - 170 = 230, and then an origin of 170.
    drawn.size.height = std::max(CGRectGetMaxY(drawn), CGRectGetMaxY(r)) - std::min(drawn.origin.y, r.origin.y);
    drawn.origin.y = std::min(drawn.origin.y, r.origin.y);
  }
  // The toast may lie wholly above or wholly below the card; touching edges count as clear.
  EXPECT_TRUE(CGRectGetMaxY(box) <= drawn.origin.y || box.origin.y >= CGRectGetMaxY(drawn))
      << "the toast's box (" << box.origin.y << " to " << CGRectGetMaxY(box) << ") lies on the card (" << drawn.origin.y
      << " to " << CGRectGetMaxY(drawn) << ")";
  // Keeping clear of the card must not push the box off the window.
  EXPECT_GE(box.origin.y, 0);
  EXPECT_LE(CGRectGetMaxY(box), window()->bounds().size.height);
  // The toast must still be up at this point, or the tap below would say nothing about touches
  // reaching the card beside it.
  ASSERT_TRUE(toast->isShown());
  auto copy = tk::findByText(page->videoCardAlert, NSLocalizedString("videoCard_copy"));
  ASSERT_TRUE(copy);
  tk::TouchInjector().tap(copy);
  runUntilIdle();
  EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "VC-0001");
  EXPECT_TRUE(page->copyTipView && page->copyTipView->isOnShowing());
}

TEST_F(Centre, CardReplyWithoutKeysShowsNothingAndAnEmptyCodeCopiesEmpty) {
  reply(kCard, Json::Value(Json::objectValue));
  Json::Value p;
  p["getVideomember"] = true;
  open(status(1), p);
  ASSERT_TRUE(settle(kCard, 1));
  // A reply without the card's keys brings up no dialog, and so no card is reported as used.
  EXPECT_FALSE(page->videoCardAlert);
  EXPECT_TRUE(queries(kCardUse).empty());
  // An old text is put on the pasteboard first, so that copying an empty code can be told from not
  // copying at all.
  UIPasteboard::generalPasteboard().setString("old");
  page->cardStr.clear();
  // Builds the dialog directly, without a request. Kind "2" leads to the Youku text here, as kind
  // 6 does in the benefits list.
  page->creatVideoCardView("2", "", "1 day");
  runUntilIdle();
  tapText(NSLocalizedString("videoCard_copy"));
  EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "");
  EXPECT_TRUE(showsText("Open Youku to use it"));
}

TEST_F(Centre, JumpOpensThePurchaseOnceAndBackToListGoesToTheRoot) {
  Json::Value buy;
  buy["url"] = "http://" + host() + "/pay?plan=1";
  reply(kBuy, buy);
  Json::Value p;
  // With isJump the page goes on to the purchase by itself, without a tap on the switch or the
  // renew button.
  p["isJump"] = true;
  p["backToList"] = true;
  open(status(3), p);
  ASSERT_TRUE(runUntil([&] { return shellScreenName(top()) == "HVWebViewController"; }));
  nav->popViewControllerAnimated(false);
  // Coming back makes the centre appear again and ask for its status a second time. That is the
  // moment at which a jump flag left set would open the purchase again, so the test waits a little
  // and then counts one purchase query.
  ASSERT_TRUE(settle(kDetail, 2));
  runForMs(200);
  EXPECT_EQ(top(), page);
  EXPECT_EQ(queries(kBuy).size(), 1u);
  page->back();
  runUntilIdle();
  EXPECT_EQ(stack(), std::vector<std::string>{"root"});
}

TEST_F(Centre, BellShowsTheSwitchOnlyWhenNeverBoughtAndKeepsTheAlarmFlag) {
  Json::Value p;
  p["isBell"] = true;
  open(status(3), p);
  EXPECT_TRUE(page->switchBtn->isHidden());
  // The button's shadow is a layer of its own and has to be hidden along with it, or it would stay
  // behind on the page.
  EXPECT_TRUE(page->layer->hidden);
  // Never bought is the one state tried here in which the bell's page offers the switch, with the
  // title that starts the service.
  page->statusArrived(status(2));
  EXPECT_FALSE(page->switchBtn->isHidden());
  EXPECT_EQ(page->switchBtn->titleForState(UIControlStateNormal), NSLocalizedString("cloud_start_servise"));
  page->back();
  runUntilIdle();
  // Leaving a bell's page keeps the flag that opening it set, unlike the ordinary page below.
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("ShowAlarm"));
  // Any other page clears it on leaving, and back pops one page.
  open(status(3));
  page->back();
  runUntilIdle();
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("ShowAlarm"));
  EXPECT_EQ(stack(), std::vector<std::string>{"root"});
}

TEST_F(Centre, UnnamedDeviceShowsItsNumberAndRegisteredOpenersReachThePage) {
  camera->setDeviceName(std::string(""));
  Json::Value p;
  // No deviceModel is passed, so the page has to find the camera by its number. The camera's name
  // was emptied above, so the number is shown in its place.
  p["deviceGuid"] = kCamera;  // the alarm settings hand over the number only
  auto vc = ui->makeScreen("HVCloudCenterViewController", p);
  page = std::dynamic_pointer_cast<HVCloudCenterViewController>(vc);
  ASSERT_TRUE(page);
  reply(kDetail, status(3));
  show(page);
  ASSERT_TRUE(settle(kDetail, 1));
  EXPECT_EQ(page->devNameLabel->text(), kCamera);
  // Checks that each name yields a screen even with empty parameters; the screens aren't shown.
  for (const char* name :
       {"HVCloudOpenViewController", "HVAddDevCloudViewController", "HVCloudStorageMangerViewController",
        "HVLegalRightViewController", "HVCloudMissionViewController", "HVStoreViewController"})
    EXPECT_TRUE(ui->makeScreen(name, Json::Value(Json::objectValue))) << name;
}

}  // namespace
}  // namespace cloudtest
