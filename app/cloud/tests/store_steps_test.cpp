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

// The lines of text in the first card of a shop page: the card is the first light-grey box below the page's
// heading, its lines the bands of rows holding dark pixels, 3 points or more apart.
int cardTextLines(const tk::checks::Picture& p) {
  auto at = [&](int x, int y) { return &p.rgb[3 * (static_cast<size_t>(y) * p.width + x)]; };
  auto cardGrey = [&](int y) {
    const uint8_t* c = at(40, y);
    return c[0] < 250 && c[0] > 230 && c[2] >= c[0] + 4;  // bluish, not the heading's grey edge
  };
  int top = p.height / 8;  // below the navigation bar
  while (top < p.height && !cardGrey(top)) ++top;
  int bottom = top;
  while (bottom < p.height && cardGrey(bottom)) ++bottom;
  int lines = 0, gap = 100;
  for (int y = top; y < bottom; ++y) {
    bool ink = false;
    for (int x = 40; x < p.width - 40 && !ink; ++x) {
      const uint8_t* c = at(x, y);
      ink = c[0] + c[1] + c[2] < 3 * 160;
    }
    if (ink && gap >= 6) ++lines;
    gap = ink ? 0 : gap + 1;
  }
  return lines;
}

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
  // The empty orders card: its title and one line under it, no character left alone on a line of its own.
  const tk::checks::Shot orders = tk::checks::loadShot(shots, "orders");
  ASSERT_FALSE(orders.screen.empty());
  EXPECT_EQ(cardTextLines(orders.screen), 2);
  // The store page is kept for the process: it goes when the application ends, while what its end uses still
  // stands, and its web view with it, so no thread of the web engine is left at the exit.
  std::string failures;
  for (const auto& f : tk::checks::processEnd(run.exitCode, run.printed)) failures += f.detail + "\n";
  EXPECT_EQ(failures, "") << run.printed;
}

}  // namespace
#endif
