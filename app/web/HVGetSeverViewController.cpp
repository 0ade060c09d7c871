#include "app/web/HVGetSeverViewController.h"

#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "app/web/WebServices.h"
#include "platform/base/crypto.h"
#include "platform/foundation/dispatch.h"
#include "platform/uikit/screen.h"

namespace {
bool isIPadOrSmall() { return UIDevice::currentDevice().model() == "iPad" || web::pixelMode(640, 960); }
}  // namespace

// --- Result cell --------------------------------------------------------------------------------------------------

void webTableViewCell::initCenterCell() {
  if (nameLable) return;
  const double w = bounds().size.width;
  for (auto* slot : {&nameLable, &severLable, &statusLabel}) {
    *slot = std::make_shared<UILabel>(CGRectMake(15, 5, w - 30, 20));
    (*slot)->setTextColor(web::rgb(81, 88, 87));
    contentView()->addSubview(*slot);
  }
}

void webTableViewCell::updateInfo(const Json::Value& row, double w) {
  initCenterCell();
  const std::pair<std::shared_ptr<UILabel>*, std::string> lines[] = {
      {&nameLable, "姓名:" + web::textValue(web::member(row, "contact"))},
      {&severLable, "服务:" + web::textValue(web::member(row, "serviceName"))},
      {&statusLabel, "状态:" + web::textValue(web::member(row, "status"))}};
  double y = 5;
  for (const auto& [label, text] : lines) {
    (*label)->setText(text);
    (*label)->adjustsFontSizeToFitWidth = true;
    (*label)->setFrame(CGRectMake(15, y, w - 30, 20));
    y += 25;
  }
}

// --- Page ---------------------------------------------------------------------------------------------------------

std::shared_ptr<HVGetSeverViewController> HVGetSeverViewController::me() {
  return std::static_pointer_cast<HVGetSeverViewController>(shared_from_this());
}

HVGetSeverViewController::~HVGetSeverViewController() {
  if (_timer) _timer->invalidate();
}

void HVGetSeverViewController::layoutDidLoaded(UIViewController&) { lodeUI(); }

void HVGetSeverViewController::lodeUI() {
  view()->setBackgroundColor(web::rgb(249, 249, 249));
  setTitle("查询服务器状态");
  setUI();
  // The timer holds the page weakly, so it ends with the page.
  std::weak_ptr<HVGetSeverViewController> weak = me();
  _timer = NSTimer::scheduledTimerWithTimeInterval(1, true, [weak](const std::shared_ptr<NSTimer>& t) {
    if (auto s = weak.lock())
      s->secondCount();
    else
      t->invalidate();
  });
  pauseTimer();
}

void HVGetSeverViewController::pauseTimer() {
  if (_timer) _timer->setFireDate(tv::kDistantFutureSeconds);
}

void HVGetSeverViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void HVGetSeverViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (needHiddenNav)
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void HVGetSeverViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  // Off its stack the page is gone for good: its countdown ends.
  if (!navigationController() && _timer) _timer->invalidate();
}

void HVGetSeverViewController::setUI() {
  const CGSize size = view()->bounds().size;
  const double W = size.width, H = size.height;
  auto self = me();
  backScrollview = std::make_shared<UIScrollView>(CGRectMake(0, 0, W, H));
  backScrollview->pagingEnabled = false;
  backScrollview->showsHorizontalScrollIndicator = false;
  backScrollview->setContentSize(CGSizeMake(W, H + (isIPadOrSmall() ? 100 : 20)));
  view()->addSubview(backScrollview);
  auto band = std::make_shared<UIView>(CGRectMake(0, 24, W, 192));
  band->setBackgroundColor(UIColor::whiteColor());
  backScrollview->addSubview(band);
  auto field = [&](CGRect frame, const std::string& placeholder) {
    auto f = std::make_shared<UITextField>(frame);
    f->setBackgroundColor(UIColor::whiteColor());
    f->placeholder = placeholder;
    f->textColor = web::rgb(104, 104, 104);
    f->delegate = self;
    backScrollview->addSubview(f);
    return f;
  };
  passWordSure = field(CGRectMake(10, 25, W - 10, 46), web::L("请输入手机号"));
  passWordSure->returnKeyType = UIReturnKeyDone;
  passWordSure->setAccessibilityIdentifier("passWordSure");
  const double codeY = 25 + 46 + 2;
  checkCode = field(CGRectMake(10, codeY, W - 10, 46), web::L("pleaseInputVerificationcode"));
  checkCode->keyboardType = UIKeyboardTypeNumberPad;
  checkCode->returnKeyType = UIReturnKeyGo;
  checkCode->setAccessibilityIdentifier("checkCode");
  passwordSureImage = std::make_shared<UIImageView>(CGRectMake(W - 40, 13, 20, 20));
  passwordSureImage->setImage(UIImage::imageNamed("right_Icon"));
  passwordSureImage->setHidden(true);
  passWordSure->addSubview(passwordSureImage);

  getCheckCode = std::make_shared<UIButton>(CGRectMake(W - 110, codeY + 3, 100, 40));
  getCheckCode->setBackgroundImage(UIImage::imageNamed("verifyCode_bg"), UIControlStateNormal);
  getCheckCode->setTitle(web::L("getVerificationcode"), UIControlStateNormal);
  getCheckCode->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  getCheckCode->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  getCheckCode->setAccessibilityIdentifier("getCheckCode");
  getCheckCode->addTarget(self, &HVGetSeverViewController::getCheckCodeAction, UIControlEventTouchUpInside);
  backScrollview->addSubview(getCheckCode);
  for (double y : {24.0, 72.0, 120.0}) {
    auto line = std::make_shared<UIView>(y == 72 ? CGRectMake(10, y, W - 10, 1) : CGRectMake(0, y, W, 1));
    line->setBackgroundColor(web::rgb(232, 231, 231));
    backScrollview->addSubview(line);
  }
  queryButton = std::make_shared<UIButton>(CGRectMake(24, codeY + 80, W - 48, 46));
  queryButton->setBackgroundImage(UIImage::imageNamed("btn_N_bg"), UIControlStateNormal);
  queryButton->setBackgroundImage(UIImage::imageNamed("btn_H_bg"), UIControlStateHighlighted);
  queryButton->layer()->cornerRadius = 5;
  queryButton->setTitle(web::L("查询"), UIControlStateNormal);
  queryButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  queryButton->addTarget(self, &HVGetSeverViewController::registerBtnClicked, UIControlEventTouchUpInside);
  backScrollview->addSubview(queryButton);
  countLabel = std::make_shared<UILabel>(CGRectMake(W - 110, codeY, 100, 46));
  countLabel->setTag(1002);
  countLabel->setTextColor(UIColor::whiteColor());
  countLabel->setTextAlignment(NSTextAlignmentCenter);
  countLabel->setFont(UIFont::systemFontOfSize(12));
  countLabel->setHidden(true);
  backScrollview->addSubview(countLabel);
  tipBackView = std::make_shared<UIView>(CGRectMake(10, codeY + 45, W - 10, 20));
  auto tipIcon = std::make_shared<UIImageView>(CGRectMake(0, 0, 20, 20));
  tipIcon->setImage(UIImage::imageNamed("tip_Icon.png"));
  tipBackView->addSubview(tipIcon);
  tipLabel = std::make_shared<UILabel>(CGRectMake(20, 0, W - 10, 20));
  tipLabel->setTextColor(UIColor::lightGrayColor());
  tipLabel->setFont(UIFont::systemFontOfSize(14));
  tipBackView->addSubview(tipLabel);
  tipBackView->setHidden(true);
  backScrollview->addSubview(tipBackView);
  tableViewList = std::make_shared<UITableView>(CGRectMake(0, 204, W, H - 204), UITableViewStylePlain);
  tableViewList->dataSource = self;
  tableViewList->delegate = self;
}

void HVGetSeverViewController::getCheckCodeAction() {
  const std::string account = passWordSure->text();
  if (!QLRegularUtils::isValidateEmail(account) && !QLRegularUtils::isValidateMobile(account, false)) return;
  countLabel->setHidden(false);
  getCheckCode->setEnabled(false);
  getCheckCode->setTitle("", UIControlStateNormal);
  seconds = 60;
  if (_timer) _timer->setFireDate(tv::kDistantPastSeconds);
  Json::Value p(Json::objectValue);
  p["account"] = account;
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(web::kAccountService, web::kSendCodePath), web::kSendCodePath, p,
      [](const Json::Value&) {}, [](const HVNetError&) {});
  addSessionDataTask(task);
}

void HVGetSeverViewController::secondCount() {
  countLabel->setText(web::fillFormat(web::L("retrieve2"), {std::to_string(seconds)}));
  if (seconds == 0) {
    countLabel->setHidden(true);
    getCheckCode->setTitle(web::L("retrieve3"), UIControlStateNormal);
    getCheckCode->setEnabled(true);
    pauseTimer();
  }
  --seconds;
}

bool HVGetSeverViewController::isValiadateVerifyCode(const std::string& text) {
  if (text.size() != 4) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool HVGetSeverViewController::judgeCheckCode() {
  checkCode->resignFirstResponder();
  const std::string code = checkCode->text();
  if (code.empty()) {
    showTipWithTip(web::L("pleaseInputVerificationcode"));
    return false;
  }
  if (isValiadateVerifyCode(code)) return true;
  showTipWithTip(web::L("checkCodeError"));
  return false;
}

std::string HVGetSeverViewController::md5(const std::string& text) { return tv::md5Hex(text); }

std::string HVGetSeverViewController::signature(const std::string& account, const std::string& code) {
  return md5(web::settings().supportSigning + account + code);
}

void HVGetSeverViewController::stopCountdown() {
  countLabel->setHidden(true);
  getCheckCode->setTitle(web::L("getVerificationcode"), UIControlStateNormal);
  getCheckCode->setEnabled(true);
  pauseTimer();
}

void HVGetSeverViewController::registerBtnClicked() {
  view()->endEditing(true);
  const std::string account = passWordSure->text();
  const bool valid = QLRegularUtils::isValidateEmail(account)
                         ? judgeCheckCode()
                         : QLRegularUtils::isValidateMobile(account, false) && judgeCheckCode();
  if (!valid) return;
  stopCountdown();
  const std::string code = checkCode->text();
  Json::Value p(Json::objectValue);
  p["account"] = account;
  p["validateCode"] = code;
  p["sig"] = signature(account, code);
  const auto& w = web::settings();
  const std::string url = "http://" + w.supportHost + ":" + std::to_string(w.supportPort) + web::kStatusQueryPath;
  std::weak_ptr<HVGetSeverViewController> weak = me();
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      url, web::kStatusQueryCommand, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        s->seconds = 0;
        s->pauseTimer();
        ProgressHUD::showSuccess(web::L("查询成功"));
        s->infoArr = Json::Value(Json::arrayValue);
        if (data.isArray())
          for (const auto& row : data)
            if (row.isObject()) s->infoArr.append(row);
        if (!s->tableViewList->superview()) s->view()->addSubview(s->tableViewList);
        s->tableViewList->reloadData();
      },
      [weak](const HVNetError& error) {
        if (auto s = weak.lock()) s->showTipWithTip(error.errormsg);
      });
  addSessionDataTask(task);
}

void HVGetSeverViewController::showTipWithTip(const std::string& tip) {
  const uint64_t generation = ++tipGeneration_;
  tipLabel->setText(tip);
  tipBackView->setHidden(false);
  std::weak_ptr<HVGetSeverViewController> weak = me();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 3 * NSEC_PER_SEC), dispatch_get_main_queue(), [weak, generation] {
    auto s = weak.lock();
    if (s && s->tipGeneration_ == generation) s->hiddenTipView();
  });
}

void HVGetSeverViewController::hiddenTipView() { tipBackView->setHidden(true); }

void HVGetSeverViewController::touchesBegan(const UITouchSet&, const UIEvent&) { view()->endEditing(true); }

bool HVGetSeverViewController::textFieldShouldReturn(UITextField&) { return true; }

long HVGetSeverViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return long(infoArr.size()); }

double HVGetSeverViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return 80; }

std::shared_ptr<UITableViewCell> HVGetSeverViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                          NSIndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<webTableViewCell>(table.dequeueReusableCellWithIdentifier("deviceCell"));
  if (!cell) {
    cell = std::make_shared<webTableViewCell>(UITableViewCellStyleSubtitle, "deviceCell");
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
    cell->initCenterCell();
  }
  const Json::ArrayIndex r = Json::ArrayIndex(std::max(0L, indexPath.row));
  cell->updateInfo(r < infoArr.size() ? infoArr[r] : Json::Value(), view()->bounds().size.width);
  return cell;
}
