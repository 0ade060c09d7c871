// The about page of the personal centre: the application's icon, name and version, three rows (share the
// application by QR code, the user agreement, the privacy policy), links to the maker's website and the
// customer-service telephone, and the rights notice. A long press of a second on the icon asks for an access
// code that opens the hidden log viewer; the codes are configuration (the servers settings file).
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/BaseViewController.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/gesture.h"

class HVAboutOurCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  std::shared_ptr<UIImageView> imageIcon;
  std::shared_ptr<UILabel> titleLabel;
  std::shared_ptr<UIImageView> headLine, bottomLine, indicatorImv;
  void initCenterCell();
  void updateCellWithTitle(const std::string& title, double height, double width, bool showHeadLine,
                           bool indentBottomLine);
};

class HVAboutOurViewController : public BaseTableViewController, public QLAlertViewDelegate {
 public:
  HVAboutOurViewController() : BaseTableViewController(UITableViewStylePlain) {}
  // The row item names (localisation keys), in order.
  static const std::vector<std::string>& rowKeys();

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void layoutDidLoaded(UIViewController& controller) override;
  void setNavigationBar();
  void back() override;
  const std::vector<HVNMoreSettingPtr>& arrayList();
  void longPressToDo(UILongPressGestureRecognizer& gesture);
  void showpassword();
  void officialWebsiteClick();
  void customServiceClick();
  void showEQView();
  // The privacy page's address for a language ("zh-Hans", "zh-Hant", any other).
  static std::string privacyAddress(const std::string& language);
  // Whether `code` is one of the configured access codes (exactly).
  static bool acceptsCode(const std::string& code);

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  std::shared_ptr<QLAlertView> alertView, eqAlert;
  std::shared_ptr<UIImageView> iconView;
  std::shared_ptr<UILabel> nameLabel, versionLabel, websiteLabel, serviceLabel, copyrightLabel;

 private:
  std::shared_ptr<HVAboutOurViewController> me();
  std::vector<HVNMoreSettingPtr> items_;
};
