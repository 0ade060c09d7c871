// The alarm accessories of a camera: one row per accessory with its on/off switch (and the door-preset link when
// the camera's cached parameters offer it), swipe to delete, and a last row that opens the pairing page. The
// rows follow the manager's list; a switch flips at once and rolls back when the camera refuses.
//
// Threads: main thread; the manager reports on the main queue.
#pragma once

#include <memory>
#include <string>

#include "app/alarm/zones/ThirdAlarmPort.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/table_view.h"

class HVThirdAlarmCellDelegate {
 public:
  virtual ~HVThirdAlarmCellDelegate() = default;
  virtual void cellItemDidSelected(bool state, long row) { (void)state, (void)row; }
};

class HVThirdAlarmTableViewCell : public UITableViewCell {
 public:
  HVThirdAlarmTableViewCell(UITableViewCellStyle style, const std::string& reuseIdentifier);

  std::shared_ptr<UIView> topDivider, bottomDivider;
  std::shared_ptr<UIButton> checkBtn, doorABtn;
  std::weak_ptr<HVThirdAlarmCellDelegate> delegate;
  std::shared_ptr<QLThirdAlarmModel> model;
  bool isDoorAPreset = false;
  int selectLocalChannel = 1;

  bool isChecked() const { return checked_; }
  void setChecked(bool checked);
  void toggle();
  // Type 1 plain, 2 with the disclosure mark, 4 with the switch (and the door-preset link button).
  void resetWithType(int type, long row, double height);
  void buttonClick(const std::shared_ptr<UIButton>& sender);
  void itemDidSelected(long row);
  void doorABtnClicked();
  // The door link's command text of an accessory.
  static std::string doorLinkText(const QLThirdAlarmModel& m);

 private:
  bool checked_ = false;
};

class HVThirdAlarmViewController : public BaseTableViewController,
                                   public HVThirdAlarmCellDelegate,
                                   public QLThirdAlarmManagerDelegate {
 public:
  HVThirdAlarmViewController() : BaseTableViewController(UITableViewStylePlain) {}

  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;
  std::shared_ptr<ThirdAlarmList> thirdAlarmDevArray = std::make_shared<ThirdAlarmList>();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void queryThirdAlarmDevs();
  void deleteItemAtIndex(long row);
  void changeSwitch(bool state, long row);
  void gotoAddThirdAlarmDevConfig();

  long tableViewNumberOfRowsInSection(UITableView&, long) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override { return 80; }
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 15; }
  bool tableViewCanEditRowAtIndexPath(UITableView&, NSIndexPath path) override;
  void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& table, UITableViewCellEditingStyle style,
                                                    NSIndexPath path) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) override;

  void cellItemDidSelected(bool state, long row) override;
  void refreshThirdAlarms() override;
  void refreshThirdAlarmAtIndex(long index, int type) override;
  void refreshFailedAtIndex(long index, int type, int reason) override;

  std::shared_ptr<ThirdAlarmPort> port();

 protected:
  virtual std::shared_ptr<ThirdAlarmPort> makePort();
  // The pairing page this list opens, and its rows' cells.
  virtual std::shared_ptr<UIViewController> makeConfigPage();
  virtual std::shared_ptr<HVThirdAlarmTableViewCell> makeCell(UITableViewCellStyle style, const std::string& id);

 private:
  std::shared_ptr<ThirdAlarmPort> port_;
};
