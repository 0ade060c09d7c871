// The door bell's time format, time zone and voice-prompt language, shown from the record the settings root
// holds. Format and language are chosen in pickers on the page, the zone in the shared time-zone list, which
// answers with "changeZone"; each change goes to the service and then, while the bell is connected, to the bell.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/doorbell/settings/BellSettingPage.h"

class BellTimeViewController : public BellSettingPage {
 public:
  enum AlertTag : long { kFormatTag = 101, kLanguageTag = 102 };

  static const std::vector<std::string>& formats();  // "MM/DD/YYYY", "YYYY-MM-DD", "DD/MM/YYYY"
  std::vector<std::string> zoneArray;                // the 25 zones; entry i stands for nTimeZone 12 - i
  bool isOpenNet = false;

  std::vector<HVNMoreSettingPtr>& arrayList();
  void changeZone();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  long tableViewNumberOfRowsInSection(UITableView&, long) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

 protected:
  void rebuildRows() override;

 private:
  std::optional<std::vector<HVNMoreSettingPtr>> rows_;
  bool zoneListOpen_ = false;  // "changeZone" counts only from the list this page opened
};
