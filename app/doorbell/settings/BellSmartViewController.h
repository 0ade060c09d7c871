// The door bell's day and night page: wide dynamic range (a switch) and the day and night mode (a picker),
// shown from the configuration record its opener hands it and changed as every door-bell setting is: the
// service first, then, while the bell is connected, the bell.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/doorbell/settings/BellSettingPage.h"

class BellSmartViewController : public BellSettingPage {
 public:
  static constexpr long kModeTag = 101;
  static std::vector<std::string> modeNames();  // "Auto", "bell_day", "bell_night" translated
  bool isOpenNet = false;

  std::vector<HVNMoreSettingPtr>& arrayList();

  void viewDidLoad() override;
  long tableViewNumberOfRowsInSection(UITableView&, long) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;
  void changeBtnStatus(bool isOn, NSIndexPath indexPath) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

 protected:
  void rebuildRows() override;

 private:
  void toggleWdr();
  std::optional<std::vector<HVNMoreSettingPtr>> rows_;
};
