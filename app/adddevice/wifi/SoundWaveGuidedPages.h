// The guided sound-wave road for cat-eye and baby-monitor devices: the setup guide (wait for the device to say it
// is ready), the Wi-Fi entry (the phone's Wi-Fi name and its password) and the send page (tones three times with
// the smart-connection broadcast alongside), ending on the search page of the add flow.
//
// Threads: main thread; the send page's tones play on a global queue.
#pragma once

#include <json/value.h>

#include <atomic>
#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

class HVCameraSettingViewController : public BaseViewController {
 public:
  static std::shared_ptr<HVCameraSettingViewController> make(const Json::Value& params);
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void playSound();
  void nextClick();
  void BackClick() override;
  // Title, instruction, picture and prompt keys of the device kind (kinds outside 0 to 5 are baby monitors).
  struct Kind {
    const char* title;
    const char* instruction;
    const char* picture;
    const char* prompt;
  };
  static Kind kindOf(int voiceType, bool english);

  int voiceType = 0;
  std::string deviceGuid;
  int deviceConstly = 0;
  std::shared_ptr<UILabel> instruction;

 private:
  std::shared_ptr<HVCameraSettingViewController> self();
};

class HVInputWifiPwdViewController : public BaseViewController, public UITextFieldDelegate {
 public:
  static std::shared_ptr<HVInputWifiPwdViewController> make(const Json::Value& params);
  ~HVInputWifiPwdViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  static bool isFiveGWiFi(const std::string& ssid);
  void refresh();
  void showPwd();
  void nextClick();
  bool textFieldShouldReturn(UITextField& field) override;

  int voiceTypeinput = 0;
  std::string deviceGuid;
  int deviceConstly = 0;
  std::shared_ptr<UITextField> wifiNameTextField;
  std::shared_ptr<UITextField> wifiPwdTextField;
  std::shared_ptr<UILabel> fiveGLabel;
  std::shared_ptr<UIButton> eye;

 private:
  std::shared_ptr<HVInputWifiPwdViewController> self();
};

class HVSendSoundWaveViewController : public BaseViewController {
 public:
  static std::shared_ptr<HVSendSoundWaveViewController> make(const Json::Value& params);
  ~HVSendSoundWaveViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void sendClick();
  void playVoiceenSound();
  void gotoSmartRouteViewController();
  void showFinished();
  void nextClick();
  void BackClick() override;

  std::string strSSID;
  std::string strPassword;
  long voiceTypeinput = 0;
  std::string deviceGuid;
  int deviceConstly = 0;
  std::shared_ptr<UIButton> sendWave;
  std::shared_ptr<UILabel> clickLabel, tipLabel1, tipLabel2, tipLabel3;
  std::shared_ptr<UIButton> nextBtn;
  std::atomic<int> initRet{1};
  std::atomic<int> startRet{1};

 private:
  std::shared_ptr<HVSendSoundWaveViewController> self();
  bool homeKind() const { return voiceTypeinput >= 2 && voiceTypeinput <= 5; }
  bool homeText() const { return voiceTypeinput == 2 || voiceTypeinput == 3 || voiceTypeinput == 5; }
};
