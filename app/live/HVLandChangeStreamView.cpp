#include "app/live/HVLandChangeStreamView.h"

#include "app/live/HVLiveFacade.h"
#include "app/live/HVVideoViewController.h"
#include "app/live/LivePageSupport.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

namespace {
// Left to right: LD, SD, HD.
const char* const kLabels[3] = {"LD", "SD", "HD"};
std::shared_ptr<UIColor> accent() { return UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1); }
}  // namespace

HVLandChangeStreamView::HVLandChangeStreamView(CGRect frame, int index) : UIView(frame), selectIndex_(index) {
  setClassName("HVLandChangeStreamView");
}

std::shared_ptr<HVLandChangeStreamView> HVLandChangeStreamView::initWithFrame(
    CGRect frame, int index, const std::shared_ptr<HVVideoView>& tile) {
  auto view = std::shared_ptr<HVLandChangeStreamView>(new HVLandChangeStreamView(frame, index));
  if (tile) view->selectLocalChannel = tile->nLocalChannelNumber;
  view->build();
  return view;
}

void HVLandChangeStreamView::build() {
  const CGRect b = bounds();
  auto blur = std::make_shared<UIView>(b);
  blur->setBackgroundColor(UIColor::colorWithRed(0.11, 0.11, 0.12, 0.9));
  blur->setUserInteractionEnabled(false);
  addSubview(blur);
  const double gap = (b.size.width - 120) / 4;
  auto self = std::static_pointer_cast<HVLandChangeStreamView>(shared_from_this());
  for (int i = 0; i < 3; ++i) {
    auto label = std::make_shared<UILabel>(CGRectMake(gap * (i + 1) + 40 * i, 35, 40, 20));
    label->setText(NSLocalizedString(kLabels[i]));
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setFont(UIFont::systemFontOfSize(15));
    label->setUserInteractionEnabled(true);
    label->setTag(100 + i);
    label->setAccessibilityIdentifier(std::string("HVLandChangeStreamView.") + kLabels[i]);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(self, &HVLandChangeStreamView::tapClick);
    label->addGestureRecognizer(tap);
    addSubview(label);
    const CGRect f = label->frame();
    auto check = std::make_shared<UIImageView>(CGRectMake(f.origin.x + f.size.width, f.origin.y + 4, 12, 12));
    check->setImage(UIImage::imageNamed("bg-select-stream"));
    check->setTag(200 + i);
    addSubview(check);
  }
  mark(100 + (3 - selectIndex_));
}

std::shared_ptr<UILabel> HVLandChangeStreamView::label(int index) {
  return std::dynamic_pointer_cast<UILabel>(viewWithTag(103 - index));
}

void HVLandChangeStreamView::mark(long tag) {
  for (long t = 100; t <= 102; ++t) {
    auto l = std::dynamic_pointer_cast<UILabel>(viewWithTag(t));
    auto check = viewWithTag(t + 100);
    const bool on = t == tag;
    if (l) l->setTextColor(on ? accent() : UIColor::whiteColor());
    if (check) check->setHidden(!on);
  }
}

std::shared_ptr<HVVideoView> HVLandChangeStreamView::tile() const {
  return QLKAllConnectViewController::shareAllVideoManageVC()->getCurrentVideoView(selectLocalChannel);
}

void HVLandChangeStreamView::tapClick(UITapGestureRecognizer& recognizer) {
  auto v = recognizer.view();
  if (!v) return;
  const long t = v->tag();
  if (t < 100 || t > 102) return;
  mark(t);
  changeStream(int(103 - t));
}

void HVLandChangeStreamView::changeStream(int q) {
  if (q == selectIndex_) return;
  auto vc = videoVC.lock();
  auto& d = live::prefs();
  auto t = tile();
  if (t && t->isRecordingVideo()) {
    if (vc) vc->videoSaveWithStatus(false);
    d.setBool(true, "changeStreamWithRecordVideo");
  } else {
    d.setBool(false, "changeStreamWithRecordVideo");
  }
  d.synchronize();
  NSNotificationCenter::defaultCenter().postNotificationName("sendCustermViewToBack");
  d.setBool(true, "isChangeStream");
  d.synchronize();
  if (vc) vc->changeStreamStatus(q);
  gotoChangeStreamIndex(q);
}

void HVLandChangeStreamView::gotoChangeStreamIndex(int q) {
  auto facade = HVLiveFacade::shared();
  facade->setNbrNWHDelegate(delegateVC);
  const long style = deviceModel ? deviceModel->constyleValue() : 0;
  const int ch = selectLocalChannel;
  auto& d = live::prefs();
  if (style == 1) {
    live::onGlobal([facade, ch, q] { facade->QLKSendOperation(ch, 1040, q); });
    d.setInteger(q, "HVChangeStreamIndex");
    d.synchronize();
    return;
  }
  if (style != 3) {
    facade->RemoteOperationSendDataToDevice(ch, 1006, q);
    return;
  }
  const std::string user = deviceModel->deviceUsername(), password = deviceModel->devicePassword();
  // LD lives on the sub-stream: reaching it or leaving it reopens the stream.
  if (q == 3 || (selectIndex_ != 1 && selectIndex_ != 2)) {
    if (facade->VTLDeviceCloseStreamWithChannel(ch) < 0) return;
    if (facade->VTLDeviceOpenStreamWithChannel(ch, q == 3 ? 2 : 1, 0) < 1) return;
  }
  if (q == 1 || q == 2) {
    Json::Value params(Json::objectValue);
    params["MobileQuality"] = q == 1 ? "HIGH" : "MIDDLE";
    live::onGlobal([facade, ch, user, password, params] {
      facade->VTLDeviceOpenChangeStreamWithChannel(ch, user, password, params);
    });
  }
  live::toastText(d.stringForKey("change_stream"));
  d.setInteger(q, "secondCurrentStream");
  d.synchronize();
  if (changeStreamBlock) changeStreamBlock(q);
}
