#include "platform/host/host.h"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/gles/eagl.h"
#include "platform/host/sdl_loader.h"
#include "platform/services/remote_push.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/view_controller.h"
#include "testkit/core/process_stats.h"
#include "testkit/core/temp_dir.h"
#include "testkit/core/xvfb.h"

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

// This program does not link SDL, so that it can see a run without it: once the host has opened the library for a
// window, a test reaches the same one to do what a user does there.
template <class F>
F* openedSdl(const char* name) {
  void* h = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (!h) return nullptr;
  void* f = dlsym(h, name);
  dlclose(h);  // the host keeps it open
  return reinterpret_cast<F*>(f);
}

void pushEvent(SDL_Event* e) {
  auto push = openedSdl<decltype(SDL_PushEvent)>("SDL_PushEvent");
  ASSERT_NE(push, nullptr) << "no window opened SDL";
  push(e);
}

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

// An application that asks for pushes at launch and keeps what it is given.
struct PushSeen {
  Json::Value launchOptions;
  std::vector<uint8_t> token;
  std::vector<Json::Value> payloads;
};
PushSeen g_push;

class PushApp : public SmallApp {
 public:
  bool applicationDidFinishLaunchingWithOptions(UIApplication& app, const Json::Value& options) override {
    g_push.launchOptions = options;
    app.registerForRemoteNotifications();
    return SmallApp::applicationDidFinishLaunchingWithOptions(app, options);
  }
  void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication&,
                                                                   const std::vector<uint8_t>& token) override {
    g_push.token = token;
  }
  void applicationDidReceiveRemoteNotification(UIApplication&, const Json::Value& payload) override {
    g_push.payloads.push_back(payload);
  }
};

// Writes one payload to the push socket as another program of the user would; the host's answer.
std::string sendToSocket(const std::string& path, const std::string& json) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::send(fd, json.data(), json.size(), MSG_NOSIGNAL) == ssize_t(json.size())) {
    ::shutdown(fd, SHUT_WR);
    char buf[32];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, size_t(n));
  }
  ::close(fd);
  return answer;
}

// The host runs on the real clock: these tests take the loop off the fixture's virtual clock.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_taps = 0;
    g_launched = 0;
    tv::registerApplicationDelegateClass("SmallApp", [] { return std::make_shared<SmallApp>(); });
    tv::RunLoop::main().reset();
    tv::RunLoop::main().setClock(nullptr);
    // The host starts the push service, which lives in the sandbox: this test's own.
    savedRoot_ = tv::Environment::sandboxRoot();
    tv::Environment::setSandboxRoot(dir.path() + "/home");
  }
  void TearDown() override { tv::Environment::setSandboxRoot(savedRoot_); }
  tk::TempDir dir;
  std::string savedRoot_;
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

// What an object kept for the process holds of the application (the busy panel keeps the window it was first shown
// on): the run's pages still go with the run, untold that they disappear, so nothing they keep outlives it.
std::shared_ptr<UIWindow> g_keptWindow;
std::weak_ptr<UIViewController> g_page;
int g_disappeared = 0;

class CountingPage : public UIViewController {
 public:
  void viewWillDisappear(bool animated) override {
    UIViewController::viewWillDisappear(animated);
    ++g_disappeared;
  }
};

class KeptWindowApp : public UIApplicationDelegate {
 public:
  bool applicationDidFinishLaunchingWithOptions(UIApplication&, const Json::Value&) override {
    window = std::make_shared<UIWindow>();
    auto page = std::make_shared<CountingPage>();
    g_page = page;
    window->setRootViewController(page);
    window->addSubview(std::make_shared<UIView>(CGRectMake(0, 0, 10, 10)));
    window->makeKeyAndVisible();
    g_keptWindow = window;
    return true;
  }
};

TEST_F(HostTest, ThePagesGoWithTheRunThoughAWindowIsKeptForTheProcess) {
  tv::registerApplicationDelegateClass("KeptWindowApp", [] { return std::make_shared<KeptWindowApp>(); });
  g_disappeared = 0;
  tv::HostOptions o;
  o.headless = true;
  o.seconds = 0.2;
  EXPECT_EQ(tv::runHost(o, "KeptWindowApp"), 0);
  ASSERT_TRUE(g_keptWindow);
  EXPECT_TRUE(g_page.expired());
  EXPECT_FALSE(g_keptWindow->rootViewController());
  EXPECT_TRUE(g_keptWindow->subviews().empty());
  EXPECT_EQ(g_disappeared, 0);
  g_keptWindow.reset();
}

// A timed run whose caller still waits for something goes on past its seconds until that has come.
TEST_F(HostTest, AHeldEndWaitsPastTheSecondsUntilReleased) {
  tv::HostOptions o;
  o.headless = true;
  o.seconds = 0.1;
  bool released = false;
  tv::RunLoop::main().postAfter(500000, [&] { released = true; });
  o.holdEnd = [&] { return !released; };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(tv::runHost(o, "SmallApp"), 0);
  EXPECT_TRUE(released);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// Without a window the frame comes seldom, as nothing is shown, but the end signal still ends the run long before
// its seconds are up.
TEST_F(HostTest, TheEndSignalEndsAHeadlessRun) {
  tv::HostOptions o;
  o.headless = true;
  o.seconds = 120;
  tv::RunLoop::main().postAfter(300000, [] { std::raise(SIGTERM); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(tv::runHost(o, "SmallApp"), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "ended by the signal";
}

// A program that catches the ending signals before it sets up keeps one that comes meanwhile: the run it then
// starts ends at once, the handling stays until the catch goes, and the actions found before come back then. Each
// ending signal is caught so (SIGHUP, as the terminal closes, and SIGQUIT once ended the process on the spot), but a
// SIGHUP found ignored (nohup) stays ignored.
TEST_F(HostTest, ASignalCaughtBeforeTheRunEndsItAtItsStart) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPWR}) {
    SCOPED_TRACE(strsignal(sig));
    struct sigaction before {};
    sigaction(sig, nullptr, &before);
    {
      tv::EndSignalCatch catching;
      std::raise(sig);  // not the default action: the process goes on
      EXPECT_EQ(tv::hostEndSignal(), sig);
      tv::HostOptions o;
      o.headless = true;
      o.seconds = 120;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(tv::runHost(o, "SmallApp"), 0);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "ended by the earlier signal";
      EXPECT_EQ(tv::hostEndSignal(), sig);
      std::raise(SIGINT);  // still caught after the run
      EXPECT_EQ(tv::hostEndSignal(), SIGINT);
    }
    struct sigaction after {};
    sigaction(sig, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
  }
  // A run of its own starts from no signal.
  tv::HostOptions o;
  o.headless = true;
  o.seconds = 0.3;
  EXPECT_EQ(tv::runHost(o, "SmallApp"), 0);
  EXPECT_EQ(tv::hostEndSignal(), 0);
  // nohup's SIGHUP: left ignored, so a hangup neither ends the run nor the process.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGHUP, &ignore, &before);
  {
    tv::EndSignalCatch catching;
    std::raise(SIGHUP);
    EXPECT_EQ(tv::hostEndSignal(), 0);
  }
  sigaction(SIGHUP, &before, nullptr);
}

// A push that came before launch is the launch's notification; the token and later pushes reach the delegate
// through the socket the host listens on, and a driving caller's value is the exit status.
TEST_F(HostTest, PushesReachTheDelegateFromStartToEndAndTheDriveEndsTheRun) {
  g_push = {};
  tv::registerApplicationDelegateClass("PushApp", [] { return std::make_shared<PushApp>(); });
  auto& push = tv::services::RemotePush::shared();
  const std::string sock = dir.path() + "/push.sock";
  tv::services::RemotePush::setSocketPath(sock);
  ASSERT_TRUE(push.deliver(R"({"atype":14,"nbr":"A100"})"));
  tv::HostOptions o;
  o.headless = true;
  o.drive = [&] {
    auto& loop = tv::RunLoop::main();
    EXPECT_TRUE(loop.runUntil([] { return !g_push.token.empty(); }, 5000000));
    EXPECT_EQ(sendToSocket(sock, R"({"atype":20,"nbr":"A200"})"), "ok\n");
    EXPECT_TRUE(loop.runUntil([] { return !g_push.payloads.empty(); }, 5000000));
    return 7;
  };
  EXPECT_EQ(tv::runHost(o, "PushApp"), 7);
  EXPECT_EQ(g_push.launchOptions[UIApplicationLaunchOptionsRemoteNotificationKey]["nbr"].asString(), "A100");
  EXPECT_EQ(g_push.token.size(), tv::services::RemotePush::kTokenBytes);
  ASSERT_EQ(g_push.payloads.size(), 1u);
  EXPECT_EQ(g_push.payloads[0]["nbr"].asString(), "A200");
  // The run is over: the socket is gone and the next start is a fresh one.
  EXPECT_FALSE(push.listening());
  EXPECT_FALSE(std::filesystem::exists(sock));
  EXPECT_TRUE(push.launchOptions().isNull());
  tv::services::RemotePush::setSocketPath("");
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
    pushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    pushEvent(&e);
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

// Each in a fresh process of its own: SDL is opened only when a window is to be opened, and a run whose library
// cannot be opened runs headless with the reason.
class HostDeathTest : public HostTest {};
TEST_F(HostDeathTest, SdlIsOpenedOnlyForAWindow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_FALSE(tk::libraryMapped("libSDL2")) << "this program must not link SDL";
  struct Case {
    const char* name;
    bool headless;
    const char* library;  // in place of SDL's, or null
    bool opened;
    const char* said;  // on stderr
  } cases[] = {
      {"asked to run headless beside a display", true, nullptr, false, "tollivane: running headless\n"},
      {"a window", false, nullptr, true, ""},
      {"no library", false, "libSDL2-tollivane-missing.so.0", false,
       "tollivane: running headless \\(cannot open libSDL2-tollivane-missing.so.0"},
  };
  const tk::ChildTempDirs childFolders;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          setenv("SDL_VIDEODRIVER", "offscreen", 1);
          if (c.library) tvsdl::detail::setLibraryForTest(c.library);
          tv::HostOptions o;
          o.headless = c.headless;
          o.seconds = 0.2;
          const bool ran = tv::runHost(o, "SmallApp") == 0 && g_launched == 1;
          const bool opened = tvsdl::loaded() == c.opened;
          const bool mapped = tk::libraryMapped("libSDL2") == c.opened;
          std::_Exit(ran && opened && mapped ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), c.said);
  }
}

// What one GL view's context drew: whether it became current, and the colour its presented picture holds.
struct GlDrawn {
  bool current = false;
  std::string error;
  uint8_t rgb[3] = {0, 0, 0};
};

// An EAGL context made on this thread clears an 8 x 8 layer to (r, g, b) and presents it, as a video view does.
GlDrawn drawWithNewContext(uint8_t r, uint8_t g, uint8_t b) {
  GlDrawn d;
  auto ctx = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
  d.current = ctx && EAGLContext::setCurrentContext(ctx);
  if (!d.current) {
    d.error = tv::gles::lastContextError();
    return d;
  }
  auto layer = std::make_shared<CAEAGLLayer>();
  layer->boundsWidth = layer->boundsHeight = 8;
  GLuint fb = 0, rb = 0;
  glGenFramebuffers(1, &fb);
  glGenRenderbuffers(1, &rb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  if (ctx->renderbufferStorage(GL_RENDERBUFFER, layer)) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (ctx->presentRenderbuffer(GL_RENDERBUFFER)) {
      const EAGLLayerContents c = layer->contents();
      if (c.width == 8 && c.height == 8) std::copy(c.pixel(4, 4), c.pixel(4, 4) + 3, d.rgb);
    }
  }
  glDeleteFramebuffers(1, &fb);
  glDeleteRenderbuffers(1, &rb);
  EAGLContext::setCurrentContext(nullptr);
  return d;
}

// The window's picture takes no GL context on the main thread, so a GL view made there once the window is open
// gets its own and draws: before the window is first painted and after many paints.
TEST_F(HostTest, AGlViewMadeAfterTheWindowOpensGetsItsContextAndDraws) {
  tk::Xvfb x(800, 800);
  if (!x.ok()) GTEST_SKIP() << "no X server for the window: " << x.error();
  const char* oldDisplay = std::getenv("DISPLAY");
  const std::string savedDisplay = oldDisplay ? oldDisplay : "";
  setenv("DISPLAY", x.display().c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  std::vector<GlDrawn> drawn;
  bool windowed = false;
  tv::HostOptions o;
  o.drive = [&] {
    // A failed window leaves the host headless, SDL shut.
    auto wasInit = openedSdl<decltype(SDL_WasInit)>("SDL_WasInit");
    windowed = wasInit && wasInit(SDL_INIT_VIDEO) != 0;
    drawn.push_back(drawWithNewContext(200, 40, 10));
    tv::RunLoop::main().runFor(300000);  // some frames painted into the window
    drawn.push_back(drawWithNewContext(10, 180, 60));
    return 0;
  };
#ifdef HOST_TEST_ASAN
  __lsan_disable();  // the X and GL drivers keep memory to the end of the process
#endif
  EXPECT_EQ(tv::runHost(o, "SmallApp"), 0);
#ifdef HOST_TEST_ASAN
  __lsan_enable();
#endif
  if (savedDisplay.empty())
    unsetenv("DISPLAY");
  else
    setenv("DISPLAY", savedDisplay.c_str(), 1);
  EXPECT_TRUE(windowed) << "the run opened no window";
  ASSERT_EQ(drawn.size(), 2u);
  const uint8_t want[2][3] = {{200, 40, 10}, {10, 180, 60}};
  for (size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(drawn[i].current) << drawn[i].error;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(drawn[i].rgb[c], want[i][c], 2);
  }
}

int g_terminations = 0;
std::vector<std::string> g_seen;

// An application with a text view being edited; it notes its end and what the device tells it.
class NotingApp : public UIApplicationDelegate {
 public:
  bool applicationDidFinishLaunchingWithOptions(UIApplication&, const Json::Value&) override {
    window = std::make_shared<UIWindow>();
    textView = std::make_shared<UITextView>(CGRectMake(10, 40, 300, 200));
    window->addSubview(textView);
    window->makeKeyAndVisible();
    textView->becomeFirstResponder();
    UIDevice::currentDevice().setBatteryMonitoringEnabled(true);
    return true;
  }
  void applicationDidReceiveMemoryWarning(UIApplication&) override { g_seen.push_back("memory warning"); }
  void applicationWillTerminate(UIApplication&) override {
    ++g_terminations;
    g_seen.push_back("text " + textView->text());
    g_seen.push_back("orientation " + std::to_string(UIDevice::currentDevice().orientation()));
    g_seen.push_back("battery " + std::to_string(static_cast<int>(UIDevice::currentDevice().batteryLevel() * 100)) +
                     " " + std::to_string(UIDevice::currentDevice().batteryState()));
  }
  std::shared_ptr<UITextView> textView;
};

// A power-supply folder laid out as the kernel lays it out.
void writeSupply(const std::string& dir, const std::string& name, const std::string& type, const std::string& capacity,
                 const std::string& status) {
  std::filesystem::create_directories(dir + "/" + name);
  auto put = [&](const char* file, const std::string& text) {
    std::ofstream(dir + "/" + name + "/" + file) << text << "\n";
  };
  put("type", type);
  if (!capacity.empty()) put("capacity", capacity);
  if (!status.empty()) put("status", status);
}

TEST_F(HostTest, BatteryIsReadFromThePowerSupplies) {
  struct Case {
    std::string capacity, status;
    bool found;
    float level;
    long state;
  } cases[] = {
      {"57", "Discharging", true, 0.57f, UIDeviceBatteryStateUnplugged},
      {"100", "Full", true, 1.0f, UIDeviceBatteryStateFull},
      {"3", "Charging", true, 0.03f, UIDeviceBatteryStateCharging},
      {"80", "Weird", true, 0.8f, UIDeviceBatteryStateUnknown},
      {"250", "Charging", false, 0, 0},
      {"x", "Charging", false, 0, 0},
      {"", "Charging", false, 0, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string supply = dir.path() + "/supply" + std::to_string(n++);
    writeSupply(supply, "AC", "Mains", "", "");
    writeSupply(supply, "BAT0", "Battery", c.capacity, c.status);
    float level = -1;
    long state = -1;
    EXPECT_EQ(tv::readBattery(supply, level, state), c.found) << c.capacity;
    if (!c.found) continue;
    EXPECT_FLOAT_EQ(level, c.level);
    EXPECT_EQ(state, c.state);
  }
  float level = -1;
  long state = -1;
  EXPECT_FALSE(tv::readBattery(dir.path() + "/none", level, state));
}

// Keys typed into the window reach the text view, F3 turns the phone, F4 warns of memory, and SIGTERM ends
// the run through applicationWillTerminate, once.
TEST_F(HostTest, KeysTurnsAndTheEndSignalReachTheApplication) {
  tv::registerApplicationDelegateClass("NotingApp", [] { return std::make_shared<NotingApp>(); });
  g_terminations = 0;
  g_seen.clear();
  const std::string supply = dir.path() + "/power";
  writeSupply(supply, "BAT1", "Battery", "42", "Charging");
  setenv("TOLLIVANE_POWER_SUPPLY_DIR", supply.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  tv::RunLoop::main().postAfter(300000, [] {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "Hi");
    pushEvent(&e);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    for (SDL_Keycode k : {SDLK_RETURN, SDLK_F3, SDLK_F4}) {
      key.key.keysym.sym = k;
      pushEvent(&key);
    }
  });
  tv::RunLoop::main().postAfter(600000, [] { std::raise(SIGTERM); });
  tv::HostOptions o;
  o.seconds = 20;  // the signal ends it long before
#ifdef HOST_TEST_ASAN
  __lsan_disable();
#endif
  EXPECT_EQ(tv::runHost(o, "NotingApp"), 0);
#ifdef HOST_TEST_ASAN
  __lsan_enable();
#endif
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("TOLLIVANE_POWER_SUPPLY_DIR");
  EXPECT_EQ(g_terminations, 1);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"memory warning", "text Hi\n", "orientation 3", "battery 42 2"}));
}

}  // namespace
