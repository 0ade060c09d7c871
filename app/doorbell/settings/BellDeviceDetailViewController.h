// The door bell's details, read only: battery, number, address, network quality, gateway, cloud-recording
// resolution and firmware version. It shows what the phone cached ("bellDeviceInfo-<number>"), asks the bell
// for five of the values, shows each answer as it comes and keeps the answers in the cache.
//
// Threads: main thread; the reads leave from a global queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/doorbell/settings/BellSettingPage.h"

class BellDeviceDetailViewController : public BellSettingPage {
 public:
  // The record does not concern this page.
  void recordArrived() override {}
  Json::Value allDetailMuDic{Json::objectValue};  // the bell's answers since the page opened, by cache key

  // "bell_low" up to 40, "bell_middle" to 70, "bell_high" above (translated).
  static std::string qualityWord(long quality);
  // The battery picture of a level: "batteryM-10%" up to 10, then 25, 50, 75 and 100.
  static std::string batteryImageName(long level);

  std::vector<HVNMoreSettingPtr>& arrayList();
  std::vector<HVNMoreSettingPtr>& secondArrayList();
  void getDeviceDetailData();

  void viewDidLoad() override;
  void handleReply(int code, const Json::Value& reply) override;
  long numberOfSectionsInTableView(UITableView&) override { return 2; }
  long tableViewNumberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForHeaderInSection(UITableView&, long section) override;
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long section) override;

 private:
  std::optional<std::vector<HVNMoreSettingPtr>> rows_, versionRows_;
};
