// The call screen's controls and its ring, answer and live layouts.
#include "app/doorbell/BellCallCommon.h"
#include "app/doorbell/HVBellPushAlarmViewController.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/screen.h"

using namespace bellcall;

namespace {

// Builds the call screen's controls once and then only moves, shows and hides them. The creat
// methods make the views, most of them hidden, and changeAnswer or changeLive later places them
// for an answered call or a live view. Both use the controls without null checks, so the creat
// methods must have run first; creatNavigationItem also writes to a label that creatUI makes.
// Frames are for portrait and are sized from image assets and scaled units. Both final layouts set
// isAllowLand, which opens the screen to rotation.
double W(UIView& v) { return v.bounds().size.width; }

// Turns a centre point into a frame: centre (200, 100) with size 80 by 40 gives origin (160, 80).
void centre(const std::shared_ptr<UIView>& v, double cx, double cy, double w, double h) {
  v->setFrame(CGRectMake(cx - w / 2, cy - h / 2, w, h));
}

// A label directly under its button, `extra` wider, 20 high, `gap` below.
void under(const std::shared_ptr<UILabel>& l, const std::shared_ptr<UIButton>& b, double extra, double gap) {
  // Reads the button's frame, so the button must be placed first. Half of `extra` goes to each
  // side: a button at x = 100, 60 wide, with 40 extra gives a label at 80, 100 wide, still
  // centred.
  const CGRect f = b->frame();
  l->setFrame(CGRectMake(f.origin.x - extra / 2, f.origin.y + f.size.height + gap, f.size.width + extra, 20));
}

}  // namespace

void HVBellPushAlarmViewController::creatUI() {
  auto v = view();
  const double w = W(*v);
  const double head = u(250), headTop = u(196);
  headImageView = std::make_shared<UIImageView>(CGRectMake((w - head) / 2, headTop, head, head));
  headImageView->setImage(UIImage::imageNamed("icon_cat_smart"));
  headImageView->setHidden(true);
  v->addSubview(headImageView);

  tipLabelOne = label("", 22, UIColor::whiteColor());
  // A first text only: creatNavigationItem replaces it with the device name when there is one.
  tipLabelOne->setText(textOf(alarmDict, "dguid"));
  tipLabelOne->setFrame(CGRectMake((w - 200) / 2, headTop + head + u(30), 200, 30));
  v->addSubview(tipLabelOne);
  tipLabelTwo = label("bell_sendDoor_sound", 15, rgb(190, 194, 198));
  // The first tip label is 30 high, so the added 30 puts this one directly beneath it.
  tipLabelTwo->setFrame(CGRectMake((w - 200) / 2, headTop + head + u(30) + 30, 200, 20));
  v->addSubview(tipLabelTwo);

  const double side = imageSize("btn_bell_answer_n").width;
  // Measured from the screen's long side and not from the view, so the buttons end u(120) above
  // the bottom edge.
  const double top = L() - u(120) - side;
  leftBtn = button("leftBtn", "btn_bell_hangup_n", "btn_bell_hangup_p");
  leftBtn->setTag(100);
  // The two buttons stand 60 to either side of the middle. With S() = 375 and side = 70 they start
  // at 57.5 and 247.5, leaving 120 between them.
  leftBtn->setFrame(CGRectMake(S() / 2 - 60 - side, top, side, side));
  rightBtn = button("rightBtn", "btn_bell_answer_n", "btn_bell_answer_p");
  rightBtn->setFrame(CGRectMake(S() / 2 + 60, top, side, side));

  const double small = imageSize("btn_silence_NoSelect_n").width;
  silenceBtn = button("silenceBtn", "btn_silence_NoSelect_n", "btn_silence_NoSelect_p", "btn_silence_select_s");
  // The button's lower edge is u(80) + 20 above the hang-up button. The 20 is the height of the
  // label placed under it, which leaves u(80) of clear space.
  centre(silenceBtn, leftBtn->center().x, top - (u(80) + 20) - small / 2, small, small);
  silenceLabel = label("bell_silence_up", 12, UIColor::whiteColor());
  under(silenceLabel, silenceBtn, 40, 0);

  const double reply = imageSize("btn_bell_reply_n").width;
  revertBtn = button("revertBtn", "btn_bell_reply_p", "btn_bell_reply_p", "btn_bell_reply_n", "btn_bell_reply_p");
  // The same spacing over the answer button, worked out from this image's own size, so both small
  // buttons end at the same height.
  centre(revertBtn, rightBtn->center().x, top - (u(80) + 20) - reply / 2, reply, reply);
  revertLabel = label("bell_reply_back", 12, UIColor::whiteColor());
  under(revertLabel, revertBtn, 40, 0);

  // All four ring buttons share one handler, which has to tell them apart by the sender.
  for (auto& b : {leftBtn, rightBtn, silenceBtn, revertBtn}) {
    b->addTarget(self(), &HVBellPushAlarmViewController::btnClick, UIControlEventTouchUpInside);
    v->addSubview(b);
  }
  v->addSubview(silenceLabel);
  v->addSubview(revertLabel);
}

void HVBellPushAlarmViewController::creatOperation() {
  auto v = view();
  auto me = self();
  const auto grey = rgb(210, 214, 218);
  captureBtn = button("captureBtn", "btn_capture_bell_n", "btn_capture_bell_p");
  captureLabel = label("catImage", 10, grey);
  recordBtn =
      button("recordBtn", "btn_record_bell_n", "btn_record_bell_p", "btn_stop_record_bell_n", "btn_stop_record_bell_p");
  recordLabel = label("bell_record_video", 10, grey);
  listionBtn =
      button("listionBtn", "btn_bell_noSound_n", "btn_bell_noSound_p", "btn_bell_haveSound_n", "btn_bell_haveSound_p");
  listionLabel = label("bell_sound", 10, grey);
  replyBtn = button("replyBtn", "btn_bell_reply_message_n", "btn_bell_reply_message_p");
  replyLabel = label("bell_reply_back", 10, grey);
  alertBtn = button("alertBtn", "btn_bell_alertSound_n", "btn_bell_alertSound_p", "btn_bell_close_alert_n",
                    "btn_bell_close_alert_p");
  alertLabel = label("bell_sound_alert", 10, grey);
  changeSoundBtn = button("changeSoundBtn", "btn_bell_happy_changeSound_n", "btn_bell_happy_changeSound_p");
  changeSoundLabel = label("bell_happy_change", 10, grey);
  chatBtn = button("chatBtn", "btn_start_talk_n", "btn_start_talk_p", "btn_bell_close_talk_n", "btn_bell_close_talk_p");
  chatLabel = label("bell_open_chat", 10, UIColor::whiteColor());
  closeBellButton = button("closeBellButton", "bell_hangup_close_n", "bell_hangup_close_p");
  closeBellLabel = label("close_cat", 10, grey);

  const unsigned up = UIControlEventTouchUpInside;
  // Capture, record, reply and hang-up go through the shared btnClick, while sound, alert, voice
  // change and talk have handlers of their own.
  captureBtn->addTarget(me, &HVBellPushAlarmViewController::btnClick, up);
  recordBtn->addTarget(me, &HVBellPushAlarmViewController::btnClick, up);
  listionBtn->addTarget(me, &HVBellPushAlarmViewController::listionButtonClick, up);
  replyBtn->addTarget(me, &HVBellPushAlarmViewController::btnClick, up);
  alertBtn->addTarget(me, &HVBellPushAlarmViewController::alertButtonClick, up);
  changeSoundBtn->addTarget(me, &HVBellPushAlarmViewController::changeSoundButtonClick, up);
  chatBtn->addTarget(me, &HVBellPushAlarmViewController::chatButtonClick, up);
  closeBellButton->addTarget(me, &HVBellPushAlarmViewController::btnClick, up);
  // The controls get no frame here. They stay hidden until changeAnswer or changeLive has placed
  // them, so nothing shows at a wrong position while the call rings.
  for (const auto& b :
       {captureBtn, recordBtn, listionBtn, replyBtn, alertBtn, changeSoundBtn, chatBtn, closeBellButton}) {
    b->setHidden(true);
    v->addSubview(b);
  }
  for (const auto& l :
       {captureLabel, recordLabel, listionLabel, replyLabel, alertLabel, changeSoundLabel, chatLabel, closeBellLabel}) {
    l->setHidden(true);
    v->addSubview(l);
  }
  // The empty frame keeps the line invisible until one of the layouts gives it a place.
  lineView = std::make_shared<UIView>(CGRectZero);
  lineView->setBackgroundColor(rgb(40, 44, 48));
  v->addSubview(lineView);
}

void HVBellPushAlarmViewController::creatNavigationItem() {
  auto v = view();
  const double w = W(*v);
  backButton = std::make_shared<UIButton>(CGRectMake(9, T(), 44, 44));
  backButton->setImage(backArrow(), UIControlStateNormal);
  backButton->setAccessibilityIdentifier("backButton");
  backButton->addTarget(self(), &HVBellPushAlarmViewController::btnClick, UIControlEventTouchUpInside);
  v->addSubview(backButton);

  // The alarm's own id is the fallback, both when there is no device model and when its name is
  // empty.
  const std::string name =
      deviceModel && !deviceModel->deviceName().empty() ? deviceModel->deviceName() : textOf(alarmDict, "dguid");
  titleLabel = label("", 20, UIColor::whiteColor());
  titleLabel->setText(name);
  titleLabel->setFrame(CGRectMake((w - 200) / 2, T(), 200, 44));
  // The title stays hidden while ringing, when the tip label carries the name. Both final layouts
  // show it.
  titleLabel->setHidden(true);
  v->addSubview(titleLabel);

  // The button's right edge lies u(30) - 10 from the screen's edge: if u(30) is 15, that is 5. The
  // rotation code uses the same sum to put it back in portrait.
  moreButton = std::make_shared<UIButton>(CGRectMake(w - (u(30) - 10) - 44, T(), 44, 44));
  moreButton->setImage(UIImage::imageNamed("btn_nav_more"), UIControlStateNormal);
  moreButton->setAccessibilityIdentifier("moreButton");
  // isLive must be set before this runs. changeAnswer reveals the button later, but changeLive
  // does not touch it.
  moreButton->setHidden(!isLive);
  moreButton->addTarget(self(), &HVBellPushAlarmViewController::btnClick, UIControlEventTouchUpInside);
  v->addSubview(moreButton);
  // Needs the label from creatUI, so that method has to run first.
  tipLabelOne->setText(name);
}

void HVBellPushAlarmViewController::creatMoveDetailView() {
  auto v = view();
  const double w = W(*v);
  // A clear layer over the whole screen that catches taps outside the panel and closes it. It is
  // added before the panel, so the panel lies above it and keeps its own taps.
  moreDetailBackView = std::make_shared<UIView>(v->bounds());
  moreDetailBackView->setBackgroundColor(UIColor::clearColor());
  moreDetailBackView->setHidden(true);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVBellPushAlarmViewController::moreHideTap);
  moreDetailBackView->addGestureRecognizer(tap);
  v->addSubview(moreDetailBackView);

  const double pw = u(438) + moreExtraWidth();
  // The right edge stays u(20) from the screen's edge, and extra width grows to the left. The
  // rotation code repeats these numbers for portrait, so a change here must be made there too.
  moreDetailView = std::make_shared<UIView>(CGRectMake(w - u(20) - pw, u(166), pw, 3 * u(113)));
  moreDetailView->setBackgroundColor(rgb(30, 34, 38));
  moreDetailView->layer()->cornerRadius = u(20);
  moreDetailView->setHidden(true);
  moreDetailView->setAccessibilityIdentifier("moreDetailView");
  v->addSubview(moreDetailView);

  const char* titles[3] = {"bell_day_model", "Wdr", "bell_stream"};
  for (int row = 0; row < 3; ++row) {
    // Rows repeat every u(113) while their content is u(112) high, which leaves a thin gap for the
    // separator.
    const double y = row * u(113);
    // The first row has nothing above it, so three rows get two separators.
    if (row > 0) {
      auto sep = std::make_shared<UIView>(CGRectMake(0, y - 1, pw, 1));
      sep->setBackgroundColor(rgb(50, 54, 58));
      moreDetailView->addSubview(sep);
    }
    auto t = label(titles[row], 14, rgb(170, 174, 178));
    t->setTextAlignment(NSTextAlignmentLeft);
    t->setFrame(CGRectMake(u(30), y, pw / 2, u(112)));
    moreDetailView->addSubview(t);
  }
  // `right` is the button's right edge, so a row is filled from the right inwards. The button is
  // returned so that the caller can attach the handler for its row.
  auto choice = [&](const char* key, long tag, double right, double y) {
    auto b = std::make_shared<UIButton>(CGRectMake(right - u(80), y, u(80), u(112)));
    b->setTitle(text(key), UIControlStateNormal);
    b->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    b->setTitleColor(rgb(33, 201, 184), UIControlStateSelected);
    b->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    b->setTag(tag);
    moreDetailView->addSubview(b);
    return b;
  };
  double right = pw - u(30);
  // The first entry ends up rightmost: 300 at the right edge, 301 one step of u(80) further in,
  // and 302 leftmost.
  for (auto [key, tag] : {std::pair<const char*, long>{"bell_night", 300}, {"bell_day", 301}, {"Auto", 302}}) {
    choice(key, tag, right, 0)
        ->addTarget(self(), &HVBellPushAlarmViewController::changeLightDayButton, UIControlEventTouchUpInside);
    right -= u(80);
  }
  const CGSize sw = imageSize("bell_switch_bg_n");
  // Centred in the second row. If u(113) is 56.5, u(112) is 56 and the image is 24 high, y is 56.5
  // + 16 = 72.5.
  wideSwitch = HVSwitch::initWithFrameImages(
      CGRectMake(pw - u(30) - sw.width, u(113) + (u(112) - sw.height) / 2, sw.width, sw.height),
      UIFont::systemFontOfSize(12), UIImage::imageNamed("bell_switch_bg_n"), UIImage::imageNamed("bell_switch_bg_n"),
      UIImage::imageNamed("bell_open_circle_n"), UIImage::imageNamed("bell_close_circle_n"), "", "", rgb(19, 206, 167),
      rgb(120, 120, 120), false, 2);
  wideSwitch->row = 501;
  wideSwitch->delegate = std::static_pointer_cast<HVSwitchChangeDelegate>(self());
  wideSwitch->setAccessibilityIdentifier("wideSwitch");
  moreDetailView->addSubview(wideSwitch);
  // `right` was moved inwards by the loop above, so it is set back to the margin for the third
  // row.
  right = pw - u(30);
  choice("HD", 200, right, 2 * u(113))
      ->addTarget(self(), &HVBellPushAlarmViewController::changeStreamButton, UIControlEventTouchUpInside);
  // Placed one button width plus a gap of u(20) to the left of the other choice; both share one
  // handler.
  choice("LD", 201, right - u(80) - u(20), 2 * u(113))
      ->addTarget(self(), &HVBellPushAlarmViewController::changeStreamButton, UIControlEventTouchUpInside);
}

namespace {

// The row under the video: `buttons` centred in equal cells between `left` and `right`.
void toolRow(const std::vector<std::shared_ptr<UIButton>>& buttons, const std::vector<std::shared_ptr<UILabel>>& labels,
             const std::vector<double>& extra, double left, double right, double videoBottom, double& labelsBottom) {
  // The capture image sets the size for the whole row, so the buttons line up whatever the size of
  // their own images.
  const CGSize size = imageSize("btn_capture_bell_n");
  // The band under the video is u(150) high and holds a button and a 20 high label. What remains
  // is halved: with u(150) = 75 and an image 35 high, the gap is 10 above and 10 below.
  const double gap = (u(150) - size.height - 20) / 2;
  // Five buttons across 375 get cells of 75, and the 0.5 below puts the first centre at 37.5. The
  // list must not be empty.
  const double cell = (right - left) / double(buttons.size());
  // `labels` and `extra` are read with the same index and no check, so they need at least as many
  // entries as `buttons`.
  for (size_t i = 0; i < buttons.size(); ++i) {
    buttons[i]->setFrame(
        CGRectMake(left + cell * (i + 0.5) - size.width / 2, videoBottom + gap, size.width, size.height));
    under(labels[i], buttons[i], extra[i], 0);
    // The same value for every button; the caller places the dividing line from it.
    labelsBottom = videoBottom + gap + size.height + 20;
  }
}

}  // namespace

void HVBellPushAlarmViewController::changeAnswer() {
  // From here on supportedInterfaceOrientations allows landscape and
  // willRotateToInterfaceOrientation lays the page out again.
  isAllowLand = true;
  // With this delegate the scroll view asks viewForZoomingInScrollView which view to zoom. It is
  // set only if the tile already exists at this point.
  if (showVideoView && showVideoView->videoBackView)
    showVideoView->videoBackView->delegate =
        std::static_pointer_cast<UIScrollViewDelegate>(std::static_pointer_cast<UITableViewDelegate>(self()));
  titleLabel->setHidden(false);
  if (batteryImageView) batteryImageView->setHidden(false);
  auto v = view();
  const double w = W(*v);
  // The video's portrait top and height. The rotation code gives the scroll view the same two
  // values, so they must change together.
  const double videoBottom = u(266) + u(488);
  double labelsBottom = 0;
  // The third list widens each label beyond its button, in the order of the buttons, to make room
  // for the longer texts.
  toolRow({captureBtn, recordBtn, listionBtn, replyBtn, alertBtn},
          {captureLabel, recordLabel, listionLabel, replyLabel, alertLabel}, {30, 20, 20, 40, 40}, 0, w, videoBottom,
          labelsBottom);
  // The same gap as in toolRow, so the line falls exactly u(150) below the video: 10 + 35 + 20 +
  // 10 = 75 with the numbers used there.
  const double gap = (u(150) - imageSize("btn_capture_bell_n").height - 20) / 2;
  lineView->setFrame(CGRectMake(0, labelsBottom + gap, w, 1));

  const double side = imageSize("btn_bell_happy_changeSound_n").width;
  // B() is taken off as well as the margin, so the row moves up by that amount.
  const double bottom = L() - u(120) - B();
  const double cy = bottom - side / 2;
  centre(changeSoundBtn, w / 5, cy, side, side);
  const double talk = imageSize("btn_start_talk_n").width;
  // Talk has its own image size but shares the centre height, so any difference in size is split
  // evenly above and below its neighbours.
  centre(chatBtn, w / 2, cy, talk, talk);
  centre(closeBellButton, 4 * w / 5, cy, side, side);
  // These labels follow the buttons placed just above, so the order cannot be swapped.
  under(changeSoundLabel, changeSoundBtn, 40, u(8));
  under(chatLabel, chatBtn, 40, u(8));
  under(closeBellLabel, closeBellButton, 40, u(8));
  changeSoundLabel->setTextColor(UIColor::whiteColor());
  closeBellLabel->setTextColor(UIColor::whiteColor());

  // This list tolerates nulls, unlike the ring controls below, which must exist.
  for (const auto& s : std::vector<std::shared_ptr<UIView>>{
           captureBtn, recordBtn, listionBtn, replyBtn, alertBtn, captureLabel, recordLabel, listionLabel, replyLabel,
           alertLabel, changeSoundBtn, chatBtn, closeBellButton, changeSoundLabel, chatLabel, closeBellLabel,
           moreButton, changeLandBtn})
    if (s) s->setHidden(false);
  // The ring controls are hidden and not removed, so the members stay valid for later code.
  for (const auto& h :
       std::vector<std::shared_ptr<UIView>>{rightBtn, leftBtn, silenceBtn, silenceLabel, revertBtn, revertLabel})
    h->setHidden(true);
}

void HVBellPushAlarmViewController::changeLive() {
  isAllowLand = true;
  if (showVideoView && showVideoView->videoBackView)
    showVideoView->videoBackView->delegate =
        std::static_pointer_cast<UIScrollViewDelegate>(std::static_pointer_cast<UITableViewDelegate>(self()));
  titleLabel->setHidden(false);
  auto v = view();
  const double w = W(*v);
  const double videoBottom = u(266) + u(488);
  double labelsBottom = 0;
  // Four buttons here, as the alert button moves to the lower row. The row is inset by u(40) on
  // both sides: with w = 375 and u(40) = 20, each cell is 83.75 wide.
  toolRow({captureBtn, recordBtn, listionBtn, replyBtn}, {captureLabel, recordLabel, listionLabel, replyLabel},
          {30, 20, 20, 40}, u(40), w - u(40), videoBottom, labelsBottom);
  const double gap = (u(150) - imageSize("btn_capture_bell_n").height - 20) / 2;
  lineView->setFrame(CGRectMake(0, labelsBottom + gap, w, 1));

  const double side = imageSize("btn_bell_open_alertSound_n").width;
  const double cy = L() - u(120) - B() - side / 2;
  // The alert button was made with the images of the small row, so it gets the set for the lower
  // row before it is resized to match.
  setImages(alertBtn, "btn_bell_open_alertSound_n", "btn_bell_open_alertSound_p", "btn_close_bell_alert_n",
            "btn_close_bell_alert_p");
  centre(alertBtn, w / 5, cy, side, side);
  const double talk = imageSize("btn_start_talk_n").width;
  centre(chatBtn, w / 2, cy, talk, talk);
  // The voice change button takes the right-hand place that hang-up has in the answered layout;
  // closeBellButton is not shown here.
  centre(changeSoundBtn, 4 * w / 5, cy, side, side);
  under(alertLabel, alertBtn, 40, u(8));
  under(chatLabel, chatBtn, 40, u(8));
  under(changeSoundLabel, changeSoundBtn, 40, u(8));
  // Both labels were made grey for the small row and turn white under the large buttons.
  alertLabel->setTextColor(UIColor::whiteColor());
  changeSoundLabel->setTextColor(UIColor::whiteColor());

  // No null check here: all of these come from creatOperation, which must have run.
  for (const auto& s : std::vector<std::shared_ptr<UIView>>{captureBtn, recordBtn, listionBtn, replyBtn, captureLabel,
                                                            recordLabel, listionLabel, replyLabel, alertBtn, chatBtn,
                                                            changeSoundBtn, alertLabel, chatLabel, changeSoundLabel})
    s->setHidden(false);
  // A live view has no ring to answer, so the head image and both tip labels go along with the
  // ring buttons.
  for (const auto& h : std::vector<std::shared_ptr<UIView>>{headImageView, tipLabelOne, tipLabelTwo, silenceBtn,
                                                            silenceLabel, leftBtn, rightBtn, revertBtn, revertLabel})
    h->setHidden(true);
}
