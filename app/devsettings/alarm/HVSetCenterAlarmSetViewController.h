// The account's alarm notification switches: alarm pushes to this phone (switched on the account service) and
// the ring and vibration of an arriving alarm (kept on the phone in the user table).
//
// Threads: main thread; the account client's reply arrives on its network thread and is handled on the main
// queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BizAccSDK/Account.h"
#include "app/shell/BaseViewController.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

// One switch row: title, explanation, an on/off button and a bottom rule.
class HVSettingAlarmTableViewCell : public UITableViewCell {
 public:
  explicit HVSettingAlarmTableViewCell(const std::string& reuseIdentifier);
  void updateCellFrame(double width, double height, NSIndexPath indexPath, const std::vector<std::string>& titles,
                       const std::vector<std::string>& infos);
  void updateBtnSelect(bool selected) { selectBtn->setSelected(selected); }
  std::shared_ptr<UILabel> titleLabel, titleLabelDes;
  std::shared_ptr<UIButton> selectBtn;
  std::shared_ptr<UIView> BlineImageView;
  bool actionAttached = false;
};

class HVSetCenterAlarmSetViewController : public BaseViewController,
                                          public UITableViewDataSource,
                                          public UITableViewDelegate,
                                          public QLKPushSwitchDelegate {
 public:
  // The account service's "closed" flag: the opposite sense of the phone's `push` column.
  static constexpr int kPushSwitchStop = 1, kPushSwitchResume = 0;
  static constexpr double kTickSeconds = 10;

  ~HVSetCenterAlarmSetViewController() override;

  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override;

  long tableViewNumberOfRowsInSection(UITableView&, long) override { return push ? 3 : 1; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long section) override { return section == 0 ? 0.00001 : 12; }

  void checkBtn(const std::shared_ptr<UIButton>& sender);
  void controlPush(int value);
  void pushSDKCallBack(int result) override;
  void changeBtnStatus(bool on);
  void showWanErr();

  std::vector<std::string> arrayList, infoArrayList;
  bool push = false;
  bool pushValue = false;
  std::shared_ptr<NSTimer> timer;
  int cnt = 0;
  std::shared_ptr<UITableView> tableView;

 private:
  std::shared_ptr<HVSetCenterAlarmSetViewController> me();
  void applyReply(int result);
  bool listening_ = false;
};
