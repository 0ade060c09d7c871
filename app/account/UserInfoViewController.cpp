#include "app/account/UserInfoViewController.h"

#include "BizAccSDK/AccountSessionStore.h"
#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/account/HVUserOperationCell.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/alert.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }
std::string column(const std::string& key) {
  return HVDatabaseHelper::sqliteEngine().queryRecords(key, defaults().stringForKey(acc::kUser)).value_or("");
}
std::shared_ptr<UserOperationModel> row(const std::string& key, const std::string& value, bool hasValue,
                                        const std::string& type) {
  auto m = std::make_shared<UserOperationModel>();
  m->itemName = T(key) + (hasValue ? ":" + value : "");
  m->type = type;
  return m;
}
}  // namespace

std::shared_ptr<UserInfoViewController> UserInfoViewController::self() {
  return std::static_pointer_cast<UserInfoViewController>(shared_from_this());
}

UserInfoViewController::~UserInfoViewController() {
  if (quitObserver_) NSNotificationCenter::defaultCenter().removeObserver(quitObserver_);
}

std::string UserInfoViewController::maskedMail(const std::string& mail) {
  if (acc::length16(mail) <= 16) return mail;
  const std::string head = acc::prefix16(mail, 7);
  const std::string tail = mail.substr(acc::prefix16(mail, acc::length16(mail) - 7).size());
  return head + "***" + tail;
}

void UserInfoViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(T("userCenter"));
  userName = column("nickName");
  imagePath = column("headImagePath");
  loadUI();
  view()->setBackgroundColor(UIColor::whiteColor());
  std::weak_ptr<UserInfoViewController> weak = self();
  quitObserver_ = NSNotificationCenter::defaultCenter().addObserverForName("quitSure", NotificationObject(),
                                                                           [weak](const NSNotification&) {
                                                                             if (auto me = weak.lock()) me->quit();
                                                                           });
}

void UserInfoViewController::loadUI() {
  const double u = acc::unit();
  auto v = view();
  const double W = v->bounds().size.width, H = v->bounds().size.height;
  const double buttonH = 80 * u;
  logoutBtn = std::make_shared<UIButton>(CGRectMake(60 * u, H - buttonH - 60 * u, W - 120 * u, buttonH));
  logoutBtn->setTitle(T("logout"), UIControlStateNormal);
  logoutBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  logoutBtn->setBackgroundImage(QLRegularUtils::imageWithColor(acc::rgb(255, 95, 95)), UIControlStateNormal);
  logoutBtn->setBackgroundImage(QLRegularUtils::imageWithColor(acc::rgb(229, 87, 87)), UIControlStateHighlighted);
  logoutBtn->layer()->cornerRadius = buttonH / 2;
  logoutBtn->setClipsToBounds(true);
  logoutBtn->addTarget(self(), &UserInfoViewController::nextClick, UIControlEventTouchUpInside);
  logoutBtn->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleWidth);

  tableView = std::make_shared<UITableView>(CGRectMake(0, 0, W, H - buttonH - 90 * u), UITableViewStylePlain);
  tableView->separatorStyle = 0;
  tableView->setAutoresizingMask(UIViewAutoresizingFlexibleHeight | UIViewAutoresizingFlexibleWidth);
  tableView->dataSource = self();
  tableView->delegate = self();
  auto header = std::make_shared<UIView>(CGRectMake(0, 0, W, 160 * u));
  auto label = std::make_shared<UILabel>(CGRectZero);
  label->setText(T("personal_headImage_function"));
  label->setFont(UIFont::systemFontOfSize(14));
  label->setTextColor(acc::rgb(50, 54, 58));
  label->sizeToFit();
  const CGRect lf = label->frame();
  label->setFrame(CGRectMake(40 * u, (160 * u - lf.size.height) / 2, lf.size.width, lf.size.height));
  header->addSubview(label);
  auto arrow = std::make_shared<UIImageView>(CGRectMake(W - 40 * u - 16 * u, (160 * u - 28 * u) / 2, 16 * u, 28 * u));
  arrow->setImage(UIImage::imageNamed("device_group_cell_indicator"));
  header->addSubview(arrow);
  const double side = 100 * u;
  headImageView =
      std::make_shared<UIImageView>(CGRectMake(arrow->frame().origin.x - 20 * u - side, 30 * u, side, side));
  headImageView->layer()->cornerRadius = side / 2;
  headImageView->setClipsToBounds(true);
  header->addSubview(headImageView);
  auto line = std::make_shared<UIView>(CGRectMake(0, 160 * u - 0.5, W, 0.5));
  line->setBackgroundColor(acc::rgb(236, 238, 240));
  header->addSubview(line);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->numberOfTapsRequired = 1;
  tap->numberOfTouchesRequired = 1;
  tap->addTarget(self(), &UserInfoViewController::userClick);
  header->addGestureRecognizer(tap);
  header->setAccessibilityIdentifier("headImage");
  headerView = header;
  tableView->setTableHeaderView(header);
  v->addSubview(tableView);
  v->addSubview(logoutBtn);
  setUserPhoto();
}

void UserInfoViewController::setUserPhoto() {
  const double side = headImageView->frame().size.width;
  auto photo = imagePath.empty() ? nullptr : UIImage::imageWithContentsOfFile(imagePath);
  headImageView->setImage(photo ? HVUserOperationCell::imageResize(photo, CGSizeMake(side, side))
                                : UIImage::imageNamed("icon-center-headImage"));
}

void UserInfoViewController::userClick() {
  auto sheet =
      UIAlertController::alertControllerWithTitle(T("pleaseSelectPhoto"), "", UIAlertControllerStyleActionSheet);
  std::weak_ptr<UserInfoViewController> weak = self();
  sheet->addAction(UIAlertAction::actionWithTitle(T("cancel"), UIAlertActionStyleCancel, nullptr));
  sheet->addAction(UIAlertAction::actionWithTitle(T("camera"), UIAlertActionStyleDefault, [weak](const auto&) {
    if (auto me = weak.lock()) me->takePhoto();
  }));
  sheet->addAction(UIAlertAction::actionWithTitle(T("photoGallery"), UIAlertActionStyleDefault, [weak](const auto&) {
    if (auto me = weak.lock()) me->LocalPhoto();
  }));
  sheet->view()->setTintColor(acc::rgb(106, 194, 161));
  presentViewController(sheet, true);
}

void UserInfoViewController::takePhoto() {
  const auto status = AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo);
  if (status == PHAuthorizationStatusRestricted || status == PHAuthorizationStatusDenied) {
    QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(T("Tip"), T("openCamera"), T("nextTime"), T("goSoon"));
    return;
  }
  if (!UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera)) {
    acc::Services::shared().toast(T("cameraError"));
    return;
  }
  auto picker = std::make_shared<UIImagePickerController>();
  picker->setSourceType(UIImagePickerControllerSourceTypeCamera);
  picker->allowsEditing = true;
  picker->delegate = std::static_pointer_cast<UIImagePickerControllerDelegate>(self());
  presentViewController(picker, true);
}

void UserInfoViewController::LocalPhoto() {
  auto picker = std::make_shared<UIImagePickerController>();
  picker->setSourceType(UIImagePickerControllerSourceTypePhotoLibrary);
  picker->allowsEditing = true;
  picker->delegate = std::static_pointer_cast<UIImagePickerControllerDelegate>(self());
  picker->navigationBar()->setTintColor(acc::rgb(140, 144, 148));
  presentViewController(picker, true);
}

bool UserInfoViewController::imagePickerControllerDidFinishPickingImageEditingInfo(
    UIImagePickerController& picker, const std::shared_ptr<UIImage>& image, const UIImagePickerInfo&) {
  if (image && !imagePath.empty()) {
    std::vector<uint8_t> bytes = UIImagePNGRepresentation(image);
    if (bytes.empty()) bytes = UIImageJPEGRepresentation(image, 1.0);
    if (!bytes.empty()) NSFileManager::defaultManager().createFileAtPath(imagePath, bytes);
  }
  picker.dismissViewControllerAnimated(true);
  NSNotificationCenter::defaultCenter().postNotificationName(acc::kChangeHeadIcon);
  setUserPhoto();
  if (tableView) tableView->reloadData();
  return true;
}

void UserInfoViewController::buildRows() {
  const std::string user = defaults().stringForKey(acc::kUser);
  const std::string phone = column("phone"), mail = column("mail");
  rows_.clear();
  const bool isMail = QLRegularUtils::isValidateEmail(user);
  mobileAccount_ = !isMail && QLRegularUtils::isValidateMobile(user, false);
  if (mobileAccount_) {
    rows_.push_back(row("userInfo_account", phone, true, "0"));
    rows_.push_back(row("changeNickname", userName, true, "1"));
    rows_.push_back(row("changePwd", "", false, mail.empty() ? "2" : "1"));
    rows_.push_back(row("bindingEmail", maskedMail(mail), !mail.empty(), mail.empty() ? "1" : "0"));
  } else if (isMail) {
    rows_.push_back(row("userInfo_account", user, true, "0"));
    rows_.push_back(row("changeNickname", userName, true, "1"));
    rows_.push_back(row("changePwd", "", false, "2"));
    rows_.push_back(row("bindingPhone", phone, !phone.empty(), "1"));
  } else {
    rows_.push_back(row("userInfo_account", phone.empty() ? user : phone, true, "0"));
    rows_.push_back(row("changeNickname", userName, true, "1"));
    rows_.push_back(row("changePwd", "", false, !phone.empty() && !mail.empty() ? "1" : "2"));
    rows_.push_back(row("bindingPhone", phone, !phone.empty(), "1"));
    rows_.push_back(
        row("bindingEmail", phone.empty() ? mail : maskedMail(mail), !mail.empty(), mail.empty() ? "1" : "0"));
  }
  built_ = true;
}

const std::vector<std::shared_ptr<UserOperationModel>>& UserInfoViewController::arrayList() {
  if (!built_) buildRows();
  return rows_;
}

long UserInfoViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return long(arrayList().size()); }

double UserInfoViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return 112 * acc::unit(); }

std::shared_ptr<UITableViewCell> UserInfoViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                        NSIndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<HVUserOperationCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<HVUserOperationCell>(UITableViewCellStyleDefault, "cellIndentifiy");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  const auto& rows = arrayList();
  if (indexPath.row >= 0 && size_t(indexPath.row) < rows.size())
    cell->initContentCells(*rows[size_t(indexPath.row)], table.frame().size.width, 112 * acc::unit());
  return cell;
}

void UserInfoViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
  if (indexPath.section == 0) didSelectRowInSectionContent(indexPath.row);
}

void UserInfoViewController::didSelectRowInSectionContent(long index) {
  const auto& rows = arrayList();
  if (index <= 0 || size_t(index) >= rows.size()) return;
  if (index >= 3 && rows[size_t(index)]->type == "0") return;
  if (!defaults().boolForKey(acc::kNetCon)) {
    acc::Services::shared().toast(T("NETQORK_ERROR_PLEASE_MEAKSURE"));
    return;
  }
  auto nav = navigationController();
  if (!nav) return;
  if (index == 1) return changeName();
  if (index == 2) {
    nav->pushViewController(acc::Services::shared().makeScreen("HVChangePassWordViewController", Json::Value()), true);
    return;
  }
  if (index == 3) return mobileAccount_ ? bindEmail() : bindPhone();
  if (index == 4) bindEmail();
}

void UserInfoViewController::changeName() {
  Json::Value p(Json::objectValue);
  p["nickName"] = userName;
  auto vc = acc::Services::shared().makeScreen("HVChangeNicknameViewController", p);
  acc::Services::shared().setNicknameDelegate(vc, self());
  if (auto nav = navigationController()) nav->pushViewController(vc, true);
}

void UserInfoViewController::bindPhone() {
  if (!column("phone").empty()) {
    ProgressHUD::showSuccess(T("already_bind_phone"));
    return;
  }
  Json::Value p(Json::objectValue);
  p["isBindingPhone"] = true;
  if (auto nav = navigationController())
    nav->pushViewController(acc::Services::shared().makeScreen("HVBindNewViewController", p), true);
}

void UserInfoViewController::bindEmail() {
  if (!column("mail").empty()) {
    ProgressHUD::showSuccess(T("already_bind_email"));
    return;
  }
  Json::Value p(Json::objectValue);
  p["isBindingPhone"] = false;
  if (auto nav = navigationController())
    nav->pushViewController(acc::Services::shared().makeScreen("HVBindNewViewController", p), true);
}

void UserInfoViewController::changNickname(const std::string& nickname) {
  userName = nickname;
  built_ = false;
  tableView->reloadData();
}

void UserInfoViewController::nextClick() {
  Json::Value p(Json::objectValue);
  p["userName"] = defaults().stringForKey(acc::kUser);
  acc::Services::shared().track("loginOut", p);
  quit();
}

void UserInfoViewController::quit() {
  auto& s = acc::Services::shared();
  ProgressHUD::show("");
  if (s.logout() != 0) {
    ProgressHUD::dismiss();
    s.toast(T("cancelFaild"));
    return;
  }
  const std::string user = defaults().stringForKey(acc::kUser);
  auto& web = HVAFNetWorkingHelp::sharedAFNetWorking();
  if (!s.storefrontClientId.empty() && !s.storefrontClientSecret.empty()) {
    // HTTPS, and the secret in the form body only, never in the address.
    const std::string url = "https://" + s.ownPageHost + "/youzan/logout";
    Json::Value params(Json::objectValue);
    params["client_id"] = s.storefrontClientId;
    params["client_secret"] = s.storefrontClientSecret;
    params["open_user_id"] = column("userId");
    web.postFormWithUrl(
        url, url, params, [](const Json::Value&) {}, [](const HVNetError&) {});
  }
  s.storefrontLogout();
  defaults().setBool(false, acc::kUserLoginStatus);
  defaults().setObject(user, acc::kLoginUser);
  defaults().synchronize();
  NSNotificationCenter::defaultCenter().postNotificationName(acc::kClear);
  Json::Value params(Json::objectValue);
  params["sid"] = AccountSessionStore::userSession();
  const std::string path = "/accountManage/accountLogout.do";
  // The session id stays out of the command label: the in-flight table names requests by path only.
  web.requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(acc::kAccountService, path), path, params,
      [](const Json::Value&) { ProgressHUD::dismiss(); }, [](const HVNetError&) { ProgressHUD::dismiss(); });
  s.showLoginRoot();
  NSNotificationCenter::defaultCenter().postNotificationName(acc::kSetUser);
}
