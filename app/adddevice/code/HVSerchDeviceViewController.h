// The last page of the sound-wave flow: it waits about sixty seconds for the new device, looking for it with
// a search pass every 3 seconds and, from 21 seconds left, by asking the device service every 10 seconds
// whether the expected number is online; the first find binds the device (once) and returns to the home
// page. When the time runs out an alert offers to give up or to search again.
//
// A search reply is taken only for the expected number when the page knows it, so a neighbour's freshly
// configured device is never bound to this account.
//
// Threads: main thread; search results arrive on device-library threads and move to the main queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class HVSerchDeviceViewController : public BaseViewController,
                                    public QLKNimbrelCatSearchDelegate,
                                    public QLKLanSearchDelegate,
                                    public QLAlertViewDelegate {
 public:
  // Parameters: "voiceTypeinput", "deviceGuid", "deviceConstly".
  static std::shared_ptr<HVSerchDeviceViewController> make(const Json::Value& params = Json::Value());
  ~HVSerchDeviceViewController() override;

  long long voiceTypeinput = 0;
  std::string deviceGuid;
  int deviceConstly = 0;

  long seconds = 61;
  bool showOutTime = false;
  bool add = false;
  bool isShow = false;
  std::shared_ptr<NSTimer> timer;              // search, 3 s
  std::shared_ptr<NSTimer> timer2;             // countdown, 1 s
  std::shared_ptr<NSTimer> onlineStatusTimer;  // online poll, 10 s
  std::shared_ptr<UILabel> timeLabel;
  std::shared_ptr<QLAlertView> outTimeAlert;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void startTimer();
  void resetTimeLable();
  void serchDevice();
  void getDeviceOnlineStatus();
  void addDeviceConnect(const std::string& number);
  void pop();
  void showSearchFailedAlert();
  void playSoundSerch();
  void playSound();

  void QLKSearchCat(const std::string& number, const std::string& info, int timeout) override;
  void QLKLancSearchDeviceCallBack(const Json::Value& devices) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  // Whether a found number is the one expected (any, when the page was opened without one).
  bool expected(const std::string& number) const;

 private:
  std::shared_ptr<HVSerchDeviceViewController> self();
  void showUI();
  void creatTimer();
  void found(const std::string& number, bool stopCountdown, bool stopPoll);
  bool catKind() const;
};
