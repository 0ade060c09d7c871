// The door bell's alarm page: the cloud-storage entry; detection (body detection, moving person, power saving,
// lead time, interval, recording length); door notices (knock, tamper, linger). Values come from the record
// the settings root holds; each change goes to the service and then, while the bell is connected, to the bell,
// with first-use tips for the moving-person alarm and the knock notice and a question before an interval
// change while power saving is on.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/doorbell/settings/BellSettingPage.h"
#include "app/uikit/ProgressHUD.h"

class BellAlarmSetViewController : public BellSettingPage, public ProgressHUDKeepsBarUsable {
 public:
  enum AlertTag : long {
    kPirTimeTag = 101,
    kIntervalTag = 102,
    kRecTimeTag = 103,
    kSmdTipTag = 104,
    kPowerSavingTag = 105,
    kKnockTipTag = 106,
  };

  // Rows of the three sections, built from the record when first asked for.
  std::vector<HVNMoreSettingPtr>& arrayList();
  std::vector<HVNMoreSettingPtr>& threeArrayList();
  std::vector<HVNMoreSettingPtr>& fourArrayList();
  // Open the interval choice once the bell has confirmed power saving off (after the question).
  bool isJump = false;

  // The choices of a list alert (101-103): values and their titles.
  static std::vector<int> choiceValues(long tag);
  static std::vector<std::string> choiceTitles(long tag);

  void viewDidLoad() override;
  long numberOfSectionsInTableView(UITableView&) override { return 3; }
  long tableViewNumberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForHeaderInSection(UITableView&, long section) override;
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;
  void changeBtnStatus(bool isOn, NSIndexPath indexPath) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

 protected:
  void rebuildRows() override;
  void changeApplied(const Change& change, bool locally) override;

 private:
  void switchChange(long section, long row);
  void showChoice(long tag);
  void showQuestion(long tag);
  HVNMoreSettingPtr rowAt(long section, long row);
  std::optional<std::vector<HVNMoreSettingPtr>> arrayList_, threeArrayList_, fourArrayList_;
};
