#include "app/web/HVMyHelpViewController.h"

#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/web/OutsidePackages.h"
#include "app/web/WebPageParts.h"
#include "app/web/WebServices.h"
#include "platform/foundation/user_defaults.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
}  // namespace

std::shared_ptr<HVMyHelpViewController> HVMyHelpViewController::me() {
  return std::static_pointer_cast<HVMyHelpViewController>(shared_from_this());
}

std::string HVMyHelpViewController::helpAddress(const std::string& help, const std::string& lan) {
  std::string a = help;
  for (size_t at = a.find("http:"); at != std::string::npos; at = a.find("http:", at + 6)) a.replace(at, 5, "https:");
  const char* sep = help.find('?') == std::string::npos ? "?" : "&";
  return a + sep + "plat=iOS&lan=" + lan;
}

void HVMyHelpViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(web::L("my_help"));
  setNavigationBar();
  creatWebView();
  creatNoWanView();

  auto& s = web::Services::shared();
  sdkToken = std::to_string(s.random32 ? s.random32() : 0u);
  web::chat::Customer customer;
  customer.sdkToken = sdkToken;
  const std::string nick = web::userColumn("nickName"), phone = web::userColumn("phone"),
                    mail = web::userColumn("mail");
  customer.nickName = !nick.empty() ? nick : !phone.empty() ? phone : mail;
  customer.email = mail;
  customer.cellphone = phone;
  customer.description = "赫岚智慧家庭_iOS用户";
  auto& chat = web::chat::Client::shared();
  chat.updateCustomer(customer);
  const auto& w = web::settings();
  chat.initWithOrganization({w.chatDomain, w.chatAppKey, w.chatAppId}, customer);
  if (defaults().stringForKey(web::kLanguages) == "en") {
    chat.sharedConfiguration().languageType = 1;
    chat.pushChat(web::chat::Client::defaultStyle(), &chat.sharedConfiguration(), me());
  }
}

void HVMyHelpViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  ProgressHUD::dismiss();
}

void HVMyHelpViewController::setNavigationBar() {
  auto self = me();
  auto left = std::make_shared<UIButton>(CGRectMake(0, 0, 25, 25));
  left->setBackgroundImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  left->setAccessibilityIdentifier("back");
  left->addTarget(self, &HVMyHelpViewController::back, UIControlEventTouchUpInside);
  auto right = std::make_shared<UIButton>(CGRectMake(0, 0, 35, 35));
  right->setImage(UIImage::imageNamed("icon_help_online_new"), UIControlStateNormal);
  right->setAccessibilityIdentifier("onlineService");
  right->addTarget(self, &HVMyHelpViewController::onlineService, UIControlEventTouchUpInside);
  auto space = [] {
    auto s = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
    s->width = -5;
    return s;
  };
  navigationItem().leftBarButtonItems = {space(), UIBarButtonItem::itemWithCustomView(left)};
  navigationItem().rightBarButtonItems = {space(), UIBarButtonItem::itemWithCustomView(right)};
}

void HVMyHelpViewController::creatWebView() {
  const CGSize size = view()->bounds().size;
  wkwebView = std::make_shared<WKWebView>(CGRectMake(0, 0, size.width, size.height - 64));
  wkwebView->navigationDelegate = me();
  view()->addSubview(wkwebView);
  wkwebView->loadRequest(NSURLRequest(helpAddress(defaults().stringForKey(web::kHelp), web::L("lan"))));
}

void HVMyHelpViewController::creatNoWanView() {
  noNetView = web::makeNoNetView(view()->bounds().size);
  view()->addSubview(noNetView);
}

void HVMyHelpViewController::onlineService() {
  QLKAlertHelper::shareAlertHelper().alertShowToastOnWindow();
  auto& chat = web::chat::Client::shared();
  auto& style = chat.sharedCustomStyle();
  const auto ink = web::rgb(50, 54, 58);
  style.titleColor = style.backButtonColor = style.transferButtonColor = style.recordViewColor = ink;
  style.navigationColor = UIColor::whiteColor();
  chat.sharedConfiguration().style = style;
  chat.sharedConfiguration().hasStyle = true;
  chat.pushChat(style, nullptr, me(), [] { QLKAlertHelper::shareAlertHelper().alertHidenToastOnWindow(); });
}

void HVMyHelpViewController::back() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVMyHelpViewController::didStartProvisionalNavigation(WKWebView&) { ProgressHUD::show(""); }

void HVMyHelpViewController::didFinishNavigation(WKWebView&) { ProgressHUD::dismiss(); }

void HVMyHelpViewController::didFailProvisionalNavigation(WKWebView&, const NSError&) {
  if (noNetView) noNetView->setHidden(false);
  ProgressHUD::dismiss();
  web::toastKey("NETQORK_ERROR_PLEASE_MEAKSURE");
}
