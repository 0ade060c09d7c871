// The add-flow step where the phone's speaker plays the home Wi-Fi name and password to the new device as the
// sound-wave code (three times per press), while the side signals run: the smart-connection broadcast and the
// two-stream signal for most devices, the address signal for "C" devices on a re-configuration. Next opens the
// run page that waits for the device.
//
// Threads: main thread; the side signals start on a global-queue worker and the tones play on another one.
#pragma once

#include <json/value.h>

#include <atomic>
#include <memory>
#include <string>

#include "app/adddevice/wifi/HVWaver.h"
#include "app/adddevice/wifi/signals/address_sender.h"
#include "app/adddevice/wifi/signals/length_sender.h"
#include "app/shell/BaseViewController.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/controls.h"

class HVAddDeviceSendSoundWaveViewController : public BaseViewController {
 public:
  static std::shared_ptr<HVAddDeviceSendSoundWaveViewController> make(const Json::Value& params);
  ~HVAddDeviceSendSoundWaveViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void showUI();
  void playSound();
  void sendClick();
  void nextClick();
  void BackClick() override;
  void exit();
  void volumeChanged();
  void applicationDidEnterBackgroundT();
  void applicationDidEnterForegroundT();
  // Runs on the global-queue worker `sendClick` hands it to.
  void playVoiceenSound();
  void gotoSmartRouteViewController();
  void startHisiConnect();
  void stopSideSignals();
  void showIdle();
  // The sound-wave text: name, ";", password, ";".
  std::string soundText() const { return strSSID + ";" + strPassword + ";"; }

  int addDeviceType = 2;
  int deviceType = 0;
  int deviceConstly = 0;
  std::string strSSID;
  std::string strPassword;
  std::string deviceGuid;
  bool reConfig = false;

  std::shared_ptr<UILabel> titleLabel;
  std::shared_ptr<UILabel> tipLabel;
  std::shared_ptr<UIImageView> picture;
  std::shared_ptr<UIButton> sendBtn;
  std::shared_ptr<UILabel> clickLabel;
  std::shared_ptr<HVWaver> waver;
  std::shared_ptr<UIButton> nextBtn;
  std::shared_ptr<UIView> volumeView;

  // Side signals of this visit; touched by the main thread and the send thread, never at once for long.
  std::atomic<bool> sideSignalsStarted{false};
  std::atomic<int> initRet{1};
  std::atomic<int> startRet{1};
  std::atomic<bool> hisiRunning{false};

 private:
  std::shared_ptr<HVAddDeviceSendSoundWaveViewController> self();
  void setTip(const std::string& key, NSRange englishRange, NSRange otherRange);
  void setNextArmed(bool armed);

  std::mutex senderMu_;
  std::shared_ptr<MontageLengthSender> montage_;  // guarded by senderMu_
};
