// The one-field page naming a new family member of a cat-eye or renaming one: the nickname is typed or taken
// from five quick picks, and the done button sends it to the face service; the page closes once it is taken.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/text.h"

class HVCAddOrModifyMemberOfFamilyViewController : public BaseViewController {
 public:
  bool isAdd = true;
  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;
  std::string memberid, nickName;
  std::shared_ptr<UITextField> nickNameWithFiled;
  std::vector<std::shared_ptr<UIButton>> nickNameButtons;
  std::shared_ptr<UIButton> rightNavBtn;

  void viewDidLoad() override;
  void rightNavBtnClick();
  void nickNameBtnClick(const std::shared_ptr<UIButton>& sender);

  // The quick picks' keys, in their order.
  static const std::vector<std::string>& quickPicks();

 private:
  std::shared_ptr<HVCAddOrModifyMemberOfFamilyViewController> self();
};
