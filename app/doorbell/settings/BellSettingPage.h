// What every door-bell settings page shares: the configuration record the root hands it, the reply receiver,
// the count-down that ends a wait for the bell, and the change of one setting: the whole record to the third
// service first, then (only while the root's connection is up) the setting's operation to the bell, whose reply
// decides; while the bell sleeps the service's acceptance alone applies the value.
//
// Threads: main thread. Device replies arrive on the facade's thread; they are copied there and handled on the
// main queue while the page lives. Device operations leave from a global queue.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVAlarmSettingCell.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/timer.h"

// The door bell's configuration record as the third service holds it. The settings root fetches it once and
// hands this same object to every page it opens, so a value a page stores is at once the root's and the next
// page's. The root fills it in place when the service answers.
struct BellConfigRecord {
  Json::Value values{Json::objectValue};
  bool loaded = false;  // the service's record has arrived: no change is written before
};
using BellConfigPtr = std::shared_ptr<BellConfigRecord>;

// A page told when the record it holds has arrived after it opened.
class BellRecordListener {
 public:
  virtual ~BellRecordListener() = default;
  virtual void recordArrived() {}
};

namespace bellset {

std::string L(const std::string& key);
void toastKey(const std::string& key);
// A record or reply value read as an integer (number, boolean or numeric text); `fallback` otherwise.
long intOf(const Json::Value& v, long fallback = 0);
long recordInt(const Json::Value& record, const char* key);
// A record value that must lie in [low, high] (a percentage, a number of seconds); outside it, or unreadable, it
// reads as a missing one: 0.
long recordIntIn(const Json::Value& record, const char* key, long low, long high);
bool recordBool(const Json::Value& record, const char* key);
// A reply's "result" (0 when it has none).
long resultOf(const Json::Value& reply);
// The design unit of these pages: the shorter screen side over 720.
double unit();
bool connected();  // the user setting "bellIsConnect"
// A row of the settings pages: translated title and explanation, kind, position and parameter key.
HVNMoreSettingPtr makeRow(const std::string& icon, const std::string& titleKey, const std::string& infoKey,
                          uint64_t type, int32_t index, const std::string& key = "");
// A translated format with its first "%@" (or "%d") replaced by `arg`.
std::string formatText(const std::string& format, const std::string& arg);
// Makes a screen by class name (the shell's named stand-in when it is not built) and pushes it from `from`.
void pushScreen(UIViewController& from, const std::string& name, const Json::Value& params, bool animated);

}  // namespace bellset

class BellSettingPage : public BaseTableViewController,
                        public CheckButtonDelegate,
                        public QLAlertViewDelegate,
                        public BellRecordListener {
 public:
  // --- Set by the opener ---------------------------------------------------------------------------------------
  BellConfigPtr paramMuDic = std::make_shared<BellConfigRecord>();
  std::shared_ptr<DeviceInfoModel> deviceModel;
  int32_t selectLocalChannel = 1;

  // --- The change in flight ---------------------------------------------------------------------------------
  struct Change {
    std::string key;       // the record's key
    int value = 0;         // the new value, sent to the service and the bell
    int code = 0;          // the bell's operation
    int channel = 1;       // the local channel it goes to
    bool boolean = false;  // the record keeps it as a boolean
  };
  Json::Value cParaMuDic{Json::objectValue};  // the record with the change, `sid` and `deviceGuid`
  std::shared_ptr<NSTimer> timer;
  int32_t second = 0;
  std::shared_ptr<QLAlertView> commonAlert;
  const std::optional<Change>& pending() const { return pending_; }

  // A wait for the bell lasts this many ticks of one second after the one at the start.
  static constexpr int kCountdown = 10;

  BellSettingPage() : BaseTableViewController(UITableViewStylePlain) {}
  ~BellSettingPage() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Device replies: copied on the facade's thread, handled on the main queue while the page lives.
  void turnNetWorkHelpTextChatCallBack(int channel, int code, const Json::Value& reply) override;
  virtual void handleReply(int code, const Json::Value& reply);

  // The count-down of every wait: ten, a tick each second, the first at once; the tick that finds it
  // below zero ends the wait (11 s after the start) without a message.
  void startCountdown();
  void secondRun();
  void destroyTimer();

  // Runs one setting's change; nothing before the record has arrived.
  void writeSetting(const Change& change);
  // The root filled the record after the page opened: the rows show it.
  void recordArrived() override { rebuildRows(); }

  // Table parts every page shares.
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 1e-7; }
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 1e-7; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long) override;
  std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView&, long) override;

 protected:
  std::weak_ptr<BellSettingPage> weakPage();
  void takeReceiver();
  void dropReceiver();
  std::string deviceNumber() const;
  // A row cell built for `row` (its value or switch placed), the page as its switch listener.
  std::shared_ptr<HVAlarmSettingCell> rowCell(UITableView& table, const HVNMoreSetting& row, NSIndexPath path);
  // The cell of `path` in a page of one list of `rows` (an empty cell past their end). A lined page draws the top
  // line over its first row and the bottom line under every row; the others draw no top line.
  std::shared_ptr<UITableViewCell> listCell(UITableView& table, const std::vector<HVNMoreSettingPtr>& rows,
                                            NSIndexPath path, bool lined);
  // Hides the alert on screen, if any.
  void hideAlert();

  // --- Hooks of the pages ---------------------------------------------------------------------------------
  // Drops the rows so the next ask builds them from the record, and reloads the table.
  virtual void rebuildRows() {}
  // After the record took a change (from the bell's reply, or at once while the bell sleeps).
  virtual void changeApplied(const Change& change, bool locally) {
    (void)change;
    (void)locally;
  }
  // Whether the end of the count-down also stops the page listening (and drops the change it waited for).
  virtual bool clearsReceiverOnTimeout() const { return true; }

 private:
  void webWritten(uint64_t generation, const Change& change);
  void webFailed(uint64_t generation);
  void store(const Change& change);
  void abandonWrite();

  std::optional<Change> pending_;
  uint64_t generation_ = 0;  // moves with every change and every abandoned one
};

// Writes `key` back to the service as the record holds it, with `sid` and `deviceGuid`: a change the bell
// refused (or was never told of) leaves the service as the bell is.
void bellRestoreConfig(const BellConfigPtr& record, const std::string& number, const std::string& key);
