// The trip-wire line view (ends turning about the centre, moves kept inside the view, the direction marker and
// its A and B sides) and the line screen around it: tabs and the free slot, the direction a line needs before
// another is added or the lines saved, the regions a save sends, and the back check.
#include <gtest/gtest.h>

#include <cmath>

#include "app/alarm/zones/AlarmLineView.h"
#include "app/alarm/zones/HVSecondAlarmLineViewController.h"
#include "testkit/uikit/golden.h"
#include "zones_fixture.h"

namespace {

using zt::parse;
using zt::reply;

// The views need the screen profile and the bundle's pictures.
class AlarmLine : public tk::UIKitTest {};

std::shared_ptr<AlarmLineView> line(CGPoint f, CGPoint o, CGRect frame = CGRectMake(0, 0, 375, 281.25)) {
  return AlarmLineView::initWithFrame(frame, f, CGPointMake((f.x + o.x) / 2, (f.y + o.y) / 2), o);
}

TEST_F(AlarmLine, DraggingAnEndTurnsTheLineAboutItsCentreAndStopsAtTheEdge) {
  auto v = line(CGPointMake(100, 100), CGPointMake(200, 100));
  v->dragEnd(true, CGPointMake(10, 0));
  EXPECT_EQ(v->firstPoint.x, 110);
  EXPECT_EQ(v->otherPoint.x, 190) << "O moves the other way";
  EXPECT_EQ(v->centerPoint.x, 150) << "the centre stays";
  // Past the left edge: F stops at 0, O keeps what the step gave it, the centre becomes the new midpoint.
  v->dragEnd(true, CGPointMake(-130, 0));
  EXPECT_EQ(v->firstPoint.x, 0);
  EXPECT_EQ(v->otherPoint.x, 320);
  EXPECT_EQ(v->centerPoint.x, 160);
  EXPECT_EQ(v->secondView->center().x, 160);
  // Onto the centre: a line of no length.
  auto w = line(CGPointMake(100, 100), CGPointMake(200, 100));
  w->dragEnd(false, CGPointMake(-50, 0));
  EXPECT_EQ(w->firstPoint.x, w->otherPoint.x);
}

TEST_F(AlarmLine, MovingTheCentreKeepsTheEndsInsideForTheStepThenFallsBackIntoShape) {
  auto v = line(CGPointMake(300, 100), CGPointMake(360, 100));
  v->moveBegan();
  v->moveChanged(CGPointMake(30, 5));  // O would reach 390 of 375
  EXPECT_EQ(v->otherPoint.x, 375);
  EXPECT_EQ(v->centerPoint.x, 330) << "no move along x this step";
  EXPECT_EQ(v->firstPoint.x, 300);
  EXPECT_EQ(v->centerPoint.y, 105) << "y moves as asked";
  v->moveEnded();
  EXPECT_EQ(v->centerPoint.x, (v->firstPoint.x + v->otherPoint.x) / 2);
}

TEST_F(AlarmLine, ADirectionMarksTheLineAcrossItAndOnlyZeroToTwoCount) {
  auto v = line(CGPointMake(100, 100), CGPointMake(200, 100));
  v->changeLineColor(true);
  for (int bad : {3, 5, -1}) {
    v->addOrientationViewOrientation(bad);
    EXPECT_FALSE(v->isHasOrientation) << bad;
    EXPECT_FALSE(v->firstView->isHidden()) << bad;
  }
  // Horizontal, whichever end is on the left: "A" below the line, "B" above.
  for (bool flipped : {false, true}) {
    auto h = flipped ? line(CGPointMake(200, 100), CGPointMake(100, 100))
                     : line(CGPointMake(100, 100), CGPointMake(200, 100));
    h->changeLineColor(true);
    h->addOrientationViewOrientation(0);
    ASSERT_TRUE(h->orientationView);
    const CGPoint a = h->firstLabel->convertPointToView(CGPointMake(h->firstLabel->bounds().size.width / 2, 0), h);
    const CGPoint b = h->otherLabel->convertPointToView(CGPointMake(h->otherLabel->bounds().size.width / 2, 0), h);
    EXPECT_GT(a.y, 100) << flipped;
    EXPECT_LT(b.y, 100) << flipped;
    EXPECT_TRUE(h->firstView->isHidden() && h->secondView->isHidden() && h->threeView->isHidden());
    EXPECT_EQ(h->centerImageView->image()->name, "A_B_orientation");
  }
  // Vertical, whichever end is on top: "A" on the left.
  auto vert = line(CGPointMake(150, 200), CGPointMake(150, 50));
  vert->changeLineColor(true);
  vert->addOrientationViewOrientation(2);
  const CGPoint a =
      vert->firstLabel->convertPointToView(CGPointMake(0, vert->firstLabel->bounds().size.height / 2), vert);
  EXPECT_LT(a.x, 150);
  // An unselected line's marker is the short blue one without labels.
  auto idle = line(CGPointMake(100, 100), CGPointMake(200, 100));
  idle->addOrientationViewOrientation(1);
  EXPECT_TRUE(idle->firstLabel->isHidden());
  EXPECT_EQ(idle->centerImageView->image()->name, "B_A_orientation");
}

TEST_F(AlarmLine, AnUnselectedLineWithoutDirectionHidesItsHandles) {
  auto v = line(CGPointMake(100, 100), CGPointMake(200, 100));
  v->changeLineColor(false);
  EXPECT_TRUE(v->firstView->isHidden());
  v->changeLineColor(true);
  EXPECT_FALSE(v->firstView->isHidden());
  // Every redraw replaces its two layers instead of adding to them.
  for (int i = 0; i < 5; ++i) v->redraw();
  EXPECT_EQ(v->subView->layer()->sublayers().size(), 2u);
  size_t hosts = 0;
  for (const auto& s : v->subviews()) hosts += s == v->subView || s->layer()->sublayers().size() == 2;
  EXPECT_EQ(hosts, 1u);
}

// Line screen.

Json::Value reading(int maxRegion = 4) {
  Json::Value r = parse(R"({"maxRectW": 704, "maxRectH": 576, "bEnable": true, "other": "kept",
    "stRegion": [
      {"type": 0, "nIvpCheckMode": 0, "stPoints": [{"x": 100, "y": 100}, {"x": 600, "y": 100}, {"x": 600, "y": 480}]},
      {"type": 1, "nIvpCheckMode": 1, "stPoints": [{"x": 120, "y": 300}, {"x": 580, "y": 300}]},
      {"type": 2, "nIvpCheckMode": 0, "stPoints": [{"x": 352, "y": 288}]}
    ]})");
  r["maxRegion"] = maxRegion;
  return r;
}

class LineScreen : public zt::ZonesTest {
 protected:
  void open(const Json::Value& result = reading()) {
    sdk->clear();
    screen = std::make_shared<HVSecondAlarmLineViewController>();
    screen->deviceModel = zt::relayCamera();
    screen->takeSuccessBlock([this](const Json::Value& s) { saved.push_back(s); });
    push(screen);
    if (!result.isNull()) answer(reply("ivp_rl_get_param", result));
  }
  void answerAlert(long index = 1) {
    auto a = shownAlert();
    ASSERT_TRUE(a);
    screen->alertViewClickedButtonAtIndex(*a, index, "", 0, "", 0);
    settle();
  }
  std::shared_ptr<HVSecondAlarmLineViewController> screen;
  std::vector<Json::Value> saved;
};

TEST_F(LineScreen, ALineNeedsADirectionBeforeAnotherIsAddedOrTheLinesSaved) {
  open();
  ASSERT_EQ(screen->areaNumberMuArray.size(), 1u);
  EXPECT_EQ(screen->addNumber, 1);
  ASSERT_TRUE(screen->addButton());
  EXPECT_EQ(screen->tab(0)->currentTitle(), "Line 1");
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "zones_line_read"));
  tk::TouchInjector().tap(screen->addButton());
  settle();
  ASSERT_EQ(screen->areaNumberMuArray.size(), 2u);
  EXPECT_EQ(screen->areaNumberMuArray[1]->nIvpCheckMode, 5);
  EXPECT_EQ(screen->areaNumberMuArray[1]->type, 1);
  EXPECT_EQ(screen->selectNumber, 1);
  EXPECT_FALSE(screen->addButton()) << "no slot is left";
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "zones_line_new"));

  // Saving with the new line undirected: the alert names line 2, nothing goes out, line 2 comes back selected.
  screen->selectAreaButtonClick(screen->tab(0));
  screen->saveButton();
  settle();
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->message(), "Choose a direction for line 2");
  answerAlert();
  EXPECT_EQ(screen->selectNumber, 1);
  EXPECT_TRUE(sdk->named("ivp_rl_set_param").empty());

  // Drag the new line's end, give it a direction, save: the area and the 1-point region first, then the lines.
  auto view = screen->lineView(1);
  ASSERT_TRUE(view);
  view->dragEnd(true, CGPointMake(-20, 0));
  screen->orientationButtonClick(std::dynamic_pointer_cast<UIButton>(tk::findByTag(screen->view(), 2002)));
  EXPECT_TRUE(screen->lineView(1)->isHasOrientation);
  screen->saveButton();
  settle();
  auto sent = sdk->named("ivp_rl_set_param");
  ASSERT_EQ(sent.size(), 1u);
  const Json::Value& p = sent[0].object;
  const Json::Value read = reading();
  ASSERT_EQ(p["stRegion"].size(), 4u);
  EXPECT_EQ(p["stRegion"][0], read["stRegion"][0]);
  EXPECT_EQ(p["stRegion"][1], read["stRegion"][2]);
  EXPECT_EQ(p["stRegion"][2]["nIvpCheckMode"], 1);
  EXPECT_EQ(p["stRegion"][3]["nIvpCheckMode"], 2);
  EXPECT_EQ(p["stRegion"][3]["type"], 1);
  const region::Space space = region::spaceOf(read, screen->areaWidth());
  EXPECT_EQ(p["stRegion"][3]["stPoints"][0], region::toDevice(screen->areaNumberMuArray[1]->firstPoint, space));
  EXPECT_EQ(p["other"], "kept");
  answer(reply("ivp_rl_set_param", Json::Value()));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["stRegion"], p["stRegion"]);
  EXPECT_FALSE(onTop(screen));
  EXPECT_FALSE(sdk->relayRoleTaken());
}

TEST_F(LineScreen, ANewLineOfAFullCameraStartsFromTheBigAddButton) {
  Json::Value none = reading();
  none["stRegion"].removeIndex(1, nullptr);
  open(none);
  EXPECT_TRUE(screen->areaNumberMuArray.empty());
  ASSERT_TRUE(screen->addButton());
  EXPECT_EQ(screen->addButton()->frame().size.width, 80);
  for (const auto& d : screen->directionButtons) EXPECT_TRUE(d->isHidden());
  EXPECT_TRUE(screen->deleteButton->isHidden());
  // A camera whose regions fill its slots and hold no line: the picture only.
  none["maxRegion"] = 2;
  nav->popViewControllerAnimated(false);
  open(none);
  EXPECT_FALSE(screen->addButton());
}

TEST_F(LineScreen, BackAsksAfterADirectionChangeAndItsCancelLeavesWithoutSending) {
  open();
  screen->BackClick();
  settle();
  EXPECT_FALSE(onTop(screen));
  open();
  screen->orientationButtonClick(std::dynamic_pointer_cast<UIButton>(tk::findByTag(screen->view(), 2000)));
  screen->BackClick();
  settle();
  ASSERT_TRUE(shownAlert());
  answerAlert(0);
  EXPECT_FALSE(onTop(screen));
  EXPECT_TRUE(sdk->named("ivp_rl_set_param").empty());
  EXPECT_FALSE(sdk->relayRoleTaken());
}

TEST_F(LineScreen, DeletingTheOnlyLineLeavesNoSelectionAndTheBigAddButton) {
  open();
  screen->deleteButtonClick();
  settle();
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->message(), "Delete line 1?");
  answerAlert();
  EXPECT_EQ(screen->selectNumber, -1);
  EXPECT_TRUE(screen->deleteButton->isHidden());
  EXPECT_TRUE(screen->hideButton->isHidden());
  EXPECT_TRUE(screen->borthView->isHidden());
  ASSERT_TRUE(screen->addButton());
  EXPECT_EQ(screen->addButton()->frame().size.width, 80);
}

TEST_F(LineScreen, HidingShowsOnlyTheSelectedLineOfManyAndSelectionCoversThemAll) {
  Json::Value many = reading(9);
  Json::Value l = many["stRegion"][1];
  for (int i = 0; i < 5; ++i) many["stRegion"].append(l);
  open(many);
  ASSERT_EQ(screen->areaNumberMuArray.size(), 6u);
  screen->hideButtonClick();
  screen->selectAreaButtonClick(screen->tab(5));
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(screen->lineView(i)->isHidden(), i != 5) << i;
    EXPECT_EQ(screen->lineView(i)->isSelect, i == 5) << i;
    EXPECT_EQ(screen->tab(i)->isSelected(), i == 5) << i;
  }
}

TEST_F(LineScreen, ASilentCameraFailsTheSaveAfterFifteenSeconds) {
  open();
  // The fifteen seconds count from the tap: the settling that hands the save over takes its own share of them.
  const int64_t tappedUs = tv::RunLoop::main().nowUs();
  screen->saveButton();
  settle();
  runForMs(14500 - (tv::RunLoop::main().nowUs() - tappedUs) / 1000);
  EXPECT_FALSE(shows("devset_dev_Fail"));
  runForMs(1000);
  EXPECT_TRUE(shows("devset_dev_Fail"));
  EXPECT_TRUE(onTop(screen));
}

}  // namespace
