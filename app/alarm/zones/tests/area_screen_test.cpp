// The intrusion-area editor against a camera answered by hand: what a read shows, the regions a save sends (the
// lines and odd regions exactly as read, "channelid" written, unknown keys kept), the region limit, the corner
// rules, the 15-second time-out, reads that close the screen, the save that waits for a read, the back check, and
// the role given up on every way out.
#include <gtest/gtest.h>

#include "app/alarm/zones/HVSecondAlarmShapeViewController.h"
#include "platform/foundation/notification_center.h"
#include "testkit/uikit/golden.h"
#include "zones_fixture.h"

namespace {

using zt::parse;
using zt::reply;

// Two lines, one 4-point area and a 1-point region, with the switch and a key the editors must not touch.
Json::Value reading(int maxRegion = 4) {
  // Corners are in camera pixels on a 704 by 576 picture. Only the type 0 region becomes an
  // editable area; the two type 1 regions and the type 2 region must come back in a save as they
  // were. The fractional 352.7 makes the equality check notice a line whose points went through
  // integers on the way.
  Json::Value r = parse(R"({"maxRectW": 704, "maxRectH": 576, "bEnable": true, "vendor": {"keep": [1, "x"]},
    "stRegion": [
      {"type": 1, "nIvpCheckMode": 0, "stPoints": [{"x": 120, "y": 300}, {"x": 580, "y": 300}]},
      {"type": 1, "nIvpCheckMode": 2, "stPoints": [{"x": 352.7, "y": 60}, {"x": 352, "y": 520}]},
      {"type": 0, "nIvpCheckMode": 0, "stPoints": [{"x": 100, "y": 100}, {"x": 600, "y": 100}, {"x": 600, "y": 480},
                                                   {"x": 100, "y": 480}]},
      {"type": 2, "nIvpCheckMode": 0, "stPoints": [{"x": 352, "y": 288}]}
    ]})");
  // The default limit of 4 equals the number of regions above, so there is no free slot. Tests
  // that need one pass a larger limit or remove a region.
  r["maxRegion"] = maxRegion;
  return r;
}

// The area view alone: taps add corners only while editable and up to ten, the outline follows the corner
// count, and the not-selected look hides the handles.
class ShapeView : public tk::UIKitTest {};

// One view is carried through its whole life, so each step relies on the corners left by the step
// before it.
TEST_F(ShapeView, CornersOutlinesAndLooks) {
  auto v = MoreShapeView::initWithFrame(CGRectMake(0, 0, 375, 281.25));
  v->addCorner(CGPointMake(10, 10));
  EXPECT_TRUE(v->pointArray().empty()) << "not editable";
  v->setIsEdit(true);
  v->addCorner(CGPointMake(10, 10));
  EXPECT_FALSE(v->shapelayer) << "one corner: a handle, no outline";
  ASSERT_TRUE(v->handle(0));
  EXPECT_TRUE(v->pan);
  v->addCorner(CGPointMake(100, 10));
  ASSERT_TRUE(v->shapelayer);
  // Looks at the path of the current shapelayer on every call, since a redraw replaces the layer
  // and a path kept from earlier would be stale.
  auto closes = [&] {
    for (const auto& e : v->shapelayer->path->elements())
      if (e.op == CGPath::Op::Close) return true;
    return false;
  };
  EXPECT_FALSE(closes()) << "two corners: an open segment";
  v->addCorner(CGPointMake(100, 100));
  EXPECT_TRUE(closes()) << "three: a closed polygon";
  EXPECT_EQ(v->shapelayer->lineDashPattern.size(), 2u);
  // Three corners are present, so nine more would make twelve; the last two are dropped and the
  // count stops at ten.
  for (int i = 0; i < 9; ++i) v->addCorner(CGPointMake(20 + i, 200));
  EXPECT_EQ(v->pointArray().size(), 10u);
  // The second argument counts corners from 1, so 1 moves pointArray()[0]. The point (500, 500)
  // lies outside the 375 by 281.25 frame and is held at its far corner.
  v->reloadViewWithPoint(CGPointMake(500, 500), 1);
  EXPECT_EQ(v->pointArray()[0].x, 375);
  EXPECT_EQ(v->pointArray()[0].y, 281.25);
  // The same limit on the other side: negative coordinates end at 0.
  v->reloadViewWithPoint(CGPointMake(-900, -900), 1);
  EXPECT_EQ(v->pointArray()[0].x, 0);
  // True gives the not-selected look: handles hidden and a solid blue outline in place of the
  // dashed one.
  v->changeShapeAllColor(true);
  EXPECT_TRUE(v->handle(0)->isHidden());
  EXPECT_TRUE(v->shapelayer->lineDashPattern.empty());
  EXPECT_EQ(v->shapelayer->strokeColor->blue, 1.0);
  // Counted after the outline exists, so five redraws that added a layer instead of replacing it
  // would raise the number.
  const size_t layers = v->layer()->sublayers().size();
  for (int i = 0; i < 5; ++i) v->toDrawPictureNow();
  EXPECT_EQ(v->layer()->sublayers().size(), layers) << "a redraw replaces its outline";
  v->removeAllPointView();
  EXPECT_TRUE(v->pointArray().empty());
  EXPECT_FALSE(v->handle(0));
}

class AreaScreen : public zt::ZonesTest {
 protected:
  // Pushes a new editor and answers its read with the given result; a null result leaves the read
  // unanswered, for tests that reply themselves. The log is cleared first so that the single read
  // counted below belongs to this screen, even when a test opens several. The model, channel and
  // callback are set before the push because the read goes out as the screen opens.
  void open(const Json::Value& result = reading()) {
    sdk->clear();
    screen = std::make_shared<HVSecondAlarmShapeViewController>();
    screen->deviceModel = zt::relayCamera();
    screen->selectChannel = 2;
    screen->takeSuccessBlock([this](const Json::Value& saved) { this->saved.push_back(saved); });
    push(screen);
    ASSERT_EQ(sdk->named("ivp_rl_get_param").size(), 1u);
    if (!result.isNull()) answer(reply("ivp_rl_get_param", result));
  }
  // Area buttons carry tags from 100 upwards in list order, and the add button takes the next tag:
  // with two areas they are 100 and 101, and the add button is 102.
  std::shared_ptr<UIButton> addButton() {
    return std::dynamic_pointer_cast<UIButton>(
        tk::findByTag(screen->view(), 100 + long(screen->areaNumberMuArray.size())));
  }
  // A missing view and a button with another identifier both count as no offer, so the tag alone
  // is not enough.
  bool offersAdd() {
    auto b = addButton();
    return b && b->accessibilityIdentifier() == "addAreaButton";
  }
  // Calls the handler directly, which also reaches it while the bar button is disabled.
  void tapSave() {
    screen->saveButton();
    settle();
  }
  // A tap on the picture at a drawing-area point, through the window.
  void tapPicture(CGPoint p) {
    // The injector works in window coordinates, so the point is converted from backView first; the
    // touch then goes through normal hit testing.
    tk::TouchInjector touch;
    touch.tap(screen->backView->convertPointToView(p, window()));
    settle();
  }
  // Answers through the delegate method rather than by touching the alert. Index 1 confirms; the
  // back check uses 0 to discard.
  void confirmAlert(long index = 1) {
    auto a = shownAlert();
    ASSERT_TRUE(a);
    screen->alertViewClickedButtonAtIndex(*a, index, "", 0, "", 0);
    settle();
  }
  std::shared_ptr<HVSecondAlarmShapeViewController> screen;
  std::vector<Json::Value> saved;
};

// The remote channel is 3 while the screen is opened on channel 2, so the two cannot be mistaken
// for each other in the request checked below.
TEST_F(AreaScreen, TheReadShowsTheAreaAndTheSaveSendsTheOtherRegionsAsReadThenTheAreas) {
  sdk->remoteChannel = 3;  // the connection's device channel
  open();
  // Four regions were read but only the type 0 one is listed as an area; the others still use up
  // slots.
  ASSERT_EQ(screen->areaNumberMuArray.size(), 1u);
  EXPECT_EQ(screen->areaNumberMuArray[0]->pointsMuArray.size(), 4u);
  EXPECT_FALSE(offersAdd()) << "four regions fill the four slots";
  EXPECT_FALSE(screen->deleteButton->isHidden());
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "zones_area_read"));

  // Dragging a corner through its handle moves it, kept inside the picture.
  auto handle = screen->areaView(0)->handle(0);
  ASSERT_TRUE(handle);
  tk::TouchInjector touch;
  const CGPoint from = touch.centerOf(handle);
  // The corner starts at 100/704 of the picture's width, about a seventh, so 200 points to the
  // left overshoots the edge and x must stop at 0. The move down stays inside the picture.
  touch.drag(from, CGPointMake(from.x - 200, from.y + 20), 0.3);
  settle();
  const CGPoint moved = screen->areaView(0)->pointArray()[0];
  EXPECT_EQ(moved.x, 0);
  // The list still holds the corner as it was read, while the view holds the dragged one, so the
  // list serves as the starting position here.
  EXPECT_NEAR(moved.y, screen->areaNumberMuArray[0]->pointsMuArray[0].y + 20, 2.5);  // less the first step

  tapSave();
  auto sent = sdk->named("ivp_rl_set_param");
  ASSERT_EQ(sent.size(), 1u);
  const Json::Value& p = sent[0].object;
  // A second copy of the same reading, to compare the request with what the camera first sent.
  const Json::Value read = reading();
  ASSERT_EQ(p["stRegion"].size(), 4u);
  for (int i : {0, 1}) EXPECT_EQ(p["stRegion"][i], read["stRegion"][i]) << "line " << i << " passes through";
  // Regions that are not areas go first in their read order and areas follow, so the 1-point
  // region moves from index 3 to 2 and the area from 2 to 3.
  EXPECT_EQ(p["stRegion"][2], read["stRegion"][3]);
  EXPECT_EQ(p["stRegion"][3]["stPoints"].size(), 4u);
  // The corner dragged to the left edge is 0 on the screen and stays 0 after scaling to camera
  // pixels.
  EXPECT_EQ(p["stRegion"][3]["stPoints"][0]["x"].asDouble(), 0.0);
  EXPECT_EQ(p["bEnable"], true);
  EXPECT_EQ(p["vendor"], read["vendor"]);
  EXPECT_EQ(p["channelid"], 2);
  EXPECT_EQ(sent[0].ints[0], 2) << "on the opener's local channel";
  // The opener hears of the save only once the camera has accepted it, not when the request is
  // sent.
  EXPECT_TRUE(saved.empty());

  answer(reply("ivp_rl_set_param", Json::Value()));
  EXPECT_TRUE(shows("devset_dev_success"));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["channelid"], 2);
  EXPECT_EQ(saved[0]["stRegion"], p["stRegion"]);
  EXPECT_FALSE(onTop(screen));
  EXPECT_FALSE(sdk->relayRoleTaken()) << "the role is given up as the screen closes";
}

// Removing the 1-point region leaves three regions against a limit of four, so addNumber is 4 - 3
// = 1.
TEST_F(AreaScreen, AFreeSlotOffersOneAddNoneAfterAnAddAndAgainAfterADelete) {
  Json::Value three = reading();
  three["stRegion"].removeIndex(3, nullptr);
  open(three);
  EXPECT_EQ(screen->addNumber, 1);
  ASSERT_TRUE(offersAdd());
  tk::TouchInjector().tap(addButton());
  settle();
  ASSERT_EQ(screen->areaNumberMuArray.size(), 2u);
  // selectNumber counts from 0: the new area is the second, and adding it selects it.
  EXPECT_EQ(screen->selectNumber, 1);
  EXPECT_EQ(screen->addNumber, 0);
  EXPECT_FALSE(offersAdd());
  // The new area starts with one corner at the centre and takes corners by taps, at most ten.
  const double W = screen->areaWidth();
  EXPECT_EQ(screen->areaView(1)->pointArray()[0].x, W / 2);
  // The new area already has its centre corner, so only nine of these eleven taps are taken: 1 + 9
  // = 10. The points differ from one another in both rows.
  for (int i = 0; i < 11; ++i) tapPicture(CGPointMake(20 + 25 * i, 30 + (i % 2) * 40));
  EXPECT_EQ(screen->areaView(1)->pointArray().size(), 10u);
  EXPECT_EQ(screen->areaView(0)->pointArray().size(), 4u) << "a read area takes no taps";
  // Deleting the selected (new) area frees the slot again.
  screen->deleteButtonClick();
  settle();
  ASSERT_TRUE(shownAlert());
  // The message counts areas from 1, so the area at index 1 is called area 2.
  EXPECT_EQ(shownAlert()->message(), "Delete area 2?");
  confirmAlert();
  EXPECT_EQ(screen->areaNumberMuArray.size(), 1u);
  EXPECT_TRUE(offersAdd());
}

// An area needs at least three corners before it can be saved or another one added.
TEST_F(AreaScreen, AnAreaOfTwoCornersIsRefusedForSavingAndAddingAndComesBackSelected) {
  // Four regions against a limit of five leave exactly one slot for the short area.
  Json::Value three = reading(5);
  open(three);
  tk::TouchInjector().tap(addButton());
  settle();
  tapPicture(CGPointMake(30, 30));  // two corners
  // Selects the first area, so that the later return to index 1 has to come from the refusal.
  screen->selectAreaButtonClick(std::dynamic_pointer_cast<UIButton>(tk::findByTag(screen->view(), 100)));
  sdk->clear();
  // The save is tried first, then the add. The add handler is called directly because the only
  // free slot is already taken and no add button is on offer.
  for (int attempt : {0, 1}) {
    if (attempt == 0)
      tapSave();
    else
      screen->addAreaButtonClick();
    auto a = shownAlert();
    ASSERT_TRUE(a) << attempt;
    EXPECT_EQ(a->message(), NSLocalizedString("second_Intrusion_shortAreaTip"));
    confirmAlert(1);
    EXPECT_EQ(screen->selectNumber, 1) << "the short area is selected afterwards";
    EXPECT_TRUE(screen->areaView(1)->isEdit) << "and still takes corners";
  }
  EXPECT_TRUE(sdk->named("ivp_rl_set_param").empty());
  // The refused add must not have created a third area.
  EXPECT_EQ(screen->areaNumberMuArray.size(), 2u);
}

// The time-out reports a failure but does not stop the screen from listening for the reply.
TEST_F(AreaScreen, ASilentCameraFailsTheSaveAfterFifteenSecondsAndALateSuccessStillCloses) {
  open();
  tapSave();
  // Stops at 14.5 seconds, just short of the limit; the next second carries the clock to 15.5,
  // past it.
  runForMs(14500);
  EXPECT_FALSE(shows("devset_dev_Fail"));
  runForMs(1000);
  EXPECT_TRUE(shows("devset_dev_Fail"));
  EXPECT_TRUE(onTop(screen));
  // The camera did store the regions, so the late success closes the screen and reports to the
  // opener just as a timely one would.
  answer(reply("ivp_rl_set_param", Json::Value()));
  EXPECT_FALSE(onTop(screen));
  EXPECT_EQ(saved.size(), 1u);
}

// A nonzero result code, here 3, is a refusal: nothing is handed to the opener and the user can
// try again.
TEST_F(AreaScreen, AFailedWriteKeepsTheEditsAndTheScreen) {
  open();
  tapSave();
  answer(reply("ivp_rl_set_param", Json::Value(), 3));
  EXPECT_TRUE(shows("devset_dev_Fail"));
  EXPECT_TRUE(onTop(screen));
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(screen->areaNumberMuArray.size(), 1u);
}

// A failed read or one without a usable picture size closes the screen, because corners cannot be
// scaled without it. Replies that are not for this read leave the screen waiting.
TEST_F(AreaScreen, AnUnusableReadClosesSilentlyAndOtherMethodsAreIgnored) {
  struct Case {
    const char* name;
    Json::Value reply;
    bool closes;
  };
  Json::Value zero = reading();
  zero["maxRectW"] = 0;
  Json::Value missing = reading();
  missing.removeMember("maxRectH");
  const Case cases[] = {{"error", reply("ivp_rl_get_param", reading(), 1), true},
                        {"zero width", reply("ivp_rl_get_param", zero), true},
                        {"no height", reply("ivp_rl_get_param", missing), true},
                        {"another method", reply("mdetect_get_param", reading()), false},
                        {"empty", Json::Value(Json::objectValue), false}};
  for (const auto& c : cases) {
    open(Json::Value());
    answer(c.reply);
    EXPECT_EQ(!onTop(screen), c.closes) << c.name;
    // The role follows the screen: given up when the read closes it, still held while it waits.
    EXPECT_EQ(sdk->relayRoleTaken(), !c.closes) << c.name;
    EXPECT_FALSE(shownAlert()) << c.name;
    // A screen that stayed open is popped here, so the next case starts without it.
    if (onTop(screen)) nav->popViewControllerAnimated(false);
    settle();
    sdk->clear();
  }
}

// Both ways in are tried before the read arrives: a touch on the disabled button and a direct call
// to the handler.
TEST_F(AreaScreen, SaveWaitsForASuccessfulRead) {
  open(Json::Value());
  EXPECT_FALSE(screen->saveItemButton->isEnabled());
  tk::TouchInjector().tap(screen->saveItemButton);
  tapSave();
  EXPECT_TRUE(sdk->named("ivp_rl_set_param").empty()) << "a save before the read would send \"channelid\" alone";
  answer(reply("ivp_rl_get_param", reading()));
  EXPECT_TRUE(screen->saveItemButton->isEnabled());
}

TEST_F(AreaScreen, BackClosesAtOnceWithoutChangesAndAsksAfterADrag) {
  open();
  screen->BackClick();
  settle();
  EXPECT_FALSE(onTop(screen));
  EXPECT_FALSE(sdk->relayRoleTaken());

  open();
  // Moves corner 2, read at (600, 100), almost to the top left, so the area differs from what was
  // read.
  screen->areaView(0)->reloadViewWithPoint(CGPointMake(0.5, 0), 2);
  screen->BackClick();
  settle();
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->message(), NSLocalizedString("second_Intrusion_different"));
  // Index 0 leaves without saving, so no write may appear in the log.
  confirmAlert(0);  // discard
  EXPECT_FALSE(onTop(screen));
  EXPECT_TRUE(sdk->named("ivp_rl_set_param").empty());
}

// Four copies of the area bring the total to eight regions, exactly the limit, of which five are
// areas.
TEST_F(AreaScreen, SelectionAndHidingCoverEveryArea) {
  Json::Value many = reading(8);
  Json::Value area = many["stRegion"][2];
  for (int i = 0; i < 4; ++i) many["stRegion"].append(area);
  open(many);
  ASSERT_EQ(screen->areaNumberMuArray.size(), 5u);
  screen->hideButtonClick();
  // Tag 104 is the fifth area, index 4. Selecting it after hiding must show that one again and
  // leave the other four hidden.
  screen->selectAreaButtonClick(std::dynamic_pointer_cast<UIButton>(tk::findByTag(screen->view(), 104)));
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(screen->areaView(i)->isChangeColor, i != 4) << i;
    EXPECT_EQ(screen->areaView(i)->isHidden(), i != 4) << i;
    EXPECT_EQ(screen->areaButton(i)->isSelected(), i == 4) << i;
  }
}

// A drag changes only the view until a save, so rebuilding the remaining areas from the list as
// read would lose it.
TEST_F(AreaScreen, DeletingAnAreaKeepsTheCornersDraggedOnTheOthers) {
  Json::Value two = reading(6);
  two["stRegion"].append(two["stRegion"][2]);
  open(two);
  screen->areaView(0)->reloadViewWithPoint(CGPointMake(7, 0), 1);
  const double dragged = screen->areaView(0)->pointArray()[0].x;
  // Tag 101 selects the second area, so the deletion hits that one and not the area with the
  // dragged corner.
  screen->selectAreaButtonClick(std::dynamic_pointer_cast<UIButton>(tk::findByTag(screen->view(), 101)));
  screen->deleteButtonClick();
  confirmAlert();
  ASSERT_EQ(screen->areaNumberMuArray.size(), 1u);
  EXPECT_EQ(screen->areaView(0)->pointArray()[0].x, dragged);
}

// This way out goes through a notification rather than the back button or a save, and must release
// the role as well.
TEST_F(AreaScreen, TheReturnToTheRootScreenGivesUpTheRole) {
  open();
  ASSERT_TRUE(sdk->relayRoleTaken());
  NSNotificationCenter::defaultCenter().postNotificationName("backToRootView");
  settle();
  EXPECT_FALSE(onTop(screen));
  EXPECT_FALSE(sdk->relayRoleTaken());
}

TEST_F(AreaScreen, TheGuideShowsOnceAndATapRemovesIt) {
  // False means the guide has not been seen yet; opening the screen shows it and sets the flag,
  // which keeps it from appearing again.
  NSUserDefaults::standardUserDefaults().setBool(false, "secondAlarmShapeDrive");
  open();
  auto guide = tk::findAll<UIImageView>(window());
  size_t shown = 0;
  for (auto& g : guide) shown += g->accessibilityIdentifier() == "secondAlarmShapeDrive";
  EXPECT_EQ(shown, 2u);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("secondAlarmShapeDrive"));
  // The guide consists of two images, and a tap on one of them removes both.
  tk::TouchInjector().tap(screen->derivationPicImageV);
  settle();
  EXPECT_FALSE(screen->derivationPicImageV);
  EXPECT_FALSE(screen->upPicImageV);
}

}  // namespace
