// The identity of one sub-device of an older gateway (its kind, name and IEEE address) and its renaming on the
// gateway itself: the new name goes to the gateway and the page shows what the gateway reports back.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <vector>

#include "app/gateway/client/GatewayClientIf.h"
#include "app/gateway/legacy/HVChangeGateWayNickNameController.h"
#include "app/gateway/legacy/HVSelectAddTypeModel.h"
#include "app/shell/BaseViewController.h"

namespace gwlegacy {

class HVGateSensorSettingTableViewController : public BaseTableViewController,
                                               public gwclient::GatewayClientDelegate,
                                               public changeNicknameDelegte {
 public:
  gwclient::GatewayDeviceRecord deviceInfo;
  std::vector<HVSelectAddTypeModelPtr> arrayList;

  // The title key of a kind text (empty: no title).
  static std::string titleKeyFor(const std::string& kind);
  std::vector<HVSelectAddTypeModelPtr>& buildArrayList();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void changNickname(const std::string& name) override;
  void newDeviceEvent(const gwclient::GatewayDeviceRecord& device) override;

  long tableViewNumberOfRowsInSection(UITableView&, long) override { return long(arrayList.size()); }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 1e-7; }
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

 private:
  std::shared_ptr<HVGateSensorSettingTableViewController> self();
};

}  // namespace gwlegacy
