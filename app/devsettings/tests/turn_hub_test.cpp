// The settings hub of connect-library cameras: operation 1001 by number or over the open channel, the cache
// entry from its reply, the connection results and the back action.
#include <gtest/gtest.h>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/HVIPCTurnSettingViewController.h"
#include "app/devsettings/tests/devsettings_fixture.h"

namespace {

using settingstest::parse;
using settingstest::SettingsTest;

// Opens the hub in its two ways and checks the camera calls and page changes that follow. With
// type 1 it asks by device number at once; with type 0 and needConnectDev it waits for the stream
// information and asks over the channel. Replies go through the fake SDK's weak text delegate, so
// reply needs an open hub, while connection results are handed straight to
// showStatusLabelWithResult. The top of the navigation stack shows whether the hub stayed or
// closed.
class TurnHub : public SettingsTest {
 protected:
  std::shared_ptr<HVIPCTurnSettingViewController> open(int type, bool needConnectDev, int channel = 1,
                                                       const std::string& password = "old1") {
    hub = std::make_shared<HVIPCTurnSettingViewController>();
    hub->deviceModel = camera("PH100004", "1");
    hub->deviceModel->setDevicePassword(password);
    hub->type = type;
    hub->needConnectDev = needConnectDev;
    hub->selectLocalChannel = channel;
    push(hub);
    return hub;
  }
  void reply(int type, const Json::Value& r) {
    sdk->textData.lock()->turnNetWorkHelpTextChatCallBack(1, type, r);
    runUntilIdle();
  }
  std::shared_ptr<HVIPCTurnSettingViewController> hub;
};

TEST_F(TurnHub, FromTheListItAsksByNumberAndCachesTheReply) {
  open(1, false, 1, "");
  // The password is empty, so the first call ends in a space with nothing behind it.
  EXPECT_EQ(sdk->calls(), (std::vector<std::string>{"current PH100004 admin ", "direct 1 1001 0 0 PH100004"}));
  EXPECT_EQ(sdk->countPrefix("connect"), 0);
  const Json::Value data = parse(R"({"nEffectFlag":4,"LedControl":1})");
  Json::Value r(Json::objectValue);
  r["result"] = 1;
  r["data"] = data;
  reply(1001, r);
  EXPECT_EQ(devsettings::cachedParams("PH100004"), data);
  EXPECT_EQ(nav->topViewController(), hub);
  reply(0, Json::Value());  // a reply without text closes the hub
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(TurnHub, FromTheLivePageItAsksOverTheChannelOnceTheStreamIsKnown) {
  open(0, true, 3);
  // Opening sends nothing in this mode; the question goes out after sendStreamInfoChannel has
  // reported channel 3.
  EXPECT_TRUE(sdk->calls().empty());
  sdk->connection = std::weak_ptr<nbrNetWorkHelpDelegate>();
  std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(hub)->sendStreamInfoChannel(3);
  ASSERT_TRUE(foundation().runUntil([&] { return sdk->count("op 3 1001 0") == 1; }, 5000));
  hub->backBtnClick();
  EXPECT_EQ(sdk->count("realtime 1 3"), 1);
  EXPECT_EQ(nav->topViewController(), root);
  hub->backBtnClick();
  EXPECT_EQ(sdk->count("realtime 1 3"), 1);  // within 3 seconds: ignored
}

TEST_F(TurnHub, ResultTwoAfterBackWithNeedBackPopsTwoPages) {
  // The extra page makes the double step visible: going back one page would leave middle on top
  // instead of root.
  auto middle = std::make_shared<UIViewController>();
  push(middle);
  open(1, false);
  NSUserDefaults::standardUserDefaults().setBool(true, devsettings::kNeedBack);
  hub->backClick = true;
  hub->showStatusLabelWithResult(2);
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(TurnHub, FailureResults) {
  struct Case {
    int result;
    // A null toast means that no message is checked, not that none is shown; for 14 the case
    // covers the disconnect and the closing.
    const char* toast;
    bool closes;
  } cases[] = {{11, "connectErr30", false},
               {12, "HVNetError205", false},
               {15, "connectErr29", false},
               {13, "device_online_false", true},
               {14, nullptr, true}};
  for (const auto& c : cases) {
    open(1, false);
    // Drops the calls made on opening, so the disconnect counted below comes from the result.
    sdk->clear();
    hub->showStatusLabelWithResult(c.result);
    runUntilIdle();
    EXPECT_EQ(sdk->count("disconnect 1"), 1) << c.result;
    if (c.toast) {
      EXPECT_TRUE(toasted(c.toast)) << c.result;
    }
    EXPECT_EQ(nav->topViewController() == root, c.closes) << c.result;
    nav->popToRootViewControllerAnimated(false);
    runForMs(4000);
  }
}

}  // namespace
