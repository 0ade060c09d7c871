#include "app/adddevice/wifi/HVADDDeviceCreateQRCodeViewController.h"

#include <algorithm>

#include "app/adddevice/wifi/ConnectAgain.h"
#include "app/adddevice/wifi/WifiBack.h"
#include "app/adddevice/wifi/WifiDeviceSdk.h"
#include "app/adddevice/wifi/WifiLayout.h"
#include "app/adddevice/wifi/signals/signal_keys.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/QLKSystemSoundHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/base/crypto.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/qr_code.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/text.h"
#include "platform/uikit/window.h"

using namespace wifi;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
constexpr const char* kVolumeChanged = "AVSystemController_SystemVolumeDidChangeNotification";

// A JSON string with the escapes devices expect: quotes, reverse solidus, solidus and control characters.
std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '/':
        out += "\\/";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::shared_ptr<HVADDDeviceCreateQRCodeViewController> HVADDDeviceCreateQRCodeViewController::make(
    const Json::Value& p) {
  auto vc = std::make_shared<HVADDDeviceCreateQRCodeViewController>();
  if (!p.isObject()) return vc;
  takeConnectAgainParams(*vc, p, 6);
  vc->reConfig = safe::boolean(p, "reConfig").value_or(false);
  return vc;
}

std::shared_ptr<HVADDDeviceCreateQRCodeViewController> HVADDDeviceCreateQRCodeViewController::self() {
  return std::static_pointer_cast<HVADDDeviceCreateQRCodeViewController>(shared_from_this());
}

HVADDDeviceCreateQRCodeViewController::~HVADDDeviceCreateQRCodeViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
}

std::string HVADDDeviceCreateQRCodeViewController::convertToJsonData(const std::string& s, const std::string& p) {
  return "{  \"s\" : " + jsonString(s) + ",  \"p\" : " + jsonString(p) + "}";
}

std::string HVADDDeviceCreateQRCodeViewController::wifiQRText(const std::string& ssid, const std::string& password,
                                                              const std::string& key) {
  // The scrambled buffer holds 64 bytes, as the devices' does.
  const size_t n = std::min<size_t>(password.size(), 64);
  std::vector<uint8_t> scrambled(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = uint8_t(password[i]);
    const uint8_t k = key.empty() ? 0 : uint8_t(key[i % key.size()]);
    scrambled[i] = b == k ? b : uint8_t(b ^ k);
  }
  return convertToJsonData(ssid, tv::base64Encode(scrambled.data(), scrambled.size()));
}

std::shared_ptr<UIImage> HVADDDeviceCreateQRCodeViewController::createQRForString(const std::string& text, int side) {
  const auto code = tv::media::encodeQR(text, "L");
  if (code.width <= 0) return nullptr;
  const int scale = std::max(1, side / code.width);
  const int w = code.width * scale;
  std::vector<uint8_t> rgba(size_t(w) * size_t(w) * 4, 0);
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < w; ++x)
      if (code.modules[size_t((y / scale) * code.width + x / scale)])
        rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] = 255;
  return UIImage::imageWithRGBA(rgba.data(), w, w, w * 4);
}

void HVADDDeviceCreateQRCodeViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  retargetBack(self(), &HVADDDeviceCreateQRCodeViewController::BackClick);
  view()->setBackgroundColor(UIColor::whiteColor());
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().changeVolume();
  auto& nc = NSNotificationCenter::defaultCenter();
  std::weak_ptr<HVADDDeviceCreateQRCodeViewController> weak = self();
  nc.addObserver(
      std::weak_ptr<void>(self()),
      [weak](const NSNotification& n) {
        auto s = weak.lock();
        const auto v = safe::number(n.userInfo, "AVSystemController_AudioVolumeNotificationParameter");
        if (s && v) s->loadVoice(*v);
      },
      kVolumeChanged);
  nc.addObserver(self(), &HVADDDeviceCreateQRCodeViewController::exit, "backWindow");
  loadUI();
  loadData();
}

void HVADDDeviceCreateQRCodeViewController::loadUI() {
  const double u = unit();
  auto v = view();
  const double W = v->bounds().size.width, H = v->bounds().size.height;
  auto title = std::make_shared<UILabel>(CGRectMake(60 * u, 30 * u, W - 120 * u, 60 * u));
  title->setText(T("add_device_QRCode"));
  title->setFont(UIFont::systemFontOfSize(24));
  title->setTextColor(rgb(50, 54, 58));
  v->addSubview(title);
  auto info = std::make_shared<UILabel>(CGRectMake(60 * u, 100 * u, W - 120 * u, 100 * u));
  NSStringAttributes a;
  a[NSFontAttributeName] = UIFont::systemFontOfSize(13);
  a[NSForegroundColorAttributeName] = rgb(110, 114, 118);
  auto text = std::make_shared<NSMutableAttributedString>(T("add_device_QRCode_info_pg2"), a);
  NSRange r = english() ? NSRange{14, isMDevice(deviceGuid) ? 29ul : 21ul} : NSRange{8, 8};
  if (r.location < text->length()) {
    r.length = std::min<unsigned long>(r.length, text->length() - r.location);
    NSStringAttributes red;
    red[NSFontAttributeName] = UIFont::systemFontOfSize(14);
    red[NSForegroundColorAttributeName] = rgb(255, 95, 95);
    text->addAttributes(red, r);
  }
  info->setAttributedText(text);
  info->setNumberOfLines(0);
  v->addSubview(info);
  const double side = 500 * u;
  QRCodeView = std::make_shared<UIImageView>(CGRectMake((W - side) / 2, 220 * u, side, side));
  QRCodeView->setUserInteractionEnabled(true);
  QRCodeView->setAccessibilityIdentifier("QRCodeView");
  auto tapSmall = std::make_shared<UITapGestureRecognizer>();
  tapSmall->addTarget(self(), &HVADDDeviceCreateQRCodeViewController::tap);
  QRCodeView->addGestureRecognizer(tapSmall);
  v->addSubview(QRCodeView);
  // The volume row: 20 bars between the two icons.
  const double rowY = 220 * u + side + 40 * u, barW = 14 * u, gap = 8 * u;
  const double barsW = 20 * barW + 19 * gap, left = (W - barsW) / 2;
  auto down = std::make_shared<UIImageView>(CGRectMake(left - 60 * u, rowY, 40 * u, 40 * u));
  down->setImage(UIImage::imageNamed("add_device_QRCode_downVoice_btn_image"));
  v->addSubview(down);
  auto up = std::make_shared<UIImageView>(CGRectMake(left + barsW + 20 * u, rowY, 40 * u, 40 * u));
  up->setImage(UIImage::imageNamed("add_device_QRCode_upVoice_btn_image"));
  v->addSubview(up);
  for (int i = 0; i < 20; ++i) {
    auto bar = std::make_shared<UIView>(CGRectMake(left + i * (barW + gap), rowY, barW, 40 * u));
    bar->layer()->cornerRadius = barW / 2;
    bar->setTag(1000 + i);
    v->addSubview(bar);
    voiceViewArr.push_back(bar);
  }
  auto cover = std::make_shared<UIView>(CGRectMake(left, rowY, barsW, 40 * u));
  std::weak_ptr<HVADDDeviceCreateQRCodeViewController> weak = self();
  std::weak_ptr<UIView> weakCover = cover;
  auto setFromTouch = [weak, weakCover](UIGestureRecognizer& g) {
    auto s = weak.lock();
    auto c = weakCover.lock();
    if (!s || !c) return;
    const double x = g.locationInView(c).x, width = c->bounds().size.width;
    if (x < 0 || x > width || width <= 0) return;
    QLKSystemSoundHelper::shareQLKSystemSoundHelper().changeVolumeWithValue(float(x / width));
    s->loadVoice(x / width);
  };
  auto tapBars = std::make_shared<UITapGestureRecognizer>();
  tapBars->addAction(setFromTouch);
  cover->addGestureRecognizer(tapBars);
  auto panBars = std::make_shared<UIPanGestureRecognizer>();
  panBars->addAction(setFromTouch);
  cover->addGestureRecognizer(panBars);
  v->addSubview(cover);
  loadVoice(QLKSystemSoundHelper::shareQLKSystemSoundHelper().getVolume());
  const double bh = 80 * u;
  auto start = std::make_shared<UIButton>(CGRectMake(60 * u, H - 70 * u - bottomBand() - bh, W - 120 * u, bh));
  start->setTitle(T("add_device_connect_start"), UIControlStateNormal);
  start->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  start->setBackgroundImage(QLRegularUtils::imageWithColor(accent()), UIControlStateNormal);
  start->setBackgroundImage(QLRegularUtils::imageWithColor(rgb(30, 184, 169)), UIControlStateHighlighted);
  start->layer()->cornerRadius = bh / 2;
  start->setClipsToBounds(true);
  start->addTarget(self(), &HVADDDeviceCreateQRCodeViewController::btnClick, UIControlEventTouchUpInside);
  v->addSubview(start);
  auto right = std::make_shared<UIButton>(CGRectMake(0, 0, 120, 30));
  right->setTitle(T("add_device_QRCode_nav_right_btn_text"), UIControlStateNormal);
  right->setTitleColor(accent(), UIControlStateNormal);
  right->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  right->addTarget(self(), &HVADDDeviceCreateQRCodeViewController::rightNavBtnClick, UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(right)};
  backView = std::make_shared<UIView>(v->bounds());
  backView->setBackgroundColor(UIColor::whiteColor());
  backView->setHidden(true);
  QRCodeBackView = std::make_shared<UIImageView>(CGRectMake(0, (H - W) / 2, W, W));
  backView->addSubview(QRCodeBackView);
  auto tapBig = std::make_shared<UITapGestureRecognizer>();
  tapBig->addTarget(self(), &HVADDDeviceCreateQRCodeViewController::tapT);
  backView->addGestureRecognizer(tapBig);
  v->addSubview(backView);
  // The instructions, shown at once; answering them starts the tones.
  auto custom = std::make_shared<UIView>(CGRectMake(0, 0, 280, 200));
  const bool bell = isMDevice(deviceGuid);
  const char* lines[] = {bell ? "add_device_QRCode_alert_info_oneBell" : "add_device_QRCode_alert_info_one",
                         "add_device_QRCode_alert_info_two",
                         bell ? "add_device_QRCode_alert_info_threeBell" : "add_device_QRCode_alert_info_three"};
  double y = 10;
  for (const char* key : lines) {
    auto l = std::make_shared<UILabel>(CGRectMake(15, y, 250, 0));
    l->setText(T(key));
    l->setFont(UIFont::systemFontOfSize(14));
    l->setTextColor(rgb(110, 114, 118));
    l->setNumberOfLines(0);
    l->sizeToFit();
    custom->addSubview(l);
    y += l->frame().size.height + 8;
  }
  alert = QLAlertView::initWithCustomStyle(4, "", custom, std::weak_ptr<QLAlertViewDelegate>(self()), "", T("I_know"));
  alert->setTag(101);
  alert->show();
}

void HVADDDeviceCreateQRCodeViewController::loadData() {
  const std::string text = wifiQRText(strSSID, strPassword, wifisig::signalKeys().qrScrambleKey);
  auto image = createQRForString(text);
  QRCodeView->setImage(image);
  QRCodeBackView->setImage(image);
}

void HVADDDeviceCreateQRCodeViewController::loadVoice(double volume) {
  for (size_t i = 0; i < voiceViewArr.size(); ++i)
    voiceViewArr[i]->setBackgroundColor(20 * volume >= double(i + 1) ? accent() : rgb(236, 238, 240));
}

void HVADDDeviceCreateQRCodeViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  defaults().setBool(true, kShowAlarm);
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().changeVolume();
  UIApplication::sharedApplication().idleTimerDisabled = true;
  defaults().setBool(true, kDelGusterBack);
}

void HVADDDeviceCreateQRCodeViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  defaults().setBool(false, kShowAlarm);
  UIApplication::sharedApplication().idleTimerDisabled = false;
  defaults().setBool(false, kDelGusterBack);
}

void HVADDDeviceCreateQRCodeViewController::alertViewClickedButtonAtIndex(QLAlertView& a, long index,
                                                                          const std::string&, int, const std::string&,
                                                                          int) {
  if (a.tag() != 101 || index != 1) return;
  a.hide();
  std::weak_ptr<HVADDDeviceCreateQRCodeViewController> weak = self();
  dispatch_async(dispatch_get_global_queue(0, 0), [weak] {
    if (auto s = weak.lock()) s->sendSound();
  });
}

void HVADDDeviceCreateQRCodeViewController::sendSound() {
  if (sendSoundStarted.exchange(true)) return;
  const std::string text = strSSID + ";" + strPassword + ";";
  dispatch_async(dispatch_get_main_queue(),
                 [] { QLKSystemSoundHelper::shareQLKSystemSoundHelper().changeVolumeWithValue(1.0f); });
  WifiDeviceSdk::shared()->soundConfig(text, 300);
}

void HVADDDeviceCreateQRCodeViewController::btnClick() {
  WifiDeviceSdk::shared()->stopSendSound();
  Json::Value p = networkParams(*this);
  p["reConfig"] = reConfig;
  auto page = AppDelegate::shared()->ui().makeScreen("HVAddDeviceConnectWiFiViewController", p);
  if (auto nav = navigationController(); nav && page) nav->pushViewController(page, true);
}

void HVADDDeviceCreateQRCodeViewController::BackClick() {
  WifiDeviceSdk::shared()->stopSendSound();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVADDDeviceCreateQRCodeViewController::exit() { WifiDeviceSdk::shared()->stopSendSound(); }

void HVADDDeviceCreateQRCodeViewController::tap() {
  if (!backView->isHidden()) return;
  backView->setHidden(false);
  view()->bringSubviewToFront(backView);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, true);
}

void HVADDDeviceCreateQRCodeViewController::tapT() {
  if (backView->isHidden()) return;
  backView->setHidden(true);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, true);
}

void HVADDDeviceCreateQRCodeViewController::rightNavBtnClick() {
  if (alert) alert->show();
}
