// The live page's pictures and recordings: the snapshot and its folder, the flight of the picture to the
// snapshot button and its pop-up, local recording by the button or by a stream change, the listening switch,
// and the operation panel with its PTZ pad.
#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/HVDeviceManager.h"
#include "app/live/HVLiveFacade.h"
#include "app/live/HVVideoViewController.h"
#include "app/live/LiveKeys.h"
#include "app/live/LivePageSupport.h"
#include "app/live/LiveTileRecord.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/QLKImageHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/connect_errors.h"
#include "app/video/CaptureOpening.h"
#include "app/video/HVPhotoOperationHelper.h"
#include "app/video/TwinkleView.h"
#include "connectlib/secondbrand/ZerviaOSVideoSta.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {

NSUserDefaults& defaults() { return live::prefs(); }

}  // namespace

using live::isPlainDeviceNumber;
using live::onMain;
using live::textOf;
using live::toast;

// ---- snapshots and recordings ----

std::string HVVideoViewController::captureFolder(const std::string& userId, double now) {
  // The user id becomes a folder name: only a plain one is taken.
  if (!isPlainDeviceNumber(userId)) return "";
  // Local time decides the day folder. tm_year counts from 1900 and tm_mon from 0, so 124, 0 and 5
  // become "20240105": four, two and two digits, which makes the folder names sort by date.
  const std::time_t t = std::time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  char day[48];
  std::snprintf(day, sizeof day, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return tv::sandbox::documents() + "/" + userId + "/PELLIX_Capture/" + day;
}

// The size comes back in units of 1048576 bytes, so a file of 26214400 bytes gives 25.0. The
// error_code overload keeps a missing or unreadable file from throwing; it then counts as 0.
double HVVideoViewController::getFileSizeFilePath(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : double(size) / 1048576.0;
}

// Answers the snapshot command sent by snapshotOrRecordTapped, which sets the page as capture
// delegate first. The file is written on the calling thread, and everything that touches views is
// handed to the main one. A null image ends in a message and changes nothing else.
void HVVideoViewController::captureImageCallBack(const std::shared_ptr<UIImage>& image) {
  if (!image) {
    // The facade gave up on the snapshot (no picture came in time, or none could be encoded): the user is told.
    onMain([] { toast("saveImage_field"); });
    return;
  }
  // The clock counts microseconds; divided by 1e6 it gives seconds with a fraction. The same value
  // picks the day folder and names the file, for example "1700000000.250000.jpg", so two pictures
  // taken within one second get different names.
  const double now = double(tv::defaultClock().nowUs()) / 1e6;
  const std::string folder = captureFolder(defaults().stringForKey("userId"), now);
  // Writing the file is best effort: with no folder name, a failed directory or an empty JPEG it
  // is skipped, and the picture is still shown on the page below.
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    char name[64];
    std::snprintf(name, sizeof name, "%f.jpg", now);
    // The 0.5 quality applies to the file alone; the page goes on with the uncompressed image.
    const auto jpeg = UIImageJPEGRepresentation(image, 0.5);
    if (!ec && !jpeg.empty()) {
      std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
      if (f) {
        std::fwrite(jpeg.data(), 1, jpeg.size(), f);
        std::fclose(f);
      }
    }
  }
  // The page is held weakly, so a snapshot that arrives after the page is gone shows nothing,
  // while the file written above stays.
  auto weak = weakSelf();
  onMain([weak, image] {
    if (auto s = weak.lock()) {
      s->playSoundPressed();
      // Must be set before saveImageToAlbum, because both the landscape flight and the portrait
      // pop-up read the picture from this field.
      s->saveImage = image;
      s->saveImageToAlbum(true);
    }
  });
}

// A sound that is still running is left to finish, so quick snapshots do not restart it.
void HVVideoViewController::playSoundPressed() {
  if (_play && !_play->isPlaying()) _play->play();
}

// Zero is the one result that brings up a message; any other value passes silently.
void HVVideoViewController::savePhotoToAlassertsWithResult(int result) {
  if (result == 0) ProgressHUD::showSuccess(NSLocalizedString("saveImage_field"));
}

// Presents the picture in saveImage rather than storing it. Landscape sends it flying to the
// snapshot button and stops there; portrait shows the pop-up in place of the tool bar, then the
// album tip.
void HVVideoViewController::saveImageToAlbum(bool) {
  auto tile = currentTile();
  if (!tile) return;
  if (landView) return flyCaptureToSnapshotButton(tile);
  // A still has no video path, hence the empty string. The pop-up is 60 points high, sits on the
  // tile's bottom edge and keeps its share button.
  showCapturePopup(saveImage, "", 60, 0, true);
  // The timer started in showCapturePopup brings this bar back, so a bar hidden without that
  // pop-up would stay hidden.
  if (realTimeBar) realTimeBar->setHidden(true);
  showAlbumTipOnce("capture-realtime-showPhotoTip");
}

// Each key stands for one occasion: snapshots and recordings pass different keys, so the tip can
// appear once for either. The flag is written at once and survives a restart of the app.
void HVVideoViewController::showAlbumTipOnce(const char* shownKey) {
  if (defaults().boolForKey(shownKey)) return;
  if (auto app = AppDelegate::shared()) app->showVideoTip();
  defaults().setBool(true, shownKey);
  defaults().synchronize();
}

// The picture first covers the whole tile, then shrinks to 65 by 45 over the snapshot button,
// where it can be tapped for 3 seconds. A picture left from an earlier snapshot is taken off
// first.
void HVVideoViewController::flyCaptureToSnapshotButton(const std::shared_ptr<HVVideoView>& tile) {
  if (shareImageView) shareImageView->removeFromSuperview();
  shareImageView = std::make_shared<UIImageView>(saveImage);
  shareImageView->setFrame(CGRectMake(0, 0, tile->bounds().size.width, tile->bounds().size.height));
  shareImageView->setAccessibilityIdentifier("shareImageView");
  tile->addCustomView(shareImageView);
  tile->showCustomView();
  // The cat-eye strip and the camera strip each have their own snapshot button at index 4, so the
  // landing point depends on the selected device.
  std::shared_ptr<UIView> bar = catEyeSelected() ? std::static_pointer_cast<UIView>(catLandToolBar)
                                                 : std::static_pointer_cast<UIView>(landToolBar);
  std::shared_ptr<UIButton> snap;
  if (catEyeSelected() && catLandToolBar) snap = catLandToolBar->button(4);
  if (!catEyeSelected() && landToolBar) snap = landToolBar->button(4);
  // The button's centre is in the bar's coordinates and has to be converted to the page's. Without
  // a bar or button x stays 0.
  const double x = snap && bar ? bar->convertPointToView(snap->center(), view()).x : 0;
  auto picture = shareImageView;
  // In landscape the page's width field is the vertical extent. With a width of 375 the picture's
  // top lands at 255 and its lower edge at 300, which leaves 75 points below it.
  const double top = width - 75 - 45;
  auto weak = weakSelf();
  UIView::animateWithDuration(
      0.5, [picture, x, top] { picture->setFrame(CGRectMake(x - 32, top, 65, 45)); },
      [weak, picture](bool) {
        auto s = weak.lock();
        if (!s) return;
        // Touches are turned on and the recognizer is added after the flight, so a picture still
        // moving cannot be opened.
        picture->setUserInteractionEnabled(true);
        picture->layer()->borderWidth = 1;
        picture->layer()->borderColor = UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1);
        s->tapViewPic = std::make_shared<UITapGestureRecognizer>();
        s->tapViewPic->addTarget(s, &HVVideoViewController::tapViewPiclicked);
        picture->addGestureRecognizer(s->tapViewPic);
        // The delay is in microseconds. The page is looked up again when it fires, since it may
        // have closed in the meantime, and the recognizer is detached before the view goes.
        tv::RunLoop::main().postAfter(3000000, [weak] {
          auto page = weak.lock();
          if (!page || !page->shareImageView) return;
          if (page->tapViewPic) page->shareImageView->removeGestureRecognizer(page->tapViewPic);
          page->shareImageView->removeFromSuperview();
        });
      });
}

// Takes the flown picture away ahead of its timer. The superview test makes a second call, or a
// call after the timer has fired, do nothing.
void HVVideoViewController::dropShareImageView() {
  if (!shareImageView || !shareImageView->superview()) return;
  if (tapViewPic) shareImageView->removeGestureRecognizer(tapViewPic);
  shareImageView->removeFromSuperview();
}

// Puts a strip with the picture along the tile's bottom edge for 3 seconds. A path marks a
// recording and an empty one a still; lift raises the strip, and share decides whether its share
// button stays.
void HVVideoViewController::showCapturePopup(const std::shared_ptr<UIImage>& picture, const std::string& path,
                                             double height, double lift, bool share) {
  auto tile = currentTile();
  if (!tile) return;
  if (captureShareView) captureShareView->removeFromSuperview();
  const CGRect b = tile->bounds();
  // The top edge is the tile height less height and lift: for a 375 point tile, a height of 60 and
  // a lift of 70 put it at 245.
  captureShareView =
      HVCaptureShareView::initWithFrame(CGRectMake(0, b.size.height - height - lift, b.size.width, height));
  captureShareView->selectLocalChannel = selectLocalChannel;
  captureShareView->closeDelegate = std::static_pointer_cast<gotoCloseDelegate>(self());
  captureShareView->videoPath = path;
  captureShareView->captureImage = picture;
  if (!share) captureShareView->hiddenShareButton();
  tile->addSubview(captureShareView);
  captureShareView->show(picture, self());
  auto weak = weakSelf();
  // The timer keeps hold of this very pop-up, not of the field. If a newer one has replaced it
  // within 3 seconds, the old view is removed and the comparison leaves the newer one in the
  // field.
  auto shown = captureShareView;
  tv::RunLoop::main().postAfter(3000000, [weak, shown] {
    auto s = weak.lock();
    // Runs even when the page is gone, since the pop-up is held strongly here; the steps that need
    // the page test s first.
    shown->setHidden(true);
    shown->removeFromSuperview();
    if (s && s->captureShareView == shown) s->captureShareView.reset();
    // The pop-up took the tool bar's place for its 3 seconds; the bar comes back with the picture.
    if (s && !s->landView && s->realTimeBar) s->realTimeBar->setHidden(false);
    NSNotificationCenter::defaultCenter().postNotificationName("sendCustermViewToBack");
  });
}

// Opens the captured picture or recording full size. Recording and audio on the channel are
// released first and landscape is left before the next screen appears. When onOpenCapture is set
// it takes over and the navigation controller is not used.
void HVVideoViewController::closeAudioBtnIsVideo(const std::shared_ptr<UIImage>& picture) {
  releaseRecordAndAudioNlocalChannel(selectLocalChannel);
  if (landView) setControllerOrientation(0);
  if (onOpenCapture) return onOpenCapture(picture);
  // The channel is passed on with 5 added, so channel 2 goes out as 7. The path is the one kept by
  // the last recording made with the button.
  if (auto nav = navigationController()) openCaptured(*nav, picture, recordVideoPath, selectLocalChannel + 5);
}

// The two entry points differ in one flag, which saveLocalVideoPath reads when the file is ready:
// a button recording gets the pop-up with its picture, another one a short message.
void HVVideoViewController::onlyClickVideoSaveWithStatus(bool start) { recordWithStatus(start, true); }

void HVVideoViewController::videoSaveWithStatus(bool start) { recordWithStatus(start, false); }

// Starts or stops recording on the selected channel. The finished file is not handled here;
// saveLocalVideoPath receives it later.
void HVVideoViewController::recordWithStatus(bool start, bool byButton) {
  auto tile = currentTile();
  if (!tile) return;
  // Privacy mode refuses both start and stop. The landscape button is reset here, while
  // HVOperationViewClick resets the portrait one before it gets this far.
  if (privacyStatus) {
    if (landToolBar)
      if (auto b = landToolBar->button(3)) b->setSelected(false);
    toast("privacy_hide_ohther_function_tip");
    return;
  }
  // Stored on stop as well as on start, so the way a recording was ended decides how its result is
  // shown.
  isOnlyClickRecord = byButton;
  // Both portrait panels and both landscape strips get the same state, so a rotation does not show
  // a record button that disagrees with the recording.
  if (OperationView && OperationView->recordBtn) OperationView->recordBtn->setSelected(start);
  if (CatOperationView && CatOperationView->recordBtn) CatOperationView->recordBtn->setSelected(start);
  if (catLandToolBar)
    if (auto b = catLandToolBar->button(3)) b->setSelected(start);
  if (landToolBar)
    if (auto b = landToolBar->button(3)) b->setSelected(start);
  tile->setIsRecordingVideo(start);
  auto& facade = *HVLiveFacade::shared();
  if (!start) {
    defaults().setBool(true, "showSaveVideoSuccess");
    defaults().synchronize();
    // The device's list picture is refreshed from the live picture when the user stops.
    if (byButton) facade.RemoteOperationSendDataToDevice(selectLocalChannel, 8, -1);
  }
  // The page registers itself before the command goes out, so that the start and the saved file
  // are reported to it. The references are weak and do not keep a closed page alive.
  facade.setQlkVideoDelegate(weakSelf());
  facade.setVideoDelegate(weakSelf());
  facade.operationPlayVideo(start, selectLocalChannel);
}

// Switches listening for the selected tile; any status other than 0 means on. The privacy check
// comes first because it also has to undo the button state the tap left behind.
void HVVideoViewController::gotoAudioMonterWithStatus(int status) {
  auto tile = currentTile();
  if (!tile) return;
  auto soundButton = realTimeBar ? realTimeBar->soundButton() : nullptr;
  if (privacyStatus) {
    if (soundButton) soundButton->setSelected(false);
    if (landToolBar)
      if (auto b = landToolBar->button(2)) b->setSelected(false);
    tile->isAudioing = false;
    toast("privacy_hide_ohther_function_tip");
    return;
  }
  // Listening needs a tile in status 3, the same condition the operation panels test before they
  // act.
  if (tile->videoStatus != 3) {
    toast("Operation_video_alert");
    return;
  }
  if (changeMoreView) {
    view()->sendSubviewToBack(changeMoreView);
    changeMoreView->setHidden(true);
  }
  // The command goes to the tile's own channel number, and the tile's flag and the button then
  // follow the status that was sent.
  HVLiveFacade::shared()->RemoteOperationSendDataToDevice(tile->nLocalChannelNumber, 3, status);
  tile->isAudioing = status != 0;
  if (soundButton) soundButton->setSelected(status != 0);
}

// ---- operation panel ----

std::function<void()> HVVideoViewController::closeChoosersBlock() {
  // The panels store this block and the page owns the panels, so a strong reference to the page
  // would form a cycle and neither would be released.
  auto weak = weakSelf();
  return [weak] {
    auto s = weak.lock();
    if (!s) return;
    if (s->streamView) s->streamView->removeFromSuperview();
    s->streamView.reset();
    if (s->changeMoreView) s->changeMoreView->removeFromSuperview();
    s->changeMoreView.reset();
  };
}

// Builds the lower half of the portrait page: camera panel, cat-eye panel, the fish-eye panel
// where it applies, and the light view. realTimeBar must exist already, because the panels start
// at its lower edge.
void HVVideoViewController::initOperationView() {
  if (allConnectViewCManager) selectLocalChannel = allConnectViewCManager->selectedChannel;
  auto tile = currentTile();
  if (navBar && !navBar->isHidden() && tile) {
    // A device without a name is titled with its number.
    const std::string name = live::tileField(tile, "deviceName");
    navBar->setTitleWithString(name.empty() ? live::tileField(tile, "deviceGuid") : name);
  }
  const double top = realTimeBar->frame().origin.y + realTimeBar->frame().size.height;
  const double viewHeight = view()->bounds().size.height;
  const bool small = live::isPad() || live::screenMode(640, 960);
  // The advert banner takes 50 points at the bottom of the phones that show it.
  double h = viewHeight - top - (small ? 0 : live::notchedScreen() ? 64 + 34 : 50);
  // Without the banner just the notch margin is kept. With 812 points of view and a top at 300, a
  // notched phone gets 414 with the banner and 478 without it.
  if (!showAdBanner) h = viewHeight - top - (live::notchedScreen() ? 34 : 0);
  OperationView = HVOperationView::initWithFrame(
      CGRectMake(0, top, view()->bounds().size.width, h),
      tile && tile->deviceModel ? tile->deviceModel : live::recordFromDictionary(deviceModel));
  // Stays hidden while it is being filled; the last setHidden below decides by device kind.
  OperationView->setHidden(true);
  OperationView->delegate = weakSelf();
  OperationView->videoTest = videoTest;
  OperationView->all_switch = textOf(safe::objectForKey(deviceModel, "all_switch"));
  OperationView->setPermission(permission);
  OperationView->connectStyle = live::smallIntegerOf(safe::objectForKey(deviceModel, "constyle"));
  OperationView->selectLocalChannel = selectLocalChannel;
  // A touch on the panel closes the quality and layout choosers.
  OperationView->touchBlock = closeChoosersBlock();
  // Comes after the properties above, so the layout is made with the permission, connection style
  // and channel already in place.
  OperationView->updateFrame();
  view()->addSubview(OperationView);
  // Cat-eye viewers have their own panel, built by their screens: the camera panel stays hidden for them.
  OperationView->setHidden(live::upperFirst(textOf(safe::objectForKey(deviceModel, "deviceGuid"))) == 'C');
  initCatOperationView(OperationView->frame());
  // Offered for a fish-eye device with permission "0", and just when the page was not pushed from
  // the fish-eye side and shows a single video.
  const bool ownFisheye = textOf(safe::objectForKey(deviceModel, "isFish")) == "1" && permission == "0";
  if (ownFisheye && !isFishEyePushed && allConnectViewCManager && !allConnectViewCManager->isMoreVideo) {
    const double tileHeight = tile ? tile->frame().size.height : width * 488.0 / 720.0;
    // Sizes are given for a 720 unit wide layout. With a width of 360, u is 0.5: the button is 40
    // high with a corner radius of 20, which rounds its ends fully, and keeps 30 points on both
    // sides.
    const double w = view()->bounds().size.width, u = width / 720;
    fishEyeOperationView = std::make_shared<UIView>(CGRectMake(0, tileHeight, w, viewHeight - tileHeight - 64));
    fishEyeOperationView->setBackgroundColor(UIColor::whiteColor());
    fishEyeOperationView->setHidden(true);
    const double panelHeight = fishEyeOperationView->frame().size.height;
    const double buttonTop = (panelHeight - 80 * u) / 2;
    auto add = std::make_shared<UIButton>(CGRectMake(60 * u, buttonTop, w - 120 * u, 80 * u), UIButtonTypeCustom);
    add->layer()->cornerRadius = 40 * u;
    add->setTitle(NSLocalizedString("drag_view_add_device_btn_text"), UIControlStateNormal);
    add->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    add->titleLabel()->setFont(UIFont::systemFontOfSize(15));
    add->setBackgroundColor(UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1));
    add->setAccessibilityIdentifier("addDeviceBtn");
    add->addTarget(self(), &HVVideoViewController::addDeviceBtnClick, UIControlEventTouchUpInside);
    fishEyeOperationView->addSubview(add);
    // The text starts 100 units above the button and is 80 high, so a gap of 20 units remains
    // between them.
    auto text = std::make_shared<UILabel>(CGRectMake(60 * u, buttonTop - 100 * u, w - 120 * u, 80 * u));
    text->setNumberOfLines(0);
    text->setTextAlignment(NSTextAlignmentCenter);
    text->setFont(UIFont::systemFontOfSize(14));
    text->setTextColor(UIColor::colorWithRed(140 / 255.0, 144 / 255.0, 148 / 255.0, 1));
    text->setText(NSLocalizedString("drag_view_add_device_top_text"));
    fishEyeOperationView->addSubview(text);
    view()->addSubview(fishEyeOperationView);
  }
  creatLightView();
}

// Hides the layout chooser but keeps the object for later use, unlike closeChoosersBlock, which
// removes it and clears the field.
void HVVideoViewController::closeOperationPopups() {
  if (changeMoreView) {
    view()->sendSubviewToBack(changeMoreView);
    changeMoreView->setHidden(true);
  }
  operationStreamView(false);
}

// Shared by the camera and cat-eye panels. True means the tap is dealt with, also when album
// access was refused, so the caller must stop; false leaves the tag to the caller's own switch.
bool HVVideoViewController::snapshotOrRecordTapped(int tag, const std::shared_ptr<UIButton>& recordBtn) {
  if (tag == 100) {
    if (albumRefused()) return true;
    auto& facade = *HVLiveFacade::shared();
    // Set before the command, so the picture comes back to captureImageCallBack on this page.
    facade.setCaptureDelegate(weakSelf());
    facade.RemoteOperationSendDataToDevice(selectLocalChannel, 1, -1);
    return true;
  }
  if (tag != 101) return false;
  if (albumRefused()) {
    // The tap has already flipped the button, so a refusal has to turn it back.
    recordBtn->setSelected(false);
    return true;
  }
  // Marks this recording as the user's own rather than one tied to a stream change, whose ending
  // saveLocalVideoPath would keep quiet about.
  defaults().setBool(false, "changeStreamWithRecordVideo");
  defaults().synchronize();
  // The button's state after the tap is the wanted state: selected starts, deselected stops.
  onlyClickVideoSaveWithStatus(recordBtn->isSelected());
  return true;
}

// The checks run from general to specific: test video, then a playing tile, then privacy. Open
// choosers are closed once all of them have passed.
void HVVideoViewController::HVOperationViewClick(int tag) {
  auto tile = currentTile();
  if (videoTest) {
    live::orientationNotificationsOn();
    toast("testDevice_tip");
    return;
  }
  if (!tile || tile->videoStatus != 3) {
    toast("Operation_video_alert");
    return;
  }
  // Privacy blocks snapshot, recording and talk here. Playback passes, and the PTZ tag has its own
  // privacy question further down.
  if (privacyStatus && (tag == 100 || tag == 101 || tag == 104)) {
    OperationView->recordBtn->setSelected(false);
    OperationView->chatBtn->setSelected(false);
    OperationView->removeAuidoPlay();
    toast("privacy_hide_ohther_function_tip");
    return;
  }
  closeOperationPopups();
  if (snapshotOrRecordTapped(tag, OperationView->recordBtn)) return;
  switch (tag) {
    case 102:
      playBackClicked(false);
      return;
    case 103:
      if (realTimeBar && realTimeBar->privacyHideBtn && realTimeBar->privacyHideBtn->isSelected()) {
        showPrivacyHideAlertWithStatus(OperationView->permission() == "1");
        return;
      }
      creatPTZOperationView();
      return;
    case 104:
      if (OperationView->chatBtn->isSelected()) {
        startDoubleTalkVideoView(tile);
      } else {
        // The talk views go before the talk itself is stopped, and both fields are cleared so that
        // the next start begins without them.
        if (landTalkView) landTalkView->removeFromSuperview();
        if (audioView) audioView->destroyView();
        landTalkView.reset();
        audioView.reset();
        ProgressHUD::show("", false);
        stopDoubleTalk();
        if (lightView) lightView->setHidden(true);
      }
      return;
    default:
      return;
  }
}

// Builds a new pad just beyond the right edge and slides it in while the operation panel slides
// out to the left.
void HVVideoViewController::creatPTZOperationView() {
  auto tile = currentTile();
  const double top = realTimeBar->frame().origin.y + realTimeBar->frame().size.height;
  double h = view()->bounds().size.height - top;
  // Compared in pixels, not points; these three screen sizes give up 39 points. With 812 points of
  // view and a top at 300 the pad gets 473, or 409 with the banner.
  const CGSize pixels = UIScreen::mainScreen().currentMode().size;
  if ((pixels.width == 1125 && pixels.height == 2436) || (pixels.width == 828 && pixels.height == 1792) ||
      (pixels.width == 1242 && pixels.height == 2688))
    h -= 39;
  if (showAdBanner) h -= 64;  // the banner advert keeps the bottom
  if (PTZView) PTZView->removeFromSuperview();
  PTZView = HVPTZView::initWithFrame(CGRectMake(width, top, view()->bounds().size.width, h));
  PTZView->isSecond = tile && live::tileConstyle(tile) == 3;
  PTZView->selectLocalChannel = selectLocalChannel;
  PTZView->deviceModel = tile ? tile->deviceModel : nullptr;
  PTZView->delegate = weakSelf();
  PTZView->ytBtnDelegate = std::static_pointer_cast<HVYTBtnClickDelegate>(self());
  PTZView->updateFrame();
  view()->addSubview(PTZView);
  auto panel = OperationView;
  auto ptz = PTZView;
  const double w = width;
  UIView::animateWithDuration(0.6, [panel, ptz, w] {
    CGRect f = panel->frame();
    f.origin.x = -w;
    panel->setFrame(f);
    CGRect p = ptz->frame();
    p.origin.x = 0;
    ptz->setFrame(p);
  });
}

// Any tag closes the quality chooser; 105 also closes the pad.
void HVVideoViewController::HVPTZViewClick(int tag) {
  operationStreamView(false);
  if (tag != 105 || !PTZView) return;
  closePTZPanel();
}

// Runs the opening slide backwards. The pad leaves the page when the animation has ended, as
// removing it earlier would cut the movement short.
void HVVideoViewController::closePTZPanel() {
  if (!PTZView || !OperationView) return;
  auto panel = OperationView;
  auto ptz = PTZView;
  const double w = width;
  UIView::animateWithDuration(
      0.6,
      [panel, ptz, w] {
        CGRect f = panel->frame();
        f.origin.x = 0;
        panel->setFrame(f);
        CGRect p = ptz->frame();
        p.origin.x = w;
        ptz->setFrame(p);
      },
      [ptz](bool) { ptz->removeFromSuperview(); });
}

// Resumes recording after a stream change. It goes through videoSaveWithStatus, so the recording
// does not count as made by the button.
void HVVideoViewController::contuineRecordVideo() {
  if (OperationView && OperationView->recordBtn) OperationView->recordBtn->setSelected(true);
  if (CatOperationView && CatOperationView->recordBtn) CatOperationView->recordBtn->setSelected(true);
  if (landToolBar)
    if (auto b = landToolBar->button(3)) b->setSelected(true);
  if (catLandToolBar)
    if (auto b = catLandToolBar->button(3)) b->setSelected(true);
  if (albumRefused()) {
    if (OperationView && OperationView->recordBtn) OperationView->recordBtn->setSelected(false);
    return;
  }
  videoSaveWithStatus(true);
  // Cleared after the restart: the stream change is over, and the end of the new recording is
  // announced again.
  defaults().setBool(false, "changeStreamWithRecordVideo");
  defaults().setBool(false, "isWaitingChangeStream");
}

// Centres an 80 point wide indicator: a width of 375 puts it at 147.5. In landscape the page's
// height field is the horizontal extent, so 812 gives 366.
void HVVideoViewController::videoStartCallBack() {
  auto tile = currentTile();
  if (!tile) return;
  const CGPoint at = landView ? CGPointMake((height - 80) * 0.5, 50) : CGPointMake((width - 80) * 0.5, 20);
  TwinkleView::sharedInstance()->showAtLocation(at, tile);
}

// Receives the finished recording. One judged too short is deleted; otherwise the page either
// finishes closing, if it was waiting for this file, or shows the result.
void HVVideoViewController::saveLocalVideoPath(const std::string& path, const std::string&) {
  auto indicator = TwinkleView::sharedInstance();
  if (!indicator->beforeSaveJudge()) {
    toast("Operation_video_short_error");
    if (!path.empty()) std::filesystem::remove(path);
    indicator->hide();
    return;
  }
  // The length in seconds is taken from the indicator's start time before the indicator is hidden.
  const double length = double(tv::defaultClock().nowUs()) / 1e6 - indicator->startDate;
  indicator->hide();
  if (closeVideo) {
    // In the background the page is neither released nor popped, and closeVideo stays set.
    if (!isEnterBackGround) {
      defaults().setBool(false, live::kCreatHVVideo);
      defaults().removeObjectForKey(live::kDeviceParamInfo);
      defaults().synchronize();
      closeVideo = false;
      ProgressHUD::dismiss();
      setReleaseObject();
      if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(false);
    }
  } else {
    if (!defaults().boolForKey("changeStreamWithRecordVideo") && !isOnlyClickRecord)
      toast("Operation_video_record_end");
    auto tile = currentTile();
    // The flag is used up here, so a later recording not made by the button does not open the
    // pop-up.
    if (isOnlyClickRecord && tile) {
      isOnlyClickRecord = false;
      recordVideoPath = path;
      if (!landView && realTimeBar) realTimeBar->setHidden(true);
      // Too large or too long to share: the picture stays, the share button goes.
      const double size = getFileSizeFilePath(path);
      // The recording's own first picture; without one, the last scene picture and no sharing.
      const auto frame = HVPhotoOperationHelper::getRecordVideoThumImagePath(path);
      // Sharing needs a picture from the file itself, less than 25 units of 1048576 bytes and less
      // than 300 seconds: 24 and 299 pass, 300 seconds does not. In landscape the pop-up is raised
      // by 70 points.
      showCapturePopup(frame ? frame : sceneOutImage, path, 60, landView ? 70 : 0, frame && size < 25 && length < 300);
    }
    if (!landView) showAlbumTipOnce("real-time-showPhotoTip");
  }
  if (defaults().boolForKey("recordingVideoOnResolution")) {
    defaults().setBool(false, "recordingVideoOnResolution");
    defaults().synchronize();
  }
}
