#include "app/gateway/legacy/HVChangeGateWayNickNameController.h"

#include "app/gateway/legacy/GatewayKeys.h"
#include "app/gateway/legacy/LegacyGatewayUi.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"

namespace gwlegacy {

namespace {

// Byte offset of the UTF-16 unit `units` of a UTF-8 text (its end when beyond).
size_t byteOfUnit(const std::string& s, size_t units) {
  size_t i = 0, u = 0;
  while (i < s.size() && u < units) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    u += len == 4 ? 2 : 1;
    i += len;
  }
  return std::min(i, s.size());
}

void rename(const std::shared_ptr<DeviceInfoModel>& model, const std::string& name, std::function<void()> succeeded,
            std::function<void()> failed) {
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["nickName"] = name;
  p["deviceGuid"] = model ? model->deviceGuid : "";
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      thirdServiceURL(kDeviceModifyPath), kDeviceModifyPath, p, [succeeded](const Json::Value&) { succeeded(); },
      [failed](const HVNetError&) { failed(); });
}

void postRefreshes() {
  auto& center = NSNotificationCenter::defaultCenter();
  center.postNotificationName(kRefreshTableView);
  center.postNotificationName(kReloadMyDeviceList);
}

}  // namespace

std::string HVChangeGateWayNickNameController::replaced(const std::string& text, NSRange range,
                                                        const std::string& string) {
  const size_t from = byteOfUnit(text, range.location);
  const size_t to = byteOfUnit(text, range.location + range.length);
  return text.substr(0, from) + string + text.substr(to);
}

size_t HVChangeGateWayNickNameController::characters(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string HVChangeGateWayNickNameController::firstCharacters(const std::string& text, size_t n) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == n) return text.substr(0, i);
  }
  return text;
}

std::shared_ptr<HVChangeGateWayNickNameController> HVChangeGateWayNickNameController::self() {
  return std::static_pointer_cast<HVChangeGateWayNickNameController>(shared_from_this());
}

void HVChangeGateWayNickNameController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  setTitle(T("changeNickname"));
  auto table = tableView();
  table->setBackgroundColor(UIColor::whiteColor());
  table->separatorStyle = 0;
  const double u = unit();
  const double W = table->bounds().size.width;
  userNameWithFiled = std::make_shared<UITextField>(CGRectMake(40 * u, 40 * u, W - 80 * u - 40, 100 * u));
  auto& f = *userNameWithFiled;
  f.placeholder = T("mydev_edit_placeHolder_new");
  f.attributedPlaceholder = std::make_shared<NSAttributedString>(
      f.placeholder, NSStringAttributes{{NSFontAttributeName, UIFont::boldSystemFontOfSize(15)},
                                        {NSForegroundColorAttributeName, rgb(190, 194, 198)}});
  f.setText(nickName);
  f.font = UIFont::systemFontOfSize(15);
  f.textColor = rgb(50, 54, 58);
  f.returnKeyType = UIReturnKeyGo;
  f.setAccessibilityIdentifier("userNameWithFiled");
  f.delegate = std::static_pointer_cast<UITextFieldDelegate>(self());
  table->addSubview(userNameWithFiled);
  clearBtn = std::make_shared<UIButton>(CGRectMake(W - 40 * u - 40, 40 * u + (100 * u - 40) / 2, 40, 40));
  clearBtn->setImage(UIImage::imageNamed("btn_del_n_new"), UIControlStateNormal);
  clearBtn->setAccessibilityIdentifier("clearBtn");
  clearBtn->setHidden(true);
  clearBtn->addTarget(self(), &HVChangeGateWayNickNameController::clearClick, UIControlEventTouchUpInside);
  table->addSubview(clearBtn);
  auto line = std::make_shared<UIView>(CGRectMake(40 * u, 140 * u, W - 80 * u, 0.5));
  line->setBackgroundColor(rgb(236, 238, 240));
  table->addSubview(line);

  tipBackView = std::make_shared<UIView>(CGRectMake(40 * u, 150 * u, W - 80 * u, 20));
  tipBackView->setHidden(true);
  auto icon = std::make_shared<UIImageView>(CGRectMake(0, 3, 14, 14));
  icon->setImage(UIImage::imageNamed("tip_Icon.png"));
  tipBackView->addSubview(icon);
  tipLabel = std::make_shared<UILabel>(CGRectMake(20, 0, W - 80 * u - 20, 20));
  tipLabel->setFont(UIFont::systemFontOfSize(14));
  tipLabel->setTextColor(rgb(140, 144, 148));
  tipLabel->adjustsFontSizeToFitWidth = true;
  tipBackView->addSubview(tipLabel);
  table->addSubview(tipBackView);

  nextBtn = std::make_shared<UIButton>(CGRectMake(40 * u, 220 * u, W - 80 * u, 80 * u));
  nextBtn->setTitle(T("sure"), UIControlStateNormal);
  nextBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  nextBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  nextBtn->layer()->cornerRadius = 40 * u;
  nextBtn->setClipsToBounds(true);
  nextBtn->addTarget(self(), &HVChangeGateWayNickNameController::changeClick, UIControlEventTouchUpInside);
  table->addSubview(nextBtn);
  setArmed(true);
  userNameWithFiled->becomeFirstResponder();
}

void HVChangeGateWayNickNameController::viewDidDisappear(bool animated) {
  BaseTableViewController::viewDidDisappear(animated);
  ProgressHUD::dismiss();
}

void HVChangeGateWayNickNameController::setArmed(bool armed) {
  nextBtn->setEnabled(armed);
  nextBtn->setBackgroundImage(QLRegularUtils::imageWithColor(armed ? accent() : rgb(220, 224, 228)),
                              UIControlStateNormal);
  nextBtn->setBackgroundImage(QLRegularUtils::imageWithColor(armed ? accentPressed() : rgb(220, 224, 228)),
                              UIControlStateHighlighted);
}

void HVChangeGateWayNickNameController::showTip(const std::string& text) {
  tipLabel->setText(text);
  tipBackView->setHidden(false);
  const uint64_t generation = ++tipGeneration_;
  std::weak_ptr<HVChangeGateWayNickNameController> weak = self();
  tv::RunLoop::main().postAfter(int64_t(kTipSeconds * 1e6), [weak, generation] {
    auto s = weak.lock();
    if (s && s->tipGeneration_ == generation) s->tipBackView->setHidden(true);
  });
}

void HVChangeGateWayNickNameController::textFieldDidBeginEditing(UITextField& field) {
  clearBtn->setHidden(field.text().empty());
}

bool HVChangeGateWayNickNameController::textFieldShouldChangeCharactersInRangeReplacementString(
    UITextField& field, NSRange range, const std::string& string) {
  const std::string next = replaced(field.text(), range, string);
  const bool overOne = range.length == 1;
  if (!overOne && characters(next) > kMaxCharacters) {
    showTip(T("nickNameErr"));
    field.setText(firstCharacters(next, kMaxCharacters));
    return false;
  }
  if (!next.empty()) {
    clearBtn->setHidden(false);
    setArmed(true);
  }
  return true;
}

bool HVChangeGateWayNickNameController::textFieldShouldReturn(UITextField& field) {
  field.resignFirstResponder();
  clearBtn->setHidden(true);
  return true;
}

void HVChangeGateWayNickNameController::clearClick() {
  userNameWithFiled->setText("");
  clearBtn->setHidden(true);
  setArmed(false);
}

void HVChangeGateWayNickNameController::changeClick() {
  const std::string text = userNameWithFiled->text();
  if (text.empty()) return toast(T("nickNameNotNil"));
  if (!QLRegularUtils::judgeNickname(text)) {
    ProgressHUD::dismiss();
    return toast(T("nickNameErr"));
  }
  if (isSensor) {
    auto waiting = delegate.lock();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
    if (waiting) waiting->changNickname(text);
    return;
  }
  modifyDeviceInfo();
}

void HVChangeGateWayNickNameController::modifyDeviceInfo() {
  if (!defaults().boolForKey(kNetCon)) {
    ProgressHUD::dismiss();
    return toast(T("netErr"));
  }
  const std::string text = userNameWithFiled->text();
  std::weak_ptr<HVChangeGateWayNickNameController> weak = self();
  rename(
      gateWayInfoModel, text,
      [weak, text] {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        toast(T("device_modify_success"));
        if (s->gateWayInfoModel) s->gateWayInfoModel->setDeviceName(text);
        postRefreshes();
        auto waiting = s->delegate.lock();
        if (auto nav = s->navigationController()) nav->popViewControllerAnimated(false);
        if (waiting) waiting->changNickname(text);
      },
      [weak] {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        if (s->gateWayInfoModel && !s->gateWayInfoModel->deviceName().empty()) toast(T("deviceName_modify_failed"));
      });
}

// ---- the dialog form -------------------------------------------------------------------------------------------

std::shared_ptr<HVGateWayModifyView> HVGateWayModifyView::initWithFrame(CGRect frame, bool isHasNick) {
  auto v = std::make_shared<HVGateWayModifyView>(frame);
  v->isHasNickName = isHasNick;
  v->setBackgroundColor(UIColor::clearColor());
  const double W = frame.size.width;
  auto head = std::make_shared<UIImageView>(CGRectMake((W - 74) / 2, 0, 74, 64));
  head->setImage(UIImage::imageNamed("Alert_head"));
  auto panel = std::make_shared<UIView>(CGRectMake(0, 50, W, frame.size.height - 50));
  panel->setBackgroundColor(UIColor::whiteColor());
  panel->layer()->cornerRadius = 10;
  v->addSubview(panel);
  v->addSubview(head);
  v->titleLabel = std::make_shared<UILabel>(CGRectMake(0, 24, W, 20));
  v->titleLabel->setTextColor(rgb(40, 192, 153));
  v->titleLabel->setTextAlignment(NSTextAlignmentCenter);
  v->titleLabel->setText(T("device_modify_nickName"));
  panel->addSubview(v->titleLabel);
  v->guidLabel = std::make_shared<UILabel>(CGRectMake(0, 50, W, 18));
  v->guidLabel->setFont(UIFont::systemFontOfSize(14));
  v->guidLabel->setTextColor(rgb(170, 174, 178));
  v->guidLabel->setTextAlignment(NSTextAlignmentCenter);
  panel->addSubview(v->guidLabel);
  v->nameField = std::make_shared<UITextField>(CGRectMake(20, 78, W - 40, 36));
  v->nameField->placeholder = T("device_modify_nickName");
  v->nameField->delegate = std::static_pointer_cast<UITextFieldDelegate>(v);
  panel->addSubview(v->nameField);
  auto line = std::make_shared<UIView>(CGRectMake(20, 114, W - 40, 1));
  line->setBackgroundColor(rgb(238, 238, 238));
  panel->addSubview(line);
  for (int i = 0; i < 2; ++i) {
    auto b = std::make_shared<UIButton>(CGRectMake(i == 0 ? 20 : W - 100, 130, 80, 30));
    b->setTag(i == 0 ? 101 : 102);
    b->layer()->cornerRadius = 5;
    b->setTitle(T(i == 0 ? "cancel" : "sure"), UIControlStateNormal);
    if (i == 0) {
      b->layer()->borderWidth = 1;
      b->layer()->borderColor = rgb(40, 192, 153);
      b->setTitleColor(rgb(40, 192, 153), UIControlStateNormal);
    } else {
      b->setBackgroundColor(rgb(40, 192, 153));
      b->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    }
    b->addTarget(v, &HVGateWayModifyView::btnClicked, UIControlEventTouchUpInside);
    panel->addSubview(b);
  }
  return v;
}

void HVGateWayModifyView::setViewWithNickName(const std::string& nick, const std::string& deviceGuid) {
  nameField->setText(nick);
  guidLabel->setText(deviceGuid);
}

void HVGateWayModifyView::textFieldDidBeginEditing(UITextField&) {
  CGRect f = frame();
  f.origin.y -= 100;
  setFrame(f);
}

void HVGateWayModifyView::textFieldDidEndEditing(UITextField&) {
  CGRect f = frame();
  f.origin.y += 100;
  setFrame(f);
}

bool HVGateWayModifyView::textFieldShouldReturn(UITextField& field) {
  field.resignFirstResponder();
  return true;
}

void HVGateWayModifyView::btnClicked(const std::shared_ptr<UIButton>& button) {
  if (button->tag() == 102) {
    if (isHasNickName && !QLRegularUtils::judgeNickname(nameField->text())) {
      ProgressHUD::showError(T("nickNameErr"));
      return;
    }
    modifyDeviceInfo();
  }
  if (auto container = superview()) container->removeFromSuperview();
}

void HVGateWayModifyView::modifyDeviceInfo() {
  if (!defaults().boolForKey(kNetCon)) {
    ProgressHUD::showError(T("netErr"));
    return;
  }
  const std::string before = gateWayInfoModel ? gateWayInfoModel->deviceName() : "";
  if (!before.empty()) ProgressHUD::show(T("device_modify_nickname_service"));
  const std::string text = nameField->text();
  auto model = gateWayInfoModel;
  const bool hasNick = isHasNickName;
  rename(
      model, text,
      [model, before, text] {
        if (!before.empty())
          ProgressHUD::showSuccess(T("device_modify_success"));
        else
          ProgressHUD::dismiss();
        if (model) model->setDeviceName(text);
        postRefreshes();
      },
      [before, hasNick] {
        if (!hasNick) return ProgressHUD::showError(T("device_modify_failed"));
        if (!before.empty())
          ProgressHUD::showError(T("deviceName_modify_failed"));
        else
          ProgressHUD::dismiss();
      });
}

}  // namespace gwlegacy
