// The display page of a cat-eye viewer: bell light, ring with the screen on and how long the screen stays on.
// A connect-library viewer (connection style "1") shows what its parameter cache holds, only the features it
// has, and changes them with numbered operations; a classic viewer is read with the text form of the display
// read and changed with key=value texts, each followed by a fresh read.
//
// Threads: main thread; device replies are handled on the main queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/doorbell/settings/BellSettingPage.h"

class HVShowSettingViewController : public BellSettingPage {
 public:
  // The record does not concern this page.
  void recordArrived() override {}
  enum AlertTag : long { kLanguageTag = 101, kWaitTimeTag = 102 };

  Json::Value conStyleDict{Json::objectValue};  // style "1": the parameter cache
  Json::Value showInfo{Json::objectValue};      // classic: the last display read
  std::vector<std::string> typeValue;           // what the screen-time positions stand for
  std::vector<std::string> alertArray;          // the screen-time labels
  int32_t selectedIndex = 0;
  int32_t suspendTime = 0;
  std::string operationType;
  std::shared_ptr<QLAlertView> languageAlert, waitTimeAlert;

  bool connectLibrary() const;  // connection style "1"
  std::vector<HVNMoreSettingPtr>& arrayList();
  // The screen-time label a row shows for the current value ("" when the value is none of the list's).
  std::string screenTimeText();
  void getCatSupportOperation();
  void getCatShowInfo();
  void gotoChangeBelllightWithStatus(bool on);
  void updateDeviceInfoDict(const std::string& key, const std::string& value);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void handleReply(int code, const Json::Value& reply) override;
  void nbrNetWorkHelpTextChatCallBack(int channel, int code, const Json::Value& payload) override;
  long numberOfSectionsInTableView(UITableView&) override;
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 1; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForHeaderInSection(UITableView&, long section) override;
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;
  void changeBtnStatus(bool isOn, NSIndexPath indexPath) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

 protected:
  bool clearsReceiverOnTimeout() const override { return false; }

 private:
  void readCache();
  void switchRow(const HVNMoreSettingPtr& row, bool on);
  void showList(const HVNMoreSettingPtr& row);
  void handleDisplay(int code, const Json::Value& payload);
  HVNMoreSettingPtr rowAt(long section);
  std::optional<std::vector<HVNMoreSettingPtr>> rows_;
};
