// The call pages' tests alike. A ringing page that leaves its navigation stack by another road than its own
// buttons (popped, popped to the root, the stack cut to its root) takes its ring with it, and only its own: a
// sound another page started after the ring's last tick plays on. While a call runs, the recording badge is a
// plain clock under the call's video, its text centred where the page says; once the call ends the badge has its
// own look (dot, pill, smaller text) back for the recording pages. Each page's test says how it rings and shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/uikit/QLKSystemSoundHelper.h"
#include "app/video/TwinkleView.h"
#include "platform/audio/av_audio_player.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"

namespace callcheck {

// The ring ticks played so far (each tick vibrates once).
inline size_t vibrations() {
  auto s = tv::audio::playedSystemSounds();
  return size_t(std::count(s.begin(), s.end(), kSystemSoundID_Vibrate));
}

// `player` while it plays, or nil.
inline std::shared_ptr<AVAudioPlayer> whilePlaying(const std::shared_ptr<AVAudioPlayer>& player) {
  return player && player->isPlaying() ? player : nullptr;
}

// The sound the shared system sound player plays now, or nil.
inline std::shared_ptr<AVAudioPlayer> systemRinging() {
  return whilePlaying(QLKSystemSoundHelper::shareQLKSystemSoundHelper().player());
}

// A ringing page; its sounds are the shared system sound player's unless it says otherwise.
struct RingingPage {
  std::function<std::shared_ptr<UINavigationController>()> show;  // a ringing page on top of its stack
  std::function<bool()> stacked;                                  // the page is still on its stack
  std::function<void()> release;                                  // let go of the page
  std::function<void(int)> runForMs;
  std::function<std::shared_ptr<AVAudioPlayer>()> ringing = systemRinging;  // the sound playing now, or nil
  std::function<void()> playOther = [] {                                    // another page's sound on the same player
    QLKSystemSoundHelper::shareQLKSystemSoundHelper().playSound(NSBundle::mainBundle().pathForResource("cat", "WAV"),
                                                                false);
  };
  std::function<void()> stopSound = [] { QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound(); };
  const char* otherSound = "another sound playing";
};

inline void expectRingEndsOnEveryRoad(const RingingPage& page) {
  struct Case {
    const char* road;
    bool otherSound;
  };
  for (const Case c : {Case{"popped", false}, Case{"popped to the root", false}, Case{"stack replaced", false},
                       Case{"popped", true}}) {
    SCOPED_TRACE(std::string(c.road) + (c.otherSound ? std::string(", ") + page.otherSound : ""));
    auto nav = page.show();
    page.runForMs(100);
    ASSERT_NE(page.ringing(), nullptr);
    std::shared_ptr<AVAudioPlayer> other;
    if (c.otherSound) {
      page.playOther();
      ASSERT_NE(other = page.ringing(), nullptr);
    }
    const std::string road = c.road;
    if (road == "popped") nav->popViewControllerAnimated(true);
    if (road == "popped to the root") nav->popToRootViewControllerAnimated(false);
    if (road == "stack replaced") nav->setViewControllers({nav->viewControllers().front()}, false);
    page.runForMs(400);  // past the pop's animation, within the ring sound's second
    ASSERT_FALSE(page.stacked());
    EXPECT_EQ(page.ringing(), other);
    const size_t ticks = vibrations();
    page.runForMs(4000);
    EXPECT_EQ(vibrations(), ticks) << "the ring ended";
    page.stopSound();
    page.release();
  }
}

// A newer call page pushed over a ringing one: the covered page rings on under it; taken off the stack from under
// the newer page, it ends its ring and leaves the newer page's sound playing. The older page rang at 0 s and has
// rung 1.5 s when the test hands over.
struct CoveredRing {
  std::function<void()> showNewer;  // a newer ringing page pushed on the same stack
  std::function<long()> olderHold, newerHold;
  std::function<void()> dropOlder;  // the stack without the older page
  std::function<void(int)> runForMs;
  long holdPerTick = 2;
  std::function<std::shared_ptr<AVAudioPlayer>()> ringing = systemRinging;
};

inline void expectCoveredRingEndsUnderNewer(const CoveredRing& ring) {
  ring.showNewer();
  ring.runForMs(2100);  // the newer page ticks at 1.5 and 3.5 s, the older one at 0 and 2 s
  EXPECT_EQ(ring.olderHold(), 2 * ring.holdPerTick) << "covered, the older page rang on";
  auto newer = ring.ringing();
  ASSERT_NE(newer, nullptr);
  ring.dropOlder();
  ring.runForMs(500);  // past the older page's tick at 4 s
  EXPECT_EQ(ring.olderHold(), 2 * ring.holdPerTick);
  EXPECT_EQ(ring.ringing(), newer) << "the newer page's ring plays on";
  ring.runForMs(2000);
  EXPECT_EQ(ring.newerHold(), 3 * ring.holdPerTick);
}

// The horizontal middle, in points, of the bright (text) pixels of a rendering inside a band of rows.
inline double brightMiddle(const UIImage& picture, CGRect band) {
  const double k = picture.scale() > 0 ? picture.scale() : 1;
  int lo = picture.pixelWidth(), hi = -1;
  for (int y = int(band.origin.y * k); y < int(CGRectGetMaxY(band) * k) && y < picture.pixelHeight(); ++y)
    for (int x = std::max(0, int(band.origin.x * k)); x < int(CGRectGetMaxX(band) * k) && x < picture.pixelWidth();
         ++x) {
      const uint32_t px = picture.pixelRGBA(x, y);
      if ((px >> 24) > 200 && ((px >> 16) & 0xFF) > 200 && ((px >> 8) & 0xFF) > 200) lo = std::min(lo, x), hi = x;
    }
  return hi < 0 ? -1 : (lo + hi + 1) / 2.0 / k;
}

// The clock runs on `page` in the plain look; the time a person reads (the bright pixels of the rows from the
// clock's top, `rows` high and `width` wide, in the window's rendering) stands centred on `centreX`.
inline void expectPlainClockCentredOn(const std::shared_ptr<UIView>& page, const std::shared_ptr<UIView>& window,
                                      double width, double rows, double centreX) {
  auto clock = TwinkleView::sharedInstance();
  ASSERT_TRUE(clock->isAnimating() && clock->superview() == page);
  EXPECT_TRUE(clock->dot->isHidden() && clock->backgroundView->isHidden()) << "no recording dot, no pill";
  EXPECT_EQ(clock->timeLabel->font()->pointSize, 15);
  const auto shot = tv::renderView(window);
  const double middle = brightMiddle(*shot, CGRectMake(0, clock->frame().origin.y, width, rows));
  EXPECT_NEAR(middle, centreX, 4) << "the time's text spans around " << middle;
}

// The call is over: the clock stopped, and the badge looks as the recording pages show it.
inline void expectRecordingLookBack() {
  auto clock = TwinkleView::sharedInstance();
  EXPECT_FALSE(clock->isAnimating());
  EXPECT_FALSE(clock->dot->isHidden() || clock->backgroundView->isHidden()) << "the recording pages' look again";
  EXPECT_EQ(clock->timeLabel->font()->pointSize, 12);
}

}  // namespace callcheck
