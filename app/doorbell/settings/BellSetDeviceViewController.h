// The door bell's device actions: restart, factory reset and a new administrator password, all sent over the
// connection the settings root holds (nothing is sent while it is down). A restart or reset ends the page's
// work with the bell: two seconds later the channel closes and the navigation returns to its root. A password
// the bell accepts goes into the device list's record and to the device service.
//
// Threads: main thread; device replies are handled on the main queue.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/doorbell/settings/BellSettingPage.h"

class BellSetDeviceViewController : public BellSettingPage {
 public:
  // The record does not concern this page.
  void recordArrived() override {}
  enum AlertTag : long { kRestartTag = 101, kResetTag = 102, kPasswordTag = 103 };
  static constexpr int kMaxPasswordLength = 12;
  static constexpr double kLeaveSeconds = 2;
  // A failed service update is tried again this often, this many times while the page is open.
  static constexpr double kRetrySeconds = 10;
  static constexpr int kRetries = 3;

  // The administrator user name of the door bells (one for the family; a setting, "admin" by default).
  static std::string& adminUserName();
  // The new password with the blanks at its ends removed; empty when it cannot be sent: empty, longer than
  // twelve characters, or holding ";", "=" or a control character (which would change the bell's request).
  static std::string acceptedPassword(const std::string& typed);
  // Whether the device service still lacks a login the bell took (tried again when the page opens).
  static bool serviceUpdatePending(const std::string& number);

  std::string devicePwd;  // the new password, kept until the bell answers

  std::vector<HVNMoreSettingPtr>& arrayList();

  void viewDidLoad() override;
  void handleReply(int code, const Json::Value& reply) override;
  long tableViewNumberOfRowsInSection(UITableView&, long) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

 protected:
  bool clearsReceiverOnTimeout() const override { return false; }

 private:
  void command(int code);
  void changePassword(QLAlertView& alert);
  void accountAccepted();
  void updateService(int attempt);
  std::optional<std::vector<HVNMoreSettingPtr>> rows_;
  bool awaitingAccount_ = false;  // a password change was sent and its answer has not come
  bool awaitingService_ = false;  // the bell has just taken the password: the user waits for the service
};
