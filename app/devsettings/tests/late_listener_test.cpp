// A page names itself the listener of the device's answers right before it asks. When the asking runs late on a
// pooled queue, after a newer page has named itself the listener, the newer page keeps hearing its own answers.
#include <gtest/gtest.h>

#include <functional>

#include "app/devsettings/HVMemeryManagementViewController.h"
#include "app/devsettings/HVSettingViewController.h"
#include "app/devsettings/tests/devsettings_fixture.h"

namespace {

using settingstest::SettingsTest;

class LateListener : public SettingsTest {};

struct NewerPage : VTLSETDEVICEDelegate {};

TEST_F(LateListener, AQuestionAskedLateLeavesANewerPageTheAnswers) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<UIViewController>()> ask;  // opens the page and has it ask
    const char* question;                                    // the facade call the page asks
  };
  const Case cases[] = {
      {"hub's hardware read",
       [this] {
         auto hub = std::make_shared<HVSettingViewController>();
         hub->deviceModel = camera("13435GARAGEW", "3");
         hub->type = 1;
         hub->selectLocalChannel = 1;
         push(hub);
         sdk->connection.lock()->ConnectMessageCallBackMath("", 1, 1);
         return hub;
       },
       "dev_get_hwinfo "},
      {"firmware upgrade",
       [this] {
         NSUserDefaults::standardUserDefaults().setObject("127.0.0.1:" + std::to_string(web.port()), "otherService");
         web.route("GET", "/deviceManage/deviceVersionInfo.do", tk::webOk(R"({"deviceVersion":"V1.2.3"})"));
         auto page = std::make_shared<HVMemeryManagementViewController>();
         page->deviceModel = camera("13435GARAGEW", "3");
         push(page);
         foundation().runUntil([] { return tv::RunLoop::main().externalWork() == 0; }, 2000);  // the version check
         page->updateDevice();
         return page;
       },
       "dev_update "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long before = sdk->countPrefix(c.question);
    sdk->offMain.close();
    auto page = c.ask();
    runUntilIdle();
    auto newer = std::make_shared<NewerPage>();
    sdk->setVTLSETDEVICEDelegate(newer);  // on the main loop, as a page opened since does
    sdk->offMain.open();
    EXPECT_TRUE(foundation().runUntil([&] { return sdk->countPrefix(c.question) > before; }, 5000));
    EXPECT_EQ(sdk->relay.lock().get(), newer.get()) << "the newer page lost its answers";
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

}  // namespace
