/*
 * Drives one reply message from a held button to a named file. A long press starts two recorders,
 * one producing the take and one metering the level for the waveform, while a timer counts down
 * and ends the take if the finger stays down. The take's path comes back from a worker and is
 * moved to the main queue, where the take is dropped, refused as too short, or offered for naming.
 * Cancelling the naming leads to a review state with listening, recording again and saving. Three
 * dialogs share one answer callback and are told apart by tag, and `tempPath` holds the take until
 * it is renamed or deleted.
 */
#include "app/doorbell/BellRecordSoundViewController.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/doorbell/BellCallCommon.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using namespace bellcall;

namespace {

// All three dialogs answer through alertViewClickedButtonAtIndex, so each tag must stay distinct:
// it alone selects what an answer does.
constexpr long kNameAlert = 100, kAgainAlert = 101, kBackAlert = 102;

double navHeight() { return notched() ? 88 : 64; }

// UTF-8 to code points (a broken sequence counts as one unit of its byte).
std::vector<uint32_t> codePoints(const std::string& s) {
  // The lead byte gives the length n, and the mask 0xFF >> (n + 1) keeps its payload bits. For E4
  // BD A0, n is 3 and the mask 0x0F, so v goes 0x4, 0x13D, 0x4F60.
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the string is taken byte by byte, so the loop never reads
    // past the end and always moves on.
    if (n == 1 || i + n > s.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    uint32_t v = c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(v);
    i += n;
  }
  return out;
}

}  // namespace

std::shared_ptr<BellRecordSoundViewController> BellRecordSoundViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<BellRecordSoundViewController>();
  // Entries that are not strings are skipped, so a malformed list only shortens the set of names
  // that nameProblem treats as taken.
  for (const auto& n : safe::elements(safe::objectForKey(params, "nameArray")))
    if (n.isString()) vc->nameArray.push_back(safe::text(n).value_or(""));
  return vc;
}

// The run loop can still hold the timer and the display link, so both are invalidated here. Don't
// call stopPreview from this destructor: with a player present it reaches setFeed and self(), and
// shared_from_this throws once the last owner is gone.
BellRecordSoundViewController::~BellRecordSoundViewController() {
  if (timer) timer->invalidate();
  if (displaylink) displaylink->invalidate();
  stopLevelRecorder();
  // A take dropped by leaving: once the worker is joined its file is known, and goes.
  if (discardTake_ && soundTouchClient) {
    // The operation is held on its own because resetting the client gives up the client's
    // reference, and the path is read only after that.
    auto op = soundTouchClient->soundTouchOperation;
    soundTouchClient.reset();
    std::error_code ec;
    if (op && !op->path().empty()) std::filesystem::remove(op->path(), ec);
  }
}

// Needs an owning shared_ptr, which make provides, so it can't be used in a constructor or in the
// destructor. Callbacks here turn the result into a weak pointer, so that a pending timer, link or
// queue block doesn't keep the screen alive.
std::shared_ptr<BellRecordSoundViewController> BellRecordSoundViewController::self() {
  return std::static_pointer_cast<BellRecordSoundViewController>(shared_from_this());
}

void BellRecordSoundViewController::toast(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text(key));
}

// Measures width rather than characters against the limit of 14 in nameProblem: seven Chinese
// characters give 14 and pass, eight give 16 and fail, and "door1" gives 5.
long BellRecordSoundViewController::textLength(const std::string& name) {
  long n = 0;
  for (uint32_t cp : codePoints(name)) n += cp < 128 ? 1 : (cp > 0xFFFF ? 4 : 2);  // a pair of units above the BMP
  return n;
}

// Compares whole code points, not bytes, because some entries of the table lie outside ASCII and
// take several bytes in UTF-8.
bool BellRecordSoundViewController::judgeSpecialCharacter(const std::string& name) {
  static const uint32_t bad[] = {0x2F, 0x5C, 0x22, 0x201D, 0x3A, 0xFF1A, 0x7C, 0x2A, 0x3F, 0xFF1F, 0x3C, 0x3E};
  for (uint32_t cp : codePoints(name))
    for (uint32_t b : bad)
      if (cp == b) return true;
  return false;
}

// The order of the checks matters. The first one returns for an empty name, which makes the later
// look at name[0] valid, and it also catches a name of spaces only. The comparison with the taken
// names is exact, so names differing only in case count as different.
std::string BellRecordSoundViewController::nameProblem(const std::string& name, const std::vector<std::string>& taken) {
  if (name.find_first_not_of(' ') == std::string::npos) return "empty_sure_to_tips";
  if (textLength(name) > 14) return "name_max_length";
  for (const auto& t : taken)
    if (t == name) return "recordName_used";
  // The name becomes a file name: besides the listed characters, nothing may make it a path or hide it.
  if (judgeSpecialCharacter(name) || name == "." || name == ".." || name[0] == '.' ||
      name.find('\0') != std::string::npos)
    return "name_special_Tip";
  return "";
}

void BellRecordSoundViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(text("bell_add_sound"));
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  second = 5;
  const CGRect b = v->bounds();
  // The record button and the review buttons are placed upwards from this edge, which lies
  // navHeight() above the bottom of the view's bounds.
  const double w = b.size.width, bottom = b.size.height - navHeight();
  // Back leaves at once outside review; in review it asks first.
  auto back = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("backButton");
  back->addTarget(self(), &BellRecordSoundViewController::recorderBack, UIControlEventTouchUpInside);
  navigationItem().leftBarButtonItems = {UIBarButtonItem::itemWithCustomView(back)};
  rightButton = std::make_shared<UIButton>(CGRectMake(0, 0, 40, 44));
  rightButton->setTitle(text("save"), UIControlStateNormal);
  rightButton->setTitleColor(rgb(80, 84, 88), UIControlStateNormal);
  rightButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  // Save and the two review buttons start hidden; showReview and showIdle swap them with the
  // record button and its tip.
  rightButton->setHidden(true);
  rightButton->addTarget(self(), &BellRecordSoundViewController::saveAudioButton, UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(rightButton)};

  timeLabel = label("", 31, rgb(50, 54, 58));
  timeLabel->setText("00:05");
  timeLabel->setFrame(CGRectMake(0, u(60), w, 40));
  v->addSubview(timeLabel);
  auto tips = label("devset_alarm_sound_record_tips", 12, rgb(140, 144, 148));
  tips->setFrame(CGRectMake(0, u(60) + 44, w, 24));
  v->addSubview(tips);

  const double tipsBottom = u(60) + 44 + 24;
  const CGSize image = imageSize("btn_alarmRecord_n");
  const double side = 2 * image.width * S() / 720;
  recordButton = button("recordButton", "btn_alarmRecord_n", "", "btn_alarmRecord_p");
  recordButton->setFrame(CGRectMake((w - side) / 2, bottom - u(80) - side, side, side));
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->addTarget(self(), &BellRecordSoundViewController::longTapMethod);
  recordButton->addGestureRecognizer(press);
  v->addSubview(recordButton);
  recordTip = label("hold_recording", 14, rgb(110, 114, 118));
  recordTip->setFrame(CGRectMake(0, recordButton->frame().origin.y - 28 - u(20), w, 28));
  v->addSubview(recordTip);
  // The waveform is centred in the gap between the tips and the record tip and shrinks on small
  // screens. A gap of 200 gives a height of 150 with 25 above and below; a gap of 100 gives a
  // height of 100. A negative gap counts as 0.
  const double room = std::max(0.0, recordTip->frame().origin.y - tipsBottom);
  const double waveH = std::min(150.0, room);
  secondWaveFormView =
      std::make_shared<QLKSecondWaveformView>(CGRectMake(0, tipsBottom + (room - waveH) / 2, w, waveH));
  secondWaveFormView->setBackgroundColor(UIColor::whiteColor());
  secondWaveFormView->setAccessibilityIdentifier("secondWaveFormView");
  v->addSubview(secondWaveFormView);
  startUpDateMeters();

  // Two equal buttons with three equal gaps of u(40): left, middle and right. They share the
  // bottom line of the record button, so just one of the two sets may be visible at a time.
  const double bw = (w - 3 * u(40)) / 2, bh = u(88);
  testListionButton = std::make_shared<UIButton>(CGRectMake(u(40), bottom - u(80) - bh, bw, bh));
  testListionButton->setTitle(text("devset_alarm_sound_listen"), UIControlStateNormal);
  testListionButton->setTitleColor(rgb(33, 201, 184), UIControlStateNormal);
  testListionButton->layer()->borderWidth = 1;
  testListionButton->layer()->borderColor = rgb(33, 201, 184);
  testListionButton->layer()->cornerRadius = bh / 2;
  testListionButton->setAccessibilityIdentifier("testListionButton");
  testListionButton->addTarget(self(), &BellRecordSoundViewController::testListionMethod, UIControlEventTouchUpInside);
  againRecordButton = std::make_shared<UIButton>(CGRectMake(2 * u(40) + bw, bottom - u(80) - bh, bw, bh));
  againRecordButton->setTitle(text("devset_alarm_sound_re_record"), UIControlStateNormal);
  againRecordButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  againRecordButton->setBackgroundColor(rgb(33, 201, 184));
  againRecordButton->layer()->cornerRadius = bh / 2;
  againRecordButton->setAccessibilityIdentifier("againRecordButton");
  againRecordButton->addTarget(self(), &BellRecordSoundViewController::againButtonMethod, UIControlEventTouchUpInside);
  for (const auto& b2 : {testListionButton, againRecordButton}) {
    b2->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    b2->setHidden(true);
    v->addSubview(b2);
  }
}

void BellRecordSoundViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // Looks for the receiver of the reload call in the navigation stack when the opener set none.
  // The loop doesn't stop at a match, so the one nearest the top wins.
  if (delegate.expired())
    if (auto nav = navigationController())
      for (const auto& vc : nav->viewControllers())
        if (auto d = std::dynamic_pointer_cast<BellBackReloadDelegate>(vc)) delegate = d;
  // The guide picture is shown once per installation of the settings: the flag is written as soon
  // as it is put up, not when it is tapped away.
  if (!defaults().boolForKey("secondRecordAudio")) {
    const std::string lang = defaults().stringForKey("languages");
    std::string name = lang == "zh-Hant"              ? "secondRecordAudioHant_pic"
                       : lang == "de" || lang == "en" ? "secondRecordAudioEn_pic"
                                                      : "secondRecordAudio_pic";
    if (notched()) name += "X";
    auto guide = std::make_shared<UIImageView>(UIScreen::mainScreen().bounds());
    guide->setImage(UIImage::imageNamed(name));
    guide->setUserInteractionEnabled(true);
    guide->setAccessibilityIdentifier("secondRecordAudio");
    auto tap = std::make_shared<UITapGestureRecognizer>();
    // The guide owns the recogniser, which owns this action; a strong capture would form a cycle
    // and keep the picture alive after its removal.
    std::weak_ptr<UIImageView> weakGuide = guide;
    tap->addAction([weakGuide](UIGestureRecognizer&) {
      if (auto g = weakGuide.lock()) g->removeFromSuperview();
    });
    guide->addGestureRecognizer(tap);
    if (auto w = UIApplication::sharedApplication().keyWindow()) w->addSubview(guide);
    defaults().setBool(true, "secondRecordAudio");
  }
  defaults().setBool(true, "HVSetting");
}

void BellRecordSoundViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  // Must come before the display link is dropped: stopping a running preview goes back to the idle
  // feed, which creates a new link.
  stopPreview();
  if (displaylink) displaylink->invalidate();
  displaylink.reset();
  if (timer) timer->invalidate();
  timer.reset();
  stopLevelRecorder();
  // Leaving mid-take turns the microphone off and drops the take.
  if (soundTouchClient && !isStopRecord) {
    isStopRecord = true;
    discardTake_ = true;
    soundTouchClient->stop();
  }
  if (alertview) alertview->hide();
  ProgressHUD::dismiss();
  defaults().setBool(false, "HVSetting");
  defaults().setBool(false, "ShowAlarm");
}

// Each call asks again, and the stored reply serves later calls. While the user has not decided,
// the result is false, so the press that brings up the system's question records nothing and a new
// press is needed.
bool BellRecordSoundViewController::checkMicrophoneAvailability() {
  auto& session = AVAudioSession::sharedInstance();
  std::weak_ptr<BellRecordSoundViewController> weak = self();
  session.requestRecordPermission([weak](bool granted) {
    if (auto s = weak.lock()) {
      s->micAnswered_ = true;
      s->micGranted_ = granted;
    }
  });
  // The answer comes on the main queue; until then the session's own permission is the answer, as the phone
  // answers at once when the user has decided before.
  return micAnswered_ ? micGranted_ : session.recordPermissionGranted();
}

void BellRecordSoundViewController::longTapMethod(UILongPressGestureRecognizer& recognizer) {
  if (!checkMicrophoneAvailability()) return;
  if (recognizer.state() == UIGestureRecognizerStateBegan) return starRecord();
  // The countdown may have ended the take while the finger was still down; the flag keeps the
  // release from stopping it a second time. It starts out true, so a release without a started
  // take does nothing either.
  if (recognizer.state() == UIGestureRecognizerStateEnded && !isStopRecord) stopRecord();
}

void BellRecordSoundViewController::starRecord() {
  isStopRecord = false;
  discardTake_ = false;
  timeLabel->setText("00:05");
  soundTouchClient = SoundTouchClient::init();
  // Set before start, so that the report of the finished file has a receiver from the beginning.
  soundTouchClient->delegate = std::weak_ptr<SoundTouchClientDelegate>(self());
  soundTouchClient->start();
  char name[64];
  std::snprintf(name, sizeof name, "%f.aac", NSDate().timeIntervalSince1970());
  otherTemp = tv::sandbox::tmp() + "/" + name;
  stopLevelRecorder();
  Json::Value settings(Json::objectValue);
  settings["AVEncoderAudioQualityKey"] = 0;  // minimum: only its level is used
  settings[AVFormatIDKey] = Json::UInt(kAudioFormatMPEG4AAC);
  settings[AVSampleRateKey] = 8000;
  settings[AVNumberOfChannelsKey] = 1;
  settings[AVLinearPCMBitDepthKey] = 16;
  settings[AVLinearPCMIsBigEndianKey] = false;
  settings[AVLinearPCMIsFloatKey] = false;
  audioRecorder = AVAudioRecorder::initWithURL(otherTemp, settings);
  if (audioRecorder) {
    audioRecorder->meteringEnabled = true;
    audioRecorder->delegate = std::weak_ptr<AVAudioRecorderDelegate>(self());
  }
  AVAudioSession::sharedInstance().setCategory(AVAudioSessionCategoryRecord);
  if (!audioRecorder || !audioRecorder->record()) {
    // The take goes on without its meter; the release stops it as usual.
    audioRecorder.reset();
    recordButton->setSelected(false);
    recordTip->setText(text("hold_recording"));
    return;
  }
  updateMetersMethod();
  recordButton->setSelected(true);
  recordTip->setText(text("release_saving"));
  if (timer) timer->invalidate();
  std::weak_ptr<BellRecordSoundViewController> weak = self();
  timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->timeMethod();
  });
  // A fire date in the past makes the first tick come at once instead of after a second. Ticks
  // then fall at about 0, 1, 2, 3, 4 and 5 seconds and take `second` from 5 to 4, 3, 2, 1, 0 and
  // -1, so the take lasts about five seconds. The reset to 5 below still precedes the first tick,
  // which needs the main run loop.
  timer->setFireDate(tv::kDistantPastSeconds);
  second = 5;
}

// Ends the take at -1, not at 0, so that "00:00" stays on screen for the last second. The label is
// left alone on that final tick.
void BellRecordSoundViewController::timeMethod() {
  --second;
  if (second == -1) {
    if (timer) timer->invalidate();
    timer.reset();
    if (!isStopRecord) stopRecord();
    return;
  }
  char b[16];
  std::snprintf(b, sizeof b, second > 9 ? "00:%d" : "00:0%d", second);
  timeLabel->setText(b);
}

// Reached from the release or from the countdown. Stopping the client leads to
// saveFileSuccessTempPath, which decides about the take from the value `second` has kept. The
// meter keeps its delegate here, so its finish callback does the clean-up of its file.
void BellRecordSoundViewController::stopRecord() {
  if (timer) timer->invalidate();
  timer.reset();
  isStopRecord = true;
  startUpDateMeters();
  recordButton->setSelected(false);
  recordTip->setText(text("hold_recording"));
  if (soundTouchClient) soundTouchClient->stop();
  if (audioRecorder) audioRecorder->stop();
}

void BellRecordSoundViewController::audioRecorderDidFinishRecording(AVAudioRecorder& recorder, bool) {
  std::weak_ptr<BellRecordSoundViewController> weak = self();
  // Kept only for comparison and not dereferenced. The work is put on the main queue so that the
  // recorder isn't destroyed inside its own callback, and the comparison ignores a report from a
  // recorder that has since been replaced.
  AVAudioRecorder* which = &recorder;
  dispatch_async(dispatch_get_main_queue(), [weak, which] {
    auto s = weak.lock();
    if (!s || s->audioRecorder.get() != which) return;
    s->stopLevelRecorder();
  });
}

// Does nothing without a recorder, so it can be called repeatedly. The delegate is cleared before
// the stop, so this stop isn't reported back, and the file goes only after the recorder has let go
// of it.
void BellRecordSoundViewController::stopLevelRecorder() {
  if (!audioRecorder) return;
  audioRecorder->delegate.reset();
  audioRecorder->stop();
  audioRecorder.reset();
  std::error_code ec;
  if (!otherTemp.empty()) std::filesystem::remove(otherTemp, ec);
}

void BellRecordSoundViewController::startUpDateMeters() { setFeed(Feed::Idle); }
void BellRecordSoundViewController::updateMetersMethod() { setFeed(Feed::Recording); }
void BellRecordSoundViewController::testListionMeters() { setFeed(Feed::Listening); }

// The old link is invalidated before a new one is made; otherwise both would tick and move the
// waveform twice per frame.
void BellRecordSoundViewController::setFeed(Feed feed) {
  feed_ = feed;
  if (displaylink) displaylink->invalidate();
  std::weak_ptr<BellRecordSoundViewController> weak = self();
  displaylink = CADisplayLink::displayLinkWithTarget([weak](CADisplayLink&) {
    if (auto s = weak.lock()) s->feedTick();
  });
  displaylink->addToRunLoop();
}

void BellRecordSoundViewController::feedTick() {
  if (!secondWaveFormView) return;
  switch (feed_) {
    case Feed::Idle:
      secondWaveFormView->phaseShift = double(-0.26f);
      // Nearly flat but not zero: on the scale used while recording, 0.0001 corresponds to -80 dB.
      secondWaveFormView->updateWithLevel(0.0001);
      return;
    case Feed::Recording: {
      secondWaveFormView->phaseShift = double(-0.26f);
      double level = 0.0001;
      if (audioRecorder) {
        // The meter values have to be refreshed before they are read. The peak is in decibels and
        // becomes a linear amplitude: 0 dB gives 1, -20 dB gives 0.1, -40 dB gives 0.01. Without a
        // recorder the idle level stays.
        audioRecorder->updateMeters();
        level = std::pow(10.0, double(audioRecorder->peakPowerForChannel(0)) / 20.0);
      }
      secondWaveFormView->updateWithLevel(level);
      return;
    }
    case Feed::Listening:
      secondWaveFormView->phaseShift = double(-0.15f);
      // A fixed level: the wave while listening only shows that playback is running and does not
      // follow the sound.
      secondWaveFormView->updateWithLevel(0.4);
      return;
  }
}

void BellRecordSoundViewController::saveFileSuccessTempPath(const std::string& path) {
  std::weak_ptr<BellRecordSoundViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, path] {
    auto s = weak.lock();
    if (!s) {
      std::error_code ec;
      std::filesystem::remove(path, ec);  // nobody is left to name it
      return;
    }
    // The screen may still be alive after it was left, for instance during the pop animation, so
    // the flag is checked besides the weak pointer.
    if (s->discardTake_) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
      return;
    }
    s->tempPath = path;
    // The first tick comes at once, so 4 means that less than about a second was recorded. A hold
    // of 0.6 seconds leaves 4 and is refused; one of 1.5 seconds leaves 3 and goes on to the
    // naming dialog.
    if (s->second < 4) return s->showEditAlertView(s->proposedName());
    s->showIdle();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    s->toast("record_min_time");
  });
}

// The dash and the six digits use 7 of the 14 units nameProblem allows, so a translation of
// "self_define" may take at most 7, or the proposal itself is refused on confirming.
std::string BellRecordSoundViewController::proposedName() const {
  NSDateFormatter f;
  f.setDateFormat("HHmmss");
  return text("self_define") + "-" + f.stringFromDate(NSDate());
}

void BellRecordSoundViewController::showEditAlertView(const std::string& name) {
  // Hides a dialog still up, so a reopened naming dialog never lies on top of its predecessor.
  if (alertview) alertview->hide();
  alertview =
      QLAlertView::initSoundWithEdit(text("bell_sound_name"), text("reconrdName_length_out"),
                                     std::weak_ptr<QLAlertViewDelegate>(self()), text("cancel"), text("confirm"), name);
  alertview->setTag(kNameAlert);
  alertview->show();
}

void BellRecordSoundViewController::showIdle() {
  timeLabel->setText("00:05");
  recordButton->setHidden(false);
  recordTip->setHidden(false);
  for (const auto& b : {testListionButton, againRecordButton, rightButton}) b->setHidden(true);
}

// The state after naming was cancelled: the take still exists in `tempPath`. Other methods
// recognise this state by testListionButton being visible.
void BellRecordSoundViewController::showReview() {
  timeLabel->setText("00:05");
  recordButton->setHidden(true);
  recordTip->setHidden(true);
  for (const auto& b : {testListionButton, againRecordButton, rightButton}) b->setHidden(false);
}

// Clearing the delegate first keeps this stop from being reported as a finished playback. With no
// player it returns early and leaves the current feed as it is.
void BellRecordSoundViewController::stopPreview() {
  if (!audioPlayer) return;
  audioPlayer->delegate.reset();
  audioPlayer->stop();
  audioPlayer.reset();
  startUpDateMeters();
}

void BellRecordSoundViewController::testListionMethod() {
  if (tempPath.empty()) return;
  // A second tap while listening therefore starts again from the beginning.
  stopPreview();
  // starRecord left the session in the record category, which silences output, so it is switched
  // before playing.
  AVAudioSession::sharedInstance().setCategory(AVAudioSessionCategoryPlayback);
  audioPlayer = AVAudioPlayer::initWithContentsOfURL(tempPath);
  if (!audioPlayer) return;
  audioPlayer->delegate = std::weak_ptr<AVAudioPlayerDelegate>(self());
  if (audioPlayer->play()) testListionMeters();
}

void BellRecordSoundViewController::audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool) {
  // A late report from a player already replaced must not end the preview now running.
  if (audioPlayer.get() != &player) return;
  audioPlayer->delegate.reset();
  audioPlayer.reset();
  startUpDateMeters();
}

void BellRecordSoundViewController::againButtonMethod() {
  // Only the sound stops here; the take is kept until the question is confirmed.
  stopPreview();
  auto body = label("devset_alarm_sound_sure_to_record", 15, rgb(50, 54, 58));
  body->setNumberOfLines(0);
  body->setFrame(CGRectMake(0, 0, u(500), u(120)));
  alertview = QLAlertView::initWithCustomStyle(4, "", body, std::weak_ptr<QLAlertViewDelegate>(self()), text("cancel"),
                                               text("sure"));
  alertview->setTag(kAgainAlert);
  alertview->show();
}

void BellRecordSoundViewController::saveAudioButton() {
  // A visible listen button stands for the review state; outside it there is no take to name.
  if (testListionButton->isHidden()) return;
  stopPreview();
  showEditAlertView(proposedName());
}

void BellRecordSoundViewController::recorderBack() {
  if (testListionButton->isHidden()) {
    // A take still running needs no handling here, as the pop leads to viewWillDisappear, which
    // drops it.
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    return;
  }
  stopPreview();
  auto body = label("sure_delete_recording", 15, rgb(50, 54, 58));
  body->setNumberOfLines(0);
  body->setFrame(CGRectMake(0, 0, u(500), u(120)));
  alertview = QLAlertView::initWithCustomStyle(4, "", body, std::weak_ptr<QLAlertViewDelegate>(self()), text("cancel"),
                                               text("sure"));
  alertview->setTag(kBackAlert);
  alertview->show();
}

void BellRecordSoundViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index,
                                                                  const std::string& editText, int, const std::string&,
                                                                  int) {
  alert.hide();
  std::error_code ec;
  if (alert.tag() == kNameAlert) {
    // Index 0 is the cancel button. Cancelling the name keeps the file and opens the review, from
    // where saving can be tried again.
    if (index == 0) return showReview();
    const std::string problem = nameProblem(editText, nameArray);
    if (!problem.empty()) {
      toast(problem);
      // The dialog comes back with the refused text for correction, except that a blank name gives
      // an empty field.
      return showEditAlertView(problem == "empty_sure_to_tips" ? "" : editText);
    }
    // A rename replaces an existing file of the same name, so the check against `nameArray` above
    // is what protects earlier messages.
    const std::string to = HVBellAlarmRecordListViewController::folder() + "/" + editText + ".wav";
    std::filesystem::rename(tempPath, to, ec);
    if (ec) return;
    // The file now belongs to the list, so its old path is forgotten; the list is told only after
    // the move, when a reload can find the new file.
    tempPath.clear();
    if (auto d = delegate.lock()) d->comeBackReloadDelegateMethod();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    return;
  }
  // Cancelling either of the other two questions changes nothing: the review stays and the take
  // with it.
  if (index == 0) return;
  if (alert.tag() == kAgainAlert) {
    showIdle();
    // The error code overload doesn't throw, so a file already gone doesn't interrupt the return
    // to the idle state.
    std::filesystem::remove(tempPath, ec);
    tempPath.clear();
  } else if (alert.tag() == kBackAlert) {
    std::filesystem::remove(tempPath, ec);
    tempPath.clear();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
  }
}
