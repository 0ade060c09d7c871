/*
 * Runs the common life of a region editor: it asks for the channel's regions, enables saving once
 * a usable answer is in, sends the edited object and closes or stays according to the result.
 * Requests leave from a global queue and replies come back through VTLSetDevcieCallBack to
 * handleReply on the main queue. resultMuDic links the steps: a read fills it, the subclass works
 * on it, sendSave copies it and the opener's block receives it. The subclass must have put its
 * regions back into it before sendSave is called.
 */
#include "app/alarm/zones/SecondRegionScreen.h"

#include "app/alarm/zones/ZonesCommon.h"
#include "app/alarm/zones/ZonesSdk.h"
#include "app/shell/QLKImageHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using zones::defaults;
using zones::rgb;
using zones::text;

std::shared_ptr<SecondRegionScreen> SecondRegionScreen::self() {
  return std::static_pointer_cast<SecondRegionScreen>(shared_from_this());
}

std::shared_ptr<ZonesSdk> SecondRegionScreen::sdk() const { return ZonesSdk::shared(); }

// A reference is returned, so the missing device needs a static empty string that outlives the
// call.
const std::string& SecondRegionScreen::user() const {
  static const std::string none;
  return deviceModel ? deviceModel->deviceUsername() : none;
}

const std::string& SecondRegionScreen::password() const {
  static const std::string none;
  return deviceModel ? deviceModel->devicePassword() : none;
}

double SecondRegionScreen::areaWidth() const {
  // view() is not const, hence the cast; nothing is changed through it here.
  auto v = const_cast<SecondRegionScreen*>(this)->view();
  return v->bounds().size.width;
}

void SecondRegionScreen::buildSaveButton() {
  saveItemButton = std::make_shared<UIButton>(CGRectMake(0, 0, 40, 25));
  saveItemButton->setTitle(text("save"), UIControlStateNormal);
  saveItemButton->setTitleColor(rgb(80, 84, 88), UIControlStateNormal);
  saveItemButton->setTitleColor(rgb(80, 84, 88, 0.4), UIControlStateDisabled);
  saveItemButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  saveItemButton->setAccessibilityIdentifier("saveButton");
  // Inactive until the camera's regions have been read.
  saveItemButton->setEnabled(false);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(saveItemButton)};
}

// Needs the delete button built and placed first, since its frame gives the top edge. With W =
// 480, u(40) = 40 and u(80) = 80 the usable width is 400: the button starts at 40 + 80 = 120 and
// is 240 wide, which leaves 120 on the right as well.
void SecondRegionScreen::buildHideButton() {
  using zones::u;
  const double W = view()->bounds().size.width;
  auto eye = UIImage::imageNamed("eyes_show_n");
  // A missing picture counts as height 0, and the button is then just u(20) high.
  const double eyeH = eye ? eye->size().height : 0;
  const CGRect d = deleteButton->frame();
  hideButton = std::make_shared<UIButton>(
      CGRectMake(u(40) + (W - u(80)) / 5, d.origin.y + d.size.height + u(20), (W - u(80)) * 3 / 5, eyeH + u(20)));
  hideButton->setTitle(text("second_Intrusion_hideArea"), UIControlStateNormal);
  hideButton->setTitle(text("second_Intrusion_showArea"), UIControlStateSelected);
  // UIKit falls back to the normal state for a combination that is not set, so pressing the
  // selected button would briefly show the wrong title and picture.
  hideButton->setTitle(text("second_Intrusion_showArea"), UIControlStateSelected | UIControlStateHighlighted);
  hideButton->setImage(UIImage::imageNamed("eyes_show_p"), UIControlStateNormal);
  hideButton->setImage(UIImage::imageNamed("eyes_show_n"), UIControlStateSelected);
  hideButton->setImage(UIImage::imageNamed("eyes_show_n"), UIControlStateSelected | UIControlStateHighlighted);
  hideButton->setImageEdgeInsets(UIEdgeInsets{0, -u(10), 0, u(10)});
  hideButton->titleLabel()->setFont(UIFont::systemFontOfSize(12));
  hideButton->setTitleColor(rgb(170, 174, 178), UIControlStateNormal);
  hideButton->layer()->cornerRadius = u(4);
  hideButton->setAccessibilityIdentifier("hideButton");
  hideButton->addTarget(self(), &SecondRegionScreen::hideButtonClick, UIControlEventTouchUpInside);
  view()->addSubview(hideButton);
}

void SecondRegionScreen::buildDrawingArea() {
  backView = std::make_shared<UIImageView>(CGRectMake(0, 0, areaWidth(), areaHeight()));
  backView->setUserInteractionEnabled(true);
  backView->setAccessibilityIdentifier("backView");
  view()->addSubview(backView);
}

void SecondRegionScreen::captureImageMethod() {
  const std::string number = deviceModel ? deviceModel->upperGuid() : "";
  const std::string path = QLKImageHelper::shareQlkImageHelper().getImagePahtFromFold(number);
  // An empty path clears the picture instead of keeping the previous one.
  if (backView) backView->setImage(path.empty() ? nullptr : UIImage::imageWithContentsOfFile(path));
}

void SecondRegionScreen::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // The guide appears while its key is unset; the key is stored at once so that the next opening
  // skips it.
  if (!defaults().boolForKey(look_.guideKey)) {
    creatDerivationPic();
    defaults().setBool(true, look_.guideKey);
    defaults().synchronize();
  }
  // Holds while the screen is showing; viewWillDisappear sets it back to false.
  defaults().setBool(true, zones::kDelGusterBack);
}

// Removes what would outlive the screen's view: the guide hangs on the window, and a running timer
// could still raise its failure toast over the next screen. The device role is not given up here,
// since another screen may merely cover this one; back() and leave() do that.
void SecondRegionScreen::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  oneTap();
  ProgressHUD::dismiss();
  removeTimer();
  if (alertview) alertview->hide();
  alertview.reset();
  defaults().setBool(false, zones::kDelGusterBack);
}

void SecondRegionScreen::back() {
  sdk()->setVTLSETDEVICEDelegate({});
  BaseViewController::back();
}

void SecondRegionScreen::leave() {
  sdk()->setVTLSETDEVICEDelegate({});
  auto nav = navigationController();
  // Pops only while this screen is on top, so a late reply cannot close a screen opened above it.
  if (nav && nav->topViewController() == shared_from_this()) nav->popViewControllerAnimated(true);
}

void SecondRegionScreen::getAlarmAreaData() {
  // The screen is named the listener here, on the main loop, and only the question leaves (the queue never holds
  // the screen): named from the pooled queue, a late block would put it over a screen opened since.
  auto port = sdk();
  port->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(self()));
  const int ch = selectChannel;
  const std::string u = user(), p = password();
  dispatch_async(dispatch_get_global_queue(0, 0), [port, ch, u, p] { port->VTLGetAlarmIvprl(ch, u, p); });
}

void SecondRegionScreen::sendSave() {
  // The held object takes the "channelid" the facade writes into what it sends, so the object handed to the
  // opener after the save carries it; the request itself goes out with a copy of its own.
  const int remote = sdk()->secondGetNRemoteChannel(selectChannel);
  // Counts from zero: remote channel 3 becomes 2, and 52100 is treated like channel 1 and becomes
  // 0.
  resultMuDic["channelid"] = (remote == 52100 ? 1 : remote) - 1;
  auto port = sdk();
  port->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(self()));
  const int ch = selectChannel;
  const std::string u = user(), p = password();
  Json::Value sent = resultMuDic;
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [port, ch, u, p, sent]() mutable { port->VTLSetAlarmIvprl(ch, sent, u, p); });
}

void SecondRegionScreen::VTLSetDevcieCallBack(const Json::Value& reply, int) {
  // The block holds the screen weakly, so a reply that arrives after the screen is gone is
  // dropped.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, reply] {
    if (auto s = std::static_pointer_cast<SecondRegionScreen>(weak.lock())) s->handleReply(reply);
  });
}

// Sorts the answer by its method name. A failed read closes the screen, because there is nothing
// to edit; a failed write just shows a toast and keeps the edits for another try. Other methods
// and empty replies are ignored.
void SecondRegionScreen::handleReply(const Json::Value& reply) {
  if (!reply.isObject() || reply.empty()) return;
  const std::string method = zones::textOf(zones::member(reply, "method"));
  const long errorcode = zones::intOf(zones::member(zones::member(reply, "error"), "errorcode"));
  if (method == "ivp_rl_get_param") {
    if (errorcode != 0) return leave();
    const Json::Value& result = zones::member(reply, "result");
    resultMuDic = result.isObject() ? result : Json::Value(Json::objectValue);
    const long w = zones::intOf(zones::member(resultMuDic, "maxRectW"));
    const long h = zones::intOf(zones::member(resultMuDic, "maxRectH"));
    // A read without a positive maximum width and height counts as unusable, and Save has not been
    // enabled yet at this point.
    if (w <= 0 || h <= 0) return leave();
    readSucceeded = true;
    if (saveItemButton) saveItemButton->setEnabled(true);
    didRead();
  } else if (method == "ivp_rl_set_param") {
    // The indicator and the timer go before the result is looked at, so no time-out toast can
    // follow an answer, whether good or bad.
    ProgressHUD::dismiss();
    removeTimer();
    if (errorcode != 0) return zones::toast("devset_dev_Fail");
    zones::toast("devset_dev_success");
    // The opener gets the object before didSave and before the screen is popped.
    if (setSuccessBlock) setSuccessBlock(resultMuDic);
    didSave();
    if (closesAfterSave()) leave();
  }
}

// Starts the save's countdown, replacing a running one so that two never count the same field
// down.
void SecondRegionScreen::setTimer() {
  removeTimer();
  second = kSaveSeconds;
  std::weak_ptr<SecondRegionScreen> weak = self();
  timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->secondCountTimer();
  });
  // A fire date in the past makes the first tick come at once. That tick sees 15 and leaves 14, so
  // the sixteenth tick, about 15 seconds after the start, sees 0 and reports the failure.
  timer->setFireDate(tv::kDistantPastSeconds);
}

void SecondRegionScreen::secondCountTimer() {
  if (second == 0) {
    removeTimer();
    zones::toast("devset_dev_Fail");
    ProgressHUD::dismiss();
  }
  --second;
}

// Does nothing without a timer, so callers need not check. The invalidation is what stops the
// repetition; dropping the pointer alone would leave the timer scheduled.
void SecondRegionScreen::removeTimer() {
  if (!timer) return;
  timer->setFireDate(tv::kDistantFutureSeconds);
  timer->invalidate();
  timer.reset();
}

// Lays the guide over the whole key window, bars included. Backdrop and picture are siblings,
// because a picture inside the backdrop would take on its 0.8 alpha.
void SecondRegionScreen::creatDerivationPic() {
  auto window = UIApplication::sharedApplication().keyWindow();
  if (!window) return;
  const CGRect screen = UIScreen::mainScreen().bounds();
  upPicImageV = std::make_shared<UIImageView>(CGRectMake(0, 0, areaWidth(), screen.size.height));
  upPicImageV->setBackgroundColor(UIColor::blackColor());
  upPicImageV->setAlpha(0.8);
  const std::string lang = defaults().stringForKey(zones::kLanguages);
  // German shares the English picture; a language not named here gets the simplified Chinese one.
  const std::string& name = lang == "zh-Hant"              ? look_.guideZhHant
                            : lang == "de" || lang == "en" ? look_.guideEn
                                                           : look_.guideZhHans;
  auto picture = UIImage::imageNamed(name);
  const CGSize ps = picture ? picture->size() : CGSizeMake(0, 0);
  derivationPicImageV = std::make_shared<UIImageView>(CGRectMake(0, 0, ps.width, ps.height));
  derivationPicImageV->setImage(picture);
  // Window coordinates, so the bars are added: with bars 64 high and a width of 400 the area is
  // 300 high and the centre lies at 64 + 150 = 214.
  derivationPicImageV->setCenter(CGPointMake(areaWidth() / 2, zones::barsHeight() + areaHeight() / 2));
  // The screen owns the views, which own the recognizers and their actions; a strong pointer here
  // would close the cycle.
  std::weak_ptr<SecondRegionScreen> weak = self();
  for (const auto& v : {upPicImageV, derivationPicImageV}) {
    v->setUserInteractionEnabled(true);
    v->setAccessibilityIdentifier(look_.guideKey);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addAction([weak](UIGestureRecognizer&) {
      if (auto s = weak.lock()) s->oneTap();
    });
    v->addGestureRecognizer(tap);
    window->addSubview(v);
  }
}

void SecondRegionScreen::oneTap() {
  if (upPicImageV) upPicImageV->removeFromSuperview();
  if (derivationPicImageV) derivationPicImageV->removeFromSuperview();
  upPicImageV.reset();
  derivationPicImageV.reset();
}

void SecondRegionScreen::showAlert(long tag, const std::string& message, const std::string& cancel,
                                   const std::string& other) {
  // One alert at a time: the earlier one is hidden before its pointer is replaced. The tag decides
  // later what the answer means.
  if (alertview) alertview->hide();
  alertview = QLAlertView::initWithTitle("", message, std::weak_ptr<QLAlertViewDelegate>(self()), cancel, other);
  alertview->setTag(tag);
  alertview->show();
}

void SecondRegionScreen::rebuild() {
  creatSelectButton();
  creatAreaZoomView();
  // Comes last, because the hide state has to be applied to the views just made.
  hideMethodOperation();
}

void SecondRegionScreen::hideButtonClick() {
  hideButton->setSelected(!hideButton->isSelected());
  hideMethodOperation();
}

void SecondRegionScreen::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                                       const std::string&, int) {
  alert.hide();
  // Read before the reset below, which may release the alert. The pointer is cleared only if it
  // still names this alert and not a newer one.
  const long tag = alert.tag();
  if (alertview.get() == &alert) alertview.reset();
  if (tag == kUnsavedTag) {
    // Button 0 discards the changes; another button saves them, and the screen then closes when
    // the camera confirms.
    if (index == 0) return leave();
    return saveButton();
  }
  if (tag == kDeleteTag || tag == kDeleteOnlyTag) {
    if (index != 1) return;
    // The remaining regions keep where the user dragged them: the rebuild starts from the records.
    takeViewsBack();
    if (selectNumber >= 0 && static_cast<size_t>(selectNumber) < regionCount())
      eraseRegion(static_cast<size_t>(selectNumber));
    ++addNumber;
    // The last remaining region becomes the selected one: two left gives 1, none left gives -1,
    // which the bounds test above rejects.
    selectNumber = static_cast<int>(regionCount()) - 1;
    return rebuild();
  }
  if (tag == kCheckTag) {
    // errorNumber counts from one, so 2 selects the record at position 1.
    selectNumber = errorNumber - 1;
    rebuild();
  }
}
