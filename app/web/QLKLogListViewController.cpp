#include "app/web/QLKLogListViewController.h"

#include <algorithm>

#include "app/uikit/HVShareSDKHandler.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKControlFactory.h"
#include "app/uikit/QLKSystemUtility.h"
#include "app/web/QLKIPAddresses.h"
#include "app/web/WebServices.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/screen.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string documentsPath(const std::string& relative) {
  return QLKSystemUtility::shareSystemUtilityInstance().getDocumentpathAtFileName(relative);
}
// The switches' settings by row.
const char* switchKey(long row) {
  switch (row) {
    case QLKLogListViewController::kDebugRow:
      return web::kLogDebug;
    case QLKLogListViewController::kAdPushTestRow:
      return web::kAdPushTest;
    case QLKLogListViewController::kPermissionRow:
      return web::kPermission;
    case QLKLogListViewController::kVideoAESRow:
      return web::kVideoAES;
    default:
      return nullptr;
  }
}
std::shared_ptr<UITableViewCell> plainCell(UITableView& table) {
  auto cell = table.dequeueReusableCellWithIdentifier("Cell");
  if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "Cell");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(cell->contentView()->subviews()))
    if (v != cell->textLabel()) v->removeFromSuperview();
  return cell;
}
}  // namespace

// --- Log list -----------------------------------------------------------------------------------------------------

const std::vector<std::string>& QLKLogListViewController::entries() {
  static const std::vector<std::string> list = {
      "applog.md",   "DeviceManagerLog.md", "pushLOG",       "AccountLOGPath.md", "accountServiceConfig.md",
      "NimbrelLOG",  "NimbrelLOG/dl.log",   "CatchCrash.md", "nbrnumber.md",      "isDebug",
      "deviceInfor", "onAdPushTest",        "onPermission",  "VideoAES"};
  return list;
}

std::shared_ptr<QLKLogListViewController> QLKLogListViewController::me() {
  return std::static_pointer_cast<QLKLogListViewController>(shared_from_this());
}

void QLKLogListViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  setTitle(web::L("QLKLog_Title"));
  maLogList = entries();
}

void QLKLogListViewController::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  if (infoAlert && infoAlert->isOnShowing()) infoAlert->hide();
}

long QLKLogListViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return long(maLogList.size()); }

std::shared_ptr<UITableViewCell> QLKLogListViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                          NSIndexPath indexPath) {
  auto cell = plainCell(table);
  const size_t row = size_t(std::max(0L, indexPath.row));
  cell->textLabel()->setText(row < maLogList.size() ? web::L(maLogList[row]) : "");
  if (const char* key = switchKey(indexPath.row)) {
    const double W = UIScreen::mainScreen().bounds().size.width;
    auto button = QLKControlFactory::creatButtonWithImages(CGRectMake(W - 60, 2.5, 45, 45), "", nullptr, indexPath.row,
                                                           UIImage::imageNamed("no_select_Icon"),
                                                           UIImage::imageNamed("select_Icon"), UIControlStateSelected);
    button->addTarget(me(), &QLKLogListViewController::btnClicked, UIControlEventTouchUpInside);
    button->setSelected(defaults().boolForKey(key));
    button->setAccessibilityIdentifier(std::string("btnClicked:") + key);
    cell->contentView()->addSubview(button);
  }
  return cell;
}

void QLKLogListViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
  const long row = indexPath.row;
  if (switchKey(row) || row < 0 || size_t(row) >= maLogList.size()) return;
  if (row == kDeviceInfoRow) {
    setAlertView(defaults().stringForKey(web::kUserToken));
    return;
  }
  const std::string& entry = maLogList[size_t(row)];
  std::shared_ptr<UIViewController> page;
  if (isFileEntry(entry)) {
    auto show = std::make_shared<QLKLogShowViewController>();
    show->strLogPath = entry;
    page = show;
  } else {
    auto folder = std::make_shared<QLKLogFolderListViewController>();
    folder->strLogPath = entry;
    page = folder;
  }
  page->setTitle(web::L(entry));
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void QLKLogListViewController::btnClicked(const std::shared_ptr<UIButton>& button) {
  button->setSelected(!button->isSelected());
  const bool on = button->isSelected();
  auto& d = defaults();
  switch (button->tag()) {
    case kDebugRow:
      d.setBool(on, web::kLogDebug);
      break;
    case kAdPushTestRow: {
      d.setBool(on, web::kAdPushTest);
      d.synchronize();
      auto& s = web::Services::shared();
      if (s.initAccountSDK) s.initAccountSDK();
      if (s.autoLogin) s.autoLogin();
      return;
    }
    case kPermissionRow:
      d.setBool(on, web::kPermission);
      break;
    default:
      d.setBool(on, web::kVideoAES);
      break;
  }
}

void QLKLogListViewController::setAlertView(const std::string& token) {
  // The public address comes from an outside service: asked off the main thread with a short time-out, and
  // the alert shows when both answers are back.
  std::weak_ptr<QLKLogListViewController> weak = me();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, token] {
    const std::string address = QLKIPAddresses::getIPAddress(true);
    dispatch_async(dispatch_get_main_queue(), [weak, token, address] {
      if (!weak.lock()) return;
      QLKIPAddresses::getPublicIPAddress([weak, token, address](const std::optional<std::string>& publicAddress) {
        auto s = weak.lock();
        if (!s || !s->isViewLoaded() || !s->view()->window()) return;
        s->showDeviceInformation(token, address, publicAddress.value_or(""));
      });
    });
  });
}

void QLKLogListViewController::showDeviceInformation(const std::string& token, const std::string& address,
                                                     const std::string& publicAddress) {
  auto container = std::make_shared<UIView>(CGRectMake(0, 0, 280, 240));
  auto text = std::make_shared<UITextView>(CGRectMake(10, 10, 260, 220));
  text->setTextColor(UIColor::blackColor());
  text->setFont(UIFont::systemFontOfSize(14));
  text->setBackgroundColor(UIColor::whiteColor());
  text->editable = false;
  text->scrollEnabled = true;
  text->setText(web::fillFormat(web::L("getDeviceInfor"), {token, address, publicAddress}));
  container->addSubview(text);
  if (infoAlert) infoAlert->hide();
  infoAlert = QLAlertView::initWithCustomStyle(4, "", container, me(), "", web::L("cancel"));
  infoAlert->setTag(101);
  infoAlert->show();
}

void QLKLogListViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long, const std::string&, int,
                                                             const std::string&, int) {
  alert.hide();
  alert.removeFromSuperview();
}

// --- Folder page --------------------------------------------------------------------------------------------------

void QLKLogFolderListViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  logFolderArr.clear();
  getfolderPath();
}

void QLKLogFolderListViewController::getfolderPath() {
  const std::string folder = documentsPath(strLogPath);
  bool isDir = false;
  logFolderArr.clear();
  if (folder.empty() || !NSFileManager::defaultManager().fileExistsAtPath(folder, &isDir) || !isDir) return;
  std::error_code ignored;
  logFolderArr = NSFileManager::defaultManager().subpathsOfDirectoryAtPath(folder, &ignored);
}

void QLKLogFolderListViewController::relodFolderView() {
  getfolderPath();
  tableView()->reloadData();
}

long QLKLogFolderListViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  return long(logFolderArr.size());
}

std::shared_ptr<UITableViewCell> QLKLogFolderListViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                                NSIndexPath indexPath) {
  auto cell = plainCell(table);
  const size_t row = size_t(std::max(0L, indexPath.row));
  cell->textLabel()->setText(row < logFolderArr.size() ? logFolderArr[row] : "");
  return cell;
}

void QLKLogFolderListViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
  if (indexPath.row < 0 || size_t(indexPath.row) >= logFolderArr.size()) return;
  const std::string& sub = logFolderArr[size_t(indexPath.row)];
  auto show = std::make_shared<QLKLogShowViewController>();
  show->strLogPath = strLogPath + "/" + sub;
  show->setTitle(sub);
  show->delegate = std::static_pointer_cast<QLKLogFolderListViewController>(shared_from_this());
  if (auto nav = navigationController()) nav->pushViewController(show, true);
}

// --- Show page ----------------------------------------------------------------------------------------------------

std::shared_ptr<QLKLogShowViewController> QLKLogShowViewController::me() {
  return std::static_pointer_cast<QLKLogShowViewController>(shared_from_this());
}

void QLKLogShowViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // Each title in the phone's language, the button as wide as its title needs (at least 25 points).
  auto button = [&](const std::string& title, void (QLKLogShowViewController::*action)()) {
    auto b = std::make_shared<UIButton>(CGRectMake(0, 0, 25, 25));
    b->setTitle(title, UIControlStateNormal);
    b->setTitleColor(UIColor::grayColor(), UIControlStateNormal);
    b->sizeToFit();
    b->setFrame(CGRectMake(0, 0, std::max(25.0, b->frame().size.width + 8), 25));
    b->addTarget(me(), action, UIControlEventTouchUpInside);
    return b;
  };
  shareButton = button(web::L("log_share"), &QLKLogShowViewController::sendLog);
  clearButton = button(web::L("log_clear"), &QLKLogShowViewController::clear);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(shareButton),
                                          UIBarButtonItem::itemWithCustomView(clearButton)};
  const CGSize size = view()->bounds().size;
  textView = std::make_shared<UITextView>(CGRectMake(0, 0, size.width, size.height - 64));
  textView->setTextColor(UIColor::blackColor());
  textView->setFont(UIFont::systemFontOfSize(14));
  textView->setBackgroundColor(UIColor::whiteColor());
  textView->editable = false;
  textView->scrollEnabled = true;
  textView->setText(textWithLog());
  view()->addSubview(textView);
}

std::string QLKLogShowViewController::textOfBytes(std::string bytes) {
  bool utf8 = true;
  for (size_t i = 0; i < bytes.size() && utf8;) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
    if (n == 4 || (n > 0 && i + n >= bytes.size())) {
      utf8 = false;
      break;
    }
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 2) utf8 = false;
    i += n + 1;
  }
  if (utf8) return bytes;  // moved out, not copied
  // Byte by byte, as the platform's ASCII decoding reads bytes above 127 (one character each).
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string QLKLogShowViewController::textWithLog() {
  const std::string path = documentsPath(strLogPath);
  if (path.empty()) return "";
  return textOfBytes(tv::readFile(path).value_or(""));
}

void QLKLogShowViewController::clear() {
  const std::string path = documentsPath(strLogPath);
  std::error_code error;
  const bool removed = !path.empty() && NSFileManager::defaultManager().removeItemAtPath(path, &error);
  // A file that was not there, or could not be deleted, is said so.
  QLKAlertHelper::shareAlertHelper().alertWithMessage(web::L(removed ? "QLKLog_clear" : "QLKLog_clear_failed"));
  if (auto d = delegate.lock()) d->relodFolderView();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void QLKLogShowViewController::sendLog() { HVShareSDKHandler::shareFile(documentsPath(strLogPath), me()); }

bool QLKLogShowViewController::canPerformAction(const std::string& action) const {
  for (const char* no : {"paste:", "cut:", "copy:", "delete:"})
    if (action == no) return false;
  for (const char* yes : {"select:", "selectAll:", "share"})
    if (action == yes) return true;
  return false;
}

long long QLKLogShowViewController::fileSizeAtPath(const std::string& path) {
  const Json::Value attrs = NSFileManager::defaultManager().attributesOfItemAtPath(path);
  return safe::integer<int64_t>(attrs, NSFileSize, 0, std::numeric_limits<int64_t>::max()).value_or(0);
}

void DemoTestViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::orangeColor());
}
