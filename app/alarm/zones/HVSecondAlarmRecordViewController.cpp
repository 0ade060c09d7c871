/*
 * Drives a take from a long press to a named file, with the dialogs and the animated waveform
 * around it. starRecord writes to tempPath while a one-second timer counts `second` down; release
 * or the end of the count leads to stopRecord, and the recorder's finish callback then either
 * opens the name dialog or deletes a take that is too short. Dialog answers come back through one
 * handler that tells them apart by tag and moves, keeps or deletes the file at tempPath. Whether a
 * finished take is waiting is not stored separately: the hidden state of testListionButton stands
 * for it.
 */
#include "app/alarm/zones/HVSecondAlarmRecordViewController.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/alarm/zones/AlarmSoundFiles.h"
#include "app/alarm/zones/ZonesCommon.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"
#include "platform/uikit/window.h"

using zones::defaults;
using zones::rgb;
using zones::text;
using zones::u;

namespace {

// UTF-8 to code points (a broken sequence counts one unit per byte).
std::vector<uint32_t> codePoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length of the sequence; a stray continuation byte falls through to 1
    // and is passed on as it stands, as is a lead byte whose sequence would run past the end of
    // the string.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (n == 1 || i + n > s.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    // The mask drops the length bits of the lead byte and each further byte adds six bits. For E2
    // 80 9D, n is 3 and the mask 0x0F, so v goes 0x2, 0x80, 0x201D.
    uint32_t v = c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(v);
    i += n;
  }
  return out;
}

std::shared_ptr<UILabel> makeLabel(const std::string& t, double size, const std::shared_ptr<UIColor>& colour) {
  auto l = std::make_shared<UILabel>(CGRectZero);
  l->setText(t);
  l->setFont(UIFont::systemFontOfSize(size));
  l->setTextColor(colour);
  l->setTextAlignment(NSTextAlignmentCenter);
  return l;
}

}  // namespace

// shared_from_this needs the screen to be owned by a shared_ptr already, so this cannot be called
// from a constructor or on a screen built on the stack.
std::shared_ptr<HVSecondAlarmRecordViewController> HVSecondAlarmRecordViewController::self() {
  return std::static_pointer_cast<HVSecondAlarmRecordViewController>(shared_from_this());
}

long HVSecondAlarmRecordViewController::nameLength(const std::string& name) {
  long n = 0;
  // Against a limit of 14 this lets through 14 ASCII characters or 7 Chinese ones. A character
  // above 0xFFFF costs 4, so three of them (12) pass and four (16) do not.
  for (uint32_t cp : codePoints(name)) n += cp < 128 ? 1 : (cp > 0xFFFF ? 4 : 2);  // a pair of units above the BMP
  return n;
}

// The first broken rule wins, so an overlong name that also holds a forbidden character reports
// its length. An empty name and one made of spaces alone both fail the first test. Entries of
// `taken` are full file names with the extension, and the comparison is exact, including upper and
// lower case.
std::string HVSecondAlarmRecordViewController::nameProblem(const std::string& name,
                                                           const std::vector<std::string>& taken) {
  if (name.find_first_not_of(' ') == std::string::npos) return "empty_sure_to_tips";
  if (nameLength(name) > kMaxNameLength) return "name_max_length";
  for (const auto& t : taken)
    if (t == name + ".aac") return "recordName_used";
  // Matching is by code point, not by byte, because some entries lie above 0x7F and take several
  // bytes in UTF-8. The name goes into the file path unchanged, so this check has to come before
  // the move in the dialog handler.
  static const uint32_t bad[] = {0x2F, 0x5C, 0x22, 0x201D, 0x3A, 0xFF1A, 0x7C, 0x2A, 0x3F, 0xFF1F, 0x3C, 0x3E};
  for (uint32_t cp : codePoints(name))
    for (uint32_t b : bad)
      if (cp == b) return "name_special_Tip";
  return "";
}

Json::Value HVSecondAlarmRecordViewController::recorderSettings(double sampleRate) {
  Json::Value s(Json::objectValue);
  s[AVFormatIDKey] = kAudioFormatMPEG4AAC;
  s[AVSampleRateKey] = sampleRate;
  s[AVNumberOfChannelsKey] = 1;
  s[AVLinearPCMBitDepthKey] = 16;
  s[AVLinearPCMIsBigEndianKey] = false;
  s[AVLinearPCMIsFloatKey] = false;
  s["AVEncoderAudioQualityKey"] = 0;
  return s;
}

// Builds the controls of both states at once, in overlapping places at the bottom of the screen.
// The record button and its tip start visible; listen, record again and save start hidden until
// showTakeWaiting swaps them in.
void HVSecondAlarmRecordViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(text("devset_add_alarm_sound_title"));
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  second = 5;
  auto me = self();
  const CGRect b = v->bounds();
  const double W = b.size.width, H = b.size.height, B = zones::barsHeight();

  auto back = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("backButton");
  back->addTarget(me, &HVSecondAlarmRecordViewController::BackClick, UIControlEventTouchUpInside);
  navigationItem().leftBarButtonItems = {UIBarButtonItem::itemWithCustomView(back)};
  rightButton = std::make_shared<UIButton>(CGRectMake(0, 0, 40, 44));
  rightButton->setTitle(text("save"), UIControlStateNormal);
  rightButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  rightButton->setTitleColor(rgb(80, 84, 88), UIControlStateNormal);
  rightButton->setHidden(true);
  rightButton->addTarget(me, &HVSecondAlarmRecordViewController::saveAudioButton, UIControlEventTouchUpInside);
  auto space = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, {});
  space->width = -5;
  navigationItem().rightBarButtonItems = {space, UIBarButtonItem::itemWithCustomView(rightButton)};

  timeLabel = makeLabel("00:05", 31, rgb(50, 54, 58));
  timeLabel->setFrame(CGRectMake(0, u(120), W, u(70)));
  v->addSubview(timeLabel);

  tipsLabel = makeLabel("", 12, rgb(140, 144, 148));
  tipsLabel->setFrame(CGRectMake(0, u(190), W, 24));
  const std::string tips = text("devset_alarm_sound_record_tips");
  auto attributed = std::make_shared<NSMutableAttributedString>(tips);
  const std::string lang = defaults().stringForKey(zones::kLanguages);
  // The two highlighted characters are found by position, not by search: offset 5 in the two
  // Chinese texts, 17 in the rest. A change to the wording of devset_alarm_sound_record_tips has
  // to keep these offsets in step.
  const unsigned long at = lang == "zh-Hans" || lang == "zh-Hant" ? 5 : 17;
  attributed->addAttributes(
      {{NSForegroundColorAttributeName, rgb(33, 201, 184)}, {NSFontAttributeName, UIFont::systemFontOfSize(u(24))}},
      NSMakeRange(at, 2));
  tipsLabel->setAttributedText(attributed);
  v->addSubview(tipsLabel);

  auto picture = UIImage::imageNamed("btn_alarmRecord_n");
  const CGSize ps = picture ? picture->size() : CGSizeMake(60, 60);
  // Scales the picture as if it were drawn at double size on a layout 720 wide: with S() at 360, a
  // picture 60 wide gives 60 * 2 * 360 / 720 = 60. The 60 by 60 fallback keeps the button tappable
  // when the picture is not found.
  const double bw = ps.width * 2 * zones::S() / 720, bh = ps.height * 2 * zones::S() / 720;
  recordButton = std::make_shared<UIButton>(CGRectMake((W - bw) / 2, H - u(150) - bh - B, bw, bh));
  recordButton->setBackgroundImage(picture, UIControlStateNormal);
  recordButton->setBackgroundImage(UIImage::imageNamed("btn_alarmRecord_p"), UIControlStateSelected);
  recordButton->setAccessibilityIdentifier("recordButton");
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->addTarget(me, &HVSecondAlarmRecordViewController::longTapMethod);
  recordButton->addGestureRecognizer(press);
  v->addSubview(recordButton);

  recordTip = makeLabel(text("hold_recording"), 14, rgb(110, 114, 118));
  recordTip->setFrame(CGRectMake(0, recordButton->frame().origin.y - u(20) - 28, W, 28));
  v->addSubview(recordTip);

  // The two buttons share the width left after margins of 50 on each side and 40 between them,
  // which is where the 140 comes from.
  const double top = H - u(200) - u(80) - B, lw = (W - u(140)) / 2;
  testListionButton = std::make_shared<UIButton>(CGRectMake(u(50), top, lw, u(80)));
  testListionButton->setBackgroundImage(zones::imageWithColor(UIColor::whiteColor()), UIControlStateNormal);
  testListionButton->setBackgroundImage(zones::imageWithColor(rgb(33, 201, 184, 0.1)), UIControlStateHighlighted);
  testListionButton->setTitle(text("devset_alarm_sound_listen"), UIControlStateNormal);
  testListionButton->setTitleColor(rgb(33, 201, 184), UIControlStateNormal);
  testListionButton->layer()->borderWidth = 1;
  testListionButton->layer()->borderColor = rgb(33, 201, 184);
  testListionButton->setAccessibilityIdentifier("testListionButton");
  testListionButton->addTarget(me, &HVSecondAlarmRecordViewController::testListionMethod, UIControlEventTouchUpInside);
  againRecordButton = std::make_shared<UIButton>(CGRectMake(u(50) + lw + u(40), top, lw, u(80)));
  againRecordButton->setBackgroundImage(zones::imageWithColor(rgb(33, 201, 184)), UIControlStateNormal);
  againRecordButton->setBackgroundImage(zones::imageWithColor(rgb(30, 184, 169)), UIControlStateHighlighted);
  againRecordButton->setTitle(text("devset_alarm_sound_re_record"), UIControlStateNormal);
  againRecordButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  againRecordButton->setAccessibilityIdentifier("againRecordButton");
  againRecordButton->addTarget(me, &HVSecondAlarmRecordViewController::againButtonMethod, UIControlEventTouchUpInside);
  for (const auto& btn : {testListionButton, againRecordButton}) {
    btn->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    btn->layer()->cornerRadius = u(40);
    btn->setClipsToBounds(true);
    btn->setHidden(true);
    v->addSubview(btn);
  }

  // The waveform takes the space between the tips and the record tip, at most 150 high and
  // centred. A gap of 210 puts it 30 below the tips; a gap of 120 makes it 120 high with no
  // margin.
  const double gapTop = tipsLabel->frame().origin.y + tipsLabel->frame().size.height;
  const double gapBottom = recordTip->frame().origin.y;
  const double gap = gapBottom - gapTop;
  const CGRect waveFrame = gap >= 150 ? CGRectMake(0, gapTop + (gap - 150) / 2, W, 150) : CGRectMake(0, gapTop, W, gap);
  secondWaveFormView = std::make_shared<QLKSecondWaveformView>(waveFrame);
  secondWaveFormView->setBackgroundColor(UIColor::whiteColor());
  v->addSubview(secondWaveFormView);
  setFeed(Feed::Idle);
}

// The guide picture belongs to the first appearance: its flag is stored right after the call, so
// later visits skip it. kDelGusterBack, in contrast, is set on each appearance and cleared again
// on disappearance.
void HVSecondAlarmRecordViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (!defaults().boolForKey(zones::kRecordGuide)) {
    creatDerivationPic();
    defaults().setBool(true, zones::kRecordGuide);
    defaults().synchronize();
  }
  defaults().setBool(true, zones::kDelGusterBack);
}

void HVSecondAlarmRecordViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (displaylink) displaylink->invalidate();
  displaylink.reset();
  if (timer) timer->invalidate();
  timer.reset();
  // The delegate goes before stop(), so that ending the recorder here cannot reach
  // audioRecorderDidFinishRecording and open a name dialog for a screen that is going away.
  if (audioRecorder) {
    audioRecorder->delegate.reset();
    audioRecorder->stop();
    audioRecorder.reset();
  }
  stopPlayback();
  if (alertview) alertview->hide();
  alertview.reset();
  // The guide hangs on the window and not on this screen's view, so it would stay over the next
  // screen if it were not taken off here.
  oneTap();
  ProgressHUD::dismiss();
  defaults().setBool(false, zones::kDelGusterBack);
}

// Lays the guide over the whole window, navigation bar included, until it is tapped. The picture
// depends on language and screen shape: "de" on a notched phone gives "secondRecordAudioEn_picX",
// and a language not named here gets the plain "secondRecordAudio_pic".
void HVSecondAlarmRecordViewController::creatDerivationPic() {
  auto window = UIApplication::sharedApplication().keyWindow();
  if (!window) return;
  const std::string lang = defaults().stringForKey(zones::kLanguages);
  std::string name = lang == "zh-Hant"              ? "secondRecordAudioHant_pic"
                     : lang == "de" || lang == "en" ? "secondRecordAudioEn_pic"
                                                    : "secondRecordAudio_pic";
  if (zones::notched()) name += "X";
  derivationPicImageV = std::make_shared<UIImageView>(UIScreen::mainScreen().bounds());
  derivationPicImageV->setImage(UIImage::imageNamed(name));
  derivationPicImageV->setUserInteractionEnabled(true);
  derivationPicImageV->setAccessibilityIdentifier(zones::kRecordGuide);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  // The screen owns the picture, which owns the recogniser and its action; a strong pointer in the
  // action would close that circle and keep the screen alive.
  std::weak_ptr<HVSecondAlarmRecordViewController> weak = self();
  tap->addAction([weak](UIGestureRecognizer&) {
    if (auto s = weak.lock()) s->oneTap();
  });
  derivationPicImageV->addGestureRecognizer(tap);
  window->addSubview(derivationPicImageV);
}

void HVSecondAlarmRecordViewController::oneTap() {
  if (derivationPicImageV) derivationPicImageV->removeFromSuperview();
  derivationPicImageV.reset();
}

// Each change of feed replaces the display link. The old one is invalidated first, because two
// running links would advance the waveform twice per frame.
void HVSecondAlarmRecordViewController::setFeed(Feed feed) {
  feed_ = feed;
  if (displaylink) displaylink->invalidate();
  std::weak_ptr<HVSecondAlarmRecordViewController> weak = self();
  displaylink = CADisplayLink::displayLinkWithTarget([weak](CADisplayLink&) {
    if (auto s = weak.lock()) s->feedTick();
  });
  displaylink->addToRunLoop();
}

void HVSecondAlarmRecordViewController::feedTick() {
  if (!secondWaveFormView) return;
  switch (feed_) {
    case Feed::Idle:
      secondWaveFormView->phaseShift = static_cast<double>(-0.26f);
      secondWaveFormView->updateWithLevel(0.0001);
      break;
    case Feed::Recording: {
      secondWaveFormView->phaseShift = static_cast<double>(-0.26f);
      double level = 0.0001;
      if (audioRecorder) {
        // The meters hold old values until updateMeters() is called, so it has to run before each
        // reading.
        audioRecorder->updateMeters();
        const float p = audioRecorder->peakPowerForChannel(0);
        // Turns decibels into a linear amplitude, 10^(p/20): 0 dB gives 1, -20 dB gives 0.1 and
        // -40 dB gives 0.01.
        level = std::pow(10.0, static_cast<double>(p / 20.0f));
      }
      secondWaveFormView->updateWithLevel(level);
      break;
    }
    case Feed::Playback:
      secondWaveFormView->phaseShift = static_cast<double>(-0.15f);
      secondWaveFormView->updateWithLevel(0.4);
      break;
  }
}

// Asks on every call and keeps the latest reply in micAnswered_ and micGranted_. A press made
// before the first reply is judged by the session's current permission, later ones by the stored
// reply.
bool HVSecondAlarmRecordViewController::checkMicrophoneAvailability() {
  auto& session = AVAudioSession::sharedInstance();
  std::weak_ptr<HVSecondAlarmRecordViewController> weak = self();
  session.requestRecordPermission([weak](bool granted) {
    if (auto s = weak.lock()) {
      s->micAnswered_ = true;
      s->micGranted_ = granted;
    }
  });
  // The platform answers on the main queue; until then the session's own permission is the answer, as the
  // phone answers at once when the user has decided before.
  return micAnswered_ ? micGranted_ : session.recordPermissionGranted();
}

void HVSecondAlarmRecordViewController::longTapMethod(UILongPressGestureRecognizer& recognizer) {
  if (!checkMicrophoneAvailability()) return;
  if (recognizer.state() == UIGestureRecognizerStateBegan) return starRecord();
  // When the countdown has already ended the take, isStopRecord is true and lifting the finger
  // does nothing; without the test the take would be stopped a second time. The timer is stopped
  // before stopRecord so that `second` keeps the value the finish callback will judge.
  if (recognizer.state() == UIGestureRecognizerStateEnded && !isStopRecord) {
    if (timer) timer->invalidate();
    timer.reset();
    stopRecord();
  }
}

// Starts a take in a new temporary file named after the current time. If the recorder cannot be
// created or refuses to start, isStopRecord and the button go back to their idle state, so the
// release that follows is ignored and no countdown runs.
void HVSecondAlarmRecordViewController::starRecord() {
  isStopRecord = false;
  timeLabel->setText("00:05");
  char name[64];
  std::snprintf(name, sizeof name, "%f.aac", NSDate().timeIntervalSince1970());
  tempPath = tv::sandbox::tmp() + "/" + name;
  const double rate = alarmsound::is8k(deviceModel ? deviceModel->deviceGuid : "") ? 8000 : 16000;
  // tempPath already names the new file here, so a finish callback from the old recorder would act
  // on the wrong take; clearing its delegate prevents that.
  if (audioRecorder) {
    audioRecorder->delegate.reset();
    audioRecorder->stop();
  }
  audioRecorder = AVAudioRecorder::initWithURL(tempPath, recorderSettings(rate));
  if (audioRecorder) {
    audioRecorder->meteringEnabled = true;
    audioRecorder->delegate = std::weak_ptr<AVAudioRecorderDelegate>(self());
  }
  // Listening to a take switches the session to the playback category, so it has to be set back to
  // recording before record() is called.
  AVAudioSession::sharedInstance().setCategory(AVAudioSessionCategoryRecord);
  if (!audioRecorder || !audioRecorder->record()) {
    audioRecorder.reset();
    isStopRecord = true;
    recordButton->setSelected(false);
    recordTip->setText(text("hold_recording"));
    return;
  }
  setFeed(Feed::Recording);
  recordButton->setSelected(true);
  recordTip->setText(text("release_saving"));
  if (timer) timer->invalidate();
  std::weak_ptr<HVSecondAlarmRecordViewController> weak = self();
  timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->timeMethod();
  });
  // A fire date in the past makes the first tick come at once instead of after a second, so the
  // label goes from 00:05 to 00:04 as recording begins. The tick comes from the run loop, after
  // this method has returned, so setting `second` below is still in time.
  timer->setFireDate(tv::kDistantPastSeconds);
  second = 5;
}

// The ticks show 4, 3, 2, 1 and 0, and the sixth, about five seconds after the start, reaches -1
// and ends the take. The label is written for 0 to 4 alone, which is why one digit after "00:0" is
// enough.
void HVSecondAlarmRecordViewController::timeMethod() {
  --second;
  if (second == -1) {
    if (timer) timer->invalidate();
    timer.reset();
    if (isStopRecord) return;
    return stopRecord();
  }
  char b[16];
  std::snprintf(b, sizeof b, "00:0%d", second);
  timeLabel->setText(b);
}

// Shared end of a take for release and countdown; both have stopped the timer before they call it.
// The flag and the controls are set before the recorder is stopped, because its finish callback
// decides what the screen shows next.
void HVSecondAlarmRecordViewController::stopRecord() {
  isStopRecord = true;
  setFeed(Feed::Idle);
  recordButton->setSelected(false);
  recordTip->setText(text("hold_recording"));
  if (audioRecorder) audioRecorder->stop();
}

// The path is read and the delegate cleared before audioRecorder is reset, since that may release
// the last hold on `recorder`.
void HVSecondAlarmRecordViewController::audioRecorderDidFinishRecording(AVAudioRecorder& recorder, bool) {
  audioUrl = recorder.url();
  recorder.delegate.reset();
  if (audioRecorder.get() == &recorder) audioRecorder.reset();
  // `second` tells how long the take was. A release at 00:02 or later in the count, or a full take
  // ending at -1, goes on to naming; a release at 00:03 or 00:04 is too short, and its file is
  // deleted.
  if (second < 3) return showEditAlertView(defaultName());
  showReady();
  std::error_code ec;
  std::filesystem::remove(tempPath, ec);
  zones::toast("record_min_time");
}

// The time part with its dash, such as "-140509" at 14:05:09, counts 7, which leaves 7 of the
// allowed 14 for the translated word in front of it.
std::string HVSecondAlarmRecordViewController::defaultName() const {
  NSDateFormatter f;
  f.setDateFormat("HHmmss");
  return text("self_define") + "-" + f.stringFromDate(NSDate());
}

void HVSecondAlarmRecordViewController::showEditAlertView(const std::string& preset) {
  if (alertview) alertview->hide();
  alertview = QLAlertView::initSoundWithEdit(text("devset_alarm_sound_rename"), text("reconrdName_length_out"),
                                             std::weak_ptr<QLAlertViewDelegate>(self()), text("cancel"),
                                             text("confirm"), preset);
  alertview->setTag(kNameTag);
  alertview->show();
}

// State without a take: record button and tip visible. Hiding testListionButton here also makes
// BackClick leave without a question and saveAudioButton do nothing.
void HVSecondAlarmRecordViewController::showReady() {
  for (const auto& b : {testListionButton, againRecordButton, rightButton}) b->setHidden(true);
  recordTip->setHidden(false);
  recordButton->setHidden(false);
  timeLabel->setText("00:05");
}

// State with a finished take, reached when the name dialog is cancelled. The file stays at
// tempPath so that it can be played, named later or replaced.
void HVSecondAlarmRecordViewController::showTakeWaiting() {
  for (const auto& b : {testListionButton, againRecordButton, rightButton}) b->setHidden(false);
  recordTip->setHidden(true);
  recordButton->setHidden(true);
  timeLabel->setText("00:05");
}

// Does nothing without a player. The delegate is cleared before stop() so no finish callback
// follows, and the feed goes back to idle only from playback, which leaves a recording feed alone.
void HVSecondAlarmRecordViewController::stopPlayback() {
  if (!audioPlayer) return;
  audioPlayer->delegate.reset();
  audioPlayer->stop();
  audioPlayer.reset();
  if (feed_ == Feed::Playback) setFeed(Feed::Idle);
}

void HVSecondAlarmRecordViewController::testListionMethod() {
  if (audioUrl.empty()) return;
  AVAudioSession::sharedInstance().setCategory(AVAudioSessionCategoryPlayback);
  auto player = AVAudioPlayer::initWithContentsOfURL(audioUrl);
  if (!player) return;
  player->delegate = std::weak_ptr<AVAudioPlayerDelegate>(self());
  if (!player->play()) return;
  // The old player is stopped only once the new one runs, so a failed start changes nothing on
  // screen. It has to happen before the assignment, or stopPlayback would end the new player, and
  // before setFeed, because it may set the feed to idle.
  stopPlayback();
  audioPlayer = player;
  setFeed(Feed::Playback);
}

void HVSecondAlarmRecordViewController::audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool) {
  // A late callback from a player that has since been replaced must not stop the current one.
  if (audioPlayer.get() != &player) return;
  stopPlayback();
}

// Shows a yes or no question; `tag` is how the shared click handler later knows which one was
// answered.
void HVSecondAlarmRecordViewController::confirm(long tag, const std::string& key) {
  auto body = std::make_shared<UIView>(CGRectMake(0, 0, 280, 100));
  auto label = makeLabel(text(key), 15, rgb(50, 54, 58));
  label->setNumberOfLines(0);
  label->setFrame(body->bounds());
  body->addSubview(label);
  if (alertview) alertview->hide();
  alertview = QLAlertView::initWithCustomStyle(4, "", body, std::weak_ptr<QLAlertViewDelegate>(self()), text("cancel"),
                                               text("sure"));
  alertview->setTag(tag);
  alertview->show();
}

void HVSecondAlarmRecordViewController::againButtonMethod() {
  stopPlayback();
  confirm(kAgainTag, "devset_alarm_sound_sure_to_record");
}

void HVSecondAlarmRecordViewController::saveAudioButton() {
  if (testListionButton->isHidden()) return;
  stopPlayback();
  showEditAlertView(defaultName());
}

// With no take waiting the screen closes directly. Otherwise leaving would lose the recording, so
// the user is asked first and the file is deleted on confirmation.
void HVSecondAlarmRecordViewController::BackClick() {
  if (testListionButton->isHidden()) {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    return;
  }
  stopPlayback();
  confirm(kLeaveTag, "sure_delete_recording");
}

// Handles the answers of the name, record again and leave dialogs. Index 0 is the cancel button in
// each of them. The tag is copied before alertview is reset, as that may release the dialog.
void HVSecondAlarmRecordViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index,
                                                                      const std::string& editText, int,
                                                                      const std::string&, int) {
  alert.hide();
  const long tag = alert.tag();
  if (alertview.get() == &alert) alertview.reset();
  std::error_code ec;
  if (tag == kNameTag) {
    if (index == 0) return showTakeWaiting();
    const std::string problem = nameProblem(editText, nameArray);
    if (!problem.empty()) {
      zones::toast(problem);
      // A refused name reopens the dialog with the typed text still in it so the user can correct
      // it; a blank one starts from an empty field.
      return showEditAlertView(problem == "empty_sure_to_tips" ? "" : editText);
    }
    const std::string to = alarmsound::folder(deviceModel ? deviceModel->deviceGuid : "") + "/" + editText + ".aac";
    if (!NSFileManager::defaultManager().moveItemAtPath(tempPath, to)) return;
    // The file now lives in the sound folder, so the temporary path is forgotten. The list is told
    // before the pop, while this screen is still in place.
    tempPath.clear();
    if (auto d = delegate.lock()) d->comeBackReloadDelegateMethod();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    return;
  }
  if (index == 0) return;
  if (tag == kAgainTag) {
    showReady();
    std::filesystem::remove(tempPath, ec);
  } else if (tag == kLeaveTag) {
    std::filesystem::remove(tempPath, ec);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
  }
}
