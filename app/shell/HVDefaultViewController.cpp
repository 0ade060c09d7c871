#include "app/shell/HVDefaultViewController.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/PELLIXIntModel.h"
#include "app/shell/QLKImageHelper.h"
#include "app/shell/ShellInternal.h"
#include "platform/foundation/network_info.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url_session.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

using namespace shell;

namespace {
CGSize modeSize() { return UIScreen::mainScreen().currentMode().size; }
bool isMode(double w, double h) { return modeSize().width == w && modeSize().height == h; }
bool isPad() { return UIDevice::currentDevice().model().find("iPad") != std::string::npos; }
}  // namespace

void SplashAdvertSdk::startFirst(const std::shared_ptr<HVDefaultViewController>& splash) {
  std::weak_ptr<HVDefaultViewController> weak = splash;
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock()) s->firstAdFailed();
  });
}

void SplashAdvertSdk::startSecond(const std::shared_ptr<HVDefaultViewController>& splash, const std::string&) {
  std::weak_ptr<HVDefaultViewController> weak = splash;
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock()) s->secondAdFailed();
  });
}

std::shared_ptr<SplashAdvertSdk>& SplashAdvertSdk::shared() {
  static std::shared_ptr<SplashAdvertSdk> sdk = std::make_shared<SplashAdvertSdk>();
  return sdk;
}

HVDefaultViewController::~HVDefaultViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

std::string HVDefaultViewController::suffixFor(const std::string& language) {
  if (language == "zh-Hans") return "ch";
  if (language == "zh-Hant") return "tw";
  if (language == "en") return "en";
  return "";
}

void HVDefaultViewController::layoutDidLoaded(UIViewController&) {
  auto& d = defaults();
  auto self = std::static_pointer_cast<HVDefaultViewController>(shared_from_this());
  view()->setFrame(UIScreen::mainScreen().bounds());
  view()->setBackgroundColor(UIColor::whiteColor());
  loginOperation = false;
  bottomImageView = std::make_shared<UIImageView>(view()->bounds());
  bottomImageView->setContentMode(UIViewContentModeScaleAspectFill);
  const char* bottom = (isMode(640, 960) || isPad()) ? "Default_bottom_iphone4"
                       : isMode(1125, 2436)          ? "Default_bottom_iphoneX"
                                                     : "Default_bottom_iphone6";
  bottomImageView->setImage(UIImage::imageNamed(bottom));

  const std::string language = d.stringForKey("languages");
  const bool adverts = PELLIXIntModel::sharedInstance().showScreenAdvertising();
  if (language == "zh-Hans" && d.boolForKey("isInChina") && adverts) {
    suffix_ = "ch";
    if (isApWifi(HVNetInfoName())) mainLogin();
    if (!needCheckNet || d.boolForKey("netCon")) {
      setBottomView();
      SplashAdvertSdk::shared()->startFirst(self);
    } else {
      mainLogin();
    }
  } else if (adverts) {
    suffix_ = suffixFor(language);
    if (language == "zh-Hant" || language == "en") {
      mainLogin();
    } else {
      suffix_.clear();
      std::weak_ptr<HVDefaultViewController> weak = self;
      mainAfter(std::make_shared<std::atomic<bool>>(true), 3, [weak] {
        if (auto s = weak.lock()) s->mainLogin();
      });
    }
  } else {
    mainLogin();
  }

  std::shared_ptr<UIImage> picture;
  if (!suffix_.empty()) {
    if (auto data = QLKImageHelper::shareQlkImageHelper().getSaveDefaultImage("Default_" + suffix_)) {
      picture = UIImage::imageWithData(*data);
      if (picture) launchImageName = "Default_" + suffix_;
    }
  }
  if (!picture) {
    launchImageName = (isMode(640, 960) || isPad()) ? "Default_iphone4"
                      : isMode(1125, 2436)          ? "Default_iphoneX"
                                                    : "Default_iphone6";
    picture = UIImage::imageNamed(launchImageName);
  }
  savedAdImage();
  const double width = view()->bounds().size.width;
  double height = view()->bounds().size.height;
  if (picture && picture->size().width > 0) height = width * picture->size().height / picture->size().width;
  showImageView = std::make_shared<UIImageView>(CGRectMake(0, 0, width, height));
  showImageView->setImage(picture);
  view()->addSubview(bottomImageView);
  view()->addSubview(showImageView);
  setBottomView();
  NSNotificationCenter::defaultCenter().addObserver(self, &HVDefaultViewController::background, "isBackground");
}

std::string HVDefaultViewController::HVNetInfoName() {
  if (auto app = AppDelegate::shared()) return app->wifiName();
  return tv::NetworkInfo::wifiSSID();
}

void HVDefaultViewController::mainLogin() {
  if (loginOperation) return;
  if (tv::RunLoop::main().isMainThread()) {
    login();
    return;
  }
  std::weak_ptr<HVDefaultViewController> weak = std::static_pointer_cast<HVDefaultViewController>(shared_from_this());
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock())
      if (!s->loginOperation) s->login();
  });
}

void HVDefaultViewController::login() {
  loginOperation = true;
  if (handOver) {
    handOver();
  } else if (auto app = AppDelegate::shared()) {
    app->logininWithOutView();
  }
}

void HVDefaultViewController::savedAdImage() {
  auto& d = defaults();
  const std::string suffix = suffixFor(d.stringForKey("languages"));
  if (suffix.empty()) return;
  if (!d.boolForKey(suffix + "_adRefresh")) return;
  const std::string url = d.stringForKey(suffix + "_adUrl");
  if (url.empty()) return;
  const std::string name = "Default_" + suffix;
  auto task = NSURLSession::sharedSession()->dataTaskWithURL(
      url, [name](const std::vector<uint8_t>& data, const std::shared_ptr<NSHTTPURLResponse>&,
                  const std::shared_ptr<NSError>&) {
        // An empty or failed download keeps the saved picture.
        if (!data.empty()) QLKImageHelper::shareQlkImageHelper().writeImageToLocal(data, name);
      });
  task->resume();
}

void HVDefaultViewController::setBottomView() {
  if (brandStrip) return;
  const CGRect screen = UIScreen::mainScreen().bounds();
  const char* picture = "bg_bottomView_iphone6";
  double ratio = 250.0 / 750;
  if (isMode(640, 960) || isPad() || isMode(640, 1136)) {
    picture = "bg_bottomView_iphone4S";
    ratio = 214.0 / 640;
  } else if (isMode(1125, 2436)) {
    picture = "bg_bottomView_iphoneX";
    ratio = 376.0 / 1125;
  } else if (isMode(1242, 2688)) {
    picture = "bg_bottomView_iphoneXSM";
    ratio = 376.0 / 1125;
  } else if (isMode(828, 1792)) {
    picture = "bg_bottomView_iphoneXR";
    ratio = 376.0 / 1125;
  } else if (isMode(1125, 2001) || isMode(1242, 2208)) {
    picture = "bg_bottomView_iphone6P";
    ratio = 376.0 / 1125;
  }
  const double h = screen.size.width * ratio;
  brandStrip = std::make_shared<UIView>(CGRectMake(0, screen.size.height - h, screen.size.width, h));
  brandStrip->setBackgroundColor(UIColor::whiteColor());
  auto image = std::make_shared<UIImageView>(brandStrip->bounds());
  image->setImage(UIImage::imageNamed(picture));
  brandStrip->addSubview(image);
  view()->addSubview(brandStrip);
}

void HVDefaultViewController::getFlag() {
  std::weak_ptr<HVDefaultViewController> weak = std::static_pointer_cast<HVDefaultViewController>(shared_from_this());
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock()) s->setImageWithFlag(defaults().integerForKey("splashPlatform"));
  });
}

void HVDefaultViewController::setImageWithFlag(long flag) {
  // A platform number outside 0 to 2 proceeds as 0, so the splash always ends.
  if (flag != 1 && flag != 2) {
    mainLogin();
    return;
  }
  const char* name = "Default_750x1334";
  if (isMode(640, 960) || isPad())
    name = "Default_640x960";
  else if (isMode(640, 1136))
    name = "Default_640x1136";
  else if (isMode(1125, 2001) || isMode(1242, 2208))
    name = "Default_1242x2208";
  else if (isMode(1125, 2436))
    name = "Default_1125x2436";
  else if (isMode(828, 1792))
    name = "Default_828x1792";
  else if (isMode(1242, 2688))
    name = "Default_1242x2688";
  secondLaunchImageName = name;
  showAdSuccess = false;
  auto self = std::static_pointer_cast<HVDefaultViewController>(shared_from_this());
  SplashAdvertSdk::shared()->startSecond(self, defaults().stringForKey("adPlaceSplash"));
  std::weak_ptr<HVDefaultViewController> weak = self;
  mainAfter(std::make_shared<std::atomic<bool>>(true), 5, [weak] {
    if (auto s = weak.lock())
      if (!s->showAdSuccess) s->mainLogin();
  });
}

void HVDefaultViewController::firstAdLoaded() { showAdSuccess = true; }

void HVDefaultViewController::firstAdFailed() {
  if (defaults().boolForKey("netCon")) {
    getFlag();
    return;
  }
  showAdSuccess = true;
  std::weak_ptr<HVDefaultViewController> weak = std::static_pointer_cast<HVDefaultViewController>(shared_from_this());
  mainAfter(std::make_shared<std::atomic<bool>>(true), 3, [weak] {
    if (auto s = weak.lock()) s->mainLogin();
  });
}

void HVDefaultViewController::firstAdWillClose() {
  if (!clicked_) mainLogin();
}

void HVDefaultViewController::secondAdFailed() {
  showAdSuccess = true;
  mainLogin();
}

void HVDefaultViewController::secondAdPageWillClose() {
  if (auto w = std::dynamic_pointer_cast<UIWindow>(view()->window())) w->makeKeyAndVisible();
  mainLogin();
}
