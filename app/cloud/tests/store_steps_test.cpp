// The store tab's journey of scripts/steps/store.steps, run by the demo program in the simulated world on a phone
// in China: the tab bar carries the store, whose page logs in to the storefront gateway and opens the store, and the
// personal centre's order row opens the shop's user centre signed in through the storefront bridge over HTTPS.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"
#include "testkit/uikit/shot_checks.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(StoreSteps, APhoneInChinaOpensTheStoreTab) {
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/store.steps",
                                           dir.path(), "--in-china");
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"home", "store", "orders"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // The tab bar's three items, named by their keys in a table that may not have them yet.
  EXPECT_EQ(tk::shotCountClass(shots + "/home.json", "UITabBarButton"), 3);
  EXPECT_TRUE(tk::shotShows(shots + "/store.json", "Tollivane 商城")) << "the store's page is not open";
  // The user centre greets the user only when the storefront login's cookie came with the page: the login went
  // through with the client secret in a POST body over HTTPS, which is all the world's bridge takes.
  EXPECT_TRUE(tk::shotShows(shots + "/orders.json", "我的订单"));
  EXPECT_FALSE(tk::shotShows(shots + "/orders.json", "请登录商城"));
  // The store page is kept for the process: it goes when the application ends, while what its end uses still
  // stands, and its web view with it, so no thread of the web engine is left at the exit.
  std::string failures;
  for (const auto& f : tk::checks::processEnd(run.exitCode, run.printed)) failures += f.detail + "\n";
  EXPECT_EQ(failures, "") << run.printed;
}

}  // namespace
#endif
