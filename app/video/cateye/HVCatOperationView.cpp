/*
 * Builds the control pad of a cat-eye, lays out its five buttons and turns touches into calls on
 * the delegate. initWithFrame loads the pad from an interface registered in code; updateFrame must
 * follow to place the buttons and attach the talk gestures. Most taps report the button's tag,
 * while record and talk first check the tile of the selected channel. That tile's talk mode
 * decides whether the middle button answers to a tap, a hold or both.
 */
#include "app/video/cateye/HVCatOperationView.h"

#include "app/uikit/QLAlertViewHelper.h"
#include "app/video/QLKAllConnectViewController.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/dispatch.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/nib.h"

using namespace cateye;

namespace {

// Asks for the microphone and hands the answer to `then` on the main queue.
void askMicrophone(std::function<void(bool granted)> then) {
  // The answer goes through the main queue, so `then` runs after this call has returned and may
  // touch views. A page can close in between, which is why callers that need the pad capture it
  // weakly.
  AVAudioSession::sharedInstance().requestRecordPermission(
      [then](bool granted) { dispatch_async(dispatch_get_main_queue(), [then, granted] { then(granted); }); });
}

void microphoneAlert() {
  QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(text("Tip"), text("openAv"), text("nextTime"),
                                                              text("goSoon"));
}

// The interface file: the pad, its two separator lines and the five buttons with their tags, normal pictures
// and actions, bound to the pad it makes (the file's last top-level object).
void registerInterfaceFile() {
  // The registration is made once for the process; the maker inside it runs for each load and
  // builds a new pad.
  if (tv::hasNib("HVCatOperationView")) return;
  {
    tv::registerNib("HVCatOperationView", [](const std::shared_ptr<UIResponder>&) {
      auto pad = std::make_shared<HVCatOperationView>(CGRectMake(0, 0, 320, 320));
      pad->setBackgroundColor(UIColor::whiteColor());  // as the camera's pad, whichever the page shows
      pad->OpearitonViewBack = std::make_shared<UIImageView>(UIImage::imageNamed("bg-operation"));
      pad->sepLineOne = std::make_shared<UIImageView>(UIImage::imageNamed("bg-operation-line1"));
      pad->sepLineTwo = std::make_shared<UIImageView>(UIImage::imageNamed("bg-operation-line2"));
      // The background and the lines go in before the buttons, so they lie beneath them.
      for (auto& v : {pad->OpearitonViewBack, pad->sepLineOne, pad->sepLineTwo}) pad->addSubview(v);
      // Each button shows its own state: faded while the screen disables it (the open door until a bound
      // gateway's lock allows it, every button in the multi-window view), and recording as a stop.
      struct Spec {
        // Points at the pad's own field, so the loop can store each finished button where the
        // other methods look for it.
        std::shared_ptr<UIButton>* button;
        int tag;
        const char* image;
        const char* disabled;
        const char* selected;
        const char* id;
        void (HVCatOperationView::*action)(const std::shared_ptr<UIButton>&);
      } specs[] = {
          {&pad->captureBtn, 100, "btn-cat-capture", "btn-cat-capture-unsupport", nullptr, "captureBtn",
           &HVCatOperationView::captureBtnClick},
          {&pad->recordBtn, 101, "btn-cat-record", "btn-cat-record-unsupport", "btn-cat-stopRecord", "recordBtn",
           &HVCatOperationView::recordBtnClick},
          {&pad->openDoorBtn, 102, "btn-cat-openDoor", "btn-cat-openDoor-unsupport", nullptr, "openDoorBtn",
           &HVCatOperationView::playbackBtnClick},
          {&pad->fileManagerBtn, 103, "btn-cat-fileManager", "btn-cat-fileManager-unsupport", nullptr, "fileManagerBtn",
           &HVCatOperationView::PtzBtnClick},
          {&pad->chatBtn, 104, "btn-doubleTalk", "btn-cat-talk-unsupport", nullptr, "chatBtn",
           &HVCatOperationView::chatBtnClick},
      };
      for (auto& s : specs) {
        auto b = std::make_shared<UIButton>();
        b->setTag(s.tag);
        b->setBackgroundImage(UIImage::imageNamed(s.image), UIControlStateNormal);
        b->setBackgroundImage(UIImage::imageNamed(s.disabled), UIControlStateDisabled);
        if (s.selected) b->setBackgroundImage(UIImage::imageNamed(s.selected), UIControlStateSelected);
        // The bars' tags repeat from bar to bar: the class name tells them apart for the steps.
        b->setAccessibilityIdentifier(std::string("HVCatOperationView.") + s.id);
        b->addTarget(pad, s.action, UIControlEventTouchUpInside);
        // The order of the table is also the stacking order. Neighbouring button frames overlap at
        // their edges, and the talk button, added last, lies on top in the middle.
        pad->addSubview(b);
        *s.button = b;
      }
      return std::vector<std::shared_ptr<UIView>>{pad};
    });
  }
}

}  // namespace

HVCatOperationView::HVCatOperationView(CGRect frame) : UIView("HVCatOperationView", frame) {}

std::shared_ptr<HVCatOperationView> HVCatOperationView::initWithFrame(CGRect frame,
                                                                      const std::shared_ptr<DeviceInfoModel>&) {
  registerInterfaceFile();
  auto pad = tv::loadLastNibObject<HVCatOperationView>("HVCatOperationView");
  // Only the pad itself gets its frame here; the buttons keep no useful place until updateFrame
  // runs.
  if (pad) pad->setFrame(frame);
  return pad;
}

// Looked up anew on each use, so it follows a change of selectLocalChannel. It can be null, and
// callers have to check.
std::shared_ptr<HVVideoView> HVCatOperationView::selectedTile() const {
  return QLKAllConnectViewController::shareAllVideoManageVC()->getCurrentVideoView(selectLocalChannel);
}

long HVCatOperationView::selectedTalkMode() const {
  auto t = selectedTile();
  // Without a tile or a device record the mode is 1, so the button then behaves as hold to talk.
  return talkMode(t ? t->deviceModel : nullptr);
}

// Places a square pad of side D, two thirds of the width, in the middle of the height left above a
// bottom strip B. With W = 360 and H = 400 on a plain screen, D = 240, B = 64, top = (400 - 64 -
// 240) / 2 = 48 and left = 60.
void HVCatOperationView::updateFrame() {
  const double W = bounds().size.width, H = bounds().size.height;
  double D = W * 480 / 720;
  if (smallScreen()) D -= 40;
  const double B = notchedScreen() ? 88 : 64;
  const double top = (H - B - D) / 2, left = (W - D) / 2;
  for (auto& v : {OpearitonViewBack, sepLineOne, sepLineTwo}) v->setFrame(CGRectMake(left, top, D, D));
  // Long side, short side and middle button as shares of D. For D = 240 they are 170, 85 and 100,
  // so capture sits at (95, 48), open door at (215, 83), file manager at (95, 203) and talk at
  // (130, 118).
  const double l = D * 34 / 48, s = D * 17 / 48, t = D * 20 / 48;
  captureBtn->setFrame(CGRectMake((W - l) / 2, top, l, s));
  recordBtn->setFrame(CGRectMake(left, top + (D - l) / 2, s, l));
  openDoorBtn->setFrame(CGRectMake(left + D - s, top + (D - l) / 2, s, l));
  fileManagerBtn->setFrame(CGRectMake((W - l) / 2, top + D - s, l, s));
  chatBtn->setFrame(CGRectMake((W - t) / 2, top + (D - t) / 2, t, t));
  // A press on a selected button is a state of its own; without a picture for the combination,
  // UIKit falls back to the normal one.
  chatBtn->setBackgroundImage(UIImage::imageNamed("btn-doubleTalk-h"),
                              UIControlStateSelected | UIControlStateHighlighted);
  recordBtn->setBackgroundImage(UIImage::imageNamed("btn-stopRecord-h"),
                                UIControlStateSelected | UIControlStateHighlighted);
  chatBtn->contentHorizontalAlignment = UIControlContentHorizontalAlignmentCenter;
  chatBtn->contentVerticalAlignment = UIControlContentVerticalAlignmentCenter;
  addLongPressEventToChatBtn();
  updateChatTarget();
  // Every layout disables the open door again, so code that has enabled it must do so once more
  // after calling updateFrame.
  openDoorBtn->setEnabled(false);
}

void HVCatOperationView::updateChatTarget() {
  // Removed first, so that repeated calls do not stack the action and a change away from mode 1
  // takes it off. Only the touch-down action goes; the tap action from the interface stays. Call
  // this again when the selected channel or its talk mode changes.
  chatBtn->removeTarget(this, UIControlEventTouchDown);
  if (selectedTalkMode() == 1)
    chatBtn->addTarget(std::static_pointer_cast<HVCatOperationView>(shared_from_this()),
                       &HVCatOperationView::touchUpChat, UIControlEventTouchDown);
}

void HVCatOperationView::addLongPressEventToChatBtn() {
  holdToTalk(*chatBtn, longPress_, std::static_pointer_cast<HVCatOperationView>(shared_from_this()),
             &HVCatOperationView::longstartTalk);
}

// Runs on touch down in mode 1, where a tap alone does nothing, and tells the user so.
void HVCatOperationView::touchUpChat() { toast("connectting_not_stopClick"); }

void HVCatOperationView::report(int tag) {
  // The tags 100 to 104 are the contract with the delegate; changing one in the button table
  // changes what the delegate is told.
  if (auto d = delegate.lock()) d->HVCatOperationViewClick(tag);
}

void HVCatOperationView::captureBtnClick(const std::shared_ptr<UIButton>& sender) { report(int(sender->tag())); }
// Bound to the open door button, so it reports 102.
void HVCatOperationView::playbackBtnClick(const std::shared_ptr<UIButton>& sender) { report(int(sender->tag())); }
// Bound to the file manager button, so it reports 103.
void HVCatOperationView::PtzBtnClick(const std::shared_ptr<UIButton>& sender) { report(int(sender->tag())); }

void HVCatOperationView::recordBtnClick(const std::shared_ptr<UIButton>& sender) {
  auto t = selectedTile();
  // Recording needs a tile whose videoStatus is 3; otherwise the button keeps its look and the
  // delegate hears nothing.
  if (!t || t->videoStatus != 3) return toast("Operation_video_alert");
  // The look flips before the report, so the delegate already finds the button in its new state.
  sender->setSelected(!sender->isSelected());
  report(101);
}

void HVCatOperationView::chatBtnClick(const std::shared_ptr<UIButton>&) {
  // Talk opens the microphone: a tap toggles it only once the microphone is granted.
  std::weak_ptr<HVCatOperationView> weak = std::static_pointer_cast<HVCatOperationView>(shared_from_this());
  askMicrophone([weak](bool granted) {
    auto self = weak.lock();
    if (!self) return;
    if (!granted) return microphoneAlert();
    self->talkTap();
  });
}

void HVCatOperationView::talkTap() {
  // Read after the microphone answer and not at the tap, because the tile or its status may have
  // changed while the user was deciding.
  auto t = selectedTile();
  if (!t || t->videoStatus != 3) return toast("Operation_video_alert");
  // In mode 1 talk belongs to the hold, and the touch-down toast has already explained that.
  if (selectedTalkMode() == 1) return;
  // The sign flips on each accepted tap, while the delegate gets the same 104 for opening and
  // closing and has to track which one it is.
  toggleTalkSign(*chatBtn, audioView_, chatlable_, text("chat_close"));
  report(104);
}

// Handles the hold on the talk button. In mode 1, or in a mode such as 3 that allows both ways,
// the start reports 1 once the microphone is granted and the end reports 0. In mode 2 a hold
// starts no talk.
void HVCatOperationView::longstartTalk(UILongPressGestureRecognizer& recognizer) {
  const auto state = recognizer.state();
  // Moves of the finger during the hold also arrive here and must not start talk again.
  if (state != UIGestureRecognizerStateBegan && state != UIGestureRecognizerStateEnded) return;
  const long mode = selectedTalkMode();
  std::weak_ptr<HVCatOperationView> weak = std::static_pointer_cast<HVCatOperationView>(shared_from_this());
  if (state == UIGestureRecognizerStateBegan) {
    if (mode == 2) {
      // The microphone is asked for even though this hold opens nothing, so a refusal shows up
      // before the user goes on to tap.
      askMicrophone([](bool granted) {
        if (!granted) microphoneAlert();
      });
      return toast("please_click_openTalk");
    }
    askMicrophone([weak](bool granted) {
      auto self = weak.lock();
      if (!self) return;
      if (!granted) return microphoneAlert();
      if (auto d = self->delegate.lock()) d->singleTalkBtnClick(1);
    });
    return;
  }
  // The hold started nothing in mode 2, so there is nothing to end.
  if (mode == 2) return;
  if (auto d = delegate.lock()) d->singleTalkBtnClick(0);
}

void HVCatOperationView::showAudioPlay() {
  // A set audioView_ means that the sign is already up; the check keeps a second one from being
  // laid over it.
  if (audioView_) return;
  showTalkSign(*chatBtn, audioView_, chatlable_, text("chat_close"));
}

void HVCatOperationView::removeAuidoPlay() { removeTalkSign(audioView_, chatlable_); }

// Gets the touches that land on the pad itself and not on a button, and passes them to touchBlock
// if the page has set one.
void HVCatOperationView::touchesBegan(const UITouchSet&, const UIEvent&) {
  if (touchBlock) touchBlock();
}
