#include "platform/host/host.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/ending_signals.h"
#include "platform/base/process_end.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/host/sdl_loader.h"
#include "platform/services/remote_push.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/view_controller.h"

namespace tv {

namespace {
std::mutex g_mu;
std::map<std::string, ApplicationDelegateFactory>& registry() {  // guarded by g_mu
  static std::map<std::string, ApplicationDelegateFactory> r;
  return r;
}

constexpr int64_t kFrameUs = 16667;
// Without a window a frame has nothing to show or read: it only looks for an ending signal and the device token,
// so it need not wake the main loop sixty times a second while the application rests.
constexpr int64_t kHeadlessFrameUs = 200000;
constexpr int64_t kBatteryPollUs = 60 * 1000000LL;
constexpr int64_t kHoldEndMs = 30000;  // the longest a held end waits past --seconds

// The ending signals (kEndingSignals) end the run as closing the window does; the handler only raises the flag the
// frame reads, as nothing else is safe inside it.
volatile std::sig_atomic_t g_endRequested = 0;  // the signal's number
extern "C" void onEndSignal(int sig) { g_endRequested = sig; }
bool g_catching = false;  // an EndSignalCatch is in place; main thread

// The next way the phone is held when the user turns it a quarter to the left.
long quarterTurn(long o) {
  switch (o) {
    case UIDeviceOrientationPortrait:
      return UIDeviceOrientationLandscapeLeft;
    case UIDeviceOrientationLandscapeLeft:
      return UIDeviceOrientationPortraitUpsideDown;
    case UIDeviceOrientationPortraitUpsideDown:
      return UIDeviceOrientationLandscapeRight;
    default:
      return UIDeviceOrientationPortrait;
  }
}

// The SDL side: a window the size of the screen in points, repainted every frame from the key window.
class SdlShow {
 public:
  // False when no window opened; `why` then says so if the library itself could not be opened.
  bool open(std::string& why) {
    if (!tvsdl::load(&why)) return false;
    // The window is painted from a software surface. Left to itself SDL backs that surface with an
    // accelerated renderer on X11, whose GLX context then sits current on the main thread, and EGL refuses
    // every GL view's context there (a thread holds one window system's context at a time). The override
    // keeps SDL off GL whatever the environment asks.
    tvsdl::SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    if (tvsdl::SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    CGRect b = UIScreen::mainScreen().bounds();
    window_ = tvsdl::SDL_CreateWindow("Tollivane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                      static_cast<int>(b.size.width), static_cast<int>(b.size.height), 0);
    if (!window_) return close(), false;
    if (!tvsdl::SDL_GetWindowSurface(window_)) return close(), false;
    tvsdl::SDL_StartTextInput();
    return true;
  }
  void close() {
    if (!tvsdl::loaded()) return;  // a run that never opened the library has nothing of it to close
    if (window_) tvsdl::SDL_DestroyWindow(window_);
    window_ = nullptr;
    tvsdl::SDL_Quit();
  }
  ~SdlShow() { close(); }

  // Handles what the user did; false when the window was closed.
  bool pump(const std::function<void()>& screenshot) {
    SDL_Event e;
    auto& app = UIApplication::sharedApplication();
    auto key = app.keyWindow();
    while (tvsdl::SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          return false;
        case SDL_MOUSEBUTTONDOWN:
          if (key && e.button.button == SDL_BUTTON_LEFT)
            key->sendTouch(1, UITouchPhaseBegan, toPoints(e.button.x, e.button.y));
          break;
        case SDL_MOUSEMOTION:
          if (key && (e.motion.state & SDL_BUTTON_LMASK))
            key->sendTouch(1, UITouchPhaseMoved, toPoints(e.motion.x, e.motion.y));
          break;
        case SDL_MOUSEBUTTONUP:
          if (key && e.button.button == SDL_BUTTON_LEFT)
            key->sendTouch(1, UITouchPhaseEnded, toPoints(e.button.x, e.button.y));
          break;
        case SDL_TEXTINPUT:
          keyboardTypeText(e.text.text);
          break;
        case SDL_KEYDOWN: {
          if (e.key.keysym.sym == SDLK_BACKSPACE) keyboardDeleteBackward();
          if (e.key.keysym.sym == SDLK_RETURN) keyboardReturn();
          if (e.key.keysym.sym == SDLK_F3) {
            auto& device = UIDevice::currentDevice();
            device.deviceDidTurn(quarterTurn(device.orientation()));
          }
          if (e.key.keysym.sym == SDLK_F4) app.receiveMemoryWarning();
          if (e.key.keysym.sym == SDLK_F2) {
            if (app.applicationState() == UIApplicationStateBackground)
              app.enterForeground();
            else
              app.enterBackground();
          }
          if (e.key.keysym.sym == SDLK_F12) screenshot();
          break;
        }
        default:
          break;
      }
    }
    return true;
  }

  void present() {
    auto key = UIApplication::sharedApplication().keyWindow();
    if (!key) return;
    auto image = renderView(key, 1);
    if (!image || !image->surface()) return;
    cairo_surface_t* s = image->surface();
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    if (w != winW_ || h != winH_) {
      tvsdl::SDL_SetWindowSize(window_, w, h);
      winW_ = w;
      winH_ = h;
    }
    // Cairo's ARGB32 is SDL's ARGB8888 in the machine's byte order; the window's surface is remade by SDL
    // after a resize, so it is asked for each frame.
    SDL_Surface* picture = tvsdl::SDL_CreateRGBSurfaceWithFormatFrom(
        cairo_image_surface_get_data(s), w, h, 32, cairo_image_surface_get_stride(s), SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* target = tvsdl::SDL_GetWindowSurface(window_);
    if (picture && target) {
      tvsdl::SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
      if (tvsdl::SDL_UpperBlit(picture, nullptr, target, nullptr) == 0) tvsdl::SDL_UpdateWindowSurface(window_);
    }
    if (picture) tvsdl::SDL_FreeSurface(picture);
  }

 private:
  CGPoint toPoints(int x, int y) const {
    int ww = 0, wh = 0;
    tvsdl::SDL_GetWindowSize(window_, &ww, &wh);
    CGRect b = UIScreen::mainScreen().bounds();
    double sx = ww > 0 ? b.size.width / ww : 1, sy = wh > 0 ? b.size.height / wh : 1;
    return CGPointMake(x * sx, y * sy);
  }
  SDL_Window* window_ = nullptr;
  int winW_ = 0, winH_ = 0;
};

// The push service's deliveries handed to the application delegate, as the phone's system does.
class PushToDelegate : public RemoteNotificationDelegate {
 public:
  void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token) override {
    auto& app = UIApplication::sharedApplication();
    if (auto d = app.delegate()) d->applicationDidRegisterForRemoteNotificationsWithDeviceToken(app, token);
  }
  void didFailToRegisterForRemoteNotificationsWithError(const std::string& error) override {
    std::fprintf(stderr, "tollivane: no remote notifications: %s\n", error.c_str());
  }
  void didReceiveRemoteNotification(const Json::Value& payload) override {
    UIApplication::sharedApplication().deliverRemoteNotification(payload);
  }
};

bool hasDisplay() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && *driver) return true;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}
}  // namespace

bool readBattery(const std::string& powerSupplyDir, float& level, long& state) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(powerSupplyDir, ec)) {
    auto read = [&](const char* name) {
      std::ifstream in(entry.path() / name);
      std::string line;
      std::getline(in, line);
      return line;
    };
    if (read("type") != "Battery") continue;
    const std::string capacity = read("capacity"), status = read("status");
    char* end = nullptr;
    const long percent = std::strtol(capacity.c_str(), &end, 10);
    if (capacity.empty() || !end || *end || percent < 0 || percent > 100) continue;
    level = static_cast<float>(percent) / 100.0f;
    state = status == "Charging"                                  ? UIDeviceBatteryStateCharging
            : status == "Full"                                    ? UIDeviceBatteryStateFull
            : status == "Discharging" || status == "Not charging" ? UIDeviceBatteryStateUnplugged
                                                                  : UIDeviceBatteryStateUnknown;
    return true;
  }
  return false;
}

std::string powerSupplyDirectory() {
  const char* env = std::getenv("TOLLIVANE_POWER_SUPPLY_DIR");
  return env && *env ? env : "/sys/class/power_supply";
}

void registerApplicationDelegateClass(const std::string& name, ApplicationDelegateFactory factory) {
  std::lock_guard<std::mutex> lk(g_mu);
  registry()[name] = std::move(factory);
}

bool parseHostOptions(const std::vector<std::string>& args, HostOptions& o, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--seconds") {
      if (!value(v)) return false;
      char* end = nullptr;
      double s = std::strtod(v.c_str(), &end);
      if (!end || *end || !(s >= 0) || s > 1e7) {
        error = "--seconds wants a number of seconds, not \"" + v + "\"";
        return false;
      }
      o.seconds = s;
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return false;
    } else if (a == "--profile") {
      if (!value(o.profile)) return false;
    } else if (a == "--language") {
      if (!value(o.language)) return false;
      if (o.language != "en" && o.language != "zh-Hans" && o.language != "zh-Hant") {
        error = "--language wants en, zh-Hans or zh-Hant";
        return false;
      }
    } else if (a == "--delegate") {
      if (!value(o.delegateClass)) return false;
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

std::string hostOptionsHelp() {
  return "  --headless             no window, even where a display exists (none: headless anyway)\n"
         "  --seconds N            end the run after N seconds (default: when the window is closed)\n"
         "  --screenshot FILE.png  write the screen to FILE.png as the run ends\n"
         "  --profile NAME         the phone's screen profile (iPhone6, iPhone4, iPhone5, iPhone6Plus, iPhoneXR,\n"
         "                         iPhoneX, iPad, ...)\n"
         "  --language LANG        the phone's language: en, zh-Hans or zh-Hant (default from LANG)\n"
         "  --delegate NAME        the application delegate class to start (default AppDelegate)\n";
}

int runHost(const HostOptions& options, const std::string& delegateClassName) {
  std::string name = options.delegateClass.empty() ? delegateClassName : options.delegateClass;
  ApplicationDelegateFactory factory;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = registry().find(name);
    if (it != registry().end()) factory = it->second;
  }
  if (!factory) {
    std::fprintf(stderr, "tollivane: no application delegate class named \"%s\"\n", name.c_str());
    return 2;
  }
  if (!options.profile.empty() && !UIScreen::setProfile(options.profile)) {
    std::fprintf(stderr, "tollivane: unknown screen profile \"%s\"\n", options.profile.c_str());
    return 2;
  }
  if (!options.language.empty()) Environment::setLanguage(options.language);

  auto& loop = RunLoop::main();
  loop.bindToCurrentThread();
  auto& app = UIApplication::sharedApplication();
  auto delegate = factory();
  app.setDelegate(delegate);
  SdlShow show;
  std::string noWindow;
  bool windowed = !options.headless && hasDisplay() && show.open(noWindow);
  if (!windowed)
    std::fprintf(stderr, "tollivane: running headless%s\n", noWindow.empty() ? "" : (" (" + noWindow + ")").c_str());

  auto screenshot = [&options] {
    if (options.screenshot.empty()) return;
    if (!renderKeyWindowToPNGFile(options.screenshot))
      std::fprintf(stderr, "tollivane: could not write the screenshot to %s\n", options.screenshot.c_str());
  };
  // The machine's battery (none: the level stays unknown), read at the start and every minute.
  const std::string powerSupply = powerSupplyDirectory();
  std::function<void()> battery = [&] {
    float level = -1;
    long state = UIDeviceBatteryStateUnknown;
    if (readBattery(powerSupply, level, state)) UIDevice::currentDevice().batteryDidChange(level, state);
    loop.postAfter(kBatteryPollUs, battery);
  };
  battery();
  // The run's own catch, unless the program caught the signals from before (and a signal it caught ends the run).
  std::optional<EndSignalCatch> catching;
  if (!g_catching) catching.emplace();
  auto& push = services::RemotePush::shared();
  const bool pushing = options.push && push.start();
  if (options.push && !pushing) std::fprintf(stderr, "tollivane: remote pushes are off (no push socket)\n");
  auto pushDelegate = std::make_shared<PushToDelegate>();
  bool tokenAsked = false;
  loop.post([&] {
    // A push that came before launch finished starts the application as the phone's launch options say.
    app.launch(pushing ? push.launchOptions() : Json::Value());
    if (pushing) push.finishLaunching(pushDelegate);
  });
  // A window runs until it is closed unless --seconds bounds it; a run without one ends on its own.
  const double seconds = options.seconds > 0 ? options.seconds : windowed ? 0 : options.headlessSeconds;
  const auto endHeldUntil =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000) + kHoldEndMs);
  std::function<void()> timedEnd = [&] {
    if (options.holdEnd && options.holdEnd() && std::chrono::steady_clock::now() < endHeldUntil) {
      loop.postAfter(kFrameUs, timedEnd);
      return;
    }
    loop.stop();
  };
  if (seconds > 0 && !options.drive) loop.postAfter(static_cast<int64_t>(seconds * 1e6), timedEnd);
  const int64_t frameUs = windowed ? kFrameUs : kHeadlessFrameUs;
  // Each frame: an ending signal, the device token once the application asked for it, the user's input, the
  // layout pass, and the picture.
  std::function<void()> frame = [&] {
    if (g_endRequested) {
      loop.stop();
      // A drive runs the loop itself: its waits end now, and it with them.
      if (options.drive) loop.interruptDrivers(true);
      return;
    }
    if (pushing && !tokenAsked && app.isRegisteredForRemoteNotifications()) {
      tokenAsked = true;
      push.registerForRemoteNotifications();
    }
    if (windowed) {
      if (!show.pump(screenshot)) {
        loop.stop();
        return;
      }
      show.present();
    }
    loop.postAfter(frameUs, frame);
  };
  loop.postAfter(frameUs, frame);
  int status = 0;
  if (options.drive) {
    loop.runUntilIdle();
    status = options.drive();
    loop.interruptDrivers(false);
  } else {
    loop.run();
  }
  screenshot();
  if (pushing) push.reset();
  app.terminate();
  catching.reset();
  if (windowed) show.close();
  // What the windows show goes with the run: an object kept for the process may still hold a window (the
  // application's busy panel keeps the one it was first shown on), and through its root controller every page of
  // the application would then outlive the run, and with them what they hold that the process's end must stop (a
  // web page's engine). Hidden first, so no page is told it disappears after the application has ended.
  for (const auto& w : app.windows()) {
    w->setHidden(true);
    w->setRootViewController(nullptr);
    for (const auto& v : std::vector<std::shared_ptr<UIView>>(w->subviews())) v->removeFromSuperview();
  }
  loop.reset();
  app.reset();
  return status;
}

int hostEndSignal() { return int(g_endRequested); }

sigset_t hostEndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kEndingSignals) sigaddset(&set, sig);
  return set;
}

EndSignalCatch::EndSignalCatch() {
  g_endRequested = 0;
  struct sigaction ending {};
  ending.sa_handler = onEndSignal;
  sigemptyset(&ending.sa_mask);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &ending, &old_[i]);
    // One the program was started with ignored (nohup's SIGHUP) mostly stays ignored, as the person asked.
    if (old_[i].sa_handler == SIG_IGN && keptIgnored(kEndingSignals[i]))
      sigaction(kEndingSignals[i], &old_[i], nullptr);
  }
  g_catching = true;
}

EndSignalCatch::~EndSignalCatch() {
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &old_[i], nullptr);
  g_catching = false;
}

}  // namespace tv

int UIApplicationMain(int argc, char** argv, const std::string& delegateClassName) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tv::HostOptions options;
  std::string error;
  if (!tv::parseHostOptions(args, options, error)) {
    std::fprintf(stderr, "tollivane: %s\n", error.c_str());
    return 2;
  }
  const int status = tv::runHost(options, delegateClassName);
  // The application is released; what the platform and the libraries keep for the whole process goes now, so
  // no thread of ours runs on into the exit.
  tv::runProcessEnd();
  return status;
}
