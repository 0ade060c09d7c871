// The registration and login journey of scripts/steps/account.steps, run by the demo program in the simulated
// world from a signed-out start: the new account is registered with the world's account service and logs in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(AccountSteps, ANewAccountRegistersAndLogsInThroughTheStepsDriver) {
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/account.steps",
                                           dir.path(), "--signed-out");
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  EXPECT_TRUE(run.held()) << run.printed;
  EXPECT_NE(run.printed.find("login           \"13800000001\" signed in"), std::string::npos) << run.printed;
  for (const char* name :
       {"agreement", "login", "code", "password", "registered", "main", "center", "user", "logged-out", "accounts"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  EXPECT_TRUE(tk::shotShows(shots + "/agreement.json", "Before you start"));
  EXPECT_TRUE(tk::shotShows(shots + "/registered.json", "13800000001")) << "the login page shows the new account";
  EXPECT_TRUE(tk::shotShows(shots + "/main.json", "Me"));
  EXPECT_FALSE(tk::shotShows(shots + "/main.json", "Welcome back")) << "the main screen replaced the login page";
  // After the logout the login page shows the account, and the drop-down lists it.
  EXPECT_TRUE(tk::shotShows(shots + "/logged-out.json", "13800000001"));
  EXPECT_FALSE(tk::shotShows(shots + "/logged-out.json", "secret1"));
  const auto views = tk::shotViews(shots + "/accounts.json");
  ASSERT_FALSE(views.empty());
  int listed = 0;
  for (const auto& v : views)
    if (v["class"].asString() == "HVUserListView") {
      EXPECT_EQ(v["frame"][3].asDouble(), 40.0);
      ++listed;
    }
  EXPECT_EQ(listed, 1);
}

}  // namespace
#endif
