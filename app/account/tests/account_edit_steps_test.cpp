// The logged-in account's pages of scripts/steps/account-edit.steps, run by the demo program in the simulated
// world: the account service takes a nickname, binds an e-mail address with its code and changes the password,
// after which only the new password opens the account.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(AccountEditSteps, NicknameMailAndPasswordChangesReachTheServiceAndShow) {
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/account-edit.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name :
       {"user-info", "bound", "user-info-bound", "password-changed", "relogin", "old-password", "new-password"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // The account's details came from the service: the bound phone, no nickname and no e-mail address yet.
  EXPECT_TRUE(tk::shotShows(shots + "/user-info.json", "13912345678"));
  EXPECT_FALSE(tk::shotShows(shots + "/user-info.json", "Rowan"));
  // The personal centre names the account by its new nickname; the account page shows it with the bound
  // address, masked.
  EXPECT_TRUE(tk::shotShows(shots + "/bound.json", "Rowan"));
  EXPECT_TRUE(tk::shotShows(shots + "/user-info-bound.json", "Rowan"));
  EXPECT_TRUE(tk::shotShows(shots + "/user-info-bound.json", "rowan@e***ple.com"));
  // The change logs out; the old password is refused, the new one opens the device list.
  EXPECT_TRUE(tk::shotShows(shots + "/password-changed.json", "Password changed, please log in again"));
  EXPECT_TRUE(tk::shotShows(shots + "/relogin.json", "Welcome back"));
  EXPECT_TRUE(tk::shotShows(shots + "/old-password.json", "Wrong password"));
  EXPECT_TRUE(tk::shotShows(shots + "/new-password.json", "AB100001(Front door)"));
  EXPECT_FALSE(tk::shotShows(shots + "/new-password.json", "Welcome back"));
}

}  // namespace
#endif
