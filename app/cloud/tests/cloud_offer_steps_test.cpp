// The free cloud offer's journey of scripts/steps/cloud-offer.steps, run by the demo program in the simulated
// world: the camera with the offer plays on the live page, which shows the free-cloud dialog and the cloud button;
// the dialog's mission opens the mission guide, the button the offer page, whose plan leads through the purchase to
// the camera's cloud centre with its service open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(CloudOfferSteps, TheFreeOfferLeadsFromTheLivePageToTheMissionTheOfferAndAnOpenService) {
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/cloud-offer.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"live-dialog", "mission", "offer", "offer-bought"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // The dialog over the playing camera, with its two panels, and the cloud button beside it.
  EXPECT_TRUE(tk::shotHasVideo(shots + "/live-dialog.json"));
  EXPECT_TRUE(tk::shotShows(shots + "/live-dialog.json", "Keep your recordings in the cloud"));
  EXPECT_TRUE(tk::shotHasIdentifier(shots + "/live-dialog.json", "clickDoMission"));
  EXPECT_TRUE(tk::shotHasIdentifier(shots + "/live-dialog.json", "CloudView"));
  EXPECT_TRUE(tk::shotShows(shots + "/mission.json", "Free cloud-storage mission"));
  EXPECT_TRUE(tk::shotShows(shots + "/offer.json", "Cloud storage plans"));
  EXPECT_TRUE(tk::shotHasIdentifier(shots + "/offer.json", "freeCard"));
  // The order opened the service: the centre of the camera says so, with the membership card of the purchase.
  EXPECT_TRUE(tk::shotShows(shots + "/offer-bought.json", "Porch camera"));
  EXPECT_TRUE(tk::shotShows(shots + "/offer-bought.json", "Opened"));
  EXPECT_FALSE(tk::shotShows(shots + "/offer-bought.json", "Never bought"));
}

}  // namespace
#endif
