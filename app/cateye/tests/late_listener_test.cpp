// A cat-eye page names itself the listener of the upgrade's messages right before it asks for the upgrade. When
// the asking runs late on a pooled queue, after a newer page has named itself, the newer page keeps its messages.
#include <gtest/gtest.h>

#include <functional>

#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/HVCAboutCatViewController.h"
#include "app/cateye/storage/HVCMemeryManagementViewController.h"
#include "app/cateye/tests/cateye_fixture.h"

namespace {

using namespace cattest;

class LateListener : public CatEyeTest {};

struct NewerPage : QLKNimbrelIPCUpdateDelegate {};

TEST_F(LateListener, AnUpgradeAskedLateLeavesANewerPageItsMessages) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<UIViewController>()> ask;  // opens the page and has it start the upgrade
    const char* question;
  };
  const Case cases[] = {
      {"device operation page",
       [this] {
         auto page = std::make_shared<HVCAboutCatViewController>();
         page->deviceModel = catEye(kClassic, "0");
         page->selectLocalChannel = 1;
         push(page);
         page->update("V2.0.1");
         return page;
       },
       "textChat 1 1075"},
      {"storage page",
       [this] {
         auto page = std::make_shared<HVCMemeryManagementViewController>();
         page->deviceModel = catEye(kClassic, "0");
         page->selectLocalChannel = 2;
         push(page);
         page->update("V5.0");
         return page;
       },
       "textChat 2 1075"},
  };
  NSUserDefaults::standardUserDefaults().setObject(kClassic, cateye::kGuid);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto newer = std::make_shared<NewerPage>();
    sdk->offMain.close();
    auto page = c.ask();
    runUntilIdle();
    sdk->setQlkNimbrelIPCUpdateDelegate(newer);  // on the main loop, as a page opened since does
    sdk->offMain.open();
    EXPECT_TRUE(runUntil([&] { return sdk->count(c.question) == 1; }));
    EXPECT_EQ(sdk->update.lock().get(), newer.get()) << "the newer page lost its messages";
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

}  // namespace
