// Fisheye view points: loading them from the web service onto the tile, the tip on the last one, showing and
// hiding them on taps, the moving tile and the position check, releasing them, and the marker's own layout.
#include <gtest/gtest.h>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/video/HVDragView.h"
#include "app/video/tests/multiscreen_rig.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using mstest::device;

// One saved view point as the service's list returns it. The region is "x-y" in fractions of the
// tile, so 0.5-0.5 is its middle, and the number comes back as the marker's deviceGuid.
Json::Value point(const std::string& number, const std::string& region) {
  Json::Value r;
  r["deviceGuid"] = number;
  r["device_username"] = "admin";
  r["device_password"] = "secret";
  r["region"] = region;
  r["nickname"] = "Cam " + number;
  return r;
}

class FisheyeTest : public tk::UIKitTest {
 protected:
  void SetUp() override {
    // The manager is one shared object, so whatever an earlier test left in it would still be
    // there.
    mstest::resetManager();
    auto& d = NSUserDefaults::standardUserDefaults();
    // The port is known only once the server runs, so the address goes into the defaults here,
    // before open() makes the first request.
    d.setObject(Json::Value("127.0.0.1:" + std::to_string(server.port())), "ThirdService");
    AccountSessionStore::setUserSession("sid-1");
  }
  void TearDown() override {
    // The markers and the moving tile go first, while the tile they lie on is still there;
    // resetManager then drops the rest.
    m().releaseFisheyeViews();
    mstest::resetManager();
  }
  static QLKAllConnectViewController& m() { return *QLKAllConnectViewController::shareAllVideoManageVC(); }
  // Sets the reply for the next load. A later call replaces it, which is how a test changes what a
  // reload returns.
  void answer(const Json::Value& points) {
    Json::Value root;
    root["root"]["result"] = "true";
    root["root"]["data"] = points;
    server.route("GET", "/device/wcList",
                 tk::HttpServer::Response{200, {{"Content-Type", "application/json"}}, root.toStyledString()});
  }
  // The fisheye camera opened on the live page: its view points load hidden with its tap recogniser.
  std::shared_ptr<HVVideoView> open() {
    // The model must carry the fisheye mark before setCloudSDKInit, which starts from it. A reply
    // with at least one point must be set beforehand, or the wait below runs out.
    auto fish = device("FE0001", "0");
    fish->isFish = "1";
    m().deviceModel = fish;
    m().setCloudSDKInit();
    window()->addSubview(m().videosScrollView);
    // EXPECT, not ASSERT: a gtest ASSERT returns without a value, which a function returning the
    // tile cannot do.
    EXPECT_TRUE(foundation().runUntil([&] { return !m().fishEyeViewArray.empty(); }));
    return m().videosArray[0];
  }
  // Hands the manager a recogniser attached to the tile, so no touch has to travel through the
  // window.
  void tapTile() {
    UITapGestureRecognizer tap;
    tap.attach(m().videosArray[0]);
    m().oneTap(tap);
  }
  tk::HttpServer server;
  mstest::PortScope scope;
};

TEST_F(FisheyeTest, ThreePointsLoadHiddenWithTheTipOnTheLastAndTapsShowReloadAndHide) {
  Json::Value three(Json::arrayValue);
  three.append(point("A1", "0.2-0.3"));
  three.append(point("A2", "0.5-0.5"));
  three.append(point("A3", "0.7-0.6"));
  answer(three);
  auto tile = open();
  // A reference to the manager's own array, so after a reload it shows the new markers.
  auto& views = m().fishEyeViewArray;
  ASSERT_EQ(views.size(), 3u);
  EXPECT_FALSE(views[0]->title);
  EXPECT_TRUE(views[2]->title.has_value());
  for (auto& v : views) EXPECT_TRUE(v->isHidden());
  const auto req = server.requests().back();
  EXPECT_NE(req.query.find("wcGuid=FE0001"), std::string::npos);
  EXPECT_NE(req.query.find("sid=sid-1"), std::string::npos);
  // The numbers come back in the order of the reply, which the indexes used in these tests rely
  // on.
  EXPECT_EQ(m().getFisheyeViewArray(), (std::vector<std::string>{"A1", "A2", "A3"}));

  tapTile();
  runForMs(500);
  EXPECT_FALSE(views[0]->isHidden());
  // Holding the old marker keeps its address from being reused, so comparing pointers reliably
  // tells a new marker from it.
  const auto firstLoad = views[0];
  tapTile();  // tip unseen: seen now, loaded again shown and without tips
  // The reload's reply replaces the markers: wait for the new ones, not only for the request.
  ASSERT_TRUE(foundation().runUntil(
      [&] { return server.requests().size() == 2 && views.size() == 3 && views[0] != firstLoad; }));
  runUntilIdle();
  // The tip is shown until this flag is set: the last marker had a title on the first load and has
  // none after the reload.
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("fishEyeDragViewTip"));
  EXPECT_FALSE(m().fishEyeViewArray[2]->title);
  EXPECT_FALSE(m().fishEyeViewArray[0]->isHidden());
  tapTile();
  runForMs(500);
  EXPECT_TRUE(m().fishEyeViewArray[0]->isHidden());
  // The tile has no double tap: the layout chooser cannot open on a fisheye camera's own view points.
  long doubles = 0;
  // Each comparison adds 0 or 1, so the sum counts the recognisers that ask for two taps.
  for (auto& g : tile->gestureRecognizers())
    if (auto t = std::dynamic_pointer_cast<UITapGestureRecognizer>(g)) doubles += t->numberOfTapsRequired == 2;
  EXPECT_EQ(doubles, 0);
}

TEST_F(FisheyeTest, PositionCheckMovingTileAndRelease) {
  Json::Value six(Json::arrayValue);
  // Six points down the left side at x 0.1, with y from 0.1 to 0.7 in steps of 0.12, all well away
  // from the middle where the moving tile starts.
  for (int i = 0; i < 6; ++i) six.append(point("B" + std::to_string(i), "0.1-" + std::to_string(0.1 + 0.12 * i)));
  answer(six);
  auto tile = open();
  ASSERT_EQ(m().getFisheyeDragViewCount(), 6);
  // With an empty region the moving tile goes to the middle of the tile.
  m().addMoveFisheyeView(tile, "");
  EXPECT_EQ(m().getMoveFisheyeViewRegion(), "0.500000-0.500000");
  EXPECT_EQ(m().getMoveFisheyeViewIsCover(tile), 2) << "six saved, the moving tile on a free place";
  // Six points are still saved here, yet the answer turns from 2 to 1: lying on a saved point
  // counts before the full list.
  m().addMoveFisheyeView(tile, m().fishEyeViewArray[3]->region);
  EXPECT_EQ(m().getMoveFisheyeViewIsCover(tile), 1) << "on a saved view point";

  answer(Json::Value(Json::arrayValue));
  m().addFisheyeView(tile, false);
  ASSERT_TRUE(foundation().runUntil([&] { return m().fishEyeViewArray.empty(); }));
  // Saved markers and the moving tile are both HVDragView, so with the saved array empty what is
  // counted here is the moving tile.
  long left = 0;
  for (auto& v : tile->subviews()) left += std::dynamic_pointer_cast<HVDragView>(v) != nullptr;
  EXPECT_GE(left, 1) << "the moving tile stays";
  m().releaseFisheyeViews();
  left = 0;
  for (auto& v : tile->subviews()) left += std::dynamic_pointer_cast<HVDragView>(v) != nullptr;
  EXPECT_EQ(left, 0);
  EXPECT_FALSE(m().moveDragView);
}

TEST_F(FisheyeTest, MarkerLaysItselfOutAroundItsPoint) {
  auto host = std::make_shared<UIView>(CGRectMake(0, 0, 375, 254));
  host->setBackgroundColor(UIColor::blackColor());
  window()->addSubview(host);
  // The frame's origin is the point itself and its size is zero; show() builds the marker around
  // it.
  auto middle = HVDragView::initWithFrame(CGRectMake(187.5, 127, 0, 0), host);
  middle->deviceGuid = "AB100001";
  middle->nickname = "A much longer nickname than the number";
  middle->title = std::string("Tap a view point");
  middle->show();
  host->addSubview(middle);
  const double labelWidth = middle->label()->frame().size.width;
  // Put back to the bare point first, since laying out changes the frame and update() is to start
  // from the point again.
  middle->setFrame(CGRectMake(187.5, 127, 0, 0));
  middle->update();
  EXPECT_EQ(middle->region, "0.500000-0.500000");
  EXPECT_FALSE(middle->isRight);
  EXPECT_EQ(middle->label()->frame().size.width, labelWidth) << "fitted to the number, not the nickname";

  auto edge = HVDragView::initWithFrame(CGRectMake(370, 20, 0, 0), host);
  edge->deviceGuid = "AB100002";
  edge->nickname = "Edge";
  edge->title = std::string("Near the top");
  edge->show();
  host->addSubview(edge);
  EXPECT_TRUE(edge->isRight) << "the label goes left of the marker";
  EXPECT_GT(edge->bubble()->frame().origin.y, 0) << "near the top the tip goes below";
  // Turned left, the marker ends 375 / 720 * 15 = 7.8125 past its point, at 377.8125, a little
  // beyond the host's 375.
  EXPECT_NEAR(edge->frame().origin.x + edge->frame().size.width, 370 + 375.0 / 720 * 15, 1e-6);

  edge->deviceUsername.reset();
  const Json::Value info = edge->info();
  // Nickname and title are set but do not belong in the record. Json gives member names sorted, so
  // the order here is fixed.
  EXPECT_EQ(info.getMemberNames(), (std::vector<std::string>{"deviceGuid", "wcGuid"}));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(host), "multiscreen_fisheye_points"));
}

}  // namespace
