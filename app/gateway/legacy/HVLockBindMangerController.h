// Binding an older-gateway door lock to one of the user's own cat-eye viewers in the third web service: the
// manager shows the bound cat-eye (with its unbind button) and the bindable ones, binds by a tap and unbinds by
// the button. HVBindLockViewController is a stand-alone step page choosing a cat-eye; the two cells are the
// rows of every binding list.
//
// Threads: main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/gateway/client/GatewayRecords.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

namespace gwlegacy {

class HVDeleteBindDelegate {
 public:
  virtual ~HVDeleteBindDelegate() = default;
  virtual void deleteBind(const std::string& number) = 0;
};

class HVBindCatTableViewCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  std::shared_ptr<UILabel> labelTitle;
  std::shared_ptr<UIButton> unBindBtn;
  std::shared_ptr<UIImageView> nextImage;
  std::shared_ptr<UIImageView> BlineImageView;
  bool isLargeLabel = false;
  std::weak_ptr<HVDeleteBindDelegate> delegate;

  // Type 0 a bindable row (arrow), 1 a row that cannot be bound now (dimmed, no touches), 2 or any other the
  // bound device (its unbind button).
  void initContentCells(const std::string& title, double width, double height, int32_t cellType);
  void btnClick(const std::shared_ptr<UIButton>& button);
};

class HVBindLockTableViewCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  std::shared_ptr<UILabel> modelLabel;
  std::shared_ptr<UIImageView> imgView;
  std::shared_ptr<UILabel> topLine, bottomLine;
  void initContentCells(CGRect frame);
};

class HVLockBindMangerController : public BaseTableViewController, public HVDeleteBindDelegate {
 public:
  gwclient::GatewayDeviceRecord lockModel;
  std::vector<std::string> catArr;
  std::string bindCat;
  std::string opertionCat;
  std::shared_ptr<UIView> noDataView;

  void viewDidLoad() override;
  void getCatArr();
  void getBindCat();
  void bindCat_(const std::string& number);  // bindCat: (the property keeps the plain name)
  void deleteBind(const std::string& number) override;
  void creatNoDataTip();

  long numberOfSectionsInTableView(UITableView&) override;
  long tableViewNumberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 45; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& table, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

 private:
  std::shared_ptr<HVLockBindMangerController> self();
  void showNoData();
  std::string lockId() const { return lockModel.ieeeText(); }
};

class HVBindLockViewController : public BaseViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  std::vector<std::string> catArr;
  int64_t selectIndex = 0;
  std::shared_ptr<UITableView> tableView;

  void viewDidLoad() override;
  void btnClick();
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return long(catArr.size()); }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override { return 50; }
  void tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) override;

 private:
  std::shared_ptr<HVBindLockViewController> self();
};

}  // namespace gwlegacy
