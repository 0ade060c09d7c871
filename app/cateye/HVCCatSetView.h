// A confirmation dialog for one action on a cat-eye (restart, reset, close or format of its card) and a table
// cell for one choice of a network list (a picture with a text under it). On "sure" the dialog sends the
// action on local channel 1, forces a reload of the device list and tells its listener the operation sent; no
// screen presents either at present.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/cateye/CatEyeProtocols.h"
#include "app/devices/DeviceInfoModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVCCatSetView : public UIView {
 public:
  // `type`: 0 restart, 1 reset, 2 close, 3 format.
  static std::shared_ptr<HVCCatSetView> initWithFrame(CGRect frame, int type,
                                                      const std::shared_ptr<DeviceInfoModel>& deviceModel);
  std::shared_ptr<DeviceInfoModel> deviceModel;
  std::shared_ptr<gotoRootViewDelegate> gotoRootDelegate;
  double alertHeight = 0;
  std::shared_ptr<UILabel> titleLabel, descriptionLabel;
  std::shared_ptr<UIButton> cancelButton, sureButton;

  void btnClicked(const std::shared_ptr<UIButton>& sender);
  void setCatWithType(int code);
  // The operation of a kind for the device's connection style; 0 where the dialog defines none (close on a
  // connect-library cat-eye, format on a classic one, a kind outside 0 to 3).
  static int operationOf(int type, bool connectLibrary);

  explicit HVCCatSetView(CGRect frame);

 private:
  int alertType_ = 0;
};

class HVCatSelectNetModel {
 public:
  std::string imageName;
  std::string detail;
};

class HVCatSelectNetWorkTableViewCell : public UITableViewCell {
 public:
  explicit HVCatSelectNetWorkTableViewCell(const std::string& reuseIdentifier);
  std::shared_ptr<UIImageView> imageViewNet;
  std::shared_ptr<UILabel> detailLabel;
  std::shared_ptr<HVCatSelectNetModel> model;
  void setModel(const std::shared_ptr<HVCatSelectNetModel>& model);
  void layoutSubviews() override;
};
