// The live page names itself the listener of the device's answers right before it asks. When the asking runs late
// on a pooled queue, after a newer page has named itself the listener, the newer page keeps hearing its own answers.
#include <gtest/gtest.h>

#include <functional>

#include "app/live/tests/live_rig.h"

namespace {

using livetest::device;

class LiveLateListener : public livetest::LiveScreen {};

struct NewerPage : VTLSETDEVICEDelegate, nbrNetWorkHelpTextDataDelegate, nbrNetWorkHelpDelegate {};

TEST_F(LiveLateListener, AQuestionAskedLateLeavesANewerPageTheAnswers) {
  struct Case {
    const char* name;
    const char* constyle;
    std::function<void()> ask;  // has the page ask
    const char* question;
  };
  const Case cases[] = {
      {"relay stream header", "3", [&] { fromLibrary([&] { screen->sendStreamInfoChannel(1); }); }, "vtlInfo 1 admin"},
      {"relay details after the text chat", "3",
       [&] { fromLibrary([&] { screen->RequestTextChatStatusCallBack(1, 0); }); }, "vtlInfo 1 admin"},
      {"classic details after the text chat", "0",
       [&] { fromLibrary([&] { screen->RequestTextChatStatusCallBack(1, 0); }); }, "basic 1 1027"},
      {"privacy mask read", "3", [&] { screen->getPrivacyHideParam(); }, "maskGet 1"},
      {"privacy mask switch", "3", [&] { screen->privacyHideBtnClick(true); }, "maskSet 1 on"},
      {"privacy mask offer", "3",
       [&] {
         screen->showPrivacyHideAlertWithStatus(false);
         screen->alertViewClickedButtonAtIndex(*screen->privacyHideAlert, 1, "", 0, "", 0);
       },
       "maskSet 1 off"},
      {"relay white light read", "3",
       [&] {
         Json::Value params(Json::objectValue);
         params["bDualLightSupport"] = true;
         tile()->paramDict = params;
         screen->getBoolSupportWhiteLight();
       },
       "dncutGet 1"},
      {"relay white light set", "3", [&] { screen->lightViewClick(); }, "dncutSet 1 AutoWhite"},
      {"relay white light read after its set", "3",
       [&] {
         Json::Value reply(Json::objectValue);
         reply["method"] = "image_set_dncut_param";
         reply["error"]["errorcode"] = 0;
         fromLibrary([&] { screen->VTLSetDevcieCallBack(reply, 1); });
       },
       "dncutGet 1"},
      {"classic white light set", "0", [&] { screen->lightViewClick(); }, "op 1 1123 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(device(std::string(c.constyle) == "3" ? "VT100002" : "AB100001", c.constyle));
    runUntil([] { return tv::RunLoop::main().externalWork() == 0; }, 2000);  // the connection's own work has landed
    facade->clear();
    facade->offMain.close();
    c.ask();
    runUntilIdle();
    auto newer = std::make_shared<NewerPage>();
    facade->setVTLSETDEVICEDelegate(newer);  // on the main loop, as a page opened since does
    facade->setNbrNWTDDelegate(newer);
    facade->offMain.open();
    EXPECT_TRUE(waitCall(c.question));
    EXPECT_EQ(facade->vtl.lock().get(), static_cast<VTLSETDEVICEDelegate*>(newer.get())) << "relay answers lost";
    EXPECT_EQ(facade->nwtd.lock().get(), static_cast<nbrNetWorkHelpTextDataDelegate*>(newer.get()))
        << "text answers lost";
    TearDown();
    SetUp();
  }
}

// The back disconnects the page's channels on a pooled queue and clears its listeners in a main-loop step after
// them. A ring's page pushed meanwhile names its own listeners: the late step leaves them, for the page that goes
// clears only what it still holds; with nothing pushed, the page's own listeners go.
TEST_F(LiveLateListener, TheBacksLateClearLeavesANewerPageItsListeners) {
  for (const char* constyle : {"0", "3"}) {
    for (const bool newerPage : {true, false}) {
      SCOPED_TRACE(std::string(constyle) + (newerPage ? " newer page" : " alone"));
      open(device(std::string(constyle) == "3" ? "VT100002" : "AB100001", constyle));
      runUntil([] { return tv::RunLoop::main().externalWork() == 0; }, 2000);
      facade->setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate>(screen));
      facade->setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate>(screen));
      facade->channelStillOpen = true;
      facade->offMain.close();
      screen->back();
      runUntilIdle();
      auto newer = std::make_shared<NewerPage>();
      if (newerPage) {
        facade->setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate>(newer));  // on the main loop
        facade->setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate>(newer));
      }
      facade->offMain.open();
      EXPECT_TRUE(waitCall("disconnect 1"));
      runUntil([] { return tv::RunLoop::main().externalWork() == 0; }, 2000);
      runUntilIdle();
      if (newerPage) {
        EXPECT_EQ(facade->nwh.lock().get(), static_cast<nbrNetWorkHelpDelegate*>(newer.get())) << "connection lost";
        EXPECT_EQ(facade->vtl.lock().get(), static_cast<VTLSETDEVICEDelegate*>(newer.get())) << "relay lost";
      } else {
        EXPECT_FALSE(facade->nwh.lock());
        EXPECT_FALSE(facade->vtl.lock());
      }
      facade->channelStillOpen = false;
      TearDown();
      SetUp();
    }
  }
}

}  // namespace
