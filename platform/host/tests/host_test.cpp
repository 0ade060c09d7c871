#include "platform/host/host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/image.h"
#include "testkit/core/temp_dir.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HOST_TEST_ASAN 1
#endif
#ifdef HOST_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

int g_taps = 0;
int g_launched = 0;

// A small application: one window with a button in its top left corner.
class SmallApp : public UIApplicationDelegate {
 public:
  bool applicationDidFinishLaunchingWithOptions(UIApplication&, const Json::Value&) override {
    ++g_launched;
    window = std::make_shared<UIWindow>();
    window->setBackgroundColor(UIColor::colorWithRed(0.2, 0.4, 0.8, 1));
    auto button = std::make_shared<UIButton>(CGRectMake(20, 60, 200, 60));
    button->setBackgroundColor(UIColor::whiteColor());
    button->setTitle("Tap", UIControlStateNormal);
    button->addAction([](UIControl&) { ++g_taps; }, UIControlEventTouchUpInside);
    window->addSubview(button);
    window->makeKeyAndVisible();
    return true;
  }
};

// The host runs on the real clock: these tests take the loop off the fixture's virtual clock.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_taps = 0;
    g_launched = 0;
    tv::registerApplicationDelegateClass("SmallApp", [] { return std::make_shared<SmallApp>(); });
    tv::RunLoop::main().reset();
    tv::RunLoop::main().setClock(nullptr);
  }
  tk::TempDir dir;
};

TEST_F(HostTest, OptionsAreCheckedBeforeAnythingRuns) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  } cases[] = {
      {{"--headless", "--seconds", "2", "--screenshot", "/tmp/x.png"}, true},
      {{"--profile", "iPhoneX", "--language", "zh-Hans"}, true},
      {{"--seconds"}, false},
      {{"--seconds", "-1"}, false},
      {{"--seconds", "nan"}, false},
      {{"--seconds", "2x"}, false},
      {{"--language", "fr"}, false},
      {{"--bogus"}, false},
  };
  for (const auto& c : cases) {
    tv::HostOptions o;
    std::string error;
    EXPECT_EQ(tv::parseHostOptions(c.args, o, error), c.ok) << c.args.front() << " " << error;
    EXPECT_EQ(error.empty(), c.ok);
  }
  tv::HostOptions o;
  EXPECT_EQ(tv::runHost(o, "NoSuchDelegate"), 2);
}

TEST_F(HostTest, HeadlessRunForTwoSecondsWritesAScreenshot) {
  std::string shot = dir.path() + "/shot.png";
  char* argv[] = {const_cast<char*>("tollivane"), const_cast<char*>("--headless"),   const_cast<char*>("--seconds"),
                  const_cast<char*>("2"),         const_cast<char*>("--screenshot"), shot.data()};
  EXPECT_EQ(UIApplicationMain(6, argv, "SmallApp"), 0);
  EXPECT_EQ(g_launched, 1);
  auto image = UIImage::imageWithContentsOfFile(shot);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 750);  // the default profile at its scale
  // The window's blue and the button's white are where the application put them.
  EXPECT_EQ(image->pixelRGBA(10, 10) >> 8, 0x3366CCu);
  EXPECT_EQ(image->pixelRGBA(60, 130), 0xFFFFFFFFu);
}

TEST_F(HostTest, MouseClickInTheSdlWindowTapsTheButton) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // Once the application runs, a click lands on the button (in window pixels, here one per point).
  tv::RunLoop::main().postAfter(300000, [] {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = 100;
    e.button.y = 80;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    SDL_PushEvent(&e);
  });
  tv::HostOptions o;
  o.seconds = 1;
  // The video driver's own libraries keep memory to the end of the process; the headless test above checks
  // the application's side for leaks.
#ifdef HOST_TEST_ASAN
  __lsan_disable();
#endif
  EXPECT_EQ(tv::runHost(o, "SmallApp"), 0);
#ifdef HOST_TEST_ASAN
  __lsan_enable();
#endif
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(g_taps, 1);
}

}  // namespace
