#include "app/live/HVChangeStreamView.h"

#include "app/live/HVLiveFacade.h"
#include "app/live/HVVideoViewController.h"
#include "app/live/LiveTileRecord.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

namespace {
const char* const kQualities[3] = {"HD", "SD", "LD"};
std::shared_ptr<UIColor> selectedColor() { return UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1); }
}  // namespace

HVChangeStreamView::HVChangeStreamView(CGRect frame, int index, std::shared_ptr<HVVideoView> tile)
    : UIView(frame), selectIndex(index), tile_(std::move(tile)) {
  setClassName("HVChangeStreamView");
  if (tile_) selectLocalChannel = tile_->nLocalChannelNumber;
}

void HVChangeStreamView::build() {
  const CGRect f = frame();
  auto blur = std::make_shared<UIView>(CGRectMake(0, 0, f.size.width, f.size.height + 1));
  blur->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.7));
  blur->setUserInteractionEnabled(false);
  addSubview(blur);
  auto self = std::static_pointer_cast<HVChangeStreamView>(shared_from_this());
  for (int i = 0; i < 3; ++i) {
    const double top = (f.size.height - 60) / 4 * (i + 1) + 20 * i;
    auto button = std::make_shared<UIButton>(CGRectMake(f.size.width / 2 - 120, top, 240, 20), UIButtonTypeCustom);
    button->setTag(100 + i);
    button->setTitle(NSLocalizedString(kQualities[i]), UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    const bool inUse = i + 1 == selectIndex;
    button->setTitleColor(inUse ? selectedColor() : UIColor::whiteColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::colorWithRed(1, 1, 1, 0.5), UIControlStateHighlighted);
    button->addTarget(self, &HVChangeStreamView::tapClick, UIControlEventTouchUpInside);
    addSubview(button);
    auto check = std::make_shared<UIImageView>(CGRectMake(f.size.width / 2 + 20, top + 4, 12, 12));
    check->setImage(UIImage::imageNamed("bg-select-stream"));
    check->setTag(200 + i);
    check->setHidden(!inUse);
    addSubview(check);
  }
}

void HVChangeStreamView::tapClick(const std::shared_ptr<UIButton>& button) {
  for (long tag = 100; tag <= 102; ++tag) {
    auto b = std::dynamic_pointer_cast<UIButton>(viewWithTag(tag));
    auto check = viewWithTag(tag + 100);
    const bool on = b == button;
    if (b) b->setTitleColor(on ? selectedColor() : UIColor::whiteColor(), UIControlStateNormal);
    if (check) check->setHidden(!on);
  }
  changeStream(int(button->tag()) - 99);
}

void HVChangeStreamView::changeStream(int n) {
  if (n == selectIndex) return;
  auto vc = videoVC.lock();
  auto& d = NSUserDefaults::standardUserDefaults();
  if (tile_ && tile_->isRecordingVideo()) {
    if (vc) vc->videoSaveWithStatus(false);
    d.setBool(true, "changeStreamWithRecordVideo");
  } else {
    d.setBool(false, "changeStreamWithRecordVideo");
  }
  d.synchronize();
  NSNotificationCenter::defaultCenter().postNotificationName("sendCustermViewToBack");
  if (!tile_ || live::tileField(tile_, "constyle") != "3") {
    d.setBool(true, "isChangeStream");
    d.synchronize();
  }
  if (vc) vc->changeStreamStatus(n);
  gotoChangeStreamWithIndex(n);
  if (vc) vc->operationStreamView(false);
}

void HVChangeStreamView::gotoChangeStreamWithIndex(int n) {
  if (!tile_) return;
  auto facade = HVLiveFacade::shared();
  facade->setNbrNWHDelegate(delegateVC);
  const std::string style = live::tileField(tile_, "constyle");
  const int ch = selectLocalChannel;
  auto& d = NSUserDefaults::standardUserDefaults();
  if (style == "1") {
    dispatch_async(dispatch_get_global_queue(0, 0), [facade, ch, n] { facade->QLKSendOperation(ch, 1040, n); });
    d.setInteger(n, "HVChangeStreamIndex");
    return;
  }
  if (style != "3") {
    facade->RemoteOperationSendDataToDevice(ch, 1006, n);
    return;
  }
  const std::string user = live::tileField(tile_, "deviceUsername"),
                    password = live::tileField(tile_, "devicePassword");
  auto quality = [facade, ch, user, password](int index) {
    Json::Value params(Json::objectValue);
    params["MobileQuality"] = index == 1 ? "HIGH" : "MIDDLE";
    dispatch_async(dispatch_get_global_queue(0, 0), [facade, ch, user, password, params] {
      facade->VTLDeviceOpenChangeStreamWithChannel(ch, user, password, params);
    });
  };
  // LD lives on the second sub-stream: reaching it or leaving it reopens the stream.
  if (n == 3 || (selectIndex != 1 && selectIndex != 2)) {
    if (facade->VTLDeviceCloseStreamWithChannel(ch) < 0) return;
    if (facade->VTLDeviceOpenStreamWithChannel(ch, n == 3 ? 2 : 1, 0) < 1) return;
  }
  if (n == 1 || n == 2) quality(n);
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(d.stringForKey("change_stream"));
  d.setInteger(n, "secondCurrentStream");
  d.synchronize();
  if (changeStreamBlock) changeStreamBlock(n);
}

void HVChangeStreamView::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
  (void)touches;
  (void)event;
  // Entries take their own touches; one that reaches the picker itself closes it.
  removeFromSuperview();
  if (touchBlock) touchBlock();
}
