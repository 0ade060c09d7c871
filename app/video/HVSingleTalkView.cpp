/*
 * Fills a microphone picture as loud as the phone's microphone hears, as feedback while the user
 * holds to talk. A repeating half-second timer reads the recorder's average power, levelForPower
 * turns the decibels into a fraction from 0 to 1, and showLevel moves a clipping window over the
 * animation picture to match. The recorder and the timer live and end together in startMetering
 * and stopMetering.
 */
#include "app/video/HVSingleTalkView.h"

#include <cmath>

#include "platform/audio/av_audio_session.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

HVSingleTalkView::HVSingleTalkView(CGRect frame) : UIView("HVSingleTalkView", frame) {}

std::shared_ptr<HVSingleTalkView> HVSingleTalkView::initWithFrame(CGRect frame) {
  // Metering starts after construction because startMetering calls shared_from_this, which needs a
  // shared_ptr that already owns the object.
  std::shared_ptr<HVSingleTalkView> v(new HVSingleTalkView(frame));
  v->build();
  v->startMetering();
  return v;
}

HVSingleTalkView::~HVSingleTalkView() { stopMetering(); }

void HVSingleTalkView::build() {
  const double w = bounds().size.width, h = bounds().size.height;
  layer()->cornerRadius = 6;
  // The half transparency sits on a sibling view: alpha on the overlay itself would also fade the
  // microphone and the text.
  auto backing = std::make_shared<UIView>(bounds());
  backing->setBackgroundColor(UIColor::blackColor());
  backing->setAlpha(0.5);
  backing->layer()->cornerRadius = 6;
  addSubview(backing);
  micView = std::make_shared<UIImageView>(CGRectMake((w - 30) / 2, w * 40 / 200, 30, 37));
  micView->setImage(UIImage::imageNamed("icon-singleTalk-L"));
  addSubview(micView);
  // This view clips VoiceImage. showLevel moves both, so the visible part of the picture grows
  // from the bottom.
  voiceView = std::make_shared<UIView>(CGRectMake(8.5, 1, 13, 24));
  voiceView->setClipsToBounds(true);
  micView->addSubview(voiceView);
  VoiceImage = std::make_shared<UIImageView>(CGRectMake(0, 0, 13, 24));
  VoiceImage->setImage(UIImage::imageNamed("icon-talk-animation"));
  voiceView->addSubview(VoiceImage);
  const CGRect mic = micView->frame();
  titleLbale = std::make_shared<UILabel>(CGRectMake(5, mic.origin.y + mic.size.height + h * 15 / 200, w - 10, 20));
  titleLbale->setNumberOfLines(0);
  titleLbale->setFont(UIFont::systemFontOfSize(11));
  titleLbale->adjustsFontSizeToFitWidth = true;
  titleLbale->setTextAlignment(NSTextAlignmentCenter);
  titleLbale->setTextColor(UIColor::whiteColor());
  titleLbale->setText(NSLocalizedString("singelTalk_sendTip"));
  addSubview(titleLbale);
}

void HVSingleTalkView::startMetering() {
  AVAudioSession::sharedInstance().setCategory(AVAudioSessionCategoryPlayAndRecord);
  // Only the meters are wanted: the take goes nowhere, in a format the platform's recorder takes.
  Json::Value settings;
  settings[AVFormatIDKey] = Json::UInt(kAudioFormatLinearPCM);
  settings[AVSampleRateKey] = 44100.0;
  settings[AVNumberOfChannelsKey] = 2;
  settings[AVLinearPCMBitDepthKey] = 16;
  recorder = AVAudioRecorder::initWithURL("/dev/null", settings);
  if (!recorder) return;  // the still microphone
  recorder->prepareToRecord();
  recorder->meteringEnabled = true;
  recorder->record();
  // The timer holds the overlay weakly, so a running timer does not keep it alive.
  std::weak_ptr<HVSingleTalkView> weak = std::static_pointer_cast<HVSingleTalkView>(shared_from_this());
  levelTimer = NSTimer::scheduledTimerWithTimeInterval(0.5, true, [weak](const std::shared_ptr<NSTimer>& t) {
    if (auto self = weak.lock())
      self->levelTimerCallback();
    else
      t->invalidate();
  });
}

void HVSingleTalkView::stopMetering() {
  if (levelTimer) {
    levelTimer->invalidate();
    levelTimer.reset();
  }
  if (recorder) {
    recorder->stop();
    recorder.reset();
  }
}

double HVSingleTalkView::levelForPower(double p) {
  // Below -80 dB the difference under the root would turn negative and the result would be NaN,
  // hence the cut. Example: -20 dB gives 10^-1 = 0.1, and the root of about 0.0999 is a level of
  // about 0.32.
  if (p < -80) return 0;
  if (p >= 0) return 1;
  return std::sqrt((std::pow(10.0, 0.05 * p) - 1e-4) * 1.0001);
}

void HVSingleTalkView::levelTimerCallback() {
  // Off its window the overlay no longer shows anything: let the microphone go.
  if (!window()) {
    // The first tick comes half a second after creation. An overlay not in a window by then stops
    // metering for good, since nothing restarts it.
    stopMetering();
    return;
  }
  if (!recorder) return;
  recorder->updateMeters();
  const double level = levelForPower(recorder->averagePowerForChannel(0));
  std::weak_ptr<HVSingleTalkView> weak = std::static_pointer_cast<HVSingleTalkView>(shared_from_this());
  dispatch_async(dispatch_get_main_queue(), [weak, level] {
    if (auto self = weak.lock()) self->showLevel(level);
  });
}

void HVSingleTalkView::showLevel(double level) {
  // The window's bottom edge stays at 25 while its top moves. Level 0.5 gives y 13 and height 12,
  // with the picture shifted to -12, so its lower half shows.
  voiceView->setFrame(CGRectMake(8.5, 24 - 24 * level + 1, 13, 24 * level));
  VoiceImage->setFrame(CGRectMake(0, 24 * level - 24, 13, 24));
  std::weak_ptr<HVSingleTalkView> weak = std::static_pointer_cast<HVSingleTalkView>(shared_from_this());
  // The filling collapses halfway to the next tick, which makes the meter pulse.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 250 * NSEC_PER_MSEC), dispatch_get_main_queue(), [weak] {
    if (auto self = weak.lock()) {
      self->voiceView->setFrame(CGRectMake(12, 25, 6, 0));
      self->VoiceImage->setFrame(CGRectZero);
    }
  });
}
