// The registration and login journey of scripts/steps/account.steps, run by the demo program in the simulated
// world from a signed-out start: the new account is registered with the world's account service and logs in,
// watches the demonstration camera, and has its password reset.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

// One run of the journey for all its tests; its folder is removed when the process ends.
const tk::DemoRun& journey() {
  static tk::TempDir dir;
  static const tk::DemoRun run = tk::runDemoSteps(
      TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/account.steps", dir.path(), "--signed-out");
  return run;
}

TEST(AccountSteps, ANewAccountRegistersAndLogsInThroughTheStepsDriver) {
  const tk::DemoRun& run = journey();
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

// The same run: the new account has no devices, so the personal centre offers the experience mode, which plays
// the demonstration camera's stream; after the logout the password is reset with the code and the new one logs in.
TEST(AccountSteps, ANewAccountWatchesTheDemonstrationCameraAndResetsItsPassword) {
  const tk::DemoRun& run = journey();
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  EXPECT_TRUE(tk::shotShows(shots + "/center.json", "Try a camera"));
  // The tile holds the player's picture and no status text; two seconds later the picture differs.
  bool picture = false;
  for (const auto& v : tk::shotViews(shots + "/experience.json"))
    if (v["class"].asString() == "HVVideoView")
      for (const auto& sub : v["subviews"])
        picture = picture || (sub["class"].asString() == "UIImageView" && sub["image"].asString() == "(unnamed)");
  EXPECT_TRUE(picture) << "the demonstration tile shows no picture";
  for (const char* text : {"Connecting video…", "Connection failed"})
    EXPECT_FALSE(tk::shotShows(shots + "/experience.json", text)) << text;
  EXPECT_NE(tk::readFileText(shots + "/experience.png"), tk::readFileText(shots + "/experience-later.png"));
  EXPECT_TRUE(tk::shotShows(shots + "/reset.json", "Password reset"));
  EXPECT_TRUE(tk::shotShows(shots + "/reset-login.json", "Me"));
  EXPECT_FALSE(tk::shotShows(shots + "/reset-login.json", "Welcome back"));
}

}  // namespace
#endif
