// The cloud centre's main road end to end: the demo program runs scripts/steps/cloud.steps in the simulated world
// (headless): the cloud camera's pop-up opens its centre through the cloud query, the switch starts recording, the
// renew button opens the purchase page, whose move to the user centre ends the purchase: back on the centre, the
// card of the purchase is shown and copied.
#include <gtest/gtest.h>

#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

const tk::DemoRun& journey() {
  static tk::TempDir dir;
  static const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/cloud.steps", dir.path(), "", 240);
  return run;
}

TEST(CloudSteps, CentreSwitchesRecordingRenewsAndShowsTheCardOfThePurchaseInTheSimulatedWorld) {
  TK_SKIP_SLOW_JOURNEY();
  const tk::DemoRun& run = journey();
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  EXPECT_TRUE(run.held()) << run.printed;
  // The paused service as the cloud service gives it.
  for (const char* text :
       {"Barn", "Service ends on 2030-01-01", "Paused", "Kept 7d", "Safe for 7 days", "Start cloud recording"})
    EXPECT_TRUE(tk::shotShows(shots + "/cloud-centre.json", text)) << text;
  // The switch call with "1", then the status read again: recording.
  EXPECT_TRUE(tk::shotShows(shots + "/cloud-opened.json", "Opened"));
  EXPECT_TRUE(tk::shotShows(shots + "/cloud-opened.json", "Stop cloud recording"));
  // The purchase page comes over the centre: the in-app web page with the world's purchase page and its help
  // button. The shot is taken as soon as the page's title shows, before the page moves on a second later.
  EXPECT_TRUE(tk::shotShows(shots + "/purchase.json", "Help"));
  EXPECT_TRUE(tk::shotShows(shots + "/purchase.json", "Cloud storage"));
  EXPECT_EQ(tk::shotCountClass(shots + "/purchase.json", "WKWebView"), 1);
  // The purchase ended on the centre of the same device, with the card of the purchase over it.
  for (const char* text :
       {"Barn", "Opened", "You received an iQIYI membership", "Card number: VC-0001", "Valid for: 30 days", "Copy"})
    EXPECT_TRUE(tk::shotShows(shots + "/card.json", text)) << text;
  EXPECT_EQ(tk::shotCountClass(shots + "/card.json", "WKWebView"), 0);
  // Copied: the tip names the site of a card of that kind.
  EXPECT_TRUE(tk::shotShows(shots + "/copied.json", "The card number was copied"));
  EXPECT_TRUE(tk::shotShows(shots + "/copied.json", "Open iQIYI to use it"));
  // Done: the centre alone.
  EXPECT_TRUE(tk::shotShows(shots + "/cloud-back.json", "Opened"));
  EXPECT_FALSE(tk::shotShows(shots + "/cloud-back.json", "The card number was copied"));
  EXPECT_FALSE(tk::shotShows(shots + "/cloud-back.json", "Card number: VC-0001"));
}

}  // namespace
#endif
