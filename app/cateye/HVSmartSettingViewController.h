// The smart settings of a cat-eye: its WDR switch and its memory automatic switch, shown from the parameter
// cache as far as the device has them. A change goes to the device and waits about 11 s for its answer; only a
// confirmed change moves a switch, as every reload shows the cached state. A cat-eye of another connection
// style gets no rows: the page only asks it for its smart information.
//
// Threads: main thread; the facade's answers arrive on its threads and are handled on the main queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVAlarmSettingCell.h"
#include "app/uikit/HVNMoreSetting.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/table_view.h"

class HVSmartSettingViewController : public BaseViewController,
                                     public UITableViewDataSource,
                                     public UITableViewDelegate,
                                     public CheckButtonDelegate {
 public:
  HVSmartSettingViewController();
  ~HVSmartSettingViewController() override;

  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;
  std::vector<HVNMoreSettingPtr> arrayList;
  Json::Value streamDict{Json::objectValue};
  std::shared_ptr<NSTimer> timer;
  int second = 0;
  int bAutoSwitchIndex = 0;
  std::shared_ptr<UITableView> tableView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void changeBtnStatus(bool isOn, NSIndexPath indexPath) override;
  void gotoChangeWdr(bool on);
  void getCatSupportOperation();
  void getCatSmartInfo();
  void secondRun();
  void updateDeviceInfoDict(const std::string& key, const std::string& value);
  void turnNetWorkHelpTextChatCallBack(int localChannel, int type, const Json::Value& reply) override;
  void nbrNetWorkHelpTextChatCallBack(int localChannel, int type, const Json::Value& reply) override;

  long numberOfSectionsInTableView(UITableView& tableView) override;
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  double tableViewHeightForHeaderInSection(UITableView& tableView, long section) override;
  double tableViewHeightForFooterInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView& tableView, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void BackClick() override;

 private:
  std::shared_ptr<HVSmartSettingViewController> self();
  std::weak_ptr<HVSmartSettingViewController> weakSelf();
  std::string number() const;
  bool styleOne() const;
  HVNMoreSettingPtr rowAt(NSIndexPath path);
  void takeTextRole();
  void startCountdown();
  void stopCountdown();
  void handleAnswer(int type, const Json::Value& reply);
  void reload();
};
