// The hidden debug area: the log list (the application's log files and folders, a device-information entry and
// four debug switches kept in the user settings), the folder page listing everything below a log folder, and
// the show page that shows one file as text and can delete it or hand it to the share sheet. A page of the
// base screen class with an orange view stands ready beside them.
//
// Threads: main thread; the device information's address look-ups run on the global queue and the alert shows
// when they are back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/text_view.h"

class logShowDelegate {
 public:
  virtual ~logShowDelegate() = default;
  virtual void relodFolderView() = 0;
};

class QLKLogListViewController : public BaseTableViewController, public QLAlertViewDelegate {
 public:
  // The rows of the switches and of the device information.
  static constexpr long kDebugRow = 9, kDeviceInfoRow = 10, kAdPushTestRow = 11, kPermissionRow = 12, kVideoAESRow = 13;
  static const std::vector<std::string>& entries();
  // An entry that contains "." is a file, any other a folder.
  static bool isFileEntry(const std::string& entry) { return entry.find('.') != std::string::npos; }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void btnClicked(const std::shared_ptr<UIButton>& button);
  // Looks the addresses up off the main thread, then shows them with the push token.
  void setAlertView(const std::string& token);
  void showDeviceInformation(const std::string& token, const std::string& address, const std::string& publicAddress);
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  std::vector<std::string> maLogList;
  std::shared_ptr<QLAlertView> infoAlert;

 private:
  std::shared_ptr<QLKLogListViewController> me();
};

class QLKLogFolderListViewController : public BaseTableViewController, public logShowDelegate {
 public:
  std::string strLogPath;
  std::vector<std::string> logFolderArr;

  void viewDidLoad() override;
  void getfolderPath();
  void relodFolderView() override;
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
};

class QLKLogShowViewController : public BaseViewController {
 public:
  std::string strLogPath;
  std::weak_ptr<logShowDelegate> delegate;
  std::shared_ptr<UITextView> textView;
  std::shared_ptr<UIButton> shareButton, clearButton;

  void viewDidLoad() override;
  // The file read whole, as UTF-8, else byte by byte; empty when missing or empty.
  std::string textWithLog();
  static std::string textOfBytes(std::string bytes);
  void clear();
  void sendLog();
  // The text's edit menu: no paste, cut, copy or delete; select, select all and share.
  bool canPerformAction(const std::string& action) const;
  static long long fileSizeAtPath(const std::string& path);

 private:
  std::shared_ptr<QLKLogShowViewController> me();
};

class DemoTestViewController : public BaseViewController {
 public:
  void viewDidLoad() override;
};
