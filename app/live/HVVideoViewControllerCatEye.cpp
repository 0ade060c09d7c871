// The live page's side of a cat-eye viewer's own bars: the portrait pad and the landscape strip are made with
// the page and shown in place of the camera bars while the selected window is a cat-eye; their taps reach the
// page's own snapshot, recording, talk, door-lock and storage-album operations.
#include "app/live/HVLiveFacade.h"
#include "app/live/HVVideoViewController.h"
#include "app/live/LivePageSupport.h"
#include "app/live/LiveTileRecord.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"

using live::textOf;
using live::toast;

// The selected tile's number decides, and the page's own device stands in when there is no tile.
// The first letter is compared in upper case, so "c12" and "C12" both count as cat-eyes.
bool HVVideoViewController::catEyeSelected() {
  auto tile = currentTile();
  const std::string number =
      tile ? live::tileField(tile, "deviceGuid") : textOf(safe::objectForKey(deviceModel, "deviceGuid"));
  return live::upperFirst(number) == 'C';
}

// Called from initOperationView with the camera panel's frame, so both panels lie in the same
// place and visibility decides which one is seen.
void HVVideoViewController::initCatOperationView(CGRect frame) {
  auto tile = currentTile();
  CatOperationView = HVCatOperationView::initWithFrame(
      frame, tile && tile->deviceModel ? tile->deviceModel : live::recordFromDictionary(deviceModel));
  if (!CatOperationView) return;
  CatOperationView->delegate = weakSelf();
  CatOperationView->connectStyle = live::smallIntegerOf(safe::objectForKey(deviceModel, "constyle"));
  CatOperationView->selectLocalChannel = selectLocalChannel;
  CatOperationView->deviceModel =
      tile && tile->deviceModel ? tile->deviceModel : live::recordFromDictionary(deviceModel);
  CatOperationView->touchBlock = closeChoosersBlock();
  // Follows the assignments above, so the layout sees the device, channel and connection style.
  CatOperationView->updateFrame();
  CatOperationView->setHidden(!catEyeSelected());
  view()->addSubview(CatOperationView);
}

// The strip is made for the page's own device and starts hidden. It refers back to the page
// weakly, since the page owns it.
void HVVideoViewController::initCatLandToolBar(CGRect frame) {
  catLandToolBar = HVCatRealVideoLandToolBar::initWithFrame(frame);
  catLandToolBar->videoVC = weakSelf();
  catLandToolBar->selectLocalChannel = selectLocalChannel;
  catLandToolBar->deviceModel = live::recordFromDictionary(deviceModel);
  catLandToolBar->delegate = weakSelf();
  catLandToolBar->delegateVC = weakSelf();
  catLandToolBar->connectStyle = live::smallIntegerOf(safe::objectForKey(deviceModel, "constyle"));
  catLandToolBar->setHidden(true);
  view()->addSubview(catLandToolBar);
}

// Brings the door button and the talk target in line with the tile. Tiles of other channels and
// devices that are not cat-eyes are ignored, so they cannot change the bars of the selected one.
void HVVideoViewController::refreshCatBars(const std::shared_ptr<HVVideoView>& tile) {
  if (!tile || tile->nLocalChannelNumber != selectLocalChannel) return;
  if (live::upperFirst(live::tileField(tile, "deviceGuid")) != 'C') return;
  if (CatOperationView) {
    if (CatOperationView->openDoorBtn) CatOperationView->openDoorBtn->setEnabled(tile->supportOpenDoor);
    CatOperationView->updateChatTarget();
  }
  if (catLandToolBar) {
    catLandToolBar->refreshOpenDoorUserInterface(tile->supportOpenDoor);
    catLandToolBar->updateChatTargetVideoView(tile);
  }
}

// Tags 100 and 101 mean the same as on the camera panel and go through the shared helper; 102
// opens the lock here, and 103 leads to the album.
void HVVideoViewController::HVCatOperationViewClick(int tag) {
  auto tile = currentTile();
  if (!tile || tile->videoStatus != 3) {
    toast("Operation_video_alert");
    return;
  }
  closeOperationPopups();
  if (snapshotOrRecordTapped(tag, CatOperationView->recordBtn)) return;
  switch (tag) {
    case 102:
      openLockClick();
      return;
    case 103:
      // The album of the cat-eye's own storage, after the rights of a shared device.
      if (!playbackAllowed(live::tileField(tile, "permission"), live::tileField(tile, "all_switch"))) {
        toast("share_noPermission_now");
        return;
      }
      playBackClicked(false);
      return;
    case 104:
      // The button has already changed with the tap: selected starts the talk, deselected stops
      // it.
      if (CatOperationView->chatBtn->isSelected()) {
        startDoubleTalkVideoView(tile);
      } else {
        ProgressHUD::show("", false);
        stopDoubleTalk();
      }
      return;
    default:
      return;
  }
}

// Handles types 1, 5 and 7; any other type just closes the quality chooser.
void HVVideoViewController::HVCatRealVideoLandClick(int type) {
  if (!catLandToolBar) return;
  operationStreamView(false);
  auto tile = currentTile();
  if (!tile) return;
  if (type == 1) {
    // The tile must be playing before the rights are looked at, so a tile that is not yet live
    // gives the video message and not the one about permission.
    if (tile->videoStatus != 3) {
      toast("Operation_video_alert");
      return;
    }
    if (!playbackAllowed(live::tileField(tile, "permission"), live::tileField(tile, "all_switch"))) {
      toast("share_noPermission_now");
      return;
    }
    // Passes true from the landscape strip, where the portrait panels pass false.
    playBackClicked(true);
  } else if (type == 5) {
    auto talk = catLandToolBar->button(5);
    // Old talk views are removed for a start as well as a stop, so a repeated start does not leave
    // two on the page.
    if (landTalkView) landTalkView->removeFromSuperview();
    landTalkView.reset();
    if (audioView) audioView->destroyView();
    audioView.reset();
    if (talk && talk->isSelected()) {
      // The landscape talk view is put up before the talk starts.
      addLandTalkView(tile);
      startDoubleTalkVideoView(tile);
    } else {
      ProgressHUD::show("", false);
      stopDoubleTalk();
    }
  } else if (type == 7) {
    // The quality strip opens on the cat-eye strip's quality.
    if (landToolBar) landToolBar->selectStream = catLandToolBar->selectStream;
    openLandChangeStreamView();
  }
}
