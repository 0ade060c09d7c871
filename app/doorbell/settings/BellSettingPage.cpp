#include "app/doorbell/settings/BellSettingPage.h"

#include <algorithm>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/CoveredPage.h"
#include "app/devices/DevSettingsUi.h"
#include "app/doorbell/settings/BellSettingsFacade.h"
#include "app/doorbell/settings/BellSettingsKeys.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"

using namespace bellset;

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
}  // namespace

namespace bellset {

std::string L(const std::string& key) { return devsettings::L(key); }
void toastKey(const std::string& key) { devsettings::toastKey(key); }
long intOf(const Json::Value& v, long fallback) { return safe::integer<long>(v).value_or(fallback); }
long recordInt(const Json::Value& record, const char* key) { return intOf(devsettings::member(record, key), 0); }
long recordIntIn(const Json::Value& record, const char* key, long low, long high) {
  return safe::integer(devsettings::member(record, key), low, high).value_or(0);
}
bool recordBool(const Json::Value& record, const char* key) { return recordInt(record, key) != 0; }
long resultOf(const Json::Value& reply) { return intOf(devsettings::member(reply, "result"), 0); }
double unit() { return settingsScale(); }
bool connected() { return defaults().boolForKey(kBellIsConnect); }

HVNMoreSettingPtr makeRow(const std::string& icon, const std::string& titleKey, const std::string& infoKey,
                          uint64_t type, int32_t index, const std::string& key) {
  auto r = std::make_shared<HVNMoreSetting>();
  r->iconName = icon;
  r->itemName = L(titleKey);
  r->infoName = infoKey.empty() ? "" : L(infoKey);
  r->type = type;
  r->operationIndex = index;
  r->operationName = key;
  return r;
}

std::string formatText(const std::string& format, const std::string& arg) {
  size_t at = format.find("%@");
  if (at == std::string::npos) at = format.find("%d");
  if (at == std::string::npos) return format + arg;
  return format.substr(0, at) + arg + format.substr(at + 2);
}

void pushScreen(UIViewController& from, const std::string& name, const Json::Value& params, bool animated) {
  std::shared_ptr<UIViewController> vc;
  if (auto app = AppDelegate::shared()) vc = app->ui().makeScreen(name, params);
  if (!vc) vc = std::make_shared<ShellNamedScreen>(name, params);
  vc->hidesBottomBarWhenPushed = true;
  if (auto nav = from.navigationController()) nav->pushViewController(vc, animated);
}

}  // namespace bellset

void bellRestoreConfig(const BellConfigPtr& record, const std::string& number, const std::string& key) {
  if (!record || !record->loaded) return;
  Json::Value p = record->values;
  p[key] = Json::Int64(recordInt(record->values, key.c_str()));
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = number;
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kThirdService, kModifyConfigPath), kModifyConfigPath, p, [](const Json::Value&) {},
      [](const HVNetError&) {});
}

BellSettingPage::~BellSettingPage() {
  if (timer) timer->invalidate();
}

std::weak_ptr<BellSettingPage> BellSettingPage::weakPage() {
  return std::static_pointer_cast<BellSettingPage>(shared_from_this());
}

std::string BellSettingPage::deviceNumber() const { return deviceModel ? deviceModel->deviceGuid : ""; }

void BellSettingPage::takeReceiver() {
  BellSettingsFacade::shared()->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(
      std::static_pointer_cast<BellSettingPage>(shared_from_this())));
}

// Leaving or covered, the page gives up the role only while it holds it: a call's page pushed over it has taken the
// role as it loaded, before this page began to go under, and its bell's replies would go nowhere.
void BellSettingPage::dropReceiver() {
  auto facade = BellSettingsFacade::shared();
  if (coveredpage::inFront(*this))
    facade->setNbrNWTDDelegate({});
  else
    facade->dropNbrNWTDDelegate(coveredpage::holder(*this));
}

void BellSettingPage::hideAlert() {
  if (commonAlert) commonAlert->hide();
}

void BellSettingPage::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  auto table = tableView();
  table->separatorStyle = 0;
  table->setBackgroundColor(UIColor::whiteColor());
}

void BellSettingPage::viewWillAppear(bool animated) {
  BaseTableViewController::viewWillAppear(animated);
  takeReceiver();
  defaults().setBool(true, kHVSetting);
  defaults().synchronize();
}

void BellSettingPage::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  dropReceiver();
  hideAlert();
  abandonWrite();
  ProgressHUD::dismiss();
  defaults().setBool(false, kHVSetting);
  defaults().setBool(false, kShowAlarm);
  defaults().synchronize();
}

void BellSettingPage::turnNetWorkHelpTextChatCallBack(int, int code, const Json::Value& reply) {
  const Json::Value copy = reply;
  auto weak = weakPage();
  dispatch_async(dispatch_get_main_queue(), [weak, code, copy] {
    if (auto s = weak.lock()) s->handleReply(code, copy);
  });
}

void BellSettingPage::handleReply(int code, const Json::Value& reply) {
  // Replies of another operation leave the wait running: it ends with its own reply or the count-down.
  if (!pending_ || code != pending_->code) return;
  const Change c = *pending_;
  pending_.reset();
  destroyTimer();
  ProgressHUD::dismiss();
  if (resultOf(reply) == 1) {
    store(c);
    rebuildRows();
    changeApplied(c, false);
    return;
  }
  toastKey("error_streamCat");
  // The service already holds the new value: it gets the old one back, as the bell kept it.
  bellRestoreConfig(paramMuDic, deviceNumber(), c.key);
}

void BellSettingPage::startCountdown() {
  second = kCountdown;
  if (timer) timer->invalidate();
  auto weak = weakPage();
  timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->secondRun();
  });
  timer->setFireDate(tv::kDistantPastSeconds);
}

void BellSettingPage::secondRun() {
  if (second < 0) {
    destroyTimer();
    if (clearsReceiverOnTimeout()) {
      dropReceiver();
      pending_.reset();
      ++generation_;
    }
    ProgressHUD::dismiss();
  }
  --second;
}

void BellSettingPage::destroyTimer() {
  if (!timer) return;
  timer->setFireDate(tv::kDistantFutureSeconds);
  timer->invalidate();
  timer.reset();
}

void BellSettingPage::abandonWrite() {
  if (!timer && !pending_) return;
  destroyTimer();
  pending_.reset();
  ++generation_;
}

void BellSettingPage::store(const Change& c) {
  if (!paramMuDic) return;
  paramMuDic->values[c.key] = c.boolean ? Json::Value(c.value != 0) : Json::Value(c.value);
}

void BellSettingPage::writeSetting(const Change& c) {
  // Before the record arrives the page holds an empty one, which would overwrite the service's.
  if (!paramMuDic || !paramMuDic->loaded) return toastKey("holdon_please");
  takeReceiver();
  startCountdown();
  ProgressHUD::show(L("Operation_setting"), false);
  cParaMuDic = paramMuDic->values;
  cParaMuDic[c.key] = c.value;
  cParaMuDic["sid"] = AccountSessionStore::userSession();
  cParaMuDic["deviceGuid"] = deviceNumber();
  pending_ = c;
  const uint64_t gen = ++generation_;
  auto weak = weakPage();
  BellConfigPtr record = paramMuDic;
  const std::string number = deviceNumber();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kThirdService, kModifyConfigPath), kModifyConfigPath, cParaMuDic,
      [weak, gen, c, record, number](const Json::Value&) {
        auto s = weak.lock();
        if (s && s->generation_ == gen) return s->webWritten(gen, c);
        // The page stopped waiting before the service answered: the record takes only what the bell holds too.
        if (!connected()) {
          record->values[c.key] = c.boolean ? Json::Value(c.value != 0) : Json::Value(c.value);
        } else {
          bellRestoreConfig(record, number, c.key);
        }
      },
      [weak, gen](const HVNetError&) {
        if (auto s = weak.lock()) s->webFailed(gen);
      });
}

void BellSettingPage::webWritten(uint64_t, const Change& c) {
  if (connected()) {
    auto facade = BellSettingsFacade::shared();
    dispatch_async(dispatch_get_global_queue(0, 0),
                   [facade, c] { facade->QLKSendOperation(c.channel, c.code, c.value); });
    return;
  }
  destroyTimer();
  toastKey("bell_outLion_effect");
  store(c);
  pending_.reset();
  rebuildRows();
  ProgressHUD::dismiss();
  changeApplied(c, true);
}

void BellSettingPage::webFailed(uint64_t gen) {
  if (gen != generation_) return;
  destroyTimer();
  pending_.reset();
  ProgressHUD::dismiss();
  toastKey("error_streamCat");
}

double BellSettingPage::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return unit() * 136; }

std::shared_ptr<UIView> BellSettingPage::tableViewViewForHeaderInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, 0, 0));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}

std::shared_ptr<UIView> BellSettingPage::tableViewViewForFooterInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, 0, 0));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}

std::shared_ptr<HVAlarmSettingCell> BellSettingPage::rowCell(UITableView& table, const HVNMoreSetting& row,
                                                             NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVAlarmSettingCell>(
      table.dequeueReusableCellWithIdentifier(HVAlarmSettingCell::kReuseIdentifier));
  if (!cell) {
    cell = std::make_shared<HVAlarmSettingCell>();
    cell->checkBtnDelegate =
        std::static_pointer_cast<CheckButtonDelegate>(std::static_pointer_cast<BellSettingPage>(shared_from_this()));
  }
  cell->indexPath = path;  // before the build: the switch reports its row from it
  const double w = view()->bounds().size.width, h = unit() * 136, u = unit();
  cell->initContentCells(row, h, w);
  cell->labelInfo->setLineBreakMode(NSLineBreakByWordWrapping);  // explanations break between words
  if (row.type == 2 || row.type == 3) {
    cell->setValueText(row.detailText);
  } else if (cell->switchBtn) {
    // The explanation wraps in the room left of the switch; title and explanation centred as one block.
    const double textWidth = std::max(10.0, cell->switchBtn->frame().origin.x - 80 * u);
    const CGSize t = cell->labelTitle->sizeThatFits(CGSizeMake(textWidth, 100));
    const CGSize i = row.infoName.empty() ? CGSize{0, 0} : cell->labelInfo->sizeThatFits(CGSizeMake(textWidth, 1000));
    const double gap = i.height > 0 ? 10 * u : 0;
    const double top = (h - t.height - i.height - gap) / 2;
    cell->labelTitle->setFrame(CGRectMake(40 * u, top, std::min(t.width, textWidth), t.height));
    cell->labelInfo->setFrame(CGRectMake(40 * u, top + t.height + gap, textWidth, i.height));
  }
  return cell;
}

std::shared_ptr<UITableViewCell> BellSettingPage::listCell(UITableView& table,
                                                           const std::vector<HVNMoreSettingPtr>& rows, NSIndexPath path,
                                                           bool lined) {
  if (path.row < 0 || path.row >= long(rows.size())) return std::make_shared<UITableViewCell>();
  auto cell = rowCell(table, *rows[size_t(path.row)], path);
  cell->HeadlineImageView->setHidden(!lined || path.row != 0);
  if (lined) cell->BlineImageView->setHidden(false);
  return cell;
}
