// The live page's buttons across windows and orientations: which operation buttons work for the selected
// window, the landscape bars and their slides, the landscape stream strip, the turn between portrait and
// landscape, and the gestures the page puts on the selected tile (one tap for the bars, two to turn the
// camera towards a point).
#include "app/live/HVLiveFacade.h"
#include "app/live/HVVideoViewController.h"
#include "app/live/LiveKeys.h"
#include "app/live/LivePageSupport.h"
#include "app/live/LiveTileRecord.h"
#include "app/shell/AppDelegate.h"
#include "app/video/TwinkleView.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/window.h"

using live::flagOf;
using live::integerOf;
using live::prefs;
using live::textOf;

namespace {

// Only the first character, as upperFirst gives it, is compared. The answer picks between the two
// landscape bars here and between the two operation panels on the turn back to portrait.
bool catEyeNumber(const std::string& number) { return live::upperFirst(number) == 'C'; }

// Gives null when the bar is missing, when no view has the tag, or when the tagged view is not a
// button, so callers test the result before touching it.
std::shared_ptr<UIButton> barButton(const std::shared_ptr<UIView>& bar, long tag) {
  return bar ? std::dynamic_pointer_cast<UIButton>(bar->viewWithTag(tag)) : nullptr;
}

// The cached parameters of a tile's device (always the entry of channel 1) and a relay device's capabilities.
Json::Value cachedParams(const std::shared_ptr<HVVideoView>& tile) {
  // The guid completes the key: a tile with guid "C1" reads "DeviceParamInfo-1-C1". Anything but
  // an object, such as a missing entry, becomes an empty object, so callers can look up members
  // without checking first.
  const Json::Value v = prefs().dictionaryForKey("DeviceParamInfo-1-" + live::tileField(tile, "deviceGuid"));
  return v.isObject() ? v : Json::Value(Json::objectValue);
}
Json::Value relayCapabilities(const std::shared_ptr<HVVideoView>& tile) {
  const Json::Value v = prefs().dictionaryForKey("SecondDeviceInfo_" + live::tileField(tile, "deviceGuid"));
  return v.isObject() ? v : Json::Value(Json::objectValue);
}

// Falls back to the guid, so a device without a stored name still gets a title.
std::string titleOf(const std::shared_ptr<HVVideoView>& tile) {
  const std::string name = live::tileField(tile, "deviceName");
  return name.empty() ? live::tileField(tile, "deviceGuid") : name;
}

// Whether a tile's device turns towards a tapped point.
bool supports3DLocate(const std::shared_ptr<HVVideoView>& tile) {
  // Connection style 3 marks a device behind a relay; its abilities are read from the relay
  // record, any other device's from the channel 1 parameters.
  const Json::Value caps = live::tileConstyle(tile) == 3 ? relayCapabilities(tile) : cachedParams(tile);
  return flagOf(live::member(caps, "bSupport3DLocate"));
}

}  // namespace

// ---- operation buttons ----

void HVVideoViewController::changeOperationButtonStatusChannel(int ch, bool single) {
  // With single true the controls are opened for the one chosen window; with false they are all
  // closed. Nothing changes while managerShownElsewhere() holds. The finer limits of a device are
  // applied by changeOperationButtonStatusVideoView, which needs a running stream.
  if (managerShownElsewhere()) return;
  auto tile = getCurrentVideoView(ch);
  if (single) {
    if (tile) {
      // The old tap is taken off whatever view carries it, which may be a different tile from the
      // new one. Without this, the tile selected before would still toggle the bars.
      if (tapHidden)
        if (auto owner = tapHidden->view()) owner->removeGestureRecognizer(tapHidden);
      tapHidden = std::make_shared<UITapGestureRecognizer>();
      tapHidden->addTarget(self(), &HVVideoViewController::tapClicked);
      tile->addGestureRecognizer(tapHidden);
    }
    if (realTimeBar) {
      realTimeBar->streamLable->setAlpha(1);
      // The four tool bar buttons are found by tags 100 to 103; the other branch walks the same
      // range, so a button added to the bar needs a tag in both loops.
      for (long tag = 100; tag <= 103; ++tag)
        if (auto b = barButton(realTimeBar, tag)) {
          b->setSelected(false);
          b->setHighlighted(false);
          b->setEnabled(true);
        }
    }
    if (OperationView) {
      OperationView->captureBtn->setEnabled(true);
      OperationView->recordBtn->setEnabled(true);
      // For a relay device PTZ and chat follow its stored capabilities. Any other device gets both
      // here and may lose them again once its parameters are looked at.
      if (tile && live::tileConstyle(tile) == 3) {
        const Json::Value caps = relayCapabilities(tile);
        const bool ptz = flagOf(live::member(caps, "bPtzSupport"));
        if (OperationView->ptzBtn->isEnabled() != ptz) OperationView->ptzBtn->setEnabled(ptz);
        OperationView->chatBtn->setEnabled(flagOf(live::member(caps, "bChatSupport")));
      } else {
        if (!OperationView->ptzBtn->isEnabled()) OperationView->ptzBtn->setEnabled(true);
        OperationView->chatBtn->setEnabled(true);
      }
      OperationView->playbackBtn->setEnabled(true);
    }
    // The lock button is left to the linked lock's state.
    if (CatOperationView)
      for (const auto& b : {CatOperationView->captureBtn, CatOperationView->recordBtn, CatOperationView->chatBtn,
                            CatOperationView->fileManagerBtn})
        if (b) b->setEnabled(true);
    return;
  }
  // No single window to act on: the stream label is dimmed to half, and the buttons are drawn
  // highlighted as well as disabled. The single branch undoes both, which is why it clears the
  // highlight too.
  if (realTimeBar) {
    realTimeBar->streamLable->setAlpha(0.5);
    for (long tag = 100; tag <= 103; ++tag)
      if (auto b = barButton(realTimeBar, tag)) {
        b->setHighlighted(true);
        b->setEnabled(false);
      }
  }
  if (OperationView)
    for (const auto& b : {OperationView->captureBtn, OperationView->recordBtn, OperationView->ptzBtn,
                          OperationView->chatBtn, OperationView->playbackBtn})
      if (b) b->setEnabled(false);
  // Unlike the single branch, this list includes the door button. It comes back through
  // changeOperationButtonStatusVideoView, when the tile's lock look-up has an answer.
  if (CatOperationView)
    for (const auto& b : {CatOperationView->captureBtn, CatOperationView->recordBtn, CatOperationView->openDoorBtn,
                          CatOperationView->chatBtn, CatOperationView->fileManagerBtn})
      if (b) b->setEnabled(false);
  // These three are hidden here, but the single branch does not show them again; selecting one
  // window is not enough to bring them back.
  if (ligthAlarmBtn) ligthAlarmBtn->setHidden(true);
  if (ligthAlarmBtnLand) ligthAlarmBtnLand->setHidden(true);
  if (CloudView) CloudView->setHidden(true);
}

// Fits the controls to what the tile's device can do and to the stream it plays. It does nothing
// until the tile has videoStatus 3 and its stream information is back, so a call made too early
// must be repeated later.
void HVVideoViewController::changeOperationButtonStatusVideoView(const std::shared_ptr<HVVideoView>& tile) {
  if (!tile || tile->videoStatus != 3 || !tile->isStreamMediaBack) return;
  const Json::Value params = cachedParams(tile);
  const bool relay = live::tileConstyle(tile) == 3;
  long q = 0;
  std::string key;
  if (relay) {
    // A relay device's stream number comes from the preferences, not from the device parameters.
    // With two streams, 2 gives "LD", 1 gives "SD" and any other number an empty key; with another
    // stream count, qualityKey decides.
    q = prefs().integerForKey(live::kSecondCurrentStream);
    if (tile->secondStreamNumber == 2)
      key = q == 2 ? "LD" : q == 1 ? "SD" : "";
    else
      key = live::qualityKey(q);
    // An empty key leaves the previous streamTypeStyle standing, because streamChanged later uses
    // that field as the text key for the label.
    if (!key.empty()) streamTypeStyle = key;
  } else {
    // The member that holds the quality depends on the connection style: nMobileQuality for style
    // 1, MobileQuality for the rest.
    q = integerOf(live::member(params, live::tileConstyle(tile) == 1 ? "nMobileQuality" : "MobileQuality"));
    key = live::qualityKey(q);
  }
  // The landscape bars take the number and redraw themselves, while the portrait bar further down
  // takes the translated text.
  if (landToolBar) {
    landToolBar->selectStream = int(q);
    landToolBar->updateStream();
  }
  if (catLandToolBar) {
    catLandToolBar->selectStream = int(q);
    catLandToolBar->updateStream();
  }
  if (realTimeBar) {
    std::string text = key.empty() ? "" : NSLocalizedString(key);
    // A text shorter than two bytes falls back to "LD". A relay device with two streams and stored
    // number 0 has an empty key, so its label reads as "LD".
    if (text.size() < 2) text = NSLocalizedString("LD");
    realTimeBar->streamLable->setText(text);
  }
  if (OperationView) OperationView->updateChatTargetVideoView(tile);
  if (landToolBar) landToolBar->updateChatTargetVideoView(tile);
  if (catLandToolBar) catLandToolBar->updateChatTargetVideoView(tile);
  if (CatOperationView) CatOperationView->updateChatTarget();
  // PTZ is only ever taken away here.
  if (OperationView && OperationView->ptzBtn->isEnabled()) {
    const bool noPtz =
        relay ? safe::hasKey(relayCapabilities(tile), "bPtzSupport") && !flagOf(live::member(params, "bPtzSupport"))
              : safe::hasKey(params, "softptzsupport") && integerOf(safe::objectForKey(params, "softptzsupport")) == 0;
    if (noPtz) OperationView->ptzBtn->setEnabled(false);
  }
  const Json::Value caps = relayCapabilities(tile);
  // For a relay device, talk is refused only when the record holds the key and it is off; a record
  // without the key leaves talk alone. Other devices refuse it by a stored chatmode of 4.
  const bool noTalk = relay ? safe::hasKey(caps, "bChatSupport") && !flagOf(safe::objectForKey(caps, "bChatSupport"))
                            : integerOf(live::member(params, "chatmode")) == 4;
  if (noTalk) {
    // This is one-way, like the PTZ step: nothing in this method sets supportTalk back to true or
    // restores the landscape button.
    supportTalk = false;
    if (OperationView) OperationView->chatBtn->setEnabled(false);
    // Button 5 of the landscape bar is talk. It gets the inactive picture and stops taking
    // touches, rather than being disabled.
    if (auto talk = landToolBar ? landToolBar->button(5) : nullptr) {
      talk->setBackgroundImage(UIImage::imageNamed("btn-land-talk-h"), UIControlStateNormal);
      talk->setUserInteractionEnabled(false);
    }
  }
  // The door button waits for the lock look-up to have answered.
  if (!tile->bindDeviceDict.isNull()) {
    if (catLandToolBar) catLandToolBar->refreshOpenDoorUserInterface(tile->supportOpenDoor);
    if (CatOperationView && CatOperationView->openDoorBtn)
      CatOperationView->openDoorBtn->setEnabled(tile->supportOpenDoor);
  }
}

// Spreads one recording state over both portrait panels, both landscape bars (button 3) and the
// tile, so that a turn of the screen finds the same state on the other side. Stopping also takes
// the blinking badge away; showing it is not done here.
void HVVideoViewController::changeRecordBtnStatus(bool recording) {
  if (OperationView && OperationView->recordBtn) OperationView->recordBtn->setSelected(recording);
  if (CatOperationView && CatOperationView->recordBtn) CatOperationView->recordBtn->setSelected(recording);
  if (catLandToolBar)
    if (auto b = catLandToolBar->button(3)) b->setSelected(recording);
  if (landToolBar)
    if (auto b = landToolBar->button(3)) b->setSelected(recording);
  if (auto tile = currentTile()) tile->setIsRecordingVideo(recording);
  if (!recording) TwinkleView::sharedInstance()->hide();
  videoSaveWithStatus(recording);
}

void HVVideoViewController::setControllerOrientation(int orientation) {
  // Zero is portrait and any other value counts as landscape. The flag is stored before the base
  // class gets the call, so code that runs during the turn already reads the new value.
  prefs().setBool(orientation != 0, live::kHVLand);
  prefs().synchronize();
  BaseViewController::setControllerOrientation(orientation);
}

// ---- the landscape bars ----

void HVVideoViewController::landOperationShowAndHidden(bool show) {
  // With show true, the bars are set up for one window opened in landscape, together with its
  // taps, zoom and turning gestures. With show false, the bars are toggled. Both need a selected
  // tile, the title bar and the camera bar.
  auto tile = currentTile();
  if (!tile || !navBar || !landToolBar) return;
  // width and height are the portrait measures, so in landscape the screen is height wide and
  // width tall. With width 375 the bar starts at 285 and ends at the bottom edge, 375.
  const CGRect shown = CGRectMake(widthForIphoneX1, width - 90, height - widthForIphoneX2, 90);
  const bool catEye = catEyeNumber(live::tileField(tile, "deviceGuid"));
  if (show) {
    // Remembers that this window was opened out of the window layout: landScapeBackClick then goes
    // back to that layout instead of turning to portrait.
    isChangeMoreScreen = 1;
    navBar->setHidden(false);
    landBackBtn->setHidden(false);
    view()->bringSubviewToFront(landBackBtn);
    // An earlier tap may have left the title above the screen, so it is put back at its resting
    // place without a slide.
    CGRect title = navBar->titleLabel->frame();
    title.origin = CGPointMake(40, 13);
    navBar->titleLabel->setFrame(title);
    navBar->setTitleWithString(titleOf(tile));
    if (catEye) {
      landToolBar->setHidden(true);
      if (catLandToolBar) {
        catLandToolBar->setFrame(shown);
        catLandToolBar->setHidden(false);
        catLandToolBar->deviceModel = tile->deviceModel;
        catLandToolBar->selectLocalChannel = selectLocalChannel;
        view()->bringSubviewToFront(catLandToolBar);
      }
    } else {
      landToolBar->setFrame(shown);
      landToolBar->setHidden(false);
      landToolBar->deviceModel = tile->deviceModel;
      landToolBar->selectLocalChannel = selectLocalChannel;
      if (auto mask = landToolBar->privacyHideLandBtn) {
        // The mask button is offered for a device of constyle "3" whose cached parameters have the
        // flag on. showPrivacyHideLandBtn keeps that answer even when the button itself is hidden
        // because the bar is folded.
        const bool offered =
            live::tileField(tile, "constyle") == "3" && flagOf(live::member(cachedParams(tile), "bSupportPrivacyHide"));
        mask->setHidden(!offered);
        landToolBar->showPrivacyHideLandBtn = offered;
        if (landToolBar->leadLandBtn && landToolBar->leadLandBtn->isSelected()) mask->setHidden(true);
      }
      view()->bringSubviewToFront(landToolBar);
    }
    add3DtouchGestureRecognizerVideoView(tile);
    if (auto zoom = tile->videoBackView) {
      // Any zoom left over is reset before the limit rises to 3. The page must be the delegate,
      // since viewForZoomingInScrollView names the view to be scaled.
      zoom->setZoomScale(1);
      zoom->maximumZoomScale = 3;
      zoom->delegate = std::static_pointer_cast<UIScrollViewDelegate>(self());
    }
    if (!catEye) {
      tile->addYTGesture();
      tile->permission = live::tileField(tile, "permission");
      // The portrait bar's mask button holds the state; the tile gets a copy at this moment, which
      // does not follow later presses by itself.
      tile->isPrivacyHideOpen = realTimeBar && realTimeBar->privacyHideBtn && realTimeBar->privacyHideBtn->isSelected();
    }
    return;
  }
  // A tap toggles the bars, only while one window is shown.
  auto manager = allConnectViewCManager;
  if (manager && manager->moreVideoView && !manager->moreVideoView->isHidden()) return;
  auto nav = navBar;
  auto back = landBackBtn;
  // Whether the title bar is hidden decides the direction of its slide. It is unhidden before
  // sliding in, and hidden only after sliding out, as it would otherwise vanish before the
  // movement is seen.
  if (nav->isHidden()) {
    nav->setHidden(false);
    back->setHidden(false);
    view()->bringSubviewToFront(back);
    UIView::animateWithDuration(0.5, [nav] {
      CGRect f = nav->titleLabel->frame();
      f.origin = CGPointMake(40, 13);
      nav->titleLabel->setFrame(f);
    });
  } else {
    UIView::animateWithDuration(
        0.5,
        [nav] {
          CGRect f = nav->titleLabel->frame();
          // Far enough up to clear the screen: a title 30 high goes to y -50, so its lower edge
          // ends at -20.
          f.origin.y = -20 - f.size.height;
          nav->titleLabel->setFrame(f);
        },
        [nav, back](bool) {
          nav->setHidden(true);
          back->setHidden(true);
        });
  }
  if (catEye) {
    if (catLandToolBar) {
      // The cat-eye bar switches at once, without a slide, and the camera bar is left untouched.
      catLandToolBar->setHidden(!catLandToolBar->isHidden());
      view()->bringSubviewToFront(catLandToolBar);
    }
    return;
  }
  auto bar = landToolBar;
  if (bar->isHidden()) {
    // The bar is first placed just under the bottom edge and then unhidden, so that it slides up
    // into place. Its old frame could already be the resting one, and then nothing would move.
    CGRect below = shown;
    below.origin.y = width;
    bar->setFrame(below);
    bar->setHidden(false);
    view()->bringSubviewToFront(bar);
    UIView::animateWithDuration(0.5, [bar, shown] { bar->setFrame(shown); });
  } else {
    bar->deviceModel = tile->deviceModel;
    bar->selectLocalChannel = selectLocalChannel;
    const double bottom = width;
    UIView::animateWithDuration(
        0.5,
        [bar, bottom] {
          CGRect f = bar->frame();
          f.origin.y = bottom;
          bar->setFrame(f);
        },
        [bar](bool) { bar->setHidden(true); });
  }
}

// Slides the title without changing its hidden flag. Its y is also state: tapClicked takes a
// negative y to mean that the bars are away, so the hidden place must stay above zero.
void HVVideoViewController::hiddenLandNavTitle(bool hide) {
  if (!navBar) return;
  auto label = navBar->titleLabel;
  UIView::animateWithDuration(0.5, [label, hide] {
    CGRect f = label->frame();
    f.origin = CGPointMake(40, hide ? -20 - f.size.height : 13);
    label->setFrame(f);
  });
}

void HVVideoViewController::hiddenLandBar(bool hide) {
  // Away means y equal to width, just below the screen; the bar's hidden flag stays as it was. A
  // bar slid out this way is therefore still not hidden to code that asks isHidden().
  const CGRect frame = CGRectMake(widthForIphoneX1, hide ? width : width - 90, height - widthForIphoneX2, 90);
  // A cat-eye's strip makes room for the quality strip as the camera bar does.
  if (auto cat = catLandToolBar; cat && catEyeSelected())
    UIView::animateWithDuration(0.5, [cat, frame] { cat->setFrame(frame); });
  auto bar = landToolBar;
  if (!bar) return;
  UIView::animateWithDuration(0.5, [bar, frame] { bar->setFrame(frame); });
}

void HVVideoViewController::hiddenLandChangeStreamView(bool hide) {
  auto strip = landChangeStreamView;
  if (!strip) return;  // already gone: nothing to slide
  const CGRect frame = CGRectMake(widthForIphoneX1, hide ? width : width - 90, height - widthForIphoneX2, 90);
  // The animation holds the strip until it is done, but the page only weakly, so a page closed
  // during the slide is not kept alive by it.
  auto weak = weakSelf();
  UIView::animateWithDuration(
      0.5, [strip, frame] { strip->setFrame(frame); },
      [weak, strip, hide](bool) {
        // The completion runs after sliding in as well; only a strip that slid out is removed.
        if (!hide) return;
        strip->removeFromSuperview();
        // openLandChangeStreamView may have put a new strip in the field during the half second.
        // Comparing the two keeps the old strip's end from clearing the new one.
        if (auto s = weak.lock(); s && s->landChangeStreamView == strip) s->landChangeStreamView.reset();
      });
}

void HVVideoViewController::openLandChangeStreamView() {
  auto tile = currentTile();
  if (!tile || !landToolBar) return;
  // Stream information first, then a shared device's rights.
  if (!landRightsGate()) return;
  // A strip still on screen is removed first, because the field is about to point to the new one
  // and would lose track of it.
  if (landChangeStreamView) landChangeStreamView->removeFromSuperview();
  // Built just below the screen and slid up by 90 afterwards, while hiddenLandBar takes the tool
  // bar down out of the same place.
  landChangeStreamView = HVLandChangeStreamView::initWithFrame(
      CGRectMake(widthForIphoneX1, width, height - widthForIphoneX2, 90), landToolBar->selectStream, tile);
  landChangeStreamView->videoVC = weakSelf();
  landChangeStreamView->delegateVC = weakSelf();
  landChangeStreamView->selectLocalChannel = selectLocalChannel;
  landChangeStreamView->deviceModel = tile->deviceModel;
  auto weak = weakSelf();
  // The page owns the strip and the strip owns this block, so a strong reference to the page would
  // keep all three alive for good.
  landChangeStreamView->changeStreamBlock = [weak](int index) {
    if (auto s = weak.lock()) s->streamChanged(index, true);
  };
  view()->addSubview(landChangeStreamView);
  auto strip = landChangeStreamView;
  const double top = width - 90;
  UIView::animateWithDuration(0.5, [strip, top] {
    CGRect f = strip->frame();
    f.origin.y = top;
    strip->setFrame(f);
  });
  hiddenLandBar(true);
}

// Shows a finished stream change. The label and the tile take their value from streamTypeStyle,
// which must be set before this call; index serves only the landscape bars.
void HVVideoViewController::streamChanged(int index, bool landscape) {
  if (realTimeBar) realTimeBar->streamLable->setText(NSLocalizedString(streamTypeStyle));
  if (auto tile = currentTile()) tile->streamBtnType = streamTypeStyle;
  if (landscape && landToolBar) {
    landToolBar->selectStream = index;
    landToolBar->updateStream();
  }
  if (landscape && catLandToolBar) {
    catLandToolBar->selectStream = index;
    catLandToolBar->updateStream();
  }
  continueRecordingLater();
  // Marks the change as over in the preferences, after the recording has been scheduled to go on.
  prefs().setBool(false, "isChangeStream");
  prefs().synchronize();
}

void HVVideoViewController::continueRecordingLater() {
  auto weak = weakSelf();
  tv::RunLoop::main().performSelector(
      std::static_pointer_cast<void>(self()), "contuineRecordVideo",
      [weak] {
        auto s = weak.lock();
        // The conditions are tested when the two seconds are up, not when the call is scheduled:
        // by then the page may be gone or no longer shown, or the recording wish may have been
        // withdrawn.
        if (!s || !prefs().boolForKey("changeStreamWithRecordVideo") || !s->isShow) return;
        QLKAlertHelper::shareAlertHelper().alertToastWithController(s, NSLocalizedString("resetRecord"));
        s->contuineRecordVideo();
      },
      2);
}

// ---- taps, zoom and the tap-to-position help ----

void HVVideoViewController::add3DtouchGestureRecognizerVideoView(const std::shared_ptr<HVVideoView>& tile) {
  if (!tile) return;
  // Taking the old recognisers off first means that calling this twice for the same tile does not
  // leave two taps on it, which would toggle the bars out and back in one touch.
  if (tapHidden) tile->removeGestureRecognizer(tapHidden);
  tapHidden = std::make_shared<UITapGestureRecognizer>();
  tapHidden->addTarget(self(), &HVVideoViewController::tapClicked);
  tile->addGestureRecognizer(tapHidden);
  if (tapLocation) tile->removeGestureRecognizer(tapLocation);
  tapLocation.reset();
  // Without support for tapped points the tile keeps the single tap alone, and neither the tip nor
  // the help overlay appears.
  if (!supports3DLocate(tile)) return;
  tapLocation = std::make_shared<UITapGestureRecognizer>();
  tapLocation->numberOfTapsRequired = 2;
  tapLocation->addTarget(self(), &HVVideoViewController::handleLocalTap);
  tile->addGestureRecognizer(tapLocation);
  // The single tap waits until the double tap has failed. Otherwise the first touch of a double
  // tap would already move the bars. The price is a short delay, which tiles without the double
  // tap do not have.
  tapHidden->requireGestureRecognizerToFail(tapLocation);
  if (navBar) navBar->TDLocationTipView->setHidden(false);
  // hiddenBackView sets this flag when the overlay is dismissed, so despite its name a true value
  // means that the help has been seen.
  if (prefs().boolForKey("showYTHelpView")) return;
  // The help overlay, until it is dismissed once; never two at a time.
  if (helperView) helperView->removeFromSuperview();
  helperView = std::make_shared<UIView>(CGRectMake(0, 0, height, width));
  helperView->setAccessibilityIdentifier("showYTHelpView");
  auto black = std::make_shared<UIView>(CGRectMake(0, 0, height, width));
  black->setBackgroundColor(UIColor::blackColor());
  black->setAlpha(0.8);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVVideoViewController::hiddenBackView);
  // The tap sits on the black layer, which lies under the picture and the text. Those two have
  // interaction switched off so that a touch on them falls through and dismisses the overlay too.
  black->addGestureRecognizer(tap);
  helperView->addSubview(black);
  auto picture = UIImage::imageNamed("img_doubleClick");
  CGSize size = picture ? picture->size() : CGSizeMake(0, 0);
  if (size.width <= 0 || size.height <= 0) size = CGSizeMake(90, 90);  // a placeholder picture has no size
  auto image = std::make_shared<UIImageView>(
      CGRectMake((height - size.width) / 2, (width - size.height) / 2, size.width, size.height));
  image->setImage(picture);
  image->setUserInteractionEnabled(false);
  helperView->addSubview(image);
  // Twenty points below the centred picture: with width 375 and a picture 90 high, the picture
  // ends at 232.5 and the text starts at 252.5.
  auto label = std::make_shared<UILabel>(CGRectMake(20, (width + size.height) / 2 + 20, height - 40, 20));
  label->setTextColor(UIColor::whiteColor());
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setText(NSLocalizedString("threeDLoication_tip"));
  label->setUserInteractionEnabled(false);
  helperView->addSubview(label);
  // In the window the overlay also covers what lies outside the page's own view; a page not yet in
  // a window takes it itself.
  if (auto w = view()->window())
    w->addSubview(helperView);
  else
    view()->addSubview(helperView);
}

void HVVideoViewController::hiddenBackView() {
  live::orientationNotificationsOn();
  if (helperView) helperView->removeFromSuperview();
  helperView.reset();
  prefs().setBool(true, "showYTHelpView");
  prefs().synchronize();
}

// The scaled view is the picture inside the selected tile, not the tile. With no tile, null is
// returned and the scroll view does not zoom.
std::shared_ptr<UIView> HVVideoViewController::viewForZoomingInScrollView(UIScrollView&) {
  auto tile = currentTile();
  return tile ? tile->videoView : nullptr;
}

// One tap handler for both orientations. In portrait it toggles the tool bar, if one window is
// shown or there is no manager. The landscape slides below are then decided by the quality strip
// and by the title's position.
void HVVideoViewController::tapClicked() {
  auto manager = allConnectViewCManager;
  if (!landView && (!manager || manager->isChangeSingle)) {
    cancelScreenPerforms();
    showOrHideenBar();
  }
  auto tile = currentTile();
  // Past this point a selected tile is needed, and one with videoStatus 1 leaves the landscape
  // bars where they are.
  if (!tile || tile->videoStatus == 1) return;
  const bool ownFisheye = live::tileField(tile, "isFish") == "1" && integerOf(Json::Value(permission)) == 0 &&
                          !isFishEyePushed && manager && !manager->isMoreVideo;
  if (!landChangeStreamView || landChangeStreamView->isHidden()) {
    // The title's position stands for the whole set of bars, since hiddenLandNavTitle and
    // hiddenLandBar are called as a pair here.
    const bool barsHidden = navBar && navBar->titleLabel->frame().origin.y < 0;
    if (barsHidden) {
      hiddenLandBar(false);
      hiddenLandNavTitle(false);
      // The bars and the view points take turns over the picture.
      if (ownFisheye) manager->showOrHideFishEyeDragView(true);
    } else {
      hiddenLandBar(true);
      hiddenLandNavTitle(true);
      if (ownFisheye) {
        // The first time, the flag is stored and addFisheyeView is called; on later taps the drag
        // view is simply hidden.
        if (prefs().boolForKey("fishEyeDragViewTip")) {
          manager->showOrHideFishEyeDragView(false);
        } else {
          prefs().setBool(true, "fishEyeDragViewTip");
          prefs().synchronize();
          manager->addFisheyeView(tile, false);
        }
      }
    }
    return;
  }
  // With the quality strip open, a tap closes the strip and brings the tool bar back into its
  // place, leaving the title alone.
  hiddenLandChangeStreamView(true);
  hiddenLandBar(false);
  if (ownFisheye) manager->showOrHideFishEyeDragView(false);
}

void HVVideoViewController::backBtnClicked() {
  auto tile = currentTile();
  // The back button does nothing during a talk that was started by a long press; other talks do
  // not hold it back.
  if (tile && tile->isTalking && prefs().boolForKey("isLongPressedStartTalk")) return;
  landScapeBackClick();
}

void HVVideoViewController::landScapeBackClick() {
  autoLand = true;
  auto manager = allConnectViewCManager;
  // Going back takes two steps for a window opened from the layout: the first press returns to the
  // windows, still in landscape, and clears isChangeMoreScreen, so the next press turns the page
  // to portrait.
  if (isChangeMoreScreen != 0) {
    if (!manager || !(manager->isChangeSingle && manager->isChnageMore)) return;
    if (auto tile = currentTile()) {
      // What landOperationShowAndHidden gave the tile is taken back before the layout returns:
      // both taps, the zoom and the turning gestures.
      if (tapHidden) tile->removeGestureRecognizer(tapHidden);
      if (tapLocation) tile->removeGestureRecognizer(tapLocation);
      if (tile->videoBackView) {
        tile->videoBackView->setZoomScale(1);
        tile->videoBackView->maximumZoomScale = 1;
      }
      tile->removeYTGesture();
    }
    if (navBar) navBar->TDLocationTipView->setHidden(true);
    manager->setMoreVideoViewWithWindowNumber(currentWindowNumber);
    isChangeMoreScreen = 0;
    if (landToolBar) landToolBar->setHidden(true);
    if (catLandToolBar) catLandToolBar->setHidden(true);
    if (navBar) {
      // A tap may have slid the title away while the window was large; the window layout needs it
      // back in view.
      CGRect f = navBar->titleLabel->frame();
      f.origin = CGPointMake(40, 13);
      navBar->titleLabel->setFrame(f);
    }
    return;
  }
  live::orientationNotificationsOn();
  setControllerOrientation(0);
}

// ---- the portrait tool bar and the mask buttons ----

void HVVideoViewController::showOrHideenBar() {
  if (captureShareView) captureShareView->removeFromSuperview();
  cancelScreenPerforms();
  if (!realTimeBar) return;
  // A plain toggle, so a caller that wants the bar hidden must first check that it is visible, as
  // the rotation code does.
  realTimeBar->setHidden(!realTimeBar->isHidden());
  if (!realTimeBar->isHidden()) view()->bringSubviewToFront(realTimeBar);
  // The mask button concerns one device, so it stays hidden while several windows are shown.
  if (gridShown()) {
    if (realTimeBar->privacyHideBtn) realTimeBar->privacyHideBtn->setHidden(true);
    return;
  }
  if (!realTimeBar->privacyHideBtn) return;
  auto tile = currentTile();
  const bool offered = tile && live::tileField(tile, "constyle") == "3" &&
                       flagOf(live::member(cachedParams(tile), "bSupportPrivacyHide"));
  realTimeBar->privacyHideBtn->setHidden(!offered);
  if (landToolBar) {
    landToolBar->showPrivacyHideLandBtn = offered;
    // A folded landscape bar keeps its buttons hidden under its lead button: the mask button would lie on it.
    const bool folded = landToolBar->leadLandBtn && landToolBar->leadLandBtn->isSelected();
    if (landToolBar->privacyHideLandBtn) landToolBar->privacyHideLandBtn->setHidden(!offered || folded);
  }
}

// ---- the turn between portrait and landscape ----

void HVVideoViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation to, double) {
  // The album tip after a portrait snapshot or recording is a portrait picture over the whole window, its
  // cut-outs on the portrait controls; landscape never shows it, so a turn takes it away rather than leave
  // it veiling part of the turned screen.
  if (to == UIInterfaceOrientationLandscapeLeft || to == UIInterfaceOrientationLandscapeRight)
    if (auto app = AppDelegate::shared()) app->removeTipView();
  // The demonstration has its own rotation, and none of the live page's steps below run for it.
  if (videoTest) {
    rotateDemonstration(to);
    return;
  }
  auto manager = allConnectViewCManager;
  if (changeMoreView) view()->sendSubviewToBack(changeMoreView);
  // Tested first because showOrHideenBar toggles: called on a hidden bar, it would bring the bar
  // up in the middle of the turn.
  if (realTimeBar && !realTimeBar->isHidden()) {
    cancelScreenPerforms();
    showOrHideenBar();
  }
  if (changeMoreView) {
    changeMoreView->setHidden(true);
    if (changeMoreBtn) changeMoreBtn->setSelected(false);
    view()->sendSubviewToBack(changeMoreView);
  }
  removeTipView();
  auto tile = currentTile();
  operationStreamView(false);
  if (captureShareView) captureShareView->setHidden(true);
  // The turned snapshot's picture stands by the landscape bar's snapshot button, which the upright page has not.
  if (to == UIInterfaceOrientationPortrait) dropShareImageView();
  if (landChangeStreamView) landChangeStreamView->removeFromSuperview();
  landChangeStreamView.reset();
  // Single means that the window layout is missing or hidden. It decides whether this method sizes
  // the tile itself or leaves the sizes to the manager.
  const bool single = !manager || !manager->moreVideoView || manager->moreVideoView->isHidden();
  const bool catEye = tile && catEyeNumber(live::tileField(tile, "deviceGuid"));
  const bool ownFisheye = textOf(safe::objectForKey(deviceModel, "isFish")) == "1" &&
                          integerOf(Json::Value(permission)) == 0 && !isFishEyePushed && manager &&
                          !manager->isMoreVideo;
  const CGRect landBar = CGRectMake(widthForIphoneX1, width - 90, height - widthForIphoneX2, 90);
  auto placeTitle = [this] {
    CGRect f = navBar->titleLabel->frame();
    f.origin = CGPointMake(40, 13);
    navBar->titleLabel->setFrame(f);
  };
  // 3 and 4 are UIKit's two landscape values and 1 is upright portrait. Upside-down portrait, 2,
  // gets neither branch, only the common steps before and after them.
  if (to == 3 || to == 4) {
    // Parks the portrait tool bar at y equal to width, which is just below the landscape screen.
    realTimeBar->setFrame(CGRectMake(0, width, width, realTimeBar->frame().size.height));
    if (PTZView) PTZView->removeFromSuperview();
    // The black ground goes behind the video and is made once per stay in landscape; the portrait
    // branch drops it.
    if (!blackBackView) {
      blackBackView = std::make_shared<UIView>(CGRectMake(0, 0, height, width));
      blackBackView->setBackgroundColor(UIColor::blackColor());
      if (manager && manager->videosScrollView)
        view()->insertSubviewBelowSubview(blackBackView, manager->videosScrollView);
      else
        view()->addSubview(blackBackView);
    }
    // The portrait panels stay behind: the picture fills the screen.
    if (OperationView) OperationView->setHidden(true);
    if (CatOperationView) CatOperationView->setHidden(true);
    if (fishEyeOperationView) fishEyeOperationView->setHidden(true);
    navBar->setHidden(false);
    navBar->setTitleWithString(tile ? titleOf(tile) : "");
    navBar->titleLabel->setHidden(false);
    placeTitle();
    landToolBar->setFrame(landBar);
    landToolBar->setHidden(catEye);
    landToolBar->updateStream();
    if (catLandToolBar) {
      catLandToolBar->setFrame(landBar);
      catLandToolBar->setHidden(!catEye);
      if (tile) catLandToolBar->deviceModel = tile->deviceModel;
      catLandToolBar->selectLocalChannel = selectLocalChannel;
      catLandToolBar->updateStream();
      view()->bringSubviewToFront(catLandToolBar);
    }
    view()->bringSubviewToFront(navBar);
    prefs().setBool(true, live::kHVLand);
    prefs().synchronize();
    view()->bringSubviewToFront(landToolBar);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    UIApplication::sharedApplication().statusBarHidden = true;
    landView = true;
    if (manager) manager->isChangeScreen = true;
    if (single && tile && manager && manager->videosScrollView) {
      manager->videosScrollView->setFrame(CGRectMake(0, 0, height, width));
      tile->setFrame(CGRectMake(0, 0, height, width));
      // The manager's taps (selection, layout) give way to the page's while the picture fills the screen.
      for (const auto& r : std::vector(tile->gestureRecognizers()))
        if (std::dynamic_pointer_cast<UITapGestureRecognizer>(r)) tile->removeGestureRecognizer(r);
      // The drawing surface is sized separately from the tile, so it gets the same rectangle; the
      // portrait branch does likewise.
      HVLiveFacade::shared()->RemoteChangeGlViewFrame(CGRectMake(0, 0, height, width), selectLocalChannel);
      if (auto b = landToolBar->button(5)) b->setSelected(tile->isTalking);
      if (tile->isTalking) {
        // The talk badge is built at the first talk seen in landscape and then reused; later turns
        // only centre, attach, show or hide it.
        if (!landTalkView) {
          landTalkView = std::make_shared<UIView>(CGRectMake(0, 0, 100, 40));
          landTalkView->setBackgroundColor(UIColor::blackColor());
          landTalkView->setAlpha(0.5);
          landTalkView->layer()->cornerRadius = 6;
          landTalkView->setUserInteractionEnabled(false);
          audioView = QLKChatAudioView::initWithFrame(CGRectMake(0, -5, 100, 50));
          audioView->setBackgroundColor(UIColor::clearColor());
          audioView->setUserInteractionEnabled(false);
          audioView->setColor(UIColor::whiteColor());
          landTalkView->addSubview(audioView);
        }
        landTalkView->setCenter(CGPointMake(height / 2, width / 2));
        tile->addSubview(landTalkView);
        landTalkView->setHidden(false);
      } else if (landTalkView) {
        landTalkView->setHidden(true);
      }
      if (auto b = landToolBar->button(2)) b->setSelected(tile->isAudioing);
      navBar->TDLocationTipView->setHidden(true);
      add3DtouchGestureRecognizerVideoView(tile);
      if (ligthAlarmBtn && !ligthAlarmBtn->isHidden()) {
        // The light alarm button has one twin per orientation, and visibility is handed from one
        // to the other, so a button that was hidden stays hidden after the turn.
        ligthAlarmBtnLand->setHidden(false);
        ligthAlarmBtn->setHidden(true);
        view()->bringSubviewToFront(ligthAlarmBtnLand);
      }
      if (auto zoom = tile->videoBackView) {
        zoom->setZoomScale(1);
        zoom->delegate = std::static_pointer_cast<UIScrollViewDelegate>(self());
        // An own fisheye picture keeps a limit of 1, so the scroll view does not enlarge it; other
        // pictures may grow to three times their size.
        zoom->maximumZoomScale = ownFisheye ? 1 : 3;
      }
      if (!catEye) {
        tile->addYTGesture();
        tile->permission = live::tileField(tile, "permission");
        tile->isPrivacyHideOpen =
            realTimeBar && realTimeBar->privacyHideBtn && realTimeBar->privacyHideBtn->isSelected();
      }
      if (ownFisheye) manager->updateFisheyeViews(tile);
    } else if (!single && manager) {
      // With several windows the manager lays them out anew for the turned screen. The camera bars
      // are hidden, and isChangeMoreScreen is cleared so that the back button turns the page
      // upright.
      manager->setMoreVideoViewWithWindowNumber(currentWindowNumber);
      if (manager->moreVideoView) view()->insertSubviewBelowSubview(manager->moreVideoView, navBar);
      isChangeMoreScreen = 0;
      landToolBar->setHidden(true);
      if (catLandToolBar) catLandToolBar->setHidden(true);
    }
    landBackBtn->setHidden(false);
    // Raised last, because the bars brought forward earlier could otherwise cover the way back.
    view()->bringSubviewToFront(landBackBtn);
  } else if (to == 1) {
    navBar->setHidden(true);
    landBackBtn->setHidden(true);
    UIApplication::sharedApplication().statusBarHidden = false;
    if (blackBackView) blackBackView->removeFromSuperview();
    blackBackView.reset();
    if (landTalkView) landTalkView->setHidden(true);
    if (ligthAlarmBtnLand && !ligthAlarmBtnLand->isHidden()) {
      ligthAlarmBtnLand->setHidden(true);
      ligthAlarmBtn->setHidden(false);
      view()->bringSubviewToFront(ligthAlarmBtn);
    }
    landView = false;
    prefs().setBool(false, live::kHVLand);
    prefs().synchronize();
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
    if (tile && tapLocation) tile->removeGestureRecognizer(tapLocation);
    tapLocation.reset();
    navBar->TDLocationTipView->setHidden(true);
    if (helperView) helperView->removeFromSuperview();
    helperView.reset();
    landToolBar->setHidden(true);
    if (catLandToolBar) catLandToolBar->setHidden(true);
    if (tile && CatOperationView) {
      // Talk and recording may have been started or stopped from the landscape bars, so the
      // portrait buttons are set from the tile's own state.
      CatOperationView->chatBtn->setSelected(tile->isTalking);
      tile->isTalking ? CatOperationView->showAudioPlay() : CatOperationView->removeAuidoPlay();
      CatOperationView->recordBtn->setSelected(tile->isRecordingVideo());
    }
    if (tile && OperationView) {
      OperationView->chatBtn->setSelected(tile->isTalking);
      tile->isTalking ? OperationView->showAudioPlay() : OperationView->removeAuidoPlay();
      OperationView->recordBtn->setSelected(tile->isRecordingVideo());
      if (auto sound = realTimeBar->soundButton()) sound->setSelected(tile->isAudioing);
    }
    if (manager) manager->isChangeScreen = true;
    // The picture keeps a 720 to 488 shape across the full width: a width of 375 gives a height of
    // about 254.2.
    const double videoHeight = width * 488.0 / 720.0;
    if (single && tile && manager && manager->videosScrollView) {
      if (tile->videoBackView) {
        // Zoom and turning gestures belong to landscape. The scale is reset before the new frame
        // is set, so the picture does not stay enlarged in the smaller tile.
        tile->videoBackView->setZoomScale(1);
        tile->videoBackView->maximumZoomScale = 1;
      }
      tile->removeYTGesture();
      manager->videosScrollView->setFrame(CGRectMake(0, 0, width, videoHeight));
      tile->setFrame(CGRectMake(0, 0, width, videoHeight));
      HVLiveFacade::shared()->RemoteChangeGlViewFrame(CGRectMake(0, 0, width, videoHeight), selectLocalChannel);
      // Back in portrait the manager's taps return beside the page's one tap.
      if (tapHidden) tile->removeGestureRecognizer(tapHidden);
      manager->addTapGestureRecognizer(tile);
      if (ownFisheye) manager->updateFisheyeViews(tile);
    } else if (!single && manager) {
      manager->setMoreVideoViewWithWindowNumber(currentWindowNumber);
    }
    landToolBar->setFrame(landBar);
    placeTitle();
    // Back over the picture's lower edge, where the page first put it.
    const double barTop = videoHeight - realTimeBar->frame().size.height;
    realTimeBar->setFrame(CGRectMake(0, barTop, width, realTimeBar->frame().size.height));
    // Works out to the picture's lower edge. With a picture 254 high and a bar 44 high, the bar
    // starts at 210 and the panels at 254.
    const double panelTop = barTop + realTimeBar->frame().size.height;
    for (const auto& panel :
         {std::static_pointer_cast<UIView>(OperationView), std::static_pointer_cast<UIView>(CatOperationView),
          std::static_pointer_cast<UIView>(PTZView)})
      if (panel) {
        CGRect f = panel->frame();
        f.origin.y = panelTop;
        panel->setFrame(f);
      }
    // A selected fisheye button means that the fisheye panel was in use, so it returns in place of
    // the tool bar and both operation panels. Otherwise the guid picks one of the two panels.
    if (fishEyeAddBtn && fishEyeAddBtn->isSelected()) {
      if (fishEyeOperationView) fishEyeOperationView->setHidden(false);
      realTimeBar->setHidden(true);
      if (OperationView) OperationView->setHidden(true);
      if (CatOperationView) CatOperationView->setHidden(true);
    } else {
      if (fishEyeOperationView) fishEyeOperationView->setHidden(true);
      realTimeBar->setHidden(false);
      if (OperationView) OperationView->setHidden(catEye);
      if (CatOperationView) CatOperationView->setHidden(!catEye);
      view()->bringSubviewToFront(realTimeBar);
    }
  }
  // A running recording keeps its badge in the layout's place.
  if (single && tile && tile->isRecordingVideo()) {
    // The 80 taken off is room for the badge, to centre it: with width 375, portrait gives x
    // 147.5. landView was already updated by the branches above, so it tells the new orientation.
    const CGPoint at =
        landView ? CGPointMake((height - 80 - widthForIphoneX2) / 2, 50) : CGPointMake((width - 80) / 2, 20);
    TwinkleView::sharedInstance()->showAtLocation(at, tile);
  }
}
