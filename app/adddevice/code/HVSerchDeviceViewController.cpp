#include "app/adddevice/code/HVSerchDeviceViewController.h"

#include "app/adddevice/code/AddDeviceCode.h"
#include "app/adddevice/code/AddDeviceSdk.h"
#include "app/adddevice/code/AddDeviceWeb.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKSystemSoundHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/scroll_view.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }
void after(double seconds, std::function<void()> block) {
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(seconds * 1e9)), dispatch_get_main_queue(), std::move(block));
}
void pause(const std::shared_ptr<NSTimer>& t) {
  if (t) t->setFireDate(tv::kDistantFutureSeconds);
}
void start(const std::shared_ptr<NSTimer>& t) {
  if (t) t->setFireDate(tv::kDistantPastSeconds);
}
void drop(std::shared_ptr<NSTimer>& t) {
  if (t) {
    t->setFireDate(tv::kDistantFutureSeconds);
    t->invalidate();
  }
}
}  // namespace

std::shared_ptr<HVSerchDeviceViewController> HVSerchDeviceViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVSerchDeviceViewController>();
  if (params.isObject()) {
    vc->voiceTypeinput = adddev::integer(params, "voiceTypeinput", 0);
    vc->deviceGuid = adddev::text(params, "deviceGuid");
    vc->deviceConstly = int(adddev::integer(params, "deviceConstly", 0));
  }
  return vc;
}

HVSerchDeviceViewController::~HVSerchDeviceViewController() {
  for (auto* t : {&timer, &timer2, &onlineStatusTimer})
    if (*t) (*t)->invalidate();
}

std::shared_ptr<HVSerchDeviceViewController> HVSerchDeviceViewController::self() {
  return std::static_pointer_cast<HVSerchDeviceViewController>(shared_from_this());
}

bool HVSerchDeviceViewController::catKind() const { return voiceTypeinput >= 2 && voiceTypeinput <= 5; }

bool HVSerchDeviceViewController::expected(const std::string& number) const {
  return deviceGuid.empty() || addcode::upper(addcode::trimSpaces(number)) == addcode::upper(deviceGuid);
}

void HVSerchDeviceViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  showOutTime = true;
  setTitle(T("add_dev_fourth_step"));
  view()->setBackgroundColor(UIColor::whiteColor());
  showUI();
  creatTimer();
}

void HVSerchDeviceViewController::showUI() {
  auto v = view();
  const double W = v->bounds().size.width, H = v->bounds().size.height;
  auto scroll = std::make_shared<UIScrollView>(v->bounds());
  scroll->setContentSize(CGSizeMake(W, H + 90));
  v->addSubview(scroll);
  auto text = std::make_shared<UILabel>(CGRectMake(20, 20, W - 40, 60));
  text->setText(T("add_dev_search"));
  text->setNumberOfLines(0);
  text->setTextAlignment(NSTextAlignmentCenter);
  text->setTextColor(UIColor::grayColor());
  scroll->addSubview(text);
  const bool en = defaults().stringForKey("languages") == "en";
  const double pw = en ? 216 : 197.5, ph = en ? 186 : 193.5;
  auto picture = std::make_shared<UIImageView>(CGRectMake((W - pw) / 2, 100, pw, ph));
  picture->setImage(UIImage::imageNamed(T("serch_device_Icon")));
  scroll->addSubview(picture);
  // The countdown stands in the middle of the picture's dial, under its searching sign.
  timeLabel = std::make_shared<UILabel>(CGRectMake(0, ph / 2 - 11, pw, 30));
  timeLabel->setFont(UIFont::systemFontOfSize(20));
  timeLabel->setTextColor(UIColor::grayColor());
  timeLabel->setTextAlignment(NSTextAlignmentCenter);
  timeLabel->setText("60S");
  picture->addSubview(timeLabel);
}

void HVSerchDeviceViewController::creatTimer() {
  std::weak_ptr<HVSerchDeviceViewController> weak = self();
  auto make = [&](double period, void (HVSerchDeviceViewController::*action)()) {
    auto t = NSTimer::scheduledTimerWithTimeInterval(period, true, [weak, action](const std::shared_ptr<NSTimer>&) {
      if (auto s = weak.lock()) ((*s).*action)();
    });
    t->setFireDate(tv::kDistantFutureSeconds);
    return t;
  };
  timer = make(3, &HVSerchDeviceViewController::serchDevice);
  timer2 = make(1, &HVSerchDeviceViewController::resetTimeLable);
  onlineStatusTimer = make(10, &HVSerchDeviceViewController::getDeviceOnlineStatus);
}

void HVSerchDeviceViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  isShow = true;
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().changeVolume();
  startTimer();
}

void HVSerchDeviceViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  isShow = false;
  pause(timer);
  pause(timer2);
  pause(onlineStatusTimer);
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
  if (outTimeAlert) outTimeAlert->hide();
}

void HVSerchDeviceViewController::startTimer() {
  seconds = 61;
  if (timeLabel) timeLabel->setText("60S");
  start(timer);
  start(timer2);
}

void HVSerchDeviceViewController::resetTimeLable() {
  seconds -= 1;
  if (seconds < 0) {
    pause(timer);
    pause(timer2);
    showSearchFailedAlert();
    return;
  }
  if (seconds == 21 && onlineStatusTimer && onlineStatusTimer->isValid()) {
    start(onlineStatusTimer);
    if (defaults().boolForKey("logDebug")) ProgressHUD::showSuccess("开始从服务端请求设备在线状态");
  }
  timeLabel->setText(std::to_string(seconds) + "S");
}

void HVSerchDeviceViewController::serchDevice() {
  playSoundSerch();
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  if (catKind()) {
    if (sdk) sdk->qlkNimbrelCatSearchDelegate = std::static_pointer_cast<QLKNimbrelCatSearchDelegate>(self());
    if (adddev::SdkCalls::shared().search) adddev::SdkCalls::shared().search(1);
  } else {
    if (sdk) sdk->qlkLanSearchDelegate = std::static_pointer_cast<QLKLanSearchDelegate>(self());
    if (adddev::SdkCalls::shared().search) adddev::SdkCalls::shared().search(0);
  }
}

void HVSerchDeviceViewController::QLKSearchCat(const std::string& number, const std::string& info, int) {
  std::weak_ptr<HVSerchDeviceViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, number, info] {
    auto s = weak.lock();
    if (!s || !s->isShow || info != "timer_count=1;" || !s->expected(number)) return;
    s->found(number, true, false);
  });
}

void HVSerchDeviceViewController::QLKLancSearchDeviceCallBack(const Json::Value& devices) {
  std::weak_ptr<HVSerchDeviceViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, devices] {
    auto s = weak.lock();
    if (!s || !s->isShow || !devices.isArray()) return;
    for (const auto& d : devices) {
      if (adddev::integer(d, "timer_count", 0) != 1) continue;
      const std::string number = adddev::text(d, "dguid");
      if (number.empty() || !s->expected(number)) continue;
      s->found(number, false, false);
    }
  });
}

void HVSerchDeviceViewController::found(const std::string& number, bool stopCountdown, bool stopPoll) {
  showOutTime = false;
  playSound();
  addDeviceConnect(number);
  drop(timer);
  if (stopCountdown) drop(timer2);
  if (stopPoll) drop(onlineStatusTimer);
}

void HVSerchDeviceViewController::getDeviceOnlineStatus() {
  if (!onlineStatusTimer) return;
  std::weak_ptr<HVSerchDeviceViewController> weak = self();
  adddev::deviceOnlineList(
      deviceGuid,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s || !adddev::firstOnline(data)) return;
        if (defaults().boolForKey("logDebug"))
          ProgressHUD::showSuccess("获取到设备：" + s->deviceGuid + "在线，进行添加");
        s->found(s->deviceGuid, true, true);
      },
      [](const HVNetError&) {});
}

void HVSerchDeviceViewController::addDeviceConnect(const std::string& number) {
  if (add) return;
  add = true;
  drop(onlineStatusTimer);
  onlineStatusTimer.reset();
  std::weak_ptr<HVSerchDeviceViewController> weak = self();
  if (!HVDeviceManager::sharedInstance()->needAddDevice) {
    ProgressHUD::showSuccess(T("add_dev_config_success"));
    after(1, [weak] {
      if (auto s = weak.lock()) s->pop();
    });
    NSNotificationCenter::defaultCenter().postNotificationName("reloadMyDeviceList");
    return;
  }
  ProgressHUD::show(T("addDeviceToListTip"));
  const int style = deviceConstly;
  adddev::deviceResetBind(
      number,
      [weak, number, style](const Json::Value&) {
        if (style == 1 && adddev::SdkCalls::shared().sendMediaIds) adddev::SdkCalls::shared().sendMediaIds({number});
        ProgressHUD::showSuccess(T("deviceBindSuccess"));
        after(2, [weak] {
          if (auto s = weak.lock()) s->pop();
        });
        NSNotificationCenter::defaultCenter().postNotificationName("reloadMyDeviceList");
      },
      [weak](const HVNetError& e) {
        ProgressHUD::dismiss();
        if (e.code == 203) {
          const Json::Value& data = safe::objectForKey(e.errorInfo, "data");
          QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(
              adddev::boundByOther(adddev::ownerFromObject(data, 2)));
        } else {
          QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(e.errormsg);
        }
        after(2, [weak] {
          if (auto s = weak.lock()) s->pop();
        });
      });
}

void HVSerchDeviceViewController::pop() {
  if (outTimeAlert) outTimeAlert->hide();
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

void HVSerchDeviceViewController::showSearchFailedAlert() {
  if (!showOutTime) return;
  outTimeAlert = QLAlertView::initWithErrorTitle(
      "", T(catKind() ? "add_cat_search_error_title" : "add_dev_search_error_title"),
      std::static_pointer_cast<QLAlertViewDelegate>(self()), T("cancel"), T("add_dev_search_again"));
  outTimeAlert->setTag(101);
  outTimeAlert->show();
}

void HVSerchDeviceViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                                                const std::string&, int) {
  alert.hide();
  auto nav = navigationController();
  if (!nav) return;
  if (index == 0) {
    defaults().setBool(false, "searchDevice");
    defaults().synchronize();
    nav->popToRootViewControllerAnimated(true);
    return;
  }
  for (const auto& vc : nav->viewControllers()) {
    if (shellScreenName(vc) != "HVCameraSettingViewController") continue;
    defaults().setBool(false, "searchDevice");
    defaults().synchronize();
    nav->popToViewController(vc, true);
    return;
  }
}

void HVSerchDeviceViewController::playSoundSerch() {
  const std::string path = NSBundle::mainBundle().pathForResource("sca_sound", "mp3");
  if (!path.empty()) QLKSystemSoundHelper::shareQLKSystemSoundHelper().playSound(path, false);
}

void HVSerchDeviceViewController::playSound() {
  const std::string path = NSBundle::mainBundle().pathForResource("sca_new", "mp3");
  if (!path.empty()) QLKSystemSoundHelper::shareQLKSystemSoundHelper().playSound(path, false);
}
