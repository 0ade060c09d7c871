/*
 * Builds the nickname page and sends what it holds. The quick picks only fill the text field, so
 * the done button has one source for the name whether it was typed or picked. isAdd chooses
 * between creating a member for the device and renaming the one in memberid; it and the other
 * inputs have to be set before the view loads. Both requests share one success handler, which
 * closes the page.
 */
#include "app/cateye/storage/face/HVCAddOrModifyMemberOfFamilyViewController.h"

#include "app/cateye/storage/face/CatFaceRequests.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "platform/uikit/font.h"

using namespace cateye;

const std::vector<std::string>& HVCAddOrModifyMemberOfFamilyViewController::quickPicks() {
  // Text keys, not names: the wording is looked up when the buttons are made. The order here is
  // the order on the page.
  static const std::vector<std::string> keys = {
      "Setting_member_of_family_nickname_son", "Setting_member_of_family_nickname_daughter",
      "Setting_member_of_family_nickname_husband", "Setting_member_of_family_nickname_wife",
      "Setting_member_of_family_nickname_father"};
  return keys;
}

std::shared_ptr<HVCAddOrModifyMemberOfFamilyViewController> HVCAddOrModifyMemberOfFamilyViewController::self() {
  // Works only while a shared_ptr owns the page, so the page must be created through one.
  return std::static_pointer_cast<HVCAddOrModifyMemberOfFamilyViewController>(shared_from_this());
}

void HVCAddOrModifyMemberOfFamilyViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(text("Setting_member_of_family_nickname"));
  auto me = self();
  rightNavBtn = std::make_shared<UIButton>(CGRectMake(0, 0, 60, 44));
  rightNavBtn->setTitle(text("device_goup_complate"), UIControlStateNormal);
  rightNavBtn->setTitleColor(rgb(50, 54, 58), UIControlStateNormal);
  rightNavBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  rightNavBtn->contentHorizontalAlignment = UIControlContentHorizontalAlignmentRight;
  rightNavBtn->addTarget(me, &HVCAddOrModifyMemberOfFamilyViewController::rightNavBtnClick,
                         UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(rightNavBtn)};
  const double w = view()->bounds().size.width;
  nickNameWithFiled = std::make_shared<UITextField>(CGRectMake(unit(40), 0, w - unit(80), unit(104)));
  nickNameWithFiled->placeholder = text("Setting_member_of_family_input_nickname");
  nickNameWithFiled->font = UIFont::systemFontOfSize(15);
  nickNameWithFiled->returnKeyType = UIReturnKeyGo;
  // When adding, the field stays empty and shows its placeholder, even if nickName was set.
  if (!isAdd) nickNameWithFiled->setText(nickName);
  view()->addSubview(nickNameWithFiled);
  auto line = std::make_shared<UIView>(CGRectMake(unit(40), unit(104), w - unit(80), 0.5));
  line->setBackgroundColor(rgb(220, 222, 224));
  view()->addSubview(line);
  auto hint = std::make_shared<UILabel>(CGRectMake(unit(40), unit(104) + unit(80), w - unit(80), 18));
  hint->setText(text("Setting_member_of_family_select_nickname"));
  hint->setFont(UIFont::systemFontOfSize(12));
  hint->setTextColor(rgb(150, 152, 154));
  view()->addSubview(hint);
  // Four buttons share the width left after two side margins and three gaps. If w is 360, unit(40)
  // is 20 and unit(24) is 12, each is (360 - 40 - 36) / 4 = 71 wide.
  const double bw = (w - 2 * unit(40) - 3 * unit(24)) / 4, bh = unit(56);
  // Adds up what lies above: the field, the space below it, the hint's 18 points and one more gap.
  const double top = unit(104) + unit(80) + 18 + unit(30);
  const auto& keys = quickPicks();
  for (size_t i = 0; i < keys.size(); ++i) {
    // Column is i % 4 and row is i / 4, so the fifth pick (i = 4) starts a second row at the left
    // margin.
    const double x = unit(40) + double(i % 4) * (bw + unit(24));
    const double y = top + double(i / 4) * (bh + unit(30));
    auto b = std::make_shared<UIButton>(CGRectMake(x, y, bw, bh));
    b->setTitle(text(keys[i]), UIControlStateNormal);
    b->setTitleColor(rgb(50, 54, 58), UIControlStateNormal);
    b->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    // Half the height gives the button fully round ends.
    b->layer()->cornerRadius = bh / 2;
    b->layer()->borderWidth = 0.5;
    b->layer()->borderColor = rgb(200, 202, 204);
    b->addTarget(me, &HVCAddOrModifyMemberOfFamilyViewController::nickNameBtnClick, UIControlEventTouchUpInside);
    view()->addSubview(b);
    nickNameButtons.push_back(b);
  }
}

void HVCAddOrModifyMemberOfFamilyViewController::nickNameBtnClick(const std::shared_ptr<UIButton>& sender) {
  // Replaces whatever was typed. The button's title is already the translated text, so that text,
  // not the key, is what gets sent.
  if (sender && nickNameWithFiled) nickNameWithFiled->setText(sender->titleForState(UIControlStateNormal));
}

void HVCAddOrModifyMemberOfFamilyViewController::rightNavBtnClick() {
  const std::string name = nickNameWithFiled ? nickNameWithFiled->text() : "";
  // Stays up until the reply; the success handler and both failure handlers have to dismiss it.
  ProgressHUD::show("", true);
  auto me = self();
  // Holding `me` keeps the page alive until the reply arrives. It may have left its navigation
  // controller by then, hence the check before popping.
  auto done = [me](const Json::Value&) {
    ProgressHUD::dismiss();
    if (auto nav = me->navigationController()) nav->popViewControllerAnimated(false);
  };
  if (isAdd) {
    // The signature covers deviceGuid and then nickname, in this order. Without a device record
    // the guid is sent empty.
    faceRequest("/face/addMember", {{"deviceGuid", deviceModel ? deviceModel->deviceGuid : ""}, {"nickname", name}},
                Json::Value(), done, [](const HVNetError& e) {
                  ProgressHUD::dismiss();
                  // The service's own words (empty when no reply came).
                  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(textOf(member(e.errorInfo, "msg")));
                });
    return;
  }
  // A rename is identified by memberid alone, so no device is sent. Its failure shows the error's
  // own errormsg, not the reply's "msg" as above.
  faceRequest("/face/modifyMember", {{"memberid", memberid}, {"nickname", name}}, Json::Value(), done,
              [](const HVNetError& e) {
                ProgressHUD::dismiss();
                QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(e.errormsg);
              });
}
