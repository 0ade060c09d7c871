// The storage album's edit mode and batch download: ticking, select all, the queue fetched oldest first, the
// pop-up with its counter and progress bar, the creep between the device's progress reports, and cancel.
#include <cstdio>

#include "app/cateye/storage/CatStorageCell.h"
#include "app/cateye/storage/HVCatLocalAlbumViewController.h"
#include "app/devices/IPCPlaybackDevice.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "platform/foundation/dispatch.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

using namespace cateye;

// --- Edit mode ---------------------------------------------------------------------------------------------------

void HVCatLocalAlbumViewController::editClick() {
  auto grid = frontGrid();
  if (!grid) return;
  // The front grid's multiple-selection flag is the mode itself: the bar's show() calls onShow,
  // which sets it, and dismiss() calls onCancel, which clears it. The test for an empty tab guards
  // only the way in, so edit mode can still be left from a tab with nothing in it.
  if (!grid->allowsMultipleSelection) {
    if (listOf(currentType).empty()) return toast("catLocal_no_photoOrVideo_operation");
    isEditing = true;
    if (!editionBar) {
      auto make = [](const char* key, int r, int g, int b) {
        auto button = std::make_shared<UIButton>(CGRectMake(0, 0, shortSide() / 2, unit(100)));
        button->setTitle(text(key), UIControlStateNormal);
        button->setTitleColor(rgb(r, g, b), UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(16));
        return button;
      };
      // The order matters: the bar tags each button with its index, and didItemSelected reads 0 as
      // download and 1 as delete. The titles matter too, since the bar finds the buttons it tints
      // by comparing them with the same text keys.
      editionBar = HVEditionBar::initWithArray({make("download", 33, 201, 184), make("delete", 255, 95, 95)});
      editionBar->delegate = std::static_pointer_cast<HVEditionBarDelegate>(self());
      editionBar->setIsEnabel(false);
    }
    editionBar->show(self());
    placeGrids();
    return;
  }
  isEditing = false;
  if (editionBar) editionBar->dismiss();
  placeGrids();
}

// Called back from the bar's show(). Both grids change mode, not just the front one, so the two
// tabs agree whichever is showing.
void HVCatLocalAlbumViewController::onShow() {
  collectionViewPic->allowsMultipleSelection = collectionViewVideo->allowsMultipleSelection = true;
  hasAllSelected = false;
  collectionViewPic->reloadData();
  collectionViewVideo->reloadData();
  leftNavBtn->setImage(nullptr, UIControlStateNormal);
  leftNavBtn->setTitle(text("selectAll"), UIControlStateNormal);
  leftNavBtn->setTitle(text("allNoSelect"), UIControlStateSelected);
  leftNavBtn->setTitleColor(rgb(50, 54, 58), UIControlStateNormal);
  leftNavBtn->contentHorizontalAlignment = UIControlContentHorizontalAlignmentLeft;
  CGRect l = leftNavBtn->frame();
  leftNavBtn->setFrame(CGRectMake(unit(30), l.origin.y, 70, l.size.height));
  rightNavBtn->setImage(nullptr, UIControlStateNormal);
  rightNavBtn->setTitle(text("device_goup_complate"), UIControlStateNormal);
  rightNavBtn->setTitleColor(rgb(50, 54, 58), UIControlStateNormal);
  rightNavBtn->contentHorizontalAlignment = UIControlContentHorizontalAlignmentRight;
  const double w = view()->bounds().size.width;
  CGRect r = rightNavBtn->frame();
  // The x is worked back from the right edge, so the button ends unit(30) short of it at either
  // width: unit(90) for the word here, 44 for the icon in onCancel.
  rightNavBtn->setFrame(CGRectMake(w - unit(30) - unit(90), r.origin.y, unit(90), r.size.height));
  placeGrids();
}

// Undoes onShow, called from the bar's dismiss() before the bar slides away. A change onShow makes
// to the two buttons has to be reversed here, including the left button's title for the selected
// state.
void HVCatLocalAlbumViewController::onCancel() {
  collectionViewPic->allowsMultipleSelection = collectionViewVideo->allowsMultipleSelection = false;
  leftNavBtn->setSelected(false);
  hasAllSelected = false;
  collectionViewPic->reloadData();
  collectionViewVideo->reloadData();
  leftNavBtn->setTitle("", UIControlStateNormal);
  leftNavBtn->setTitle("", UIControlStateSelected);
  leftNavBtn->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  CGRect l = leftNavBtn->frame();
  leftNavBtn->setFrame(CGRectMake(unit(30), l.origin.y, 44, l.size.height));
  rightNavBtn->setTitle("", UIControlStateNormal);
  rightNavBtn->setImage(UIImage::imageNamed("pushMsg_control_Icon"), UIControlStateNormal);
  const double w = view()->bounds().size.width;
  CGRect r = rightNavBtn->frame();
  rightNavBtn->setFrame(CGRectMake(w - unit(30) - 44, r.origin.y, 44, r.size.height));
  placeGrids();
}

// The item's own flag is what downloadSelected later reads; the select-all state and the bar are
// derived from the flags by updateSelection. An index outside the tab's list is ignored.
void HVCatLocalAlbumViewController::tick(bool videos, long index, bool on) {
  CatItems& list = listOf(videos);
  if (index < 0 || size_t(index) >= list.size()) return;
  list[size_t(index)]->selected = on;
  updateSelection();
}

void HVCatLocalAlbumViewController::updateSelection() {
  const CatItems& list = listOf(currentType);
  // Starting from "not empty" keeps an empty tab from counting as all selected. With two of three
  // items ticked, all is false and any is true: the bar is enabled and the button still offers
  // select all.
  bool all = !list.empty(), any = false;
  for (const auto& i : list) {
    all = all && i->selected;
    any = any || i->selected;
  }
  hasAllSelected = all;
  if (editionBar) editionBar->setIsEnabel(any);
  leftNavBtn->setSelected(hasAllSelected);
}

void HVCatLocalAlbumViewController::selectAll() {
  hasAllSelected = !hasAllSelected;
  leftNavBtn->setSelected(hasAllSelected);
  if (editionBar) editionBar->setIsEnabel(false);
  auto grid = frontGrid();
  const CatItems& list = listOf(currentType);
  bool any = false;
  for (size_t i = 0; i < list.size(); ++i) {
    // Three things have to agree: the item's flag, the grid's own selection and the look of the
    // cell. A cell that can't be had fails the cast and is passed over; its item is still marked.
    list[i]->selected = hasAllSelected;
    any = any || hasAllSelected;
    if (!grid) continue;
    if (hasAllSelected)
      grid->selectItemAtIndexPath(NSIndexPath::indexPathForItem(long(i), 0), false);
    else
      grid->deselectItemAtIndexPath(NSIndexPath::indexPathForItem(long(i), 0), false);
    if (auto cell = std::dynamic_pointer_cast<CatStorageCell>(
            grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(long(i), 0))))
      cell->setSelected(hasAllSelected);
  }
  if (editionBar && any) editionBar->setIsEnabel(true);
}

// The index is the button's place in the array given to the bar. Delete is answered with a message
// and changes nothing.
void HVCatLocalAlbumViewController::didItemSelected(int64_t index, const std::shared_ptr<UIButton>&) {
  if (index == 1) return toast("notAllow");
  if (index == 0) downloadSelected();
}

// --- The batch ---------------------------------------------------------------------------------------------------

void HVCatLocalAlbumViewController::downloadSelected() {
  selectedArray.clear();
  // With select all on, each item of the tab is taken whatever its own flag says. List order is
  // kept, and the queue is then worked from its back.
  for (const auto& i : listOf(currentType))
    if (i->selected || hasAllSelected) selectedArray.push_back(i);
  if (selectedArray.empty()) {
    ProgressHUD::dismiss();
    return toast("catStorage_nothingSelected");
  }
  operation = 2;
  auto manager = QLPlayBackManager::sharedInstance();
  // The manager is shared, so a transfer may already be running. It is told to stop and this call
  // ends without starting a batch; downloading takes another press.
  if (manager->isDownloading) {
    manager->crashDownloadWithChannel(selectLocalChannel);
    ProgressHUD::dismiss();
    toast("holdon_please");
    return;
  }
  startBatch();
}

// Drops files already downloaded from the back of the queue and returns the last one left without
// removing it; fileEnded pops it when its transfer ends. From A, B, C with C downloaded, C goes
// and B is returned. Null means the queue is now empty.
std::shared_ptr<CatStorageItem> HVCatLocalAlbumViewController::nextFile() {
  while (!selectedArray.empty() && selectedArray.back()->hasDownload) selectedArray.pop_back();
  return selectedArray.empty() ? nullptr : selectedArray.back();
}

std::string HVCatLocalAlbumViewController::counter(uint64_t due) const {
  // Two 64-bit numbers of at most 20 digits, the slash and the terminator need 42 characters, so
  // 48 is enough.
  char b[48];
  std::snprintf(b, sizeof b, "%llu/%llu", static_cast<unsigned long long>(due),
                static_cast<unsigned long long>(selectedCount));
  return b;
}

void HVCatLocalAlbumViewController::startBatch() {
  const PHAuthorizationStatus auth = PHPhotoLibrary::authorizationStatus();
  // Only a refusal stops the batch here; a permission not yet asked for passes.
  if (auth == PHAuthorizationStatusDenied || auth == PHAuthorizationStatusRestricted) {
    QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(text("Tip"), text("openAlbum"), text("nextTime"),
                                                                text("goSoon"));
    return;
  }
  // The total is fixed before nextFile can drop anything, so files already downloaded count in it.
  selectedCount = selectedArray.size();
  if (selectedCount == 0) return;
  if (!nextFile()) return toast("catStorage_download_again");
  downloadNext();
  totalDownSize = 0;
  const std::string first = counter(1);
  if (editionBar) editionBar->dismiss();
  placeGrids();
  // The pop-up has to come before the lines below: its first call creates the label and the bar
  // they use, with a text of its own that the counter then replaces.
  showDownloadPopUp();
  downloadLabel->setText(first);
  progressView->showPopUpViewAnimated(true);
  // From 0.05 the creep adds 0.01 at once and then every half second, reaching 0.10 after about
  // two seconds if no report moves the bar.
  progressView->setProgress(0.05);
  creep();
}

// Starts the transfer of the file at the back of the queue and returns at once; the end comes back
// through downloadOver. The delegate is claimed for each file because the picture page sets itself
// on the same manager.
void HVCatLocalAlbumViewController::downloadNext() {
  auto item = nextFile();
  if (!item) return;
  stopLoadingThumb = true;
  operation = 2;
  auto manager = QLPlayBackManager::sharedInstance();
  manager->setDownloadDelegate(self());
  const int ch = selectLocalChannel;
  // The paths and channel are copied, so the block on the request queue touches neither the page
  // nor the item.
  const std::string remote = item->disk, local = item->resLocalPath;
  dispatch_async(IPCPlaybackDevice::requestQueue(),
                 [manager, remote, local, ch] { manager->downloadPhotosResWithItem(remote, local, ch); });
}

void HVCatLocalAlbumViewController::showDownloadPopUp() {
  // Built once and reused, so the bar and label keep their last values until the caller resets
  // them.
  if (!alertView) {
    auto content = std::make_shared<UIView>(CGRectMake(0, 0, 260, 100));
    progressView = std::make_shared<ProgressPopUpView>(CGRectMake(10, 50, 240, 50));
    progressView->popUpLabel()->setFont(UIFont::fontWithName("Futura-CondensedExtraBold", 16));
    progressView->progressTintColor = rgb(33, 201, 184);
    content->addSubview(progressView);
    downloadLabel = std::make_shared<UILabel>(CGRectMake(10, 60, 240, 40));
    downloadLabel->setTextAlignment(NSTextAlignmentCenter);
    downloadLabel->setText("1/1");
    content->addSubview(downloadLabel);
    alertView = QLAlertView::initWithCustomStyle(4, text("downloading"), content, weakSelf(), "", text("cancel"));
  }
  alertView->show();
}

void HVCatLocalAlbumViewController::hideDownloadPopUp() {
  if (alertView && alertView->isOnShowing()) alertView->hide();
}

// Gives the bar's next value and the seconds to wait before the following step; a negative wait
// means stop. The bands include their lower end but not their upper, and the small tolerance lets
// a sum that lands just under 0.10 count as 0.10.
std::pair<double, double> HVCatLocalAlbumViewController::creepStep(double p) {
  // Compared at a thousandth, as the bar's value is made of hundredths and half-hundredths.
  auto in = [p](double lo, double hi) { return p >= lo - 1e-9 && p < hi - 1e-9; };
  if (p >= 0.95 - 1e-9) return {p, -1};
  if (p < 0.10 - 1e-9) return {p + 0.01, 0.5};
  // From 0.20 the bar takes ten steps of 0.005, 0.05 s apart, and rests at 0.25, which lies in no
  // band. At 0.95 it stops for good, so the creep alone can't show a finished file.
  if (in(0.20, 0.25) || in(0.30, 0.40) || in(0.45, 0.50) || in(0.55, 0.60) || in(0.75, 0.80) || in(0.85, 0.95))
    return {p + 0.005, 0.05};
  return {p, -1};
}

void HVCatLocalAlbumViewController::creep() {
  if (!progressView) return;
  // The step starts from the value the bar shows now, so a device report that moved it is carried
  // on from, not overwritten.
  const auto [next, delay] = creepStep(progressView->progress());
  if (delay < 0) return;
  progressView->setProgress(next, false);
  // fileEnded can call this while a step is pending; without the cancel two chains would run and
  // the bar would move too fast.
  cancel("creep");
  after("creep", delay, &HVCatLocalAlbumViewController::creep);
}

// Received is the amount since the last report, so it is added up: with a total of 1000, two
// reports of 250 give 0.25 and then 0.5. A total of zero gives 0, and the value is capped at 1.
// Reports that come while the pop-up is hidden are dropped.
void HVCatLocalAlbumViewController::downloadProgress(int received, int total) {
  onMainQueue([received, total](HVCatLocalAlbumViewController& s) {
    if (!s.alertView || !s.alertView->isOnShowing() || !s.progressView) return;
    s.totalDownSize += received;
    const double p = total > 0 ? double(s.totalDownSize) / double(total) : 0;
    s.progressView->setProgress(p >= 1 ? 1.0 : p, false);
  });
}

void HVCatLocalAlbumViewController::downloadOver(bool finished) {
  onMainQueue([finished](HVCatLocalAlbumViewController& s) { s.fileEnded(finished); });
}

void HVCatLocalAlbumViewController::fileEnded(bool success) {
  // An empty queue means the transfer was not part of a running batch, or the batch was cancelled,
  // so nothing further is started.
  if (selectedArray.empty()) {
    if (success && collectionViewPic) collectionViewPic->reloadData();
    return;
  }
  auto item = selectedArray.back();
  item->hasDownload = success;
  // A failed file is reported by its time and leaves the queue like the others; the batch goes on
  // without retrying it.
  if (!success) {
    ProgressHUD::dismiss();
    QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text("operatingdownloadfail") + "\xEF\xBC\x8C" +
                                                                    item->time);
  }
  selectedArray.pop_back();
  // Position of the next file: with three selected and two left it is 3 - 2 + 1, "2/3". It is
  // worked out before downloadNext, which may shorten the queue again.
  const std::string due = counter(selectedCount - selectedArray.size() + 1);
  totalDownSize = 0;
  if (!selectedArray.empty()) downloadNext();
  // Tested a second time because downloadNext empties the queue when all that remained was already
  // downloaded; the batch must then finish here, as no further report would come.
  if (!selectedArray.empty()) {
    if (downloadLabel) downloadLabel->setText(due);
    if (progressView) progressView->setProgress(0.01, false);
    creep();
    return;
  }
  cancel("creep");
  stopLoadingThumb = false;
  ProgressHUD::dismiss();
  toast("operationDownloadSuccess1");
  isEditing = false;
  if (progressView) {
    progressView->setProgress(1, false);
    progressView->hidePopUpViewAnimated(true);
  }
  hideDownloadPopUp();
}

void HVCatLocalAlbumViewController::cancelBatch() {
  hideDownloadPopUp();
  cancel("creep");
  // Cleared before the manager is told to stop, so an end report caused by the stop finds an empty
  // queue in fileEnded and can't start the next file.
  selectedArray.clear();
  QLPlayBackManager::sharedInstance()->crashDownloadWithChannel(selectLocalChannel);
  hasAllSelected = false;
  isEditing = false;
  // Select none: every item of the tab unticked, the bar disabled.
  auto grid = frontGrid();
  const CatItems& list = listOf(currentType);
  for (size_t i = 0; i < list.size(); ++i) {
    list[i]->selected = false;
    if (grid) grid->deselectItemAtIndexPath(NSIndexPath::indexPathForItem(long(i), 0), false);
  }
  if (leftNavBtn) leftNavBtn->setSelected(false);
  if (editionBar) editionBar->setIsEnabel(false);
}
