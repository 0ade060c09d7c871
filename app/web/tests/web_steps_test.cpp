// The journey of scripts/steps/web.steps, run by the demo program in the simulated world: help with the chat over
// the loaded help page, the about page and its privacy page, the hidden log viewer opened with a configured access
// code and its account log, and the clear-cache page emptying the cached folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(WebSteps, HelpAboutTheLogViewerAndClearingTheCache) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/web.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"help-chat", "help-page", "about", "privacy", "log-list", "log", "clear-cache", "cleared"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  EXPECT_TRUE(tk::shotShows(shots + "/help-chat.json", "Customer service"));
  // The world's chat service: its web chat of the organisation's domain, not the notice that the chat cannot be had.
  EXPECT_EQ(tk::shotCountClass(shots + "/help-chat.json", "WKWebView"), 1) << "the web chat";
  EXPECT_FALSE(tk::shotShows(shots + "/help-chat.json",
                             "The customer service chat is not available right now. Please try again later."));
  // The help page under the chat loads the help address the service-address list gives: no network error over
  // the chat, and the page is no "no network" notice.
  for (const char* name : {"help-chat", "help-page"})
    EXPECT_FALSE(tk::shotShowsPrefix(shots + "/" + name + ".json", "Network error")) << name;
  EXPECT_EQ(tk::shotCountClass(shots + "/help-page.json", "WKWebView"), 1);
  EXPECT_FALSE(tk::shotShowsPrefix(shots + "/help-page.json", "No network connection"));
  EXPECT_TRUE(tk::shotShows(shots + "/clear-cache.json", "1 file, 4 KB"));
  EXPECT_TRUE(tk::shotShows(shots + "/about.json", "User Agreement"));
  // The opener's title stays over the page.
  EXPECT_TRUE(tk::shotShows(shots + "/privacy.json", "Privacy Policy"));
  EXPECT_EQ(tk::shotCountClass(shots + "/privacy.json", "WKWebView"), 1);
  EXPECT_TRUE(tk::shotShows(shots + "/log-list.json", "Crash report"));
  // The account log begins with its name and holds the session client's lines.
  EXPECT_TRUE(tk::shotShowsPrefix(shots + "/log.json", "AccountLOGPath.md\n"));
  EXPECT_TRUE(tk::shotShows(shots + "/cleared.json", "0 files, 0 B"));
}

}  // namespace
#endif
