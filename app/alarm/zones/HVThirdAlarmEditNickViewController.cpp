/*
 * The typed name is trimmed, checked and handed to the port as an edit, and the port's callbacks
 * decide what follows: success pops the navigation stack back to the accessory list, failure shows
 * a toast and leaves the page open with its text. The port is opened lazily from
 * selectLocalChannel, so the channel must be set before the first use. The page passes itself as
 * delegate to the text field and the port through weak pointers, which needs an object owned by a
 * shared_ptr.
 */
#include "app/alarm/zones/HVThirdAlarmEditNickViewController.h"

#include "app/alarm/zones/HVThirdAlarmViewController.h"
#include "app/alarm/zones/ZonesCommon.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

using zones::defaults;
using zones::rgb;
using zones::text;

namespace {

// UTF-16 units of a UTF-8 text.
unsigned long units16(const std::string& s) {
  unsigned long n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Bytes of the form 10xxxxxx continue a character whose lead byte was already counted.
    if ((c & 0xC0) == 0x80) continue;
    // A lead byte 11110xxx starts a four-byte character, which takes two units in UTF-16. The
    // bytes F0 9F 98 80 count 2 (0xF0 >> 3 is 30), and C3 A9 counts 1.
    n += (c >> 3) == 30 ? 2 : 1;
  }
  return n;
}

}  // namespace

std::shared_ptr<ThirdAlarmPort> HVThirdAlarmEditNickViewController::makePort() {
  return openChannelAlarmPort(selectLocalChannel);
}

std::shared_ptr<ThirdAlarmPort> HVThirdAlarmEditNickViewController::port() {
  if (!port_) port_ = makePort();
  return port_;
}

// The cast also accepts classes derived from the list.
bool HVThirdAlarmEditNickViewController::isList(const std::shared_ptr<UIViewController>& vc) const {
  return std::dynamic_pointer_cast<HVThirdAlarmViewController>(vc) != nullptr;
}

void HVThirdAlarmEditNickViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(text("changeRemark"));
  strTextFieldIndex.clear();
  initContentView();
}

void HVThirdAlarmEditNickViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // The flag is true only while the page is showing; viewWillDisappear clears it again.
  defaults().setBool(true, zones::kHVSetting);
  defaults().synchronize();
}

void HVThirdAlarmEditNickViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  defaults().setBool(false, zones::kHVSetting);
  defaults().synchronize();
}

// The offsets build on each other: the upper line ends at 15.5, the field is 50 high and ends at
// 65.5, the lower line ends at 66, and the button starts 34 below that. Changing one height means
// moving everything under it.
void HVThirdAlarmEditNickViewController::initContentView() {
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const CGRect b = v->bounds();
  const double W = b.size.width, H = b.size.height;
  auto top = std::make_shared<UIView>(CGRectMake(0, 15, W, 0.5));
  top->setBackgroundColor(rgb(236, 238, 240));
  v->addSubview(top);
  textFieldNick = std::make_shared<UITextField>(CGRectMake(0, 15.5, W, 50));
  textFieldNick->setBackgroundColor(UIColor::whiteColor());
  textFieldNick->keyboardType = UIKeyboardTypeDefault;
  textFieldNick->placeholder = text("enter_third_alarm_dev_nickname");
  textFieldNick->delegate = std::weak_ptr<UITextFieldDelegate>(
      std::static_pointer_cast<HVThirdAlarmEditNickViewController>(shared_from_this()));
  v->addSubview(textFieldNick);
  auto under = std::make_shared<UIView>(CGRectMake(0, 65.5, W, 0.5));
  under->setBackgroundColor(rgb(236, 238, 240));
  v->addSubview(under);
  const CGSize mode = UIScreen::mainScreen().currentMode().size;
  const bool small =
      (mode.width == 640 && mode.height == 960) || UIDevice::currentDevice().model().find("iPad") != std::string::npos;
  // The button height scales with the view, so a height of 640 gives 640 * 76 / 1280 = 38; a 640 x
  // 960 screen or an iPad gets the fixed height.
  const double h = small ? 33.725 : H * 76 / 1280;
  confirmButton = std::make_shared<UIButton>(CGRectMake(16, 66 + 34, W - 32, h));
  confirmButton->setCenter(CGPointMake(W / 2, confirmButton->center().y));
  confirmButton->setBackgroundColor(rgb(33, 201, 184));
  confirmButton->layer()->cornerRadius = 5;
  confirmButton->setTitle(text("qrAdd"), UIControlStateNormal);
  confirmButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  confirmButton->addTarget(std::static_pointer_cast<HVThirdAlarmEditNickViewController>(shared_from_this()),
                           &HVThirdAlarmEditNickViewController::finishEditDeviceNick, UIControlEventTouchUpInside);
  v->addSubview(confirmButton);
  textFieldNick->becomeFirstResponder();
}

// Looks for the same language tag as the pairing page does: "zh-Hans-CN" gives 10, while
// "zh-Hant-TW" and "en" give 20.
long HVThirdAlarmEditNickViewController::lengthLimit() {
  return tv::Environment::language().find("zh-Hans") != std::string::npos ? 10 : 20;
}

bool HVThirdAlarmEditNickViewController::textFieldShouldChangeCharactersInRangeReplacementString(
    UITextField& field, NSRange range, const std::string& string) {
  if (static_cast<long>(units16(field.text())) < lengthLimit()) return true;
  // At the limit a change passes only if it does not lengthen the text. Deleting one character (0
  // <= 1) and replacing one selected character by another (1 <= 1) are accepted, while typing at
  // the cursor (1 <= 0) is refused. Both sides must be in UTF-16 units, the unit of an NSRange,
  // hence units16 instead of the byte size.
  return units16(string) <= range.length;
}

// Only spaces and tabs at the two ends are removed; those inside stay. "  Front door" followed by
// a tab becomes "Front door", and a text of nothing but blanks becomes empty.
std::string HVThirdAlarmEditNickViewController::trimmed(const std::string& text) {
  const size_t from = text.find_first_not_of(" \t");
  if (from == std::string::npos) return "";
  const size_t to = text.find_last_not_of(" \t");
  return text.substr(from, to - from + 1);
}

// The order picks the message: an empty name gets its own toast only if judgeNickname lets it
// pass.
std::string HVThirdAlarmEditNickViewController::checkoutNickName(const std::string& name) {
  if (!QLRegularUtils::judgeNickname(name)) return "nickNameErr";
  if (name.empty()) return "third_alarm_dev_nickname_not_null";
  return "";
}

void HVThirdAlarmEditNickViewController::finishEditDeviceNick() {
  view()->endEditing(true);
  // The trimmed name is both what is checked and what is sent, so the outer blanks never reach the
  // port.
  const std::string name = trimmed(textFieldNick ? textFieldNick->text() : "");
  const std::string problem = checkoutNickName(name);
  if (!problem.empty()) return zones::toast(problem);
  // Listening starts before the edit is sent, so that its answer comes to this page.
  port()->listen(std::weak_ptr<QLThirdAlarmManagerDelegate>(
      std::static_pointer_cast<HVThirdAlarmEditNickViewController>(shared_from_this())));
  port()->edit(name);
}

void HVThirdAlarmEditNickViewController::refreshThirdAlarmAtIndex(long, int) {
  auto nav = navigationController();
  if (!nav) return;
  std::shared_ptr<UIViewController> list;
  // The stack runs from the root upwards, so with two lists in it the lower one is taken. With no
  // list in the stack the page stays where it is.
  for (const auto& vc : nav->viewControllers())
    if (isList(vc)) {
      list = vc;
      break;
    }
  if (!list) return;
  // The queued block holds both weakly: if the stack or the list is gone by the time it runs,
  // nothing is popped and no message appears.
  std::weak_ptr<UINavigationController> weakNav = nav;
  std::weak_ptr<UIViewController> weakList = list;
  dispatch_async(dispatch_get_main_queue(), [weakNav, weakList] {
    auto n = weakNav.lock();
    auto l = weakList.lock();
    if (!n || !l) return;
    n->popToViewController(l, true);
    ProgressHUD::show(text("third_alarm_add_success"));
  });
}

void HVThirdAlarmEditNickViewController::refreshFailedAtIndex(long, int, int) {
  zones::toast("third_alarm_modified_failed");
}
