// Add method 6: the phone shows the home Wi-Fi name and (scrambled) password as a QR code for the device's
// camera, and plays the same Wi-Fi as sound-wave tones for a device that listens instead. Start opens the run
// page that waits for the device.
//
// Threads: main thread; the tones play on a global queue.
#pragma once

#include <json/value.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/controls.h"

class HVADDDeviceCreateQRCodeViewController : public BaseViewController, public QLAlertViewDelegate {
 public:
  static std::shared_ptr<HVADDDeviceCreateQRCodeViewController> make(const Json::Value& params);
  ~HVADDDeviceCreateQRCodeViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The text the device reads: {"s": name, "p": Base64 of the scrambled password}, compact as devices expect.
  static std::string wifiQRText(const std::string& ssid, const std::string& password, const std::string& key);
  static std::string convertToJsonData(const std::string& s, const std::string& p);
  // Black modules on a transparent ground, nearest-neighbour scaled to at most `side` pixels.
  static std::shared_ptr<UIImage> createQRForString(const std::string& text, int side = 250);

  void loadUI();
  void loadData();
  void loadVoice(double volume);
  void sendSound();
  void btnClick();
  void BackClick() override;
  void exit();
  void tap();
  void tapT();
  void rightNavBtnClick();
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  int addDeviceType = 6;
  int deviceType = 0;
  int deviceConstly = 0;
  std::string strSSID;
  std::string strPassword;
  std::string deviceGuid;
  bool reConfig = false;

  std::shared_ptr<UIImageView> QRCodeView;
  std::shared_ptr<UIView> backView;
  std::shared_ptr<UIImageView> QRCodeBackView;
  std::vector<std::shared_ptr<UIView>> voiceViewArr;
  std::shared_ptr<QLAlertView> alert;
  std::atomic<bool> sendSoundStarted{false};

 private:
  std::shared_ptr<HVADDDeviceCreateQRCodeViewController> self();
};
