// A device's cloud storage as two settings rows: a switch that turns recording to the cloud on or off, and a
// my-cloud row that opens the account's cloud-storage web page for the device. The switch state is read from
// the alarm service each time the page shows. No page of the application opens it: a caller sets
// `deviceModel` and pushes it.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVAlarmSettingCell.h"
#include "app/uikit/HVNMoreSetting.h"

class HVCloudStorageMangerViewController : public BaseTableViewController, public CheckButtonDelegate {
 public:
  HVCloudStorageMangerViewController() : BaseTableViewController(UITableViewStylePlain) {}
  static std::shared_ptr<HVCloudStorageMangerViewController> make(const Json::Value& params);

  std::shared_ptr<DeviceInfoModel> deviceModel;
  bool cloudStatus = false;
  bool oneTip = false, twoTip = false;
  std::shared_ptr<UIImageView> tipImage, tipImageT;

  // The row models, one per section, built on first use.
  std::vector<HVNMoreSettingPtr>& arrayList();
  std::vector<std::string>& settingDescArray();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void getCloudStatus();
  void setCloudStatus(bool on);
  void getCloudURL();
  void gotoMyCloudViewWithURLString(const std::string& url);
  void gotoWebViewWithURL(const std::string& address);
  void changeBtnStatus(bool isOn, NSIndexPath indexPath) override;

  long numberOfSectionsInTableView(UITableView&) override { return long(arrayList().size()); }
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 1; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override { return 44; }
  double tableViewHeightForHeaderInSection(UITableView&, long section) override { return section == 0 ? 15 : 0; }
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 0; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long section) override;
  std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView&, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) override;

 private:
  std::weak_ptr<HVCloudStorageMangerViewController> weakSelf();
  // Hides and drops the dot of a row whose key reads "YES" and stores "NO" there; then, when both keys read
  // "NO", stores "NO" under the alarm settings' key as well.
  void clearDot(bool switchRow);
  std::vector<HVNMoreSettingPtr> arrayList_;
  std::vector<std::string> settingDescArray_;
};
