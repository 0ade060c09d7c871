// The flow's small views and the speed test: the ring's centre text, the error card and tips card, the
// failure page, the speed of a second, the result and the dial's fraction, and a test run that reaches nothing.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/adddevice/code/CircularProgressView.h"
#include "app/adddevice/code/HVAddCatDeviceAlertView.h"
#include "app/adddevice/code/HVAddDeviceConnectFailedInfoViewController.h"
#include "app/adddevice/code/HVAddDeviceErrorAlertView.h"
#include "app/adddevice/code/HVAddDeviceTestNetWorkViewController.h"
#include "app/adddevice/code/HVSelectDeviceCell.h"
#include "app/adddevice/code/tests/adddev_fixture.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace {
using namespace addtest;

std::string twoPlaces(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

TEST(AddDeviceRing, CentreTextByPercentTitleAndHiding) {
  const struct {
    float percent;
    const char* title;
    bool hidden;
    const char* text;
  } cases[] = {{0, "", false, "0%"},   {0.427f, "", false, "42%"},    {1, "", false, "100%"},   {1.2f, "", false, ""},
               {-0.1f, "", false, ""}, {1.2f, "Wait", false, "Wait"}, {0.5f, "Wait", true, ""}, {1, "", true, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(CircularProgressView::centerText(c.percent, c.title, c.hidden), c.text) << c.percent << c.title;
}

TEST(AddDeviceSpeed, SecondsResultsAndDial) {
  EXPECT_EQ(twoPlaces(HVAddDeviceTestNetWorkViewController::megabits(1310720)), "10.00");
  EXPECT_EQ(twoPlaces(HVAddDeviceTestNetWorkViewController::megabits(512000)), "3.91");
  EXPECT_EQ(twoPlaces(HVAddDeviceTestNetWorkViewController::megabits(100000)), "0.76");
  EXPECT_EQ(HVAddDeviceTestNetWorkViewController::result({"12.50", "3.99", "2.10"}), 5);
  EXPECT_EQ(HVAddDeviceTestNetWorkViewController::result({"2.90", "2.95"}), 2);
  EXPECT_EQ(HVAddDeviceTestNetWorkViewController::result({}), 0);
  const struct { double value, fraction; } dial[] = {{10, 0.25}, {20, 0.5}, {60, 0.75}, {150, 1}, {-3, 0}};
  for (const auto& d : dial) EXPECT_DOUBLE_EQ(ClockDialView::dialFraction(d.value), d.fraction) << d.value;
}

class ViewsTest : public AddDevTest {};

TEST_F(ViewsTest, TheErrorCardWithoutDelegateDoesNothing) {
  auto card = HVAddDeviceErrorAlertView::initWithFrame(CGRectMake(0, 0, 300, 260));
  window()->addSubview(card);
  card->sureClick();  // no delegate: nothing to call
  EXPECT_TRUE(tk::findByText(window(), NSLocalizedString("addDeviceErrorAlertInfo")));
}

TEST_F(ViewsTest, TheTipsCardRemembersNeverAgain) {
  NSUserDefaults::standardUserDefaults().setBool(false, "isShowAlert");
  auto card = HVAddCatDeviceAlertView::initWithFrame(CGRectMake(0, 0, 280, 350));
  window()->addSubview(card);
  card->checkClick();
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("isShowAlert"));
  card->checkClick();
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("isShowAlert"));
  card->closeClick();
  EXPECT_FALSE(card->superview());
}

TEST_F(ViewsTest, TheFailurePageExplainsTheSameForEveryMethod) {
  for (int method : {0, 2, 8}) {
    Json::Value p(Json::objectValue);
    p["addDeviceType"] = method;
    push(HVAddDeviceConnectFailedInfoViewController::make(p));
    EXPECT_TRUE(tk::findByText(window(), NSLocalizedString("addDeviceConnnetFailedInfoAll"))) << method;
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("ShowAlarm"));
  }
}

TEST_F(ViewsTest, ASpeedTestThatReachesNothingEndsSlowAfterTenSeconds) {
  NSUserDefaults::standardUserDefaults().setObject("", "get_tfUrl");
  auto page = push(HVAddDeviceTestNetWorkViewController::make());
  page->startTestSpeed();
  EXPECT_TRUE(page->testWiFiBtn->isHidden());
  runForMs(9500);
  EXPECT_FALSE(page->resultView);
  runForMs(1000);
  ASSERT_TRUE(page->resultView);
  EXPECT_TRUE(tk::findByText(window(), "0Mbps"));
  EXPECT_TRUE(tk::findByText(window(), NSLocalizedString("network_test_tip4")));
  EXPECT_EQ(page->testWiFiBtn->titleForState(UIControlStateNormal), NSLocalizedString("network_test_next"));
  page->startTestSpeed();
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(ViewsTest, GoldenFailurePage) {
  push(HVAddDeviceConnectFailedInfoViewController::make());
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "adddev_failed_info"));
}

TEST_F(ViewsTest, GoldenSpeedTest) {
  push(HVAddDeviceTestNetWorkViewController::make());
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "adddev_speed_test"));
}

TEST_F(ViewsTest, GoldenRingAndCards) {
  auto ring = CircularProgressView::initWithFrame(CGRectMake(120, 40, 135, 135));
  ring->setPercent(0.42f);
  window()->addSubview(ring);
  window()->addSubview(HVAddCatDeviceAlertView::initWithFrame(CGRectMake(47, 200, 280, 350)));
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "adddev_ring_tips"));
}

}  // namespace

namespace {

TEST(AddDeviceKindCell, AReusedCellShowsOnlyItsNewItem) {
  auto cell = std::make_shared<HVSelectDeviceCell>(UITableViewCellStyleDefault, "kind");
  cell->initContentCells("Camera", 320);
  cell->initContentCells("Door bell", 320);
  EXPECT_EQ(cell->contentView()->subviews().size(), 4u);
  EXPECT_EQ(cell->nameLabel->text(), "Door bell");
  EXPECT_DOUBLE_EQ(cell->backView->frame().size.width, 280);
  EXPECT_DOUBLE_EQ(cell->addBtn->frame().origin.x, 240);
  cell->initContentCells("", 320);
  EXPECT_EQ(cell->nameLabel->text(), "");
}

}  // namespace
