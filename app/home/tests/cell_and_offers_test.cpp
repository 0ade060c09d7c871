// What the home list learns after building a row (a door bell's alarms of today, whether an own device is
// shared), and two offers: the video card of a cloud purchase and a new door bell's self-update.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/home/tests/home_fixture.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/QLKImageHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/pasteboard.h"
#include "platform/uikit/image.h"
#include "testkit/core/temp_dir.h"

namespace {

using hometest::device;
using hometest::HomeTest;

class CellExtrasTest : public HomeTest {
 protected:
  std::shared_ptr<HVDeviceListTableViewCell> row(long i) {
    return std::dynamic_pointer_cast<HVDeviceListTableViewCell>(
        home->tableview->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(i, 0)));
  }
};

// A door bell's card fills its four tiles from today's overview (types 4, 1 and 3; others ignored); an own
// device that is shared shows the sharing badge; a device shared with this account asks nothing.
TEST_F(CellExtrasTest, TheOverviewAndTheShareStateFillTheRow) {
  Json::Value list(Json::arrayValue);
  list.append(device("M100007", "1", "2023-01-03 00:00:00"));
  list.append(device("AB1", "1", "2023-01-02 00:00:00"));
  list.append(device("AB3", "1", "2023-01-01 00:00:00", "0", "1"));
  serveDevices(list);
  web.route("GET", "/alarmManage/alarmStatisByDate.do",
            tk::webOk(R"({"alarm_total":5,"alarm_detail":[{"alarm_type":1,"count":5},{"alarm_type":2,"count":9},7]})"));
  web.route("GET", "/deviceManage/deviceIsShared.do", [](const tk::HttpServer::Request& r) {
    return tk::webOk(r.query.find("deviceGuid=AB1") != std::string::npos ? R"({"isShared":1})" : R"({"isShared":0})");
  });
  showHome();
  auto bell = row(0), own = row(1);
  ASSERT_TRUE(bell && own);
  ASSERT_TRUE(runUntil([&] { return bell->ootDataLabel && !bell->ootDataLabel->text().empty(); }));
  const std::string each = NSLocalizedString("count");
  EXPECT_EQ(bell->ootDataLabel->text(), "5" + each);
  EXPECT_EQ(bell->mlDataLabel->text(), "5" + each);
  EXPECT_EQ(bell->mdDataLabel->text(), "0" + each);
  EXPECT_EQ(bell->adDataLabel->text(), "0" + each);
  ASSERT_TRUE(runUntil([&] { return !own->shareBadge()->isHidden(); }));
  EXPECT_EQ(own->shareBadge()->text(), NSLocalizedString("DEMOHOME_share_staus"));
  EXPECT_TRUE(bell->shareBadge()->isHidden());
  for (const auto& q : queriesTo("/deviceManage/deviceIsShared.do")) EXPECT_EQ(q.find("AB3"), std::string::npos);
  for (const auto& q : queriesTo("/alarmManage/alarmStatisByDate.do")) EXPECT_NE(q.find("M100007"), std::string::npos);

  // An overview without a total: the card's tile reads 0, the compact pill the plain title.
  bell->applyAlarmOverview(Json::Value(Json::objectValue), home->tableview->frame().size.width);
  EXPECT_EQ(bell->ootDataLabel->text(), "0" + each);
  NSUserDefaults::standardUserDefaults().setObject("small", "DEMOHOME_controll_deviceList_bigOrSmall");
  home->reloadView();
  runUntilIdle();
  auto compact = row(0);
  ASSERT_TRUE(compact && compact->overviewPill());
  compact->applyAlarmOverview(Json::Value(Json::objectValue), home->tableview->frame().size.width);
  EXPECT_EQ(compact->overviewPill()->text(), NSLocalizedString("overview_of_today"));
}

// Hostile overviews: a count outside the 64-bit range or negative reads as none (the tile's 0), a type that is
// no small integer names no tile, and nothing ends the application.
TEST_F(CellExtrasTest, AnOverviewOfHostileNumbersKeepsItsTilesCounts) {
  Json::Value list(Json::arrayValue);
  list.append(device("M100007", "1", "2023-01-03 00:00:00"));
  serveDevices(list);
  web.route("GET", "/alarmManage/alarmStatisByDate.do", tk::webOk("{}"));
  showHome();
  auto bell = row(0);
  ASSERT_TRUE(bell && bell->ootDataLabel);
  const std::string each = NSLocalizedString("count");
  const double width = home->tableview->frame().size.width;
  Json::Value o;
  Json::Reader().parse(R"({"alarm_total":18446744073709551615,"alarm_detail":[{"alarm_type":1e300,"count":3},
      {"alarm_type":4,"count":-2},{"alarm_type":3,"count":1e19},{"alarm_type":1,"count":"7"}]})",
                       o);
  bell->applyAlarmOverview(o, width);
  EXPECT_EQ(bell->ootDataLabel->text(), "0" + each);
  EXPECT_EQ(bell->mlDataLabel->text(), "7" + each);
  EXPECT_EQ(bell->mdDataLabel->text(), "0" + each);
  EXPECT_EQ(bell->adDataLabel->text(), "0" + each);
  Json::Value shared(Json::objectValue);
  shared["isShared"] = 1e300;
  bell->applyShareState(shared, width);
  EXPECT_TRUE(bell->shareBadge()->isHidden());
}

// Battery-powered kinds show their level beside the status line (door bells, both layouts) or at the card's
// corner with its percentage (cat-eyes, cards only); a negative or missing level shows none; other kinds never.
TEST_F(CellExtrasTest, BatteryIconsFollowEachKindsScale) {
  const struct {
    const char* number;
    bool small;
    const char* battery;
    const char* picture;  // "" hidden or absent
    const char* percent;  // "" no label shown
    bool red;
  } cases[] = {
      {"M100001", false, "10", "batteryM-10%", "", false},
      {"M100001", true, "11", "batteryM-25%", "", false},
      {"m100001", false, "50", "batteryM-50%", "", false},
      {"M100001", true, "75", "batteryM-75%", "", false},
      {"M100001", false, "76", "batteryM-100%", "", false},
      {"M100001", true, "-1", "", "", false},
      {"C100001", false, "20", "battery-20%", "20%", true},
      {"c100001", false, "21", "battery-50%", "21%", false},
      {"C100001", false, "80", "battery-80%", "80%", false},
      {"C100001", false, "81", "battery-100%", "81%", false},
      {"C100001", false, "-1", "", "", false},
      {"C100001", false, "", "", "", false},
      {"M100001", false, "", "", "", false},
      {"C100001", true, "50", "", "", false},
      {"AB100001", false, "50", "", "", false},
      {"AB100001", true, "50", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.number) + (c.small ? " compact " : " card ") + c.battery);
    auto model = std::make_shared<DeviceInfoModel>();
    model->setValuesForKeysWithDictionary(device(c.number, "1", "2023-01-01 00:00:00"));
    model->battery = c.battery;
    auto cell = std::make_shared<HVDeviceListTableViewCell>();
    cell->setIsSmall(c.small);
    cell->initDeviceListCellWithWidth(375, model, false, std::string("1"), std::string("111"), true);
    auto icon = cell->electricityView();
    const bool shown = icon && !icon->isHidden() && icon->isDescendantOfView(cell->contentView());
    EXPECT_EQ(shown, *c.picture != 0);
    if (shown) {
      ASSERT_TRUE(icon->image());
      EXPECT_EQ(icon->image()->name, c.picture);
    }
    auto label = cell->batteryLabel();
    const bool labelled = label && !label->isHidden() && label->isDescendantOfView(cell->contentView());
    EXPECT_EQ(labelled, *c.percent != 0);
    if (labelled) {
      EXPECT_EQ(label->text(), c.percent);
      EXPECT_EQ(label->textColor()->red > 0.9, c.red);  // red (251, 100, 100), else green (33, 201, 184)
    }
    if (shown && model->isDoorBell()) {  // beside the status line, centred on it
      const CGRect st = cell->statusLabel()->frame(), f = icon->frame();
      EXPECT_GT(f.origin.x, st.origin.x + st.size.width);
      EXPECT_NEAR(f.origin.y + f.size.height / 2, st.origin.y + st.size.height / 2, 0.01);
    }
  }
}

// A damaged storage card (2) puts its warning beside the status line in both layouts; other values none.
TEST_F(CellExtrasTest, ADamagedStorageCardShowsItsWarning) {
  for (bool small : {false, true})
    for (const char* card : {"2", "1", "0"}) {
      SCOPED_TRACE(std::string(card) + (small ? " compact" : " card"));
      auto model = std::make_shared<DeviceInfoModel>();
      model->setValuesForKeysWithDictionary(device("AB100001", "1", "2023-01-01 00:00:00"));
      model->deviceSdcard = card;
      auto cell = std::make_shared<HVDeviceListTableViewCell>();
      cell->setIsSmall(small);
      cell->initDeviceListCellWithWidth(375, model, false, std::string("1"), std::string("111"), true);
      auto warning = cell->tfDamageView();
      ASSERT_EQ(bool(warning), std::string(card) == "2");
      if (!warning) continue;
      EXPECT_TRUE(warning->isDescendantOfView(cell->contentView()));
      EXPECT_EQ(warning->image()->name, "icon-TF-damageTip");
      const CGRect st = cell->statusLabel()->frame(), f = warning->frame();
      const double u = 375.0 / 720;
      EXPECT_NEAR(f.origin.x, st.origin.x + st.size.width + 10 * u, 0.01);
      EXPECT_NEAR(f.size.width, 20 * u, 0.01);
      EXPECT_NEAR(f.size.height, 22 * u, 0.01);
      EXPECT_NEAR(f.origin.y + f.size.height / 2, st.origin.y + st.size.height / 2, 0.01);
    }
}

// A card shows the device's scene picture as its file is at the rebuild: the same picture while the file stays,
// the new one when the file is replaced (a new file moved over it, as the picture store writes) or rewritten in
// place, and the placeholder when it is gone.
TEST_F(CellExtrasTest, ACardShowsTheSceneFileAsItIsAtTheRebuild) {
  tk::TempDir dir;
  const std::string path = dir.path() + "/AB1.png";
  auto png = [](uint32_t rgb, int w, int h) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
      px[i] = uint8_t(rgb >> 16);
      px[i + 1] = uint8_t(rgb >> 8);
      px[i + 2] = uint8_t(rgb);
      px[i + 3] = 255;
    }
    return UIImagePNGRepresentation(UIImage::imageWithRGBA(px.data(), w, h, w * 4));
  };
  auto write = [](const std::string& to, const std::vector<uint8_t>& bytes) {
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  enum class Change { None, Replace, RewriteInPlace, Remove };
  struct Step {
    const char* what;
    Change change;
    uint32_t rgb;
    int w, h;
    uint32_t shownRGBA;  // 0: the placeholder, no picture of the file
  };
  const Step steps[] = {
      {"first", Change::Replace, 0xFF0000, 64, 36, 0xFF0000FF},
      {"unchanged", Change::None, 0, 64, 36, 0xFF0000FF},
      {"replaced, same size", Change::Replace, 0x0000FF, 64, 36, 0x0000FFFF},
      {"rewritten in place, another size", Change::RewriteInPlace, 0x00FF00, 48, 27, 0x00FF00FF},
      {"removed", Change::Remove, 0, 0, 0, 0},
      {"back", Change::Replace, 0xFF0000, 64, 36, 0xFF0000FF},
  };
  auto model = std::make_shared<DeviceInfoModel>();
  model->setValuesForKeysWithDictionary(device("AB1", "1", "2023-01-01 00:00:00"));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.change == Change::Replace) {
      write(path + ".new", png(s.rgb, s.w, s.h));
      ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    } else if (s.change == Change::RewriteInPlace) {
      write(path, png(s.rgb, s.w, s.h));
    } else if (s.change == Change::Remove) {
      ASSERT_EQ(std::remove(path.c_str()), 0);
    }
    auto cell = std::make_shared<HVDeviceListTableViewCell>();
    cell->initDeviceListCellWithWidth(375, model, false, std::string("1"), std::string("111"), true);
    cell->setChangjingImageWithImagePath(path);
    auto scene = cell->sceneView();
    ASSERT_TRUE(scene);
    if (!s.shownRGBA) {
      EXPECT_TRUE(scene->subviews().empty());
      ASSERT_TRUE(scene->image());
      EXPECT_EQ(scene->image()->name, "device_image_bg_color_new");
      continue;
    }
    ASSERT_EQ(scene->subviews().size(), 1u);
    auto shown = std::dynamic_pointer_cast<UIImageView>(scene->subviews()[0]);
    ASSERT_TRUE(shown && shown->image());
    EXPECT_EQ(shown->image()->pixelWidth(), s.w);
    EXPECT_EQ(shown->image()->pixelHeight(), s.h);
    EXPECT_EQ(shown->image()->pixelRGBA(s.w / 2, s.h / 2), s.shownRGBA);
  }
}

// A card with no picture of its device shows the picture store's default, a camera's: a gateway's and a fresh-air
// unit's card show their own kind's instead, and a picture stored for them still shows as it is.
TEST_F(CellExtrasTest, AGatewayAndAFreshAirCardWithoutAPictureShowTheirKinds) {
  const std::string fallback = QLKImageHelper::shareQlkImageHelper().getImagePahtFromFold("NEVER-STORED");
  ASSERT_FALSE(fallback.empty());
  tk::TempDir dir;
  const std::string stored = dir.path() + "/R0001";
  {
    std::vector<uint8_t> px(size_t(64) * 36 * 4, 0xFF);
    const auto bytes = UIImagePNGRepresentation(UIImage::imageWithRGBA(px.data(), 64, 36, 64 * 4));
    std::ofstream(stored, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  const struct {
    const char* number;
    const char* type;
    std::string path;
    const char* picture;  // the picture shown, by name; "" for the file's own
  } cases[] = {
      {"AB1", "", fallback, ""},
      {"R0001", "gateWay", fallback, "dev_gateway_default_icon"},
      {"NW0001", "nw", fallback, "dev_nw_default_icon"},
      {"R0001", "gateWay", stored, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " " + c.path);
    Json::Value d = device(c.number, "1", "2023-01-01 00:00:00");
    d["deviceType"] = c.type;
    auto model = std::make_shared<DeviceInfoModel>();
    model->setValuesForKeysWithDictionary(d);
    auto cell = std::make_shared<HVDeviceListTableViewCell>();
    cell->initDeviceListCellWithWidth(375, model, false, std::string("1"), std::string("111"), true);
    cell->setChangjingImageWithImagePath(c.path);
    auto scene = cell->sceneView();
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->subviews().size(), 1u);
    auto shown = std::dynamic_pointer_cast<UIImageView>(scene->subviews()[0]);
    ASSERT_TRUE(shown && shown->image());
    if (*c.picture) {
      EXPECT_EQ(shown->image()->name, c.picture);
    } else {
      EXPECT_NE(shown->image()->name, "dev_gateway_default_icon");
      EXPECT_NE(shown->image()->name, "dev_nw_default_icon");
    }
  }
}

// A tap on one of a door bell card's four tiles opens the door-bell screen at that tile's list; a tap on the
// card outside them leaves the screen's own first list.
TEST_F(CellExtrasTest, ADoorBellTileTapOpensItsList) {
  Json::Value list(Json::arrayValue);
  list.append(device("M100007", "1", "2023-01-03 00:00:00"));
  serveDevices(list);
  showHome();
  tk::TouchInjector touch(window());
  auto tapAt = [&](const std::shared_ptr<UIView>& v, CGPoint inside) {
    touch.tap(v->convertPointToView(inside, nullptr));
    runUntilIdle();
    auto screen = std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
    Json::Value params = screen ? screen->params : Json::Value();
    if (screen) nav->popViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_EQ(screen ? screen->name : "", "HVDoorbellViewController");
    return params;
  };
  for (long index = 0; index < 4; ++index) {
    auto bell = row(0);  // the list is rebuilt each time it shows again
    ASSERT_TRUE(bell && bell->adBgView);
    const auto tile = std::vector{bell->ootBgView, bell->mdBgView, bell->mlBgView, bell->adBgView}[size_t(index)];
    const CGRect b = tile->bounds();
    const Json::Value params = tapAt(tile, CGPointMake(b.size.width / 2, b.size.height / 2));
    EXPECT_EQ(params["playIndex"], Json::Value(Json::Int64(index))) << index;
  }
  const Json::Value outside = tapAt(row(0)->nameLabel(), CGPointMake(2, 2));
  EXPECT_FALSE(outside.isMember("playIndex"));
  EXPECT_EQ(outside["deviceModel"]["deviceGuid"].asString(), "M100007");
}

class OffersTest : public HomeTest {
 protected:
  void SetUp() override {
    Json::Value list(Json::arrayValue);
    list.append(device("M100007", "1", "2023-01-01 00:00:00"));
    serveDevices(list);
  }
};

// A purchase made with the home screen in front: two seconds later the card is asked for, shown and reported as
// handed out; its button copies the code and names the service. No card: nothing shown. Another screen in
// front: no request at all.
TEST_F(OffersTest, TheVideoCardOfACloudPurchase) {
  web.route("GET", "/csManage/csVideoCard.do", [](const tk::HttpServer::Request& r) {
    if (r.query.find("deviceGuid=NONE") != std::string::npos) return tk::webOk("{}");
    return tk::webOk(R"({"videocard":"CARD-42","videotype":"5","usetime":"2026-12-31"})");
  });
  web.route("GET", "/csManage/csVideoCardUse.do", tk::webOk("{}"));
  showHome();
  Json::Value info(Json::objectValue);
  info["deviceGuid"] = "M100007";
  NSNotificationCenter::defaultCenter().postNotificationName("getVideoCardGuid", NotificationObject(), info);
  runForMs(1900);
  EXPECT_EQ(requestsTo("/csManage/csVideoCard.do"), 0);
  ASSERT_TRUE(runUntil([&] { return requestsTo("/csManage/csVideoCardUse.do") == 1; }));
  ASSERT_TRUE(home->videoCardAlert);
  EXPECT_EQ(home->videoCardAlert->tag(), 10000);
  EXPECT_NE(queriesTo("/csManage/csVideoCardUse.do")[0].find("videocard=CARD-42"), std::string::npos);
  home->alertViewClickedButtonAtIndex(*home->videoCardAlert, 0, "", 0, "", 0);
  EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "CARD-42");
  ASSERT_TRUE(home->copyTipView);
  EXPECT_EQ(home->copyTipView->tag(), 10001);
  std::string where = NSLocalizedString("videoCard_copy_success2");
  where.replace(where.find("%@"), 2, NSLocalizedString("videoCard_tencent"));
  EXPECT_TRUE(tk::findByText(home->copyTipView, where)) << where;
  home->copyTipView->hide();
  home->videoCardAlert->hide();

  info["deviceGuid"] = "NONE";
  auto shown = home->videoCardAlert;
  NSNotificationCenter::defaultCenter().postNotificationName("getVideoCardGuid", NotificationObject(), info);
  runForMs(2100);
  ASSERT_TRUE(runUntil([&] { return requestsTo("/csManage/csVideoCard.do") == 2; }));
  runUntilIdle();
  EXPECT_EQ(home->videoCardAlert, shown);

  home->isCurrentView = false;
  NSNotificationCenter::defaultCenter().postNotificationName("getVideoCardGuid", NotificationObject(), info);
  runForMs(2500);
  EXPECT_EQ(requestsTo("/csManage/csVideoCard.do"), 2);
  UIPasteboard::generalPasteboard().reset();
}

// A door bell just added: its configuration and update check go to the door bells' own host; an update offered
// while the home screen is in front asks, and "sure" sends the whole configuration back with the switch on.
TEST_F(OffersTest, ANewDoorBellIsOfferedItsOwnUpdates) {
  tk::HttpServer bells;
  bells.route("GET", "/ThirdService/doorbell/config4APP", tk::webOk(R"({"bPirEnable":1,"volume":3})"));
  bells.route("GET", "/ThirdService/doorbell/checkUpdate4APP", tk::webOk(R"({"update":true})"));
  web.route("GET", "/doorbell/modifyConfig", tk::webOk("{}"));
  auto app = std::make_shared<AppDelegate>(std::make_shared<ShellAccountPort>(), std::make_shared<ShellDeviceSdkPort>(),
                                           std::make_shared<ShellUiPort>(), std::make_shared<ShellNetPort>());
  app->settings().bellConfigHost = "127.0.0.1:" + std::to_string(bells.port());
  app->window = window();
  AppDelegate::setShared(app);
  showHome();
  Json::Value object(Json::objectValue);
  object["deviceGuid"] = "M100007";
  NSNotificationCenter::defaultCenter().postNotificationName("addBellGetData", object);
  runForMs(1100);
  ASSERT_TRUE(runUntil([&] { return home->bellUpdateAlert != nullptr; }));
  EXPECT_EQ(bells.requests().size(), 2u);
  EXPECT_EQ(home->bellUpdateAlert->tag(), 107);
  home->alertViewClickedButtonAtIndex(*home->bellUpdateAlert, 1, "", 0, "", 0);
  ASSERT_TRUE(runUntil([&] { return requestsTo("/doorbell/modifyConfig") == 1; }));
  const std::string q = queriesTo("/doorbell/modifyConfig")[0];
  for (const char* part : {"bAutoUpdate=1", "volume=3", "deviceGuid=M100007", "sid=sid-1"})
    EXPECT_NE(q.find(part), std::string::npos) << part;
  for (const auto& r : bells.requests()) EXPECT_NE(r.query.find("deviceType="), std::string::npos);
  AppDelegate::setShared(nullptr);
}

}  // namespace
