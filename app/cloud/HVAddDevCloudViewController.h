// Shown right after a device was bound when the server gave it a free cloud-storage trial: the trial, three
// benefits, and two ways on: the device's cloud centre or its live video. Back leaves the adding flow for the
// device list. The page makes no web call.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/scroll_view.h"

class HVAddDevCloudViewController : public BaseViewController {
 public:
  static std::shared_ptr<HVAddDevCloudViewController> make(const Json::Value& params);

  std::shared_ptr<DeviceInfoModel> deviceModel;
  std::shared_ptr<UIScrollView> iPhone4BackView;
  std::shared_ptr<UILabel> titleLabel, subtitleLabel;
  std::shared_ptr<UIButton> cloudButton, videoButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  UIStatusBarStyle preferredStatusBarStyle() const override { return UIStatusBarStyleLightContent; }
  void back() override;

  void createUI();
  // The text in white with the two stressed ranges in the accent colour (never past the text's end).
  static void setLabel(const std::string& text, UILabel& label);
  void cloudBtnClick();
  void watchVideoBtnClick();

 private:
  std::shared_ptr<UIButton> pill(CGRect frame, const std::string& title, int r, int g, int b, int hr, int hg, int hb,
                                 const std::shared_ptr<UIView>& host);
};
