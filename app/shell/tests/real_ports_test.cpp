// The real ports reach what they stand for: the SDK port the device SDK facade (its static-function road and
// its text-data role), the UI port the UI kit's alerts, toasts and HUD, the system sounds and the outside
// SDKs' stand-ins; and the delegate over them.
#include <mutex>

#include "app/shell/BaseViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/ShellSdkPortImpl.h"
#include "app/shell/ShellUiPortImpl.h"
#include "app/shell/tests/shell_fixture.h"
#include "app/uikit/HVLoadWaitView.h"
#include "app/uikit/QLAlertView.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/environment.h"
#include "platform/services/stand_ins.h"
#include "platform/uikit/image.h"
#include "sdk/QLKNimbrelSDK.h"
#include "sdk/QLKStaticCall.h"
#include "testkit/uikit/touch_injector.h"

namespace {

using namespace shelltest;

struct StaticCall {
  int code;
  std::vector<QLKStaticArg> args;
};

// Every static call the facade makes, answered 0 without a library behind it.
class StaticCalls {
 public:
  StaticCalls() {
    QLKStaticObserver o;
    o.onCall = [this](int code, const std::vector<QLKStaticArg>& args, int* answer) {
      std::lock_guard<std::mutex> lk(mu_);
      calls_.push_back({code, args});
      *answer = 0;
      return true;
    };
    qlkSetStaticObserver(o);
  }
  ~StaticCalls() { qlkSetStaticObserver({}); }
  std::vector<StaticCall> take() {
    std::lock_guard<std::mutex> lk(mu_);
    auto out = std::move(calls_);
    calls_.clear();
    return out;
  }
  std::vector<StaticCall> takeCode(int code) {
    std::vector<StaticCall> out;
    for (auto& c : take())
      if (c.code == code) out.push_back(c);
    return out;
  }

 private:
  std::mutex mu_;
  std::vector<StaticCall> calls_;
};

// The real SDK port, but the device libraries themselves are not started: their start-up has its own tests
// with the facade, and would need the device peers' rig here.
struct SdkPortWithoutLibraries : ShellSdkPortImpl {
  explicit SdkPortWithoutLibraries(Log& log) : log(log) {}
  Log& log;
  void initNimbrelSdk(const std::string&, bool helper, int oem) override {
    log.push_back("sdk.init " + std::to_string(helper) + " " + std::to_string(oem));
  }
  void reInitNimbrelSdk(const std::string&, bool, int) override { log.push_back("sdk.reinit"); }
  void ReleaseNimbrelSdk() override { log.push_back("sdk.release"); }
};

class TextScreen : public BaseViewController {};

class SdkPortTest : public ShellTest {
 protected:
  StaticCalls statics;
  std::shared_ptr<QLKNimbrelSDK> facade = QLKNimbrelSDK::shareQLKNimbrelSDK();
};

TEST_F(SdkPortTest, CallsReachTheFacadesStaticFunctions) {
  ShellSdkPortImpl port;
  port.clearHelpCache();
  auto calls = statics.take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 8);
  EXPECT_TRUE(calls[0].args.empty());

  port.deviceMediaResetUsername("alice");
  calls = statics.take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 109);
  EXPECT_EQ(calls[0].args.at(0).text, "alice");
  port.deviceMediaResetUsername("");  // no name: the connect library keeps its user id
  EXPECT_TRUE(statics.take().empty());

  port.VTLSetAllMessegeUserName("alice");
  calls = statics.takeCode(232);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args.at(2).text, "alice");

  NSUserDefaults::standardUserDefaults().setBool(false, "isDisConnect");
  port.disconnectAll();
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("isDisConnect"));
}

TEST_F(SdkPortTest, TextDataRoleFollowsTheBaseScreenInFront) {
  ShellSdkPortImpl port;
  auto screen = std::make_shared<TextScreen>();
  port.setNbrNWTDDelegate(screen);
  EXPECT_EQ(facade->role(facade->nbrNWTDDelegate).get(), static_cast<nbrNetWorkHelpTextDataDelegate*>(screen.get()));
  // A screen that takes no text data empties the slot; so does a screen that is gone.
  port.setNbrNWTDDelegate(std::make_shared<UIViewController>());
  EXPECT_FALSE(facade->role(facade->nbrNWTDDelegate));
  port.setNbrNWTDDelegate(screen);
  screen.reset();
  EXPECT_FALSE(facade->role(facade->nbrNWTDDelegate));
}

TEST_F(SdkPortTest, LaunchHandsTheFacadeTheAccountAndTheScreenInFront) {
  NSUserDefaults::standardUserDefaults().setBool(true, "everLaunched");
  loggedIn("alice");
  launchWith({}, std::make_shared<SdkPortWithoutLibraries>(log));
  EXPECT_TRUE(has(log, "sdk.init 1 0"));
  auto reset = statics.takeCode(109);
  ASSERT_EQ(reset.size(), 1u);
  EXPECT_EQ(reset[0].args.at(0).text, "alice");

  // A base screen that appears on a navigation stack takes the facade's text-data slot.
  auto screen = std::make_shared<TextScreen>();
  delegate->window->setRootViewController(DEMONavigationController::withRoot(screen));
  runUntilIdle();
  EXPECT_EQ(facade->role(facade->nbrNWTDDelegate).get(), static_cast<nbrNetWorkHelpTextDataDelegate*>(screen.get()));
  delegate->window->setRootViewController(nullptr);
}

// --- UI port ---------------------------------------------------------------------------------------------------

class UiPortTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    tv::services::resetStandIns();
    tv::audio::resetSystemSounds();
    real->setAlertAnswer(
        [this](long tag, long index) { answers.push_back(std::to_string(tag) + ":" + std::to_string(index)); });
  }
  static ShellAlert alertOf(long tag, const std::string& title, const std::string& cancel, const std::string& other) {
    ShellAlert a;
    a.tag = tag;
    a.title = title;
    a.cancelTitle = cancel;
    a.otherTitle = other;
    return a;
  }
  std::shared_ptr<ShellUiPortImpl> real = std::make_shared<ShellUiPortImpl>();
  std::vector<std::string> answers;
};

TEST_F(UiPortTest, AlertsAreTheUiKitsAlertViewAndAnswerByTag) {
  ShellAlert a = alertOf(101, "deviceCam", "cancel", "read");
  a.alarmDict["atype"] = "7";
  real->showAlert(a);
  auto alert = real->alertWithTag(101);
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->superview(), window());
  EXPECT_EQ(alert->style(), 7);  // the alarm style, carrying its record
  EXPECT_EQ(alert->alarmDict()["atype"].asString(), "7");
  EXPECT_TRUE(real->isAlertShowing(101));
  EXPECT_FALSE(real->isAlertShowing(107));
  alert->buttonClick(alert->buttonOther);
  EXPECT_EQ(answers, (std::vector<std::string>{"101:1"}));
  EXPECT_TRUE(real->isAlertShowing(101));  // the other button leaves hiding to the listener
  real->hideAlert(101);
  runForMs(1000);
  EXPECT_FALSE(real->isAlertShowing(101));

  // Without a delegate the buttons only close it, until the delegate is given.
  ShellAlert b = alertOf(106, "2026-01-01 10:00:00", "cancel", "readVideo");
  b.hasDelegate = false;
  b.custom = std::make_shared<UIView>(CGRectMake(0, 0, 240, 170));
  real->showAlert(b);
  auto pop = real->alertWithTag(106);
  ASSERT_TRUE(pop);
  EXPECT_EQ(pop->style(), 4);
  pop->buttonClick(pop->buttonOther);
  EXPECT_EQ(answers.size(), 1u);
  real->setAlertDelegate(106);
  pop->buttonClick(pop->buttonOther);
  EXPECT_EQ(answers.back(), "106:1");
}

TEST_F(UiPortTest, LogoutAlertCountsDownAndAnswersCancel) {
  ShellAlert a = alertOf(105, "Login_otherSpace", "Login_out", "savelogin");
  a.logoutMode = true;
  real->showAlert(a);
  runForMs(14000);
  EXPECT_TRUE(answers.empty());
  runForMs(1500);
  EXPECT_EQ(answers, (std::vector<std::string>{"105:0"}));
}

TEST_F(UiPortTest, ToastHudSoundsAndOutsideSdks) {
  real->toast("hello there");
  runUntilIdle();
  EXPECT_TRUE(tk::findByText(window(), "hello there"));
  runForMs(2000);
  EXPECT_FALSE(tk::findByText(window(), "hello there"));

  real->vibrate();
  EXPECT_EQ(tv::audio::playedSystemSounds(), (std::vector<SystemSoundID>{kSystemSoundID_Vibrate}));

  real->track("AutoLogin", Json::Value("x"));
  real->pageView("HVHome", true);
  real->pageView("HVHome", false);
  real->storefrontLogout();
  auto calls = tv::services::analytics().calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].method, "event");
  EXPECT_EQ(calls[0].args["name"].asString(), "AutoLogin");
  EXPECT_EQ(calls[1].method, "beginLogPageView");
  EXPECT_EQ(calls[2].method, "endLogPageView");
  EXPECT_EQ(tv::services::storefront().callCount("logout"), 1u);

  real->showSuccessHUD("done");
  runUntilIdle();
  EXPECT_TRUE(tk::findByText(window(), "done"));
  real->dismissHUD();
  runForMs(1000);
  EXPECT_FALSE(tk::findByText(window(), "done"));
}

TEST_F(UiPortTest, ScreensComeFromTheRegistry) {
  real->registerScreen("HVLoginViewController",
                       [](const Json::Value& p) { return std::make_shared<ShellNamedScreen>("login", p); });
  Json::Value p;
  p["x"] = 1;
  auto vc = std::dynamic_pointer_cast<ShellNamedScreen>(real->makeScreen("HVLoginViewController", p));
  ASSERT_TRUE(vc);
  EXPECT_EQ(vc->params["x"].asInt(), 1);
  EXPECT_FALSE(real->makeScreen("Unknown", Json::Value()));
  real->registerScreen("HVLoginViewController", nullptr);
  EXPECT_FALSE(real->makeScreen("HVLoginViewController", Json::Value()));
}

// A page of another feature takes by field name what JSON cannot carry; a value of another type, or none, reads as
// empty, and a page registered with JSON alone still opens when handed more.
TEST_F(UiPortTest, ScreensTakeTheValuesJsonCannotCarryByName) {
  const std::vector<uint8_t> pixel(4, 255);
  auto picture = UIImage::imageWithRGBA(pixel.data(), 1, 1, 4);
  std::shared_ptr<UIImage> image;
  std::shared_ptr<UIView> wrongType = std::make_shared<UIView>();
  std::function<void()> block = [] {};
  real->registerScreen(
      "HVCaptureDisplayViewController",
      [&](const Json::Value& p, const ShellUiPort::ScreenObjects& o) -> std::shared_ptr<UIViewController> {
        image = screenObject<std::shared_ptr<UIImage>>(o, "image");
        wrongType = screenObject<std::shared_ptr<UIView>>(o, "image");
        block = screenObject<std::function<void()>>(o, "startBlock");
        return std::make_shared<ShellNamedScreen>("display", p);
      });
  real->registerScreen("HVLoginViewController",
                       [](const Json::Value& p) { return std::make_shared<ShellNamedScreen>("login", p); });
  ShellUiPort& port = *real;
  Json::Value p;
  p["x"] = 1;
  auto display = std::dynamic_pointer_cast<ShellNamedScreen>(
      port.makeScreen("HVCaptureDisplayViewController", p, {{"image", picture}}));
  ASSERT_TRUE(display);
  EXPECT_EQ(display->params["x"].asInt(), 1);
  EXPECT_EQ(image, picture);
  EXPECT_FALSE(wrongType);
  EXPECT_FALSE(block);
  EXPECT_TRUE(port.makeScreen("HVCaptureDisplayViewController", p));
  EXPECT_FALSE(image);
  auto login =
      std::dynamic_pointer_cast<ShellNamedScreen>(port.makeScreen("HVLoginViewController", p, {{"image", picture}}));
  ASSERT_TRUE(login);
  EXPECT_EQ(login->name, "login");
  EXPECT_FALSE(port.makeScreen("Unknown", p, {{"image", picture}}));
}

// shellScreen: the running application's page, else the named stand-in carrying the parameters.
TEST_F(UiPortTest, AFeatureOpensAnotherFeaturesPageByNameOrGetsItsStandIn) {
  std::shared_ptr<UIImage> image;
  real->registerScreen(
      "HVCaptureDisplayViewController",
      [&](const Json::Value&, const ShellUiPort::ScreenObjects& o) -> std::shared_ptr<UIViewController> {
        image = screenObject<std::shared_ptr<UIImage>>(o, "image");
        return std::make_shared<UIViewController>();
      });
  const std::vector<uint8_t> pixel(4, 255);
  auto picture = UIImage::imageWithRGBA(pixel.data(), 1, 1, 4);
  Json::Value p;
  p["x"] = 2;
  auto alone = std::dynamic_pointer_cast<ShellNamedScreen>(shellScreen("HVCaptureDisplayViewController", p));
  ASSERT_TRUE(alone) << "no application runs";
  EXPECT_EQ(alone->name, "HVCaptureDisplayViewController");
  EXPECT_EQ(alone->params["x"].asInt(), 2);
  make({}, nullptr, real);
  AppDelegate::setShared(delegate);
  auto page = shellScreen("HVCaptureDisplayViewController", p, {{"image", picture}});
  EXPECT_TRUE(page && !std::dynamic_pointer_cast<ShellNamedScreen>(page));
  EXPECT_EQ(image, picture);
  auto unknown = std::dynamic_pointer_cast<ShellNamedScreen>(shellScreen("HVNotBuiltViewController", p));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->name, "HVNotBuiltViewController");
  AppDelegate::setShared(nullptr);
}

TEST_F(UiPortTest, LoggedElsewhereAlertLogsOutWhenItsCountdownEnds) {
  real->setAlertAnswer(nullptr);  // answers go to the application delegate
  NSUserDefaults::standardUserDefaults().setBool(true, "everLaunched");
  loggedIn("alice");
  launchWith({}, nullptr, real);
  delegate->doElseLogin();
  auto alert = real->alertWithTag(105);
  ASSERT_TRUE(alert);
  EXPECT_TRUE(alert->isOnShowing());
  EXPECT_EQ(alert->superview(), delegate->window);
  log.clear();
  runForMs(16000);
  EXPECT_FALSE(real->isAlertShowing(105));
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("UserLoginStatus"));
}

TEST_F(UiPortTest, WaitViewIsTheUiKitsSpinnerSwitchedByItsNotifications) {
  launchWith({}, nullptr, real);
  auto wait = std::dynamic_pointer_cast<HVLoadWaitView>(delegate->loadView);
  ASSERT_TRUE(wait);
  EXPECT_EQ(wait->frame().size.width, 90);
  EXPECT_TRUE(wait->isHidden());
  HVLoadWaitView::showWaitView();
  EXPECT_FALSE(wait->isHidden());
  EXPECT_EQ(delegate->window->subviews().back(), delegate->loadView);
  HVLoadWaitView::hiddenWaitView();
  EXPECT_TRUE(wait->isHidden());
  EXPECT_EQ(delegate->window->subviews().front(), delegate->loadView);
}

}  // namespace

// The language the shell stores follows the platform's setting, not the machine's locale variables that the
// platform may have been told to override.
TEST(RealNetPort, PreferredLanguageIsThePlatformsLanguage) {
  const char* before = std::getenv("LANG");
  const std::string saved = before ? before : "";
  const std::string language = tv::Environment::language();
  setenv("LANG", "en_US.UTF-8", 1);
  tv::Environment::setLanguage("zh-Hant");
  ShellNetPort port;
  EXPECT_EQ(port.preferredLanguage(), "zh-Hant");
  tv::Environment::setLanguage("en");
  EXPECT_EQ(port.preferredLanguage(), "en");
  tv::Environment::setLanguage(language);
  if (before)
    setenv("LANG", saved.c_str(), 1);
  else
    unsetenv("LANG");
}
