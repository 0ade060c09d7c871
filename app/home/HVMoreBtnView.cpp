/*
 * Shows a device's quick actions as a pop-up of up to six cells and drives the alarm switch that
 * some devices have in the first cell. The device's guid letter, sharing and cloud state choose
 * the cells, and a tap on a cell other than the alarm is passed to the delegate. The first tap on
 * the alarm cell starts a read whose route depends on the device family: a direct request, a
 * connection followed by a query, or a web request. Device answers hop to the main queue through a
 * weak pointer and reach showState, which reveals and unlocks the switch. Later changes leave
 * through HVSwitchChange along the same families, under an overlay that an answer or a time limit
 * takes down.
 */
#include "app/home/HVMoreBtnView.h"

#include <thread>

#include "app/devices/HomeDeviceSdk.h"
#include "app/devices/HomeKeys.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/PELLIXIntModel.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/toolbar.h"
#include "platform/uikit/window.h"

namespace {

// Alpha 1 is the normal title; 0.5 marks a pressed cell or an alarm that is off.
std::shared_ptr<UIColor> titleColor(double alpha) { return rgb(80, 84, 88, alpha); }

// The position in this list is the index handed to the delegate, and btnViewDidClick tests 0 and 3
// by number, so reordering it changes what a tap means.
const std::vector<std::string> kOrder = {"alarm", "alarmList", "playback", "cloud", "share", "setting"};

// Two image names and the localization key of the title. Both names are empty for "alarm", whose
// cell holds a switch instead of an icon.
struct ItemLook {
  const char* normal;
  const char* pressed;
  const char* title;
};
// `unread` changes nothing but the two pictures of "alarmList". Any type not matched above the
// last line gets the settings look.
ItemLook lookOf(const std::string& type, bool unread) {
  if (type == "alarm") return {"", "", "DEMOHOME_moreBtn_alarm_get"};
  if (type == "alarmList")
    return {unread ? "demo_home_alarm_red_icon" : "demo_home_alarm_icon",
            unread ? "demo_home_alarm_red_s_icon" : "demo_home_alarm_s_icon", "DEMOHOME_moreBtn_alarm_list"};
  if (type == "playback") return {"demo_home_playback_icon", "demo_home_playback_s_icon", "playbacktitle"};
  if (type == "cloud") return {"demo_home_cloud_icon", "demo_home_cloud_s_icon", "DEMOHOME_moreBtn_cloud"};
  if (type == "share") return {"demo_home_share_icon", "demo_home_share_s_icon", "DEMOHOME_moreBtn_share"};
  return {"demo_home_setting_icon", "demo_home_setting_s_icon", "deviceSetting"};  // "setting", "upDate"
}

// Compares without regard to the case of the guid, so `upper` must be a capital: "c12" matches
// 'C'. An empty guid matches no letter. The cast keeps toupper defined for negative char values.
bool firstLetter(const DeviceInfoModel& m, char upper) {
  return !m.deviceGuid.empty() && std::toupper(static_cast<unsigned char>(m.deviceGuid[0])) == upper;
}

// A member read as an integer: numbers, booleans and decimal texts; anything else (or beyond a long) is 0.
long intOf(const Json::Value& d, const char* key) { return safe::integer<long>(d, key).value_or(0); }
// Text goes through the model's own reading of truth, because intOf would turn a word such as
// "true" into 0. Other values count as true when their integer is not 0.
bool trueOf(const Json::Value& d, const char* key) {
  const Json::Value& v = safe::objectForKey(d, key);
  if (v.isString()) return DeviceInfoModel::textIsTrue(safe::text(v).value_or(""));
  return intOf(d, key) != 0;
}

// Decides how the alarm state is read and written; readAlarm and HVSwitchChange both branch on it.
enum class Family { ConnectCamera, ConnectCatEye, DoorBell, Relay, ClassicCatEye, ClassicCamera };
// The connection style is tested before the guid letter. A guid starting with M is a DoorBell only
// when constyleValue() is 1; with style "3" it is a Relay, and otherwise a ClassicCamera.
Family familyOf(const DeviceInfoModel& m) {
  if (m.constyle == "3") return Family::Relay;
  if (m.constyleValue() == 1) {
    if (firstLetter(m, 'C')) return Family::ConnectCatEye;
    if (firstLetter(m, 'M')) return Family::DoorBell;
    return Family::ConnectCamera;
  }
  return firstLetter(m, 'C') ? Family::ClassicCatEye : Family::ClassicCamera;
}

// A wait overlay over the whole window. Going to the background closes every device connection and takes the
// pop-up down, so the answer an overlay waits for can no longer come: it goes with them rather than greet the
// person's return for the rest of its bound. The registration lasts as long as the overlay, so it also reaches one
// whose pop-up is gone.
std::shared_ptr<UIView> overlayBase() {
  auto v = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
  v->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.5));
  // Weak, so that the observer's block does not keep the overlay alive by itself.
  std::weak_ptr<UIView> watched = v;
  NSNotificationCenter::defaultCenter().addObserver(
      watched,
      [watched](const NSNotification&) {
        if (auto o = watched.lock()) o->removeFromSuperview();
      },
      UIApplicationDidEnterBackgroundNotification);
  return v;
}

// 18.5 is half of the 37 point side, so `center` really is the middle of the indicator.
std::shared_ptr<UIActivityIndicatorView> spinner(CGPoint center) {
  auto s = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
  s->setFrame(CGRectMake(center.x - 18.5, center.y - 18.5, 37, 37));
  s->color = rgb(19, 206, 167);
  s->setHidesWhenStopped(true);
  s->startAnimating();
  return s;
}

}  // namespace

HVMoreBtnView::HVMoreBtnView(CGRect frame) : UIView(frame) {}

// Needs the object to be owned by a shared_ptr already, so it cannot be used in the constructor.
// This is why the set-up sits in the static initWithFrame.
std::shared_ptr<HVMoreBtnView> HVMoreBtnView::self() {
  return std::static_pointer_cast<HVMoreBtnView>(shared_from_this());
}

// The first matching rule wins, so guids with R or M are settled before sharing is looked at.
// Where "alarm" appears it comes first in the list; showState relies on that, as it finds the
// title by the tag of position 0.
std::vector<std::string> HVMoreBtnView::itemsFor(const DeviceInfoModel& m, bool cloud) {
  if (firstLetter(m, 'R')) return {"upDate"};
  if (firstLetter(m, 'M'))
    return cloud ? std::vector<std::string>{"alarm", "cloud", "share", "setting"}
                 : std::vector<std::string>{"share", "setting"};
  const bool catEye = !m.deviceGuid.empty() && m.deviceGuid[0] == 'C';
  if (m.isShared()) {
    if (catEye) return {"alarmList"};
    // Each flag is one character at a fixed position, and the length is checked before it is read.
    // "0011" gives alarmList and playback, "001" gives playback alone, and an absent value gives
    // an empty list.
    const std::string flags = m.all_switch.value_or("");
    std::vector<std::string> items;
    if (flags.size() > 3 && flags[3] == '1') items.push_back("alarmList");
    if (flags.size() > 2 && flags[2] == '1') items.push_back("playback");
    return items;
  }
  if (catEye) return {"alarm", "alarmList", "share", "setting"};
  if (m.isFish.value_or("") == "1") return {"share"};
  if (cloud) return {"alarm", "alarmList", "playback", "cloud", "share", "setting"};
  return {"alarm", "alarmList", "playback", "share", "setting"};
}

// "alarm" and "upDate" both yield 0, so a caller that gets 0 has to look at the type itself, as
// btnViewDidClick does.
int HVMoreBtnView::indexOfType(const std::string& type) {
  for (size_t i = 0; i < kOrder.size(); ++i)
    if (kOrder[i] == type) return static_cast<int>(i);
  return 0;  // "upDate"
}

// Without a model the result is an empty clear view: bgImv_, content_ and SV_ stay null, which is
// why other methods test them first.
std::shared_ptr<HVMoreBtnView> HVMoreBtnView::initWithFrame(CGRect frame,
                                                            const std::shared_ptr<DeviceInfoModel>& model) {
  auto v = std::make_shared<HVMoreBtnView>(frame);
  v->setBackgroundColor(UIColor::clearColor());
  v->layer()->cornerRadius = 6;
  v->setClipsToBounds(true);
  v->deviceModel = model;
  if (!model) return v;
  const double W = frame.size.width, H = frame.size.height;
  const bool cloud = model->hasCloudStorage() && PELLIXIntModel::sharedInstance().showCloud();
  v->typeArr_ = itemsFor(*model, cloud);

  v->bgImv_ = std::make_shared<UIImageView>(CGRectMake(0, 0, W, H));
  v->bgImv_->setBackgroundColor(UIColor::clearColor());
  v->bgImv_->setImage(UIImage::imageNamed("demo_home_moreBtn_bgPic"));
  v->addSubview(v->bgImv_);
  v->content_ = std::make_shared<UIView>(CGRectMake(0, 5, W, H - 10));
  v->content_->setBackgroundColor(UIColor::whiteColor());
  v->content_->layer()->cornerRadius = 6;
  v->content_->setClipsToBounds(true);
  v->addSubview(v->content_);

  const double CW = W, CH = H - 10;
  // Leaves room for two vertical lines and one horizontal line of half a point. With CW 301 the
  // cells are 100 wide and start at 0, 100.5 and 201; with CH 100.5 they are 50 high and start at
  // 0 and 50.5.
  const double cellW = (CW - 1) / 3, cellH = (CH - 0.5) / 2;
  const bool unread = model->unreadAlarm > 0;
  for (size_t i = 0; i < v->typeArr_.size() && i < 6; ++i) {
    const std::string& type = v->typeArr_[i];
    // Fills row by row: item 4 lands in column 1 of row 1.
    const long column = long(i) % 3, row = long(i) / 3;
    auto cell =
        std::make_shared<UIView>(CGRectMake(column * ((CW - 1) / 3 + 0.5), row * ((CH - 0.5) / 2 + 0.5), cellW, cellH));
    cell->setBackgroundColor(UIColor::clearColor());
    // The tag carries the item's position. Cell, icon and title use 666, 777 and 888 plus the same
    // position, and the tap and touch handlers convert between them, so the three bases must
    // change together.
    cell->setTag(666 + long(i));
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(v, &HVMoreBtnView::btnViewDidClick);
    cell->addGestureRecognizer(tap);
    v->content_->addSubview(cell);
    const ItemLook look = lookOf(type, unread);
    auto title = std::make_shared<UILabel>();
    title->setBackgroundColor(UIColor::clearColor());
    title->setText(NSLocalizedString(look.title));
    title->setFont(UIFont::systemFontOfSize(11));
    title->setTextColor(titleColor(1));
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setUserInteractionEnabled(true);
    title->setTag(888 + long(i));
    if (type == "alarm") {
      auto on = UIImage::imageNamed("demo_home_alarm_switch_on_icon");
      // The fallback size keeps the layout valid when the picture cannot be loaded.
      const CGSize s = on ? on->size() : CGSizeMake(44, 24);
      v->SV_ = HVSwitch::initWithFrameImages(
          CGRectMake((cellW - s.width) / 2, 22.5, s.width, s.height), UIFont::systemFontOfSize(12), on,
          UIImage::imageNamed("demo_home_alarm_switch_off_icon"), UIImage::imageNamed("demo_home_alarm_switch_icon"),
          UIImage::imageNamed("demo_home_alarm_switch_icon"), "", "", rgb(19, 206, 167), rgb(120, 120, 120), false, 1);
      v->SV_->delegate = std::static_pointer_cast<HVSwitchChangeDelegate>(v);
      v->SV_->row = 0;
      // Hidden and disabled until the state has been read. The disabled flag doubles as the "not
      // read yet" mark that btnViewDidClick checks.
      v->SV_->setHidden(true);
      v->SV_->setUserInteractionEnabled(false);
      v->SV_->setAccessibilityIdentifier("SV");
      cell->addSubview(v->SV_);
      // The title is centred alone in the cell for now; showState moves it below the switch once
      // that is visible.
      title->setFrame(CGRectMake(0, (cellH - 40) / 2, cellW, 40));
      title->setNumberOfLines(0);
    } else {
      auto image = UIImage::imageNamed(look.normal);
      const CGSize s = image ? image->size() : CGSizeMake(30, 30);
      auto icon = std::make_shared<UIImageView>(CGRectMake((cellW - s.width) / 2, 20, s.width, s.height));
      icon->setImage(image);
      icon->setBackgroundColor(UIColor::clearColor());
      icon->setTag(777 + long(i));
      icon->setUserInteractionEnabled(true);
      cell->addSubview(icon);
      title->setFrame(CGRectMake(0, 20 + s.height + 12, cellW, 12));
      if (type == "cloud") {
        v->tipImage_ = std::make_shared<UIImageView>(CGRectMake(s.width - 6, 0, 6, 6));
        v->tipImage_->setImage(UIImage::imageNamed("ic_spot"));
        // The dot shows until the stored flag for this guid is set. The key includes the guid, so
        // one device's flag does not hide the dot of another.
        v->tipImage_->setHidden(!(cloud && !NSUserDefaults::standardUserDefaults().boolForKey(
                                               home::kShowUpdateTipAlarmSettingPrefix + model->deviceGuid)));
        icon->addSubview(v->tipImage_);
      }
    }
    cell->addSubview(title);
  }
  // The lines are drawn for the full grid, however few cells the device has.
  for (double x : {(CW - 1) / 3, 2 * (CW - 1) / 3 + 1}) {
    auto line = std::make_shared<UIView>(CGRectMake(x, 0, 0.5, CH));
    line->setBackgroundColor(rgb(236, 238, 240));
    v->content_->addSubview(line);
  }
  auto line = std::make_shared<UIView>(CGRectMake(0, (CH - 0.5) / 2, CW, 0.5));
  line->setBackgroundColor(rgb(236, 238, 240));
  v->content_->addSubview(line);
  return v;
}

void HVMoreBtnView::changeBackView() {
  if (bgImv_) bgImv_->setImage(UIImage::imageNamed("demo_home_moreBtn_bgPic_low"));
}

// The cell's tag gives the position, and typeArr_ gives the type at that position. Position and
// delegate index differ: for a door bell without cloud, "share" is at position 0 but has index 4.
void HVMoreBtnView::btnViewDidClick(UITapGestureRecognizer& recognizer) {
  auto cell = recognizer.view();
  if (!cell) return;
  const long at = cell->tag() - 666;
  if (at < 0 || at >= long(typeArr_.size())) return;
  const std::string type = typeArr_[at];
  const int index = indexOfType(type);
  // Index 3 is "cloud" in kOrder. This hides the dot on the present view; the stored flag is not
  // written here.
  if (index == 3 && tipImage_) tipImage_->setHidden(true);
  if (index != 0) {
    HomeDeviceSdk::shared()->disconnect(1);
    if (auto d = delegate.lock()) d->HVMoreBtnViewButtonClickDelegateClickDelegate(cellIndex, index, 0);
    // Comes last because removing the superview may drop the last reference to this pop-up; no
    // member is used after it.
    if (auto back = superview()) back->removeFromSuperview();
    return;
  }
  // Shares index 0 with the alarm but has no switch to read. The delegate is told and the pop-up
  // stays up.
  if (type == "upDate") {
    if (auto d = delegate.lock()) d->HVMoreBtnViewButtonClickDelegateClickDelegate(cellIndex, 0, 0);
    return;
  }
  if (SV_ && SV_->isUserInteractionEnabled()) return;  // read already: the switch takes its own taps
  // The overlay goes up before the request, so that an answer finds it in place and can take it
  // down.
  showConnectBackView();
  readAlarm();
}

// Starts the read; the result arrives later in a callback. Delegates are set before the request or
// connection, so that the answer has a listener.
void HVMoreBtnView::readAlarm() {
  if (!deviceModel) return;
  auto sdk = HomeDeviceSdk::shared();
  auto me = self();
  switch (familyOf(*deviceModel)) {
    // Asked directly with guid and credentials, without connectChannelOne. The answer is handled
    // as type 1001 in turnNetWorkHelpTextChatCallBack.
    case Family::ConnectCamera:
      sdk->setDeviceGuid(deviceModel->deviceGuid);
      sdk->setDeviceUsername(deviceModel->deviceUsername());
      sdk->setDevicePassword(deviceModel->devicePassword());
      sdk->setNbrNWHDelegate(me);
      sdk->setNbrNWTDDelegate(me);
      sdk->QLKNoNeedConnectSendIPCOperation(1, 1001, 0, 0, deviceModel->deviceGuid, deviceModel->deviceUsername(),
                                            deviceModel->devicePassword());
      return;
    case Family::DoorBell:
      readBellConfig();
      return;
    // Cat-eyes of both kinds, relays and classic cameras connect first. The query follows from the
    // connection callbacks below.
    default:
      sdk->setNbrNWHDelegate(me);
      sdk->setNbrNWTDDelegate(me);
      sdk->connectChannelOne(deviceModel);
      return;
  }
}

// One cache entry per device. Both parameter callbacks write it, and HVSwitchChange reads it for
// classic cameras, so they must all build the key here.
std::string HVMoreBtnView::paramKey() const {
  return std::string(home::kDeviceParamInfoPrefix) + (deviceModel ? deviceModel->deviceGuid : "");
}

// The first call turns the cell from a bare title into a usable switch; without an alarm cell it
// does nothing. The title moves under the switch: with a 24 point high switch at 22.5 it goes to
// 22.5 + 24 + 14.5 = 61.
void HVMoreBtnView::showState(bool on, const std::string& titleKey) {
  if (!SV_) return;
  SV_->setHidden(false);
  SV_->setUserInteractionEnabled(true);
  SV_->setIsOn(on);
  if (auto t = std::dynamic_pointer_cast<UILabel>(viewWithTag(888))) {
    const CGRect s = SV_->frame();
    t->setFrame(CGRectMake(0, s.origin.y + s.size.height + 14.5, t->frame().size.width, 20));
    t->setText(NSLocalizedString(titleKey));
    t->setTextColor(titleColor(on ? 1 : 0.5));
  }
}

void HVMoreBtnView::titleAlpha(double alpha) {
  if (auto t = std::dynamic_pointer_cast<UILabel>(viewWithTag(888))) t->setTextColor(titleColor(alpha));
}

// Each flag ends one overlay together with its timer. The overlay views are kept and reused, so a
// timer left running could take down a later showing of the same view.
void HVMoreBtnView::removeOverlays(bool connect, bool setting) {
  auto end = [](std::shared_ptr<NSTimer>& bound) {
    if (bound) bound->invalidate();
    bound.reset();
  };
  if (connect) end(connectBound_);
  if (setting) end(settingBound_);
  if (connect && connectBackView) connectBackView->removeFromSuperview();
  if (setting && settingBackView) settingBackView->removeFromSuperview();
}

// Without a window there is neither overlay nor timer. Showing an overlay again cancels the
// earlier timer first, so the time limit counts from the latest showing.
void HVMoreBtnView::showOverlay(const std::shared_ptr<UIView>& overlay, std::shared_ptr<NSTimer>& bound) {
  auto w = window();
  if (!w) return;
  w->addSubview(overlay);
  if (bound) bound->invalidate();
  // The overlay is held by the window, not by the pop-up: it is taken down even when the pop-up is gone by then.
  std::weak_ptr<UIView> weak = overlay;
  bound = NSTimer::scheduledTimerWithTimeInterval(kOverlayBoundSeconds, false, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto o = weak.lock()) o->removeFromSuperview();
  });
}

void HVMoreBtnView::showConnectBackView() {
  // Built once and then reused; removeOverlays detaches the view but keeps the pointer.
  if (!connectBackView) {
    connectBackView = overlayBase();
    const CGRect b = connectBackView->bounds();
    auto box = std::make_shared<UIToolbar>(CGRectMake(b.size.width / 2 - 50, b.size.height / 2 - 50, 100, 100));
    box->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.1));
    box->layer()->cornerRadius = 10;
    box->setClipsToBounds(true);
    box->addSubview(spinner(CGPointMake(50, 50)));
    connectBackView->addSubview(box);
  }
  showOverlay(connectBackView, connectBound_);
}

void HVMoreBtnView::showSettingBackView() {
  if (!settingBackView) {
    settingBackView = overlayBase();
    auto text = std::make_shared<UILabel>();
    text->setFont(UIFont::boldSystemFontOfSize(16));
    text->setTextColor(UIColor::blackColor());
    text->setBackgroundColor(UIColor::clearColor());
    text->setTextAlignment(NSTextAlignmentCenter);
    text->setNumberOfLines(0);
    text->setText(NSLocalizedString("Operation_setting"));
    text->sizeToFit();
    const double w = text->frame().size.width;
    const CGRect b = settingBackView->bounds();
    // The box is a square as wide as the text plus 20, so its size follows the language. For a
    // text 80 wide the box is 100, the label starts at y 70 and the spinner is centred at (50,
    // 35).
    auto box = std::make_shared<UIToolbar>(
        CGRectMake((b.size.width - w - 20) / 2, (b.size.height - w - 20) / 2, w + 20, w + 20));
    box->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.1));
    box->layer()->cornerRadius = 10;
    box->setClipsToBounds(true);
    text->setFrame(CGRectMake(10, w - 10, w, 20));
    box->addSubview(text);
    box->addSubview(spinner(CGPointMake((w + 20) / 2, (w - 10) / 2)));
    settingBackView->addSubview(box);
  }
  showOverlay(settingBackView, settingBound_);
}

// Works back from the displayed, localized title to the type, so title and lookup must use the
// same key. "alarm" is left out because it has no icon. A title that matches nothing gives null.
std::shared_ptr<UIImage> HVMoreBtnView::getNImageWithLabelText(const std::string& title) const {
  const bool unread = deviceModel && deviceModel->unreadAlarm > 0;
  for (const char* type : {"alarmList", "playback", "cloud", "share", "setting"})
    if (title == NSLocalizedString(lookOf(type, unread).title)) return UIImage::imageNamed(lookOf(type, unread).normal);
  return nullptr;
}

std::shared_ptr<UIImage> HVMoreBtnView::getSImageWithLabelText(const std::string& title) const {
  const bool unread = deviceModel && deviceModel->unreadAlarm > 0;
  for (const char* type : {"alarmList", "playback", "cloud", "share", "setting"})
    if (title == NSLocalizedString(lookOf(type, unread).title))
      return UIImage::imageNamed(lookOf(type, unread).pressed);
  return nullptr;
}

void HVMoreBtnView::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
  UIView::touchesBegan(touches, event);
  if (touches.empty() || !content_) return;
  // Taken in the coordinates of content_, because the cell frames it is compared with are
  // expressed in them.
  beginPoint_ = touches.front()->locationInView(content_);
  // Tags 667 to 671 are positions 1 to 5. For tag 669 the icon is 780 and the title 891.
  for (long tag = 667; tag <= 671; ++tag) {
    auto cell = content_->viewWithTag(tag);
    if (!cell || !CGRectContainsPoint(cell->frame(), beginPoint_)) continue;
    auto icon = std::dynamic_pointer_cast<UIImageView>(cell->viewWithTag(777 + tag - 666));
    auto title = std::dynamic_pointer_cast<UILabel>(cell->viewWithTag(888 + tag - 666));
    if (icon && title) icon->setImage(getSImageWithLabelText(title->text()));
    if (title) title->setTextColor(titleColor(0.5));
  }
}

void HVMoreBtnView::touchesEnded(const UITouchSet& touches, const UIEvent& event) {
  UIView::touchesEnded(touches, event);
  if (!content_) return;
  for (long tag = 667; tag <= 671; ++tag) {
    auto cell = content_->viewWithTag(tag);
    // Tests the point where the touch began, not where it ended, so the cell that was dimmed is
    // the one restored even if the finger slid off it.
    if (!cell || !CGRectContainsPoint(cell->frame(), beginPoint_)) continue;
    auto icon = std::dynamic_pointer_cast<UIImageView>(cell->viewWithTag(777 + tag - 666));
    auto title = std::dynamic_pointer_cast<UILabel>(cell->viewWithTag(888 + tag - 666));
    if (icon && title) icon->setImage(getNImageWithLabelText(title->text()));
    if (title) title->setTextColor(titleColor(1));
  }
}

// --- Answers of the facade ------------------------------------------------------------------------------------------

void HVMoreBtnView::ConnectMessageCallBackMath(const std::string&, int, int resultType) {
  // The work moves to the main queue because it touches views. The weak pointer lets an answer
  // that arrives after the pop-up is gone end without effect.
  std::weak_ptr<HVMoreBtnView> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, resultType] {
    auto me = weak.lock();
    if (!me || !me->deviceModel) return;
    // Result 2 records the status but leaves the connect overlay up, unlike the other results.
    if (resultType == 2) {
      me->bellConnectStatus = 4;
      return;
    }
    if (resultType == 1) {
      me->removeOverlays(true, false);
      // A relay's state has to be asked for once connected. The listener is set first, and the
      // reply reaches VTLSetDevcieCallBack as "mdetect_get_param".
      if (me->deviceModel->constyle == "3") {
        HomeDeviceSdk::shared()->setVTLSETDEVICEDelegate(me);
        HomeDeviceSdk::shared()->VTLGetMdetect(1, me->deviceModel->deviceUsername(), me->deviceModel->devicePassword());
      }
      // Status 3 is what setBell tests before it also writes the setting to the bell itself.
      if (firstLetter(*me->deviceModel, 'M')) me->bellConnectStatus = 3;
      return;
    }
    me->removeOverlays(true, false);
    me->bellConnectStatus = 4;
    // Every remaining result counts as a failure, but 8 ends without the message.
    if (resultType != 8) {
      me->titleAlpha(1);
      QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("device_connect_err"));
    }
  });
}

void HVMoreBtnView::RequestTextChatCallback(int window, int, bool) {
  auto sdk = HomeDeviceSdk::shared();
  if (!deviceModel) return;
  if (deviceModel->constyleValue() == 1) {
    sdk->setNbrNWTDDelegate(self());
    sdk->RemoteOperationSendDataToDevice(window, 8, -1);
    // Every connect-library device answers this with a read of its parameters; nothing is switched on here.
    sdk->QLKSendOperation(1, 1001, 0);
    return;
  }
  sdk->RemoteOperationSendDataToDevice(window, 8, -1);
  sdk->RemoteOperationSendMessage(window, 80);
  sdk->RemoteOperationSendMessage(window, 80);
}

void HVMoreBtnView::RequestTextChatStatusCallBack(int window, int) {
  auto sdk = HomeDeviceSdk::shared();
  if (!deviceModel) return;
  sdk->setNbrNWTDDelegate(self());
  // Nothing more to ask here: RequestTextChatCallback already sends the parameter read for these
  // devices.
  if (deviceModel->constyleValue() == 1) return;
  if (firstLetter(*deviceModel, 'C')) {
    sdk->remoteOperationDeviceInfoCat(1, 1043, "");
    return;
  }
  // The basic-information read goes out from a thread of its own (joined at once: the call only queues it).
  std::weak_ptr<HVMoreBtnView> weak = self();
  std::thread reader([weak, window, sdk] {
    auto me = weak.lock();
    if (!me) return;
    // Marks the coming answer as a plain read rather than the result of a switch change. It is
    // queued before the request leaves, so on the serial main queue it runs ahead of the handling
    // of that answer.
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (auto m = weak.lock()) m->oneSetType = 0;
    });
    sdk->setNbrNWTDDelegate(me);
    sdk->getBasicInfoRemoteOperation(window, 1027);
  });
  reader.join();
}

void HVMoreBtnView::sendStreamInfoChannel(int localChannel) {
  auto sdk = HomeDeviceSdk::shared();
  sdk->setOutFrameStaus(true, localChannel);
  if (!deviceModel || deviceModel->constyle != "3") return;
  // Copied now, so that the block on the pooled queue needs neither the pop-up nor its model.
  const std::string user = deviceModel->deviceUsername(), password = deviceModel->devicePassword();
  // The pop-up is named the listener on the main loop, and only while it is still shown; only the question leaves on
  // a pooled queue. Named from there, a late block would put a pop-up closed meanwhile over the listener of a page
  // opened since, which would never hear its own answers.
  std::weak_ptr<HVMoreBtnView> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, sdk, localChannel, user, password] {
    auto me = weak.lock();
    if (!me || !me->window()) return;
    sdk->setVTLSETDEVICEDelegate(me);
    dispatch_async(dispatch_get_global_queue(0, 0),
                   [sdk, localChannel, user, password] { sdk->VTLGetMdetect(localChannel, user, password); });
  });
}

void HVMoreBtnView::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value& payload) {
  std::weak_ptr<HVMoreBtnView> weak = self();
  // A copy, because the block runs after this call has returned and `payload` is just a reference.
  // Anything but an object becomes an empty one, whose members read as 0.
  const Json::Value d = payload.isObject() ? payload : Json::Value(Json::objectValue);
  dispatch_async(dispatch_get_main_queue(), [weak, type, d] {
    auto me = weak.lock();
    if (!me || !me->deviceModel) return;
    me->removeOverlays(false, true);
    if (firstLetter(*me->deviceModel, 'C')) {
      if (type == 1040) me->showState(intOf(d, "bPirEnable") != 0, "home_alarm_15");
      return;
    }
    if (type != 1002) return;
    const bool A = intOf(d, "bAlarmEnable") != 0, M = intOf(d, "bMDEnable") != 0;
    // oneSetType tells which change the answer belongs to, and so which flag decides. With alarm 1
    // and motion 0 the switch shows off for 0, on for 1, on for 2 and off for 3.
    switch (me->oneSetType) {
      case 0:
        me->showState(A && M, "move_zhence");
        break;
      case 1:
        // Alarm and motion were sent as two commands, so one flag alone is enough here; with
        // neither set the switch is left as it is.
        if (A || M) me->showState(true, "move_zhence");
        break;
      case 2:
        me->showState(A, "move_zhence");
        break;
      case 3:
        me->showState(M, "move_zhence");
        break;
      default:
        break;
    }
  });
  if (deviceModel) {
    // HVSwitchChange looks at this stored copy to decide which commands a classic camera still
    // needs.
    NSUserDefaults::standardUserDefaults().setObject(d, paramKey());
    NSUserDefaults::standardUserDefaults().synchronize();
  }
}

void HVMoreBtnView::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& payload) {
  std::weak_ptr<HVMoreBtnView> weak = self();
  // The parameters sit one level down, under "data". If that is missing, an empty object stands in
  // and the flags read as off.
  const Json::Value data = safe::objectForKey(payload, "data").isObject() ? safe::objectForKey(payload, "data")
                                                                          : Json::Value(Json::objectValue);
  dispatch_async(dispatch_get_main_queue(), [weak, type, data] {
    auto me = weak.lock();
    if (!me || !me->deviceModel) return;
    me->removeOverlays(true, true);
    auto& m = *me->deviceModel;
    const bool catEye = firstLetter(m, 'C');
    auto sdk = HomeDeviceSdk::shared();
    if (type == 1001) {
      if (catEye) {
        me->showState(intOf(data, "bPirEnable") != 0, "home_alarm_15");
      } else {
        // A camera counts as on when both the alarm and motion detection are enabled; either one
        // off shows the switch off.
        me->showState(trueOf(data, "bAlarmEnable") && intOf(data, "bMDEnable") != 0, "move_zhence");
      }
      NSUserDefaults::standardUserDefaults().setObject(data, me->paramKey());
      NSUserDefaults::standardUserDefaults().synchronize();
      // Kept so that HVSwitchChange knows whether the alarm itself is already enabled and can skip
      // that step.
      me->deviceInfoMuDic = data;
    } else if (type == 1050) {
      if (catEye) {
        me->showState(intOf(data, "bPirEnable") != 0, "home_alarm_15");
        return;
      }
      me->deviceInfoMuDic["bAlarmEnable"] = 1;
      me->showState(true, "move_zhence");
      // Second half of switching on: 1050 enabled the alarm, and motion detection follows if it
      // was off. Starting from 0 and 0, the user's change sends 1050, this sends 1011 with 1, and
      // the answer to that sets bMDEnable to 1.
      if (intOf(me->deviceInfoMuDic, "bMDEnable") == 0) {
        me->isOpenSetMoveAlarm = 1;
        sdk->QLKNoNeedConnectSendIPCOperation(1, 1011, 1, 0, m.deviceGuid, m.deviceUsername(), m.devicePassword());
      }
    } else if (type == 1011) {
      // The value comes from the request, not the reply, so isOpenSetMoveAlarm has to be set
      // before each 1011 is sent.
      me->deviceInfoMuDic["bMDEnable"] = me->isOpenSetMoveAlarm;
      me->showState(me->isOpenSetMoveAlarm != 0, "move_zhence");
    }
  });
}

void HVMoreBtnView::VTLSetDevcieCallBack(const Json::Value& reply, int) {
  if (!reply.isObject()) return;
  std::weak_ptr<HVMoreBtnView> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, reply] {
    auto me = weak.lock();
    if (!me || !me->deviceModel) return;
    const std::string method =
        safe::objectForKey(reply, "method").isString() ? safe::text(reply, "method").value_or("") : "";
    const Json::Value& error = safe::objectForKey(reply, "error");
    // A reply without an error object gets -1 and counts as failed, since success is tested as
    // exactly 0.
    const long code = error.isObject() ? intOf(error, "errorcode") : -1;
    auto& m = *me->deviceModel;
    if (method == "mdetect_get_param") {
      if (code == 0 && safe::objectForKey(reply, "result").isObject()) {
        // The whole result is kept, because a later change edits this object and sends it back
        // with its other settings intact.
        me->mdetectDict_ = safe::objectForKey(reply, "result");
        const bool bsos = trueOf(safe::objectForKey(me->mdetectDict_, "task"), "bsos");
        me->showState(bsos && trueOf(me->mdetectDict_, "bEnable"), "move_zhence");
      } else if (me->SV_) {
        // A failed read leaves the switch where it is and just matches the title's shade to it.
        me->titleAlpha(me->SV_->isOn() ? 1 : 0.5);
      }
    } else if (method == "mdetect_set_param") {
      // The first of two writes has succeeded: it set bsos, and now bEnable follows. The flag is
      // cleared before sending, so the next answer takes the branch below instead of writing
      // again.
      if (code == 0 && me->openMoveAlarm_) {
        me->openMoveAlarm_ = false;
        me->mdetectDict_["bEnable"] = true;
        HomeDeviceSdk::shared()->VTLSetMdetect(1, me->mdetectDict_, m.deviceUsername(), m.devicePassword());
      } else if (code == 0) {
        // Shows the value that was sent, which mdetectDict_ still holds.
        const bool on = trueOf(me->mdetectDict_, "bEnable");
        if (me->SV_) me->SV_->setIsOn(on);
        me->titleAlpha(on ? 1 : 0.5);
        ProgressHUD::dismiss();
      } else {
        ProgressHUD::dismiss();
        me->titleAlpha(1);
      }
      me->removeOverlays(false, true);
    }
  });
}

// --- Setting the switch --------------------------------------------------------------------------------------------

void HVMoreBtnView::HVSwitchChange(bool on, int) {
  if (!deviceModel) return;
  showSettingBackView();
  auto sdk = HomeDeviceSdk::shared();
  sdk->setNbrNWTDDelegate(self());
  // Drops a second step left pending by an earlier change, so that its late answer cannot trigger
  // another write.
  openMoveAlarm_ = false;
  auto& m = *deviceModel;
  const int s = on ? 1 : 0;
  switch (familyOf(m)) {
    case Family::ConnectCatEye:
      sdk->QLKSendOperation(1, 1009, s);
      break;
    case Family::DoorBell:
      setBell(on);
      break;
    case Family::ConnectCamera:
      // With the alarm already enabled, motion detection is all that is missing. Otherwise 1050
      // goes first and its answer sends the rest. Switching off clears motion detection and leaves
      // the alarm flag alone.
      if (on && intOf(deviceInfoMuDic, "bAlarmEnable") != 0) {
        isOpenSetMoveAlarm = 1;
        sdk->QLKNoNeedConnectSendIPCOperation(1, 1011, 1, 0, m.deviceGuid, m.deviceUsername(), m.devicePassword());
      } else if (on) {
        sdk->QLKNoNeedConnectSendIPCOperation(1, 1050, 1, 0, m.deviceGuid, m.deviceUsername(), m.devicePassword());
      } else {
        isOpenSetMoveAlarm = 0;
        sdk->QLKNoNeedConnectSendIPCOperation(1, 1011, 0, 0, m.deviceGuid, m.deviceUsername(), m.devicePassword());
      }
      break;
    case Family::Relay: {
      if (!mdetectDict_.isObject()) mdetectDict_ = Json::Value(Json::objectValue);
      Json::Value task = safe::objectForKey(mdetectDict_, "task");
      if (!task.isObject()) task = Json::Value(Json::objectValue);
      // bEnable takes effect in showState only together with bsos. If bsos is set, one write is
      // enough; if not, this write sets it and openMoveAlarm_ makes the reply handler send bEnable
      // afterwards.
      if (intOf(task, "bsos") == 1) {
        openMoveAlarm_ = false;
        mdetectDict_["bEnable"] = on;
      } else {
        openMoveAlarm_ = true;
        task["bsos"] = true;
      }
      mdetectDict_["task"] = task;
      sdk->setVTLSETDEVICEDelegate(self());
      sdk->VTLSetMdetect(1, mdetectDict_, m.deviceUsername(), m.devicePassword());
      break;
    }
    case Family::ClassicCatEye:
      sdk->remoteOperationDeviceInfoCat(1, 1045, "bPirEnable=" + std::to_string(s));
      break;
    case Family::ClassicCamera: {
      // The choice rests on the last parameters cached for this device: 1015 writes the alarm flag
      // and 1016 the motion flag, and just the missing ones are sent. oneSetType is set before
      // sending, so that the answer is judged by the right flag.
      const Json::Value cache = NSUserDefaults::standardUserDefaults().dictionaryForKey(paramKey());
      const bool A = intOf(cache, "bAlarmEnable") != 0;
      const bool M = intOf(cache, "bMDEnable") != 0;
      if (!on) {
        oneSetType = 3;
        sdk->RemoteOperationSendDataToDevice(1, 1016, 0);
      } else if (!A && !M) {
        oneSetType = 1;
        sdk->RemoteOperationSendDataToDevice(1, 1015, 1);
        sdk->RemoteOperationSendDataToDevice(1, 1016, 1);
      } else if (A && !M) {
        oneSetType = 3;
        sdk->RemoteOperationSendDataToDevice(1, 1016, 1);
      } else if (!A && M) {
        oneSetType = 2;
        sdk->RemoteOperationSendDataToDevice(1, 1015, 1);
      } else {
        // Both flags are on already, so nothing is sent and no answer would come to remove the
        // overlay.
        removeOverlays(false, true);
      }
      break;
    }
  }
}

// --- Door bells: the configuration on the web, and the PIR on the device when it is connected ----------------------

void HVMoreBtnView::readBellConfig() {
  auto& d = NSUserDefaults::standardUserDefaults();
  // When the stored flag says the bell is on line, a connection is opened alongside the web
  // request. It does not supply the state shown, but its result sets bellConnectStatus for
  // setBell.
  if (d.boolForKey("bellLineStaus_" + deviceModel->deviceGuid)) {
    HomeDeviceSdk::shared()->setNbrNWHDelegate(self());
    HomeDeviceSdk::shared()->setNbrNWTDDelegate(self());
    HomeDeviceSdk::shared()->connectChannelOne(deviceModel);
  }
  Json::Value p(Json::objectValue);
  p["sid"] = home::sessionId();
  p["deviceGuid"] = deviceModel->deviceGuid;
  p["deviceType"] = deviceModel->deviceType.empty() ? "LX4" : deviceModel->deviceType;
  const std::string url = HVAFNetWorkingHelp::serviceURL(home::kThirdService, "/ThirdService/doorbell/config4APP");
  std::weak_ptr<HVMoreBtnView> weak = self();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      url, url, p,
      [weak](const Json::Value& data) {
        auto me = weak.lock();
        if (!me) return;
        me->paramMuDic = data.isObject() ? data : Json::Value(Json::objectValue);
        me->showState(trueOf(me->paramMuDic, "bPirEnable"), "home_alarm_15");
        me->removeOverlays(true, true);
      },
      [weak](const HVNetError&) {
        // The switch stays locked if it was never read, so the next tap on the cell starts the
        // read again.
        if (auto me = weak.lock()) me->removeOverlays(true, true);
      });
}

void HVMoreBtnView::setBell(bool on) {
  // Works on a copy of the configuration last read, so the other settings go back unchanged and
  // paramMuDic keeps the old value.
  cParaMuDic = paramMuDic.isObject() ? paramMuDic : Json::Value(Json::objectValue);
  cParaMuDic["bPirEnable"] = on ? 1 : 0;
  cParaMuDic["sid"] = home::sessionId();
  cParaMuDic["deviceGuid"] = deviceModel->deviceGuid;
  std::weak_ptr<HVMoreBtnView> weak = self();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(home::kThirdService, "/doorbell/modifyConfig"), "/doorbell/modifyConfig",
      cParaMuDic,
      [weak](const Json::Value&) {
        auto me = weak.lock();
        if (!me) return;
        // The web configuration is written first, and the bell itself only after that succeeds and
        // if it is connected. In that case the overlay stays until the device answers or its time
        // runs out.
        if (me->bellConnectStatus == 3) {
          HomeDeviceSdk::shared()->QLKSendOperation(1, 1009, int(intOf(me->cParaMuDic, "bPirEnable")));
        } else {
          me->removeOverlays(true, true);
        }
      },
      [weak](const HVNetError&) {
        if (auto me = weak.lock()) me->removeOverlays(true, true);
      });
}
