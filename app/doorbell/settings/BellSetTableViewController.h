// The door bell's sound and picture page: ring tone, chime volume, reply messages, wide dynamic range, day and
// night mode and automatic update, shown from the configuration record the settings root holds. Each change
// goes to the service and then, while the bell is connected, to the bell (see BellSettingPage).
//
// Threads: main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/doorbell/settings/BellSettingPage.h"

class BellSetTableViewController : public BellSettingPage {
 public:
  enum AlertTag : long { kRingTag = 101, kVolumeTag = 102, kDayNightTag = 103 };

  // The translated names of the ring tones (values 0-4) and of the day and night modes (0-2).
  static std::vector<std::string> ringNames();
  static std::vector<std::string> dayNightNames();

  // The six rows, built from the record when first asked for.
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
  // A late reply of the change's kind is still taken after the count-down.
  bool clearsReceiverOnTimeout() const override { return false; }

 private:
  void toggle(long row);
  void openPicker(long row);
  std::optional<std::vector<HVNMoreSettingPtr>> rows_;
};
