// The phone's download speed test before a device is brought onto Wi-Fi: ten seconds of downloading the test
// file named by the user setting "get_tfUrl", the speed of every second on a dial and as a number, then a
// verdict card (fast from 3 Mbps on). MeasurNetTools downloads and reports the bytes of each second;
// ClockDialView is the dial.
//
// Threads: main thread; the download reports on the main queue.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/url_session.h"
#include "platform/uikit/controls.h"

class MeasurNetTools : public std::enable_shared_from_this<MeasurNetTools> {
 public:
  using Block = std::function<void(float)>;
  static std::shared_ptr<MeasurNetTools> initWithblock(Block info, Block finish, std::function<void()> failed);
  ~MeasurNetTools();
  void startMeasur(const std::string& url);
  void stopMeasur() { finishMeasure(); }
  void countTime();
  void finishMeasure();
  // Bytes arrived (the download's data callback; main thread).
  void received(size_t bytes);

  Block infoBlock, fmeasureBlock;
  std::function<void()> faildBlock;
  int second = 0;
  size_t connectData = 0;  // bytes since the start
  size_t oneMinData = 0;   // bytes since the previous tick

 private:
  std::shared_ptr<NSTimer> timer_;
  std::shared_ptr<NSURLSessionTask> connect_;
};

class ClockDialView : public UIView {
 public:
  static std::shared_ptr<ClockDialView> initWithFrame(CGRect frame);
  double minValue = 0, maxValue = 100;
  int divide = 8;
  double fraction = 0;  // of the dial the last refresh showed
  void refreshDashboard(double value);
  // Fraction of the dial for a value: the first half covers 0 to 20, the second 20 to 100.
  static double dialFraction(double value, double minValue = 0, double maxValue = 100);
  void drawRect(CGRect rect) override;

 private:
  explicit ClockDialView(CGRect frame) : UIView("ClockDialView", frame) {}
};

class HVAddDeviceTestNetWorkViewController : public BaseViewController, public QLAlertViewDelegate {
 public:
  static std::shared_ptr<HVAddDeviceTestNetWorkViewController> make();
  std::shared_ptr<UILabel> topLable, downloadLabel, testWifiTipLabel;
  std::shared_ptr<ClockDialView> clockDiaView;
  std::shared_ptr<UIButton> testWiFiBtn;
  std::shared_ptr<NSTimer> timer;
  int seconds = 0;
  std::shared_ptr<MeasurNetTools> meaurNet;
  std::vector<std::string> speedArr;
  std::shared_ptr<QLAlertView> tipAlert;
  std::shared_ptr<UIView> resultView;
  bool testWifi = false, testWifiAlready = false, testWifiOver = false;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void loadUI();
  void startTestSpeed();
  void secondCount();
  void showTestResultView(const std::string& result);
  void backClick();
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  // One second's bytes as megabits per second, read back from the size text as the page shows it.
  static double megabits(uint64_t bytes);
  // The whole-number parts of the samples averaged (whole-number division; 0 without samples).
  static int result(const std::vector<std::string>& samples);
  void tick(float bytes);

 private:
  std::shared_ptr<HVAddDeviceTestNetWorkViewController> self();
};
