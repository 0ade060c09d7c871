// The live page's split-screen devices: the list the grid may offer, the in-page chooser that adds devices to
// the grid (or links one to a fisheye view point), and the grid's swipe hint.
#include <cctype>
#include <cmath>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/HVDeviceManager.h"
#include "app/live/HVVideoViewController.h"
#include "app/live/LiveKeys.h"
#include "app/live/LivePageSupport.h"
#include "app/live/LiveTileRecord.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {

NSUserDefaults& prefs() { return NSUserDefaults::standardUserDefaults(); }

void toastKey(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString(key));
}

// Returns the first character in upper case, so a number that begins with "c" is classed like one
// that begins with "C"; empty text gives empty text and matches no class. The cast to unsigned
// char matters because toupper is undefined for negative char values.
std::string upperFirst(const std::string& number) {
  return number.empty() ? "" : std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(number[0]))));
}

// A text of a record's value: texts as they are, whole numbers in decimal, anything else empty.
std::string textValue(const Json::Value& v) { return v.isString() || v.isIntegral() ? live::textOf(v) : ""; }

// Devices the split screen cannot show: gateways, the fresh-air device, door bells, and cat-eyes outside the
// connect library.
bool splitScreenShows(const DeviceInfoModel& r) {
  // The class is read from two places: the exact text of deviceType and the first letter of
  // deviceGuid. A number that begins with "C" passes only when constyleValue() is 1. A number with
  // another first letter, or none, passes unless one of the two type names rules it out.
  const std::string first = upperFirst(r.deviceGuid);
  if (r.deviceType == "gateWay" || r.deviceType == "nw") return false;
  if (first == "R" || first == "M") return false;
  if (first == "C" && r.constyleValue() != 1) return false;
  return true;
}

// Reads a switch that may arrive as a bool, a whole number or text. As text only "1" and "true"
// count, exactly as spelled, so "TRUE" gives false. Null, objects and arrays give false as well,
// which makes a missing key read as off.
bool yes(const Json::Value& v) {
  if (v.isBool() || v.isIntegral()) return safe::boolean(v).value_or(false);
  if (v.isString()) return live::textOf(v) == "1" || live::textOf(v) == "true";
  return false;
}

bool tallNotchedScreen() {
  // The comparison is in pixels of the current screen mode, not in the points that the layout code
  // uses.
  const CGSize pixels = UIScreen::mainScreen().currentMode().size;
  return pixels.width == 1125 && pixels.height == 2436;
}

}  // namespace

// Decides how the page for the opened device begins. It gathers the other devices the grid could
// show, first from the list for the empty group id and then from each group, and counts them
// together with the opened one. Up to four in total go straight to the manager; with more, only
// the total is noted, and devices are added later through addChannelClick and addChannelChosen.
void HVVideoViewController::getReloadDataDeviceModel(const Json::Value& record) {
  if (!allConnectViewCManager) return;
  const std::string number = textValue(safe::objectForKey(record, "deviceGuid"));
  const std::string first = upperFirst(number);
  const std::string type = textValue(safe::objectForKey(record, "deviceType"));
  // The opened device has to pass the same exclusions as the others, here read from its raw
  // record. A missing constyle becomes empty text, which is not "1", so a "C" device without that
  // field stops here.
  if ((textValue(safe::objectForKey(record, "constyle")) != "1" && first == "C") || type == "gateWay" || first == "R" ||
      type == "nw")
    return;
  if (auto tile = currentTile(); tile && tile->APConnect) return;

  auto manager = HVDeviceManager::sharedInstance();
  // Filters one list from the device manager: null entries, devices the split screen cannot show
  // and the opened device itself drop out. The opened device is added back as a plain one in the
  // total below, so letting it through here would count it twice.
  auto keep = [&](const std::vector<DeviceInfoModelPtr>& records) {
    std::vector<DeviceInfoModelPtr> kept;
    for (const auto& r : records)
      if (r && splitScreenShows(*r) && r->deviceGuid != number) kept.push_back(r);
    return kept;
  };
  std::vector<DeviceInfoModelPtr> kept = keep(manager->getSortDevicesArraysAddDevicesList(""));
  const Json::Value& groups = manager->GroupDeviceArr;
  if (groups.isArray())
    for (const auto& g : groups) {
      // A group without a text groupId is skipped. Read as text its id could come out empty, and
      // the empty id was already asked for above.
      if (!g.isObject() || !safe::objectForKey(g, "groupId").isString()) continue;
      for (auto& r : keep(manager->getSortDevicesArraysAddDevicesList(live::textOf(safe::objectForKey(g, "groupId")))))
        kept.push_back(r);
    }
  // The added one stands for the opened device. Three others make 4, so all of them are handed
  // over; four others make 5, so isLessFour turns false, deviceAllNumber becomes 5 and the method
  // returns with deviceInfoModelArray untouched.
  const int total = static_cast<int>(kept.size()) + 1;
  if (total > 4) {
    allConnectViewCManager->isLessFour = false;
    deviceAllNumber = total;
    return;
  }
  allConnectViewCManager->isLessFour = true;
  // The owner's own fisheye opened directly shows its view points instead of other devices.
  const bool ownFisheye = textValue(safe::objectForKey(record, "isFish")) == "1" && permission == "0" &&
                          !isFishEyePushed && !allConnectViewCManager->isMoreVideo;
  // For the owner's own fisheye nothing is added, yet creatSingleVideoView still runs below.
  if (!ownFisheye)
    for (auto& r : kept) allConnectViewCManager->deviceInfoModelArray.push_back(r);
  allConnectViewCManager->creatSingleVideoView();
}

// Opens the device chooser over the page. With single set, one device is picked for a fisheye view
// point; otherwise the picked devices join the grid. The result comes back through AddDevicesBlock
// to addChannelChosen, and endSelectChannel takes the panel down again.
void HVVideoViewController::addChannelClick(bool land, bool single) {
  // Held false while the chooser is up; the completion in endSelectChannel sets it back to true.
  autoLand = false;
  removeTipView();
  // The flag stays set until the closing animation has finished, so a tap while the panel is open,
  // or still sliding away, does not create a second one.
  if (isShowAddChannelView) return;
  isShowAddChannelView = true;
  const CGRect screen = UIScreen::mainScreen().bounds();
  std::shared_ptr<UIView> window = AppDelegate::shared() ? AppDelegate::shared()->window : nullptr;
  if (!window) window = view()->window();
  auto weak = weakSelf();
  // Only the upright chooser gets a dimmed backdrop, and a tap on that backdrop closes it. It
  // starts fully transparent and is faded to 0.7 in the animation block below, where the null
  // check covers the turned case.
  if (!land) {
    selectBackView = std::make_shared<UIView>(CGRectMake(0, 0, screen.size.width, screen.size.height));
    selectBackView->setBackgroundColor(UIColor::blackColor());
    selectBackView->setAlpha(0);
    tapCloseAddChannel = std::make_shared<UITapGestureRecognizer>();
    tapCloseAddChannel->addTarget(self(), &HVVideoViewController::endSelectChannel);
    selectBackView->addGestureRecognizer(tapCloseAddChannel);
    if (window) window->addSubview(selectBackView);
  }
  const double pageHeight = view()->bounds().size.height;
  UIView::animateWithDuration(0.5, [&] {
    if (auto tabs = tabBarController()) tabs->view()->setBackgroundColor(UIColor::blackColor());
    // The panel is created at its starting place and given its final frame further down in the
    // same block. The page keeps width and height as upright measures, so the turned panel is
    // height minus widthForIphoneX2 wide and width tall: it begins at y = width, just below the
    // turned screen, and ends at y = 0.
    allView = HVSelectAddChannelView::initWithFrame(
        land ? CGRectMake(widthForIphoneX1, width, height - widthForIphoneX2, width)
             : CGRectMake(0, pageHeight, screen.size.width, pageHeight - 45));
    allView->landView = land;
    allView->isSingleSelect = single;
    // The manager's fisheye view array becomes the panel's selection before creatUI builds it. In
    // the grid case the panel is built without this step.
    if (single) allView->deviceSelectedArr = allConnectViewCManager->getFisheyeViewArray();
    allView->creatUI();
    if (window) window->addSubview(allView);
    allView->layer()->cornerRadius = 10;
    // The page owns the panel and the panel owns this block, so the block holds the page weakly; a
    // strong pointer would form a cycle and keep both alive.
    allView->AddDevicesBlock = [weak, single](const HVSelectAddChannelView::Result& chosen) {
      if (auto s = weak.lock()) s->addChannelChosen(chosen, single);
    };
    if (land) {
      allView->setFrame(CGRectMake(widthForIphoneX1, 0, height - widthForIphoneX2, width));
    } else {
      const double h = height > 0 ? height : screen.size.height;
      // The page behind shrinks to 0.9 of its width and loses 40 points of height, or 44 on the
      // tall screen. With h = 800 the vertical scale is 760 / 800 = 0.95. endSelectChannel sets
      // the scale back to 1, so a new way of closing the chooser has to pass through it.
      const double scaleY = tallNotchedScreen() ? (h - 44) / h : (h - 40) / h;
      if (auto nav = navigationController()) nav->view()->setTransform(CGAffineTransformMakeScale(0.9, scaleY));
      allView->setFrame(CGRectMake(0, tallNotchedScreen() ? 133 : 109, screen.size.width, pageHeight - 45));
    }
    if (selectBackView) selectBackView->setAlpha(0.7);
  });
}

// Takes the chooser's answer. In the grid case the devices are appended and the grid is rebuilt;
// in the single case the chosen device is tied on the server to a region of the fisheye picture.
// Both routes close the chooser and turn the tab bar's background, made black on opening, white
// again.
void HVVideoViewController::addChannelChosen(const HVSelectAddChannelView::Result& chosen, bool single) {
  auto whiteTabs = [this] {
    if (auto tabs = tabBarController()) tabs->view()->setBackgroundColor(UIColor::whiteColor());
  };
  if (!allConnectViewCManager) return;
  if (!single) {
    // An absent or empty answer adds nothing, but the grid is still rebuilt with the devices it
    // has, and the chooser closes.
    if (chosen)
      for (const auto& r : *chosen)
        if (r) allConnectViewCManager->deviceInfoModelArray.push_back(r);
    // The count covers the whole array, not just the devices chosen now. It is compared with
    // deviceAllNumber, the total noted by getReloadDataDeviceModel: with 5 noted and 4 in the
    // array isAllSelect is false, and changeNavTitleContentChannel then counts one more page in
    // the title. The flag is set before the grid is rebuilt.
    const int count = static_cast<int>(allConnectViewCManager->deviceInfoModelArray.size());
    allConnectViewCManager->isAllSelect = deviceAllNumber == count;
    allConnectViewCManager->setMoreVideoViewWithWindowNumber(currentWindowNumber);
    endSelectChannel();
    whiteTabs();
    // The swipe hint is due from four devices on; showMoreTipViewTwo itself makes sure that it
    // appears only once.
    if (count > 3) showMoreTipViewTwo();
    autoLand = true;
    return;
  }
  auto tile = currentTile();
  if (!chosen || chosen->empty() || !chosen->front() || !tile) {
    toastKey("drag_view_add_device_bottom_tip");
  } else {
    // The new point must not collide with what is there: 1 and 2 each have their own message, and
    // only 0 goes on to the request. In all cases the code falls through to closing the chooser.
    const int cover = allConnectViewCManager->getMoveFisheyeViewIsCover(tile);
    if (cover == 1) toastKey("drag_view_add_device_err_info1");
    if (cover == 2) toastKey("drag_view_add_device_err_info2");
    if (cover == 0) {
      // wcGuid names the camera whose picture carries the point and deviceGuid the device linked
      // to it. The region is read now, before the chooser closes, so later movement does not
      // change what is sent.
      Json::Value params(Json::objectValue);
      params["wcGuid"] = live::tileField(tile, "deviceGuid");
      params["deviceGuid"] = chosen->front()->deviceGuid;
      params["region"] = allConnectViewCManager->getMoveFisheyeViewRegion();
      params["sid"] = AccountSessionStore::userSession();
      const std::string command = "/device/wcAdd";
      ProgressHUD::show("", true);
      auto weak = weakSelf();
      // The answer can arrive after the page or the tile is gone, so both are held weakly. In that
      // case the progress display is still dismissed and the hint flag still stored, but no view
      // is touched.
      std::weak_ptr<HVVideoView> weakTile = tile;
      // Records which fisheye hints are done with, after success and failure alike. The move flag
      // is set even when the page is gone; the drag flag needs a live page whose manager already
      // has view points.
      auto hints = [](const std::shared_ptr<HVVideoViewController>& s) {
        if (s && s->allConnectViewCManager && !s->allConnectViewCManager->fishEyeViewArray.empty())
          prefs().setBool(true, "fishEyeDragViewTip");
        prefs().setBool(true, "fishEyeMoveDragViewTip");
        prefs().synchronize();
      };
      HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
          HVAFNetWorkingHelp::serviceURL("ThirdService", command), command, params,
          [weak, weakTile, hints](const Json::Value&) {
            // The hint flags are written before addFisheyeView, so their test sees the view points
            // as they stood before this one was added.
            ProgressHUD::dismiss();
            auto s = weak.lock();
            hints(s);
            if (auto t = weakTile.lock(); s && t && s->allConnectViewCManager)
              s->allConnectViewCManager->addFisheyeView(t, false);
            // The point is saved: the page leaves the editing mode.
            if (s && s->fishEyeAddBtn && s->fishEyeAddBtn->isSelected()) s->fishEyeAddBtnClick();
          },
          [weak, hints](const HVNetError& error) {
            ProgressHUD::dismiss();
            QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(error.errormsg);
            hints(weak.lock());
          });
    }
  }
  // The chooser closes at once and does not wait for the server; the progress display covers the
  // time until the answer.
  endSelectChannel();
  whiteTabs();
}

// Takes the chooser down: the backdrop goes immediately, the panel slides below the screen, and
// the page's state is released only when the slide is over. It also serves as the target of the
// backdrop tap, so it has to work when nothing was chosen.
void HVVideoViewController::endSelectChannel() {
  if (selectBackView) {
    if (tapCloseAddChannel) selectBackView->removeGestureRecognizer(tapCloseAddChannel);
    selectBackView->removeFromSuperview();
    selectBackView.reset();
  }
  tapCloseAddChannel.reset();
  const CGRect screen = UIScreen::mainScreen().bounds();
  // This copy keeps the panel alive through the animation, whatever happens to the member or the
  // page in the meantime, so the completion can still remove it from the window.
  auto panel = allView;
  const bool land = landView;
  UIView::animateWithDuration(
      0.5,
      [&] {
        if (panel)
          panel->setFrame(
              land ? CGRectMake(widthForIphoneX1, screen.size.height, screen.size.width - widthForIphoneX2, 400)
                   : CGRectMake(0, screen.size.height, screen.size.width, 400));
        if (!land)
          if (auto nav = navigationController()) nav->view()->setTransform(CGAffineTransformMakeScale(1, 1));
      },
      [weak = weakSelf(), panel](bool) {
        if (panel) panel->removeFromSuperview();
        auto s = weak.lock();
        if (!s) return;
        // The member is cleared only if it still points to the panel that was closed; a different
        // panel stored there would be left alone.
        if (s->allView == panel) s->allView.reset();
        s->autoLand = true;
        s->isShowAddChannelView = false;
      });
}

// Shows the first split-screen hint in two parts: a heading picture near the top and a dark layer
// with a picture and text over the video area. A tap on the dark layer removes both through
// removeTipView.
void HVVideoViewController::showMoreTipViewOne() {
  if (prefs().boolForKey("allReadyShowTip1")) return;
  // The flag is stored before the views are built, so the hint is offered once per installation's
  // settings even if the page closes straight away.
  prefs().setBool(true, "allReadyShowTip1");
  prefs().synchronize();
  const double pageWidth = view()->bounds().size.width;
  // The heading is 400/720 of the page's width, so a page 360 wide gives 200 by 35. The 640 by 960
  // screen and the iPad take a fixed 1600 / 9, about 178, which is the same share of a width of
  // 320.
  const double w = (UIScreen::mainScreen().currentMode().size.width == 640 &&
                    UIScreen::mainScreen().currentMode().size.height == 960) ||
                           UIDevice::currentDevice().model().find("iPad") != std::string::npos
                       ? 1600.0 / 9
                       : pageWidth * 400 / 720;
  const double h = w * 70 / 400;
  moreTipViewOneImageHead =
      std::make_shared<UIView>(CGRectMake((pageWidth - w) / 2, tallNotchedScreen() ? 78 : 54, w, h));
  auto headImage = std::make_shared<UIImageView>(CGRectMake(0, 0, w, h));
  headImage->setImage(UIImage::imageNamed("bg-moreTipOne-image"));
  moreTipViewOneImageHead->addSubview(headImage);
  auto headLabel = std::make_shared<UILabel>(CGRectMake(0, h / 7, w, h * 6 / 7));
  headLabel->setFont(UIFont::systemFontOfSize(12));
  headLabel->setTextAlignment(NSTextAlignmentCenter);
  headLabel->setTextColor(UIColor::whiteColor());
  headLabel->setText(NSLocalizedString("split_screen_show_deviceInfo"));
  moreTipViewOneImageHead->addSubview(headLabel);
  // The heading goes on the window when there is one, outside the page's own view. Removing the
  // page's view would therefore not take it away, which is why it has a member of its own that
  // removeTipView clears.
  if (auto win = view()->window())
    win->addSubview(moreTipViewOneImageHead);
  else
    view()->addSubview(moreTipViewOneImageHead);
  const CGRect frame = CGRectMake(0, 0, pageWidth, width / 720 * 488);
  moreTipViewOne = std::make_shared<UIView>(frame);
  moreTipViewOne->setAccessibilityIdentifier("moreTipViewOne");
  auto black = std::make_shared<UIView>(frame);
  black->setBackgroundColor(UIColor::blackColor());
  black->setAlpha(0.7);
  moreTipViewOne->addSubview(black);
  const CGRect imageFrame = CGRectMake(width * 220 / 720, height * 160 / 1280, width * 94 / 720, width * 120 / 720);
  auto image = std::make_shared<UIImageView>(imageFrame);
  image->setImage(UIImage::imageNamed("bt-tip-double"));
  moreTipViewOne->addSubview(image);
  const double labelWidth = pageWidth * 3 / 4;
  // The label is centred on the picture above it, not on the page, and begins 15 points below the
  // picture.
  auto label = std::make_shared<UILabel>(CGRectMake(imageFrame.origin.x + imageFrame.size.width / 2 - labelWidth / 2,
                                                    imageFrame.origin.y + imageFrame.size.height + 15, labelWidth, 20));
  label->setFont(UIFont::systemFontOfSize(14));
  label->setTextColor(UIColor::whiteColor());
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setText(NSLocalizedString("split_screen_click_screen_tip"));
  moreTipViewOne->addSubview(label);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVVideoViewController::removeTipView);
  moreTipViewOne->addGestureRecognizer(tap);
  view()->addSubview(moreTipViewOne);
}

// Shows the swipe hint for the grid, once, guarded by its own stored flag. Its frame follows the
// video area: the whole turned width when landView is set, otherwise the strip at the top of the
// page.
void HVVideoViewController::showMoreTipViewTwo() {
  if (prefs().boolForKey("allReadyShowTip2")) return;
  prefs().setBool(true, "allReadyShowTip2");
  prefs().synchronize();
  const double w = view()->bounds().size.width;
  const CGRect frame = landView ? CGRectMake(widthForIphoneX1, 0, height - widthForIphoneX2, width)
                                : CGRectMake(0, 0, w, width / 720 * 488);
  moreTipViewTwo = std::make_shared<UIView>(frame);
  auto black = std::make_shared<UIView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
  black->setBackgroundColor(UIColor::blackColor());
  black->setAlpha(0.7);
  moreTipViewTwo->addSubview(black);
  const double iw = width * 230 / 720, ih = iw * 120 / 230;
  // Centres picture, 15-point gap and 20-point label as one block, hence the 35. In a frame 245
  // high with a picture 60 high, iy is 75, the label runs from 150 to 170, and 75 remain below it.
  const double iy = (frame.size.height - ih - 35) / 2;
  auto image = std::make_shared<UIImageView>(CGRectMake((frame.size.width - iw) / 2, iy, iw, ih));
  image->setImage(UIImage::imageNamed("bg-swp"));
  moreTipViewTwo->addSubview(image);
  auto label = std::make_shared<UILabel>(CGRectMake(0, iy + ih + 15, frame.size.width, 20));
  label->setFont(UIFont::systemFontOfSize(14));
  label->setTextColor(UIColor::whiteColor());
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setText(NSLocalizedString("split_screen_orientation_swip_tip"));
  moreTipViewTwo->addSubview(label);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVVideoViewController::removeTipView);
  moreTipViewTwo->addGestureRecognizer(tap);
  // The hint lies over the grid and takes its touches: the swipe it asks for would otherwise move nothing.
  for (unsigned direction : {UISwipeGestureRecognizerDirectionLeft, UISwipeGestureRecognizerDirectionRight}) {
    auto swipe = std::make_shared<UISwipeGestureRecognizer>();
    swipe->direction = direction;
    swipe->addTarget(self(), &HVVideoViewController::tipTwoSwiped);
    moreTipViewTwo->addGestureRecognizer(swipe);
  }
  moreTipViewTwo->setAccessibilityIdentifier("moreTipViewTwo");
  view()->addSubview(moreTipViewTwo);
}

// Carries out the page turn that the hint asked for, since the hint received the swipe in place of
// the grid. The turn happens only while the grid is shown and may scroll; in other states the
// swipe just dismisses the hint.
void HVVideoViewController::tipTwoSwiped(UISwipeGestureRecognizer& swipe) {
  removeTipView();
  auto manager = allConnectViewCManager;
  if (!manager || !gridShown() || !manager->moreVideoView->scrollEnabled) return;
  auto& grid = *manager->moreVideoView;
  const double w = grid.bounds().size.width;
  if (w <= 0) return;
  // Rounding to the nearest whole number absorbs small fractions in the content width: 1124.9 over
  // a width of 375 is still 3 pages. The zero-width return above keeps this division defined.
  const int pages = static_cast<int>(std::lround(grid.contentSize().width / w));
  // Pages count from 1 and a swipe to the left goes forward. From page 1 of 3, left gives page 2
  // at offset w * 1, while right gives 0 and is dropped by the range check.
  const int page = manager->moreVideoCurrentPage + (swipe.direction == UISwipeGestureRecognizerDirectionLeft ? 1 : -1);
  if (page < 1 || page > pages) return;
  grid.setContentOffset(CGPointMake(w * (page - 1), 0));
  // Moving the offset in code does not produce the end-of-scroll callback that a finger's swipe
  // would, so it is called by hand to let the manager take note of the new page.
  manager->scrollViewDidEndDecelerating(grid);
}

// Clears the parts of both hints together, wherever they were attached. Null pointers are skipped,
// so it can be called with no hint on screen, as addChannelClick does.
void HVVideoViewController::removeTipView() {
  for (auto* tip : {&moreTipViewOne, &moreTipViewOneImageHead, &moreTipViewTwo}) {
    if (*tip) (*tip)->removeFromSuperview();
    tip->reset();
  }
}

// Brings the page in line with a newly selected window: title, hidden-bar tap, operation pads and
// privacy state. ch is the channel to select and n the number of windows per grid page.
void HVVideoViewController::changeNavTitleContentChannel(int ch, int n) {
  // A call page over this one holds the manager: its bell's name would stand over this page's camera.
  if (managerShownElsewhere()) return;
  if (captureShareView && !captureShareView->isHidden()) captureShareView->setHidden(true);
  // Stored before the tile is looked up, so the selection stands even when the channel has no tile
  // and the rest is skipped.
  selectLocalChannel = ch;
  auto tile = getCurrentVideoView(ch);
  if (!tile || !allConnectViewCManager) return;
  auto manager = allConnectViewCManager;
  const bool singleShown = manager->videosScrollView && !manager->videosScrollView->isHidden();
  if (singleShown) {
    // The previous recognizer is taken off first; otherwise each call on the same tile would add
    // another and one tap would run tapClicked several times.
    if (tapHidden) tile->removeGestureRecognizer(tapHidden);
    tapHidden = std::make_shared<UITapGestureRecognizer>();
    tapHidden->addTarget(self(), &HVVideoViewController::tapClicked);
    tile->addGestureRecognizer(tapHidden);
  }
  const int d = static_cast<int>(manager->deviceInfoModelArray.size());
  // A count of zero or less is treated as one window, which keeps the division below defined.
  const int windows = n > 0 ? n : 1;
  int pages = d / windows;
  // One page is added for a partly filled last page or, when more than four devices exist and not
  // all are chosen, for the devices still to add. With 4 windows, 5 devices give 2 pages; 4
  // devices give 1 page, or 2 while others remain. Both reasons together still add only one.
  if (d % windows != 0 || (!manager->isLessFour && !manager->isAllSelect)) ++pages;
  if (ligthAlarmBtn) ligthAlarmBtn->setHidden(true);
  if (ligthAlarmBtnLand) ligthAlarmBtnLand->setHidden(true);
  std::string name = live::tileField(tile, "deviceName");
  if (name.empty()) name = live::tileField(tile, "deviceGuid");
  // In the grid with several pages the title has two lines, such as "2/3" over the name; otherwise
  // it is the name alone. The line break is why the label further down allows any number of lines.
  const std::string text = pages > 1 && !singleShown ? std::to_string(manager->moreVideoCurrentPage) + "/" +
                                                           std::to_string(pages) + "\n" + name
                                                     : name;
  const bool land = prefs().boolForKey(live::kHVLand);
  // A page opened directly writes to one place, the turned bar's label or the plain title.
  // Otherwise the navigation item always gets a fresh label, and the turned bar's label is set in
  // addition, so both agree after the page is turned.
  if (isDirect) {
    if (land && navBar && navBar->titleLabel)
      navBar->titleLabel->setText(text);
    else
      setTitle(text);
  } else {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, UIScreen::mainScreen().bounds().size.width, 44));
    label->setNumberOfLines(0);
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setTextColor(UIColor::colorWithRed(50 / 255.0, 54 / 255.0, 58 / 255.0, 1));
    label->setText(text);
    navigationItem().titleView = label;
    if (land && navBar && navBar->titleLabel) navBar->titleLabel->setText(text);
  }
  // Turned, both portrait pads stay behind the picture: a window chosen in the turned grid leaves them hidden.
  if (OperationView && !landView) OperationView->setHidden(upperFirst(live::tileField(tile, "deviceGuid")) == "C");
  if (CatOperationView && !landView)
    CatOperationView->setHidden(upperFirst(live::tileField(tile, "deviceGuid")) != "C");
  cancelScreenPerforms();
  // A relay camera with a privacy mask reports its state again for the window now selected.
  if (live::tileConstyle(tile) == 3 && !privacyHideSetting) {
    // The device's parameters come from the stored settings under a key built from its number, so
    // this test needs no request. Without a stored object nothing is asked of the camera.
    const Json::Value info = prefs().dictionaryForKey("DeviceParamInfo-1-" + live::tileField(tile, "deviceGuid"));
    if (info.isObject() && yes(safe::objectForKey(info, "bSupportPrivacyHide"))) {
      // Emptied before the query so that the previous window's mask state is not taken for the
      // state of this one.
      privacyHideParamDict = Json::Value(Json::objectValue);
      getPrivacyHideParam();
    }
  }
  showOrHideenBar();
}
