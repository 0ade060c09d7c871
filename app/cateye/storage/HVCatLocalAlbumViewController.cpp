// The storage album: opening, the tabs, the day query and its reply, the thumbnails and opening an item.
#include "app/cateye/storage/HVCatLocalAlbumViewController.h"

#include <algorithm>
#include <cstdio>

#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/PageLater.h"
#include "app/cateye/storage/CatStorageCell.h"
#include "app/cateye/storage/HVCatPhotosDisplayViewController.h"
#include "app/devices/IPCPlaybackDevice.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/HVCalendarView.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/QLKAllConnectViewController.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using namespace cateye;

namespace {

std::shared_ptr<UIColor> teal() { return rgb(33, 201, 184); }
std::shared_ptr<UIColor> darkGrey() { return rgb(50, 54, 58); }

double statusHeight() { return notchedScreen() ? 44 : 20; }
double barHeight() { return notchedScreen() ? 88 : 64; }
constexpr double kTabHeight = 38;

std::string dayText(const NSDate& d) {
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd");
  return f.stringFromDate(d);
}

// A job for the device request queue (never the main loop).
void request(std::function<void()> work) { dispatch_async(IPCPlaybackDevice::requestQueue(), std::move(work)); }

long long timeNumber(const std::string& time) {
  long long v = 0;
  for (char c : time)
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  return v;
}

}  // namespace

// --- Opening -----------------------------------------------------------------------------------------------------

std::shared_ptr<HVCatLocalAlbumViewController> HVCatLocalAlbumViewController::openFrom(
    const std::shared_ptr<UINavigationController>& nav, const std::shared_ptr<DeviceInfoModel>& device,
    int localChannel) {
  auto album = prepare(device, localChannel);
  if (nav) nav->pushViewController(album, true);
  return album;
}

std::shared_ptr<HVCatLocalAlbumViewController> HVCatLocalAlbumViewController::prepare(
    const std::shared_ptr<DeviceInfoModel>& device, int localChannel) {
  auto album = std::make_shared<HVCatLocalAlbumViewController>();
  album->deviceInfoModel = device;
  album->catStreamDownLoad = device && device->constyle == "1";
  album->selectLocalChannel = localChannel;
  album->waitingForToday = true;
  // The device in use: its thumbnails are kept under its number.
  if (device) defaults().setObject(device->deviceGuid, kGuid);
  auto manager = QLPlayBackManager::sharedInstance();
  manager->selectLocalChannel = localChannel;
  manager->CatStreamDownload = album->catStreamDownLoad;
  manager->setDelegate(album);
  const NSDate now;
  manager->remotePlayBackQueryFiles(int(HVCalendarView::year(now)), int(HVCalendarView::month(now)),
                                    int(HVCalendarView::day(now)), localChannel);
  return album;
}

HVCatLocalAlbumViewController::HVCatLocalAlbumViewController() = default;

HVCatLocalAlbumViewController::~HVCatLocalAlbumViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(token_.get());
}

std::shared_ptr<HVCatLocalAlbumViewController> HVCatLocalAlbumViewController::self() {
  return std::static_pointer_cast<HVCatLocalAlbumViewController>(shared_from_this());
}
std::weak_ptr<HVCatLocalAlbumViewController> HVCatLocalAlbumViewController::weakSelf() { return self(); }

void HVCatLocalAlbumViewController::onMainQueue(std::function<void(HVCatLocalAlbumViewController&)> work) {
  onMainQueueOf(weakSelf(), std::move(work));
}

void HVCatLocalAlbumViewController::after(const std::string& selector, double seconds,
                                          void (HVCatLocalAlbumViewController::*action)()) {
  performLater(token_, weakSelf(), selector, seconds, action);
}

void HVCatLocalAlbumViewController::cancel(const std::string& selector) { cancelLater(token_, selector); }

CatItems HVCatLocalAlbumViewController::sorted(const CatItems& items) {
  CatItems out;
  for (const auto& i : items)
    if (i) out.push_back(i);
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return timeNumber(a->time) > timeNumber(b->time); });
  return out;
}

void HVCatLocalAlbumViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  auto manager = QLPlayBackManager::sharedInstance();
  currentType = false;
  if (!waitingForToday) {
    resourceListPic = sorted(manager->photosArray());
    resourceListVideo = sorted(manager->videosArray());
  }
  int y = 0, m = 0, d = 0;
  if (!waitingForToday && manager->date(y, m, d)) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", y % 10000, m % 100, d % 100);
    timeStr = b;
  } else {
    timeStr = dayText(NSDate());
  }
  buildTopBar();
  buildTabs();
  buildGrids();
  manager->selectLocalChannel = selectLocalChannel;
  manager->setDelegate(self());
  needLoadingThumbPic = needLoadingThumbVideo = true;
  stopLoadingThumb = false;
  NSNotificationCenter::defaultCenter().addObserver(self(), &HVCatLocalAlbumViewController::enterBackground,
                                                    UIApplicationDidEnterBackgroundNotification);
  observing_ = true;
  noDataPic->setHidden(!resourceListPic.empty());
  noDataVideo->setHidden(!resourceListVideo.empty());
  if (waitingForToday) {
    ProgressHUD::show(text("loading"), false);
    after("queryBoundExpired", kWaitBoundSeconds, &HVCatLocalAlbumViewController::queryBoundExpired);
    return;
  }
  loadingThumb();
}

void HVCatLocalAlbumViewController::buildTopBar() {
  const double w = view()->bounds().size.width;
  topBar = std::make_shared<UIView>(CGRectMake(0, 0, w, barHeight()));
  topBar->setBackgroundColor(UIColor::whiteColor());
  view()->addSubview(topBar);
  const double mid = statusHeight() + 22;
  auto me = self();
  leftNavBtn = std::make_shared<UIButton>(CGRectMake(unit(30), mid - 22, 44, 44));
  leftNavBtn->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  leftNavBtn->contentHorizontalAlignment = UIControlContentHorizontalAlignmentLeft;
  leftNavBtn->setTag(0);
  leftNavBtn->setAccessibilityIdentifier("HVCatLocalAlbum.back");
  leftNavBtn->addTarget(me, &HVCatLocalAlbumViewController::navClick, UIControlEventTouchUpInside);
  topBar->addSubview(leftNavBtn);
  rightNavBtn = std::make_shared<UIButton>(CGRectMake(w - unit(30) - 44, mid - 22, 44, 44));
  rightNavBtn->setImage(UIImage::imageNamed("pushMsg_control_Icon"), UIControlStateNormal);
  rightNavBtn->contentHorizontalAlignment = UIControlContentHorizontalAlignmentRight;
  rightNavBtn->setTag(1);
  rightNavBtn->setAccessibilityIdentifier("HVCatLocalAlbum.edit");
  rightNavBtn->addTarget(me, &HVCatLocalAlbumViewController::navClick, UIControlEventTouchUpInside);
  topBar->addSubview(rightNavBtn);
  titleLable = std::make_shared<UILabel>(CGRectMake(w / 2 - 70, mid - 15, 120, 30));
  titleLable->setText(timeStr);
  titleLable->setFont(UIFont::systemFontOfSize(18));
  titleLable->setTextAlignment(NSTextAlignmentCenter);
  topBar->addSubview(titleLable);
  dateIcon = std::make_shared<UIImageView>(UIImage::imageNamed("icon-changeDate"));
  const CGSize icon = dateIcon->image() ? dateIcon->image()->size() : CGSizeMake(12, 8);
  dateIcon->setFrame(CGRectMake(w / 2 + 52, mid - icon.height / 2, icon.width, icon.height));
  topBar->addSubview(dateIcon);
  // The day text and its mark answer one tap.
  titleButton = std::make_shared<UIButton>(CGRectMake(w / 2 - 70, mid - 20, 140, 40));
  titleButton->addTarget(me, &HVCatLocalAlbumViewController::dateClick, UIControlEventTouchUpInside);
  topBar->addSubview(titleButton);
}

void HVCatLocalAlbumViewController::buildTabs() {
  const double w = view()->bounds().size.width;
  auto me = self();
  auto make = [&](const char* key, double x, bool videos) {
    auto b = std::make_shared<UIButton>(CGRectMake(x, barHeight(), w / 2, kTabHeight));
    b->setTitle(text(key), UIControlStateNormal);
    b->titleLabel()->setFont(UIFont::systemFontOfSize(15));
    b->addAction(
        [weak = std::weak_ptr<HVCatLocalAlbumViewController>(me), videos](UIControl&) {
          if (auto s = weak.lock()) s->tabClick(videos);
        },
        UIControlEventTouchUpInside);
    view()->addSubview(b);
    return b;
  };
  picTab = make("catLocal_pic", 0, false);
  videoTab = make("catLocal_video", w / 2, true);
  picTab->setTitleColor(teal(), UIControlStateNormal);
  videoTab->setTitleColor(darkGrey(), UIControlStateNormal);
  tabMarker = std::make_shared<UIImageView>(UIImage::imageNamed("icon-tab-pic"));
  view()->addSubview(tabMarker);
  tabLine = std::make_shared<UIView>(CGRectMake(0, barHeight() + kTabHeight, w, 0.5));
  tabLine->setBackgroundColor(rgb(220, 222, 224));
  view()->addSubview(tabLine);
  moveMarker();
}

void HVCatLocalAlbumViewController::moveMarker() {
  const double w = view()->bounds().size.width;
  const CGSize s = tabMarker->image() ? tabMarker->image()->size() : CGSizeMake(20, 3);
  const double centre = currentType ? w * 3 / 4 : w / 4;
  tabMarker->setFrame(CGRectMake(centre - s.width / 2, barHeight() + kTabHeight - s.height, s.width, s.height));
}

std::shared_ptr<UIView> HVCatLocalAlbumViewController::noDataView(const std::string& key, CGRect frame) {
  auto v = std::make_shared<UIView>(frame);
  v->setBackgroundColor(UIColor::whiteColor());
  auto picture = std::make_shared<UIImageView>(UIImage::imageNamed("pic-noVideo"));
  const CGSize s = picture->image() ? picture->image()->size() : CGSizeMake(100, 80);
  const double top = frame.size.height / 3 - s.height / 2;
  picture->setFrame(CGRectMake((frame.size.width - s.width) / 2, top, s.width, s.height));
  v->addSubview(picture);
  auto label = std::make_shared<UILabel>(CGRectMake(0, top + s.height + 10, frame.size.width, 20));
  label->setText(text(key));
  label->setTextColor(UIColor::grayColor());
  label->setFont(UIFont::systemFontOfSize(14));
  label->setTextAlignment(NSTextAlignmentCenter);
  v->addSubview(label);
  return v;
}

void HVCatLocalAlbumViewController::buildGrids() {
  const CGRect b = view()->bounds();
  const double top = barHeight() + kTabHeight + 1;
  backScrollView = std::make_shared<UIScrollView>(CGRectMake(0, top, b.size.width, b.size.height - top));
  backScrollView->scrollEnabled = false;  // moved by the tabs only
  backScrollView->pagingEnabled = false;
  backScrollView->bounces = false;
  backScrollView->showsHorizontalScrollIndicator = false;
  backScrollView->setContentSize(CGSizeMake(b.size.width * 2, b.size.height - top));
  view()->addSubview(backScrollView);
  gridHeight_ = b.size.height - top;
  const double gridWidth = b.size.width - unit(36);
  const double tileWidth = gridWidth / 3;
  const double tileHeight = (tileWidth - unit(12)) * 162 / 216 + 4 + 30;
  auto me = self();
  auto make = [&](double x) {
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->itemSize = CGSizeMake(tileWidth, tileHeight);
    layout->minimumLineSpacing = 0;
    layout->minimumInteritemSpacing = 0;
    layout->headerReferenceSize = CGSizeMake(gridWidth, unit(30));
    auto grid = std::make_shared<UICollectionView>(CGRectMake(x, 0, gridWidth, gridHeight_), layout);
    grid->setBackgroundColor(UIColor::whiteColor());
    grid->registerCellForReuseIdentifier([] { return std::make_shared<CatStorageCell>(); }, kCellId);
    grid->dataSource = std::static_pointer_cast<UICollectionViewDataSource>(me);
    grid->delegate = std::static_pointer_cast<UICollectionViewDelegateFlowLayout>(me);
    backScrollView->addSubview(grid);
    return grid;
  };
  collectionViewPic = make(unit(24));
  collectionViewVideo = make(b.size.width + unit(24));
  noDataPic = noDataView("catLocal_no_photo", collectionViewPic->frame());
  noDataVideo = noDataView("catLocal_no_Video", collectionViewVideo->frame());
  backScrollView->addSubview(noDataPic);
  backScrollView->addSubview(noDataVideo);
}

void HVCatLocalAlbumViewController::placeGrids() {
  // The grid in front is a bar shorter in edit mode.
  for (bool videos : {false, true}) {
    auto grid = videos ? collectionViewVideo : collectionViewPic;
    if (!grid) continue;
    CGRect f = grid->frame();
    f.size.height =
        gridHeight_ -
        ((isEditing && editionBar && editionBar->isShowing() && videos == currentType) ? HVEditionBar::barHeight() : 0);
    grid->setFrame(f);
  }
}

// --- Appearing and leaving ---------------------------------------------------------------------------------------

void HVCatLocalAlbumViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
  UIApplication::sharedApplication().idleTimerDisabled = true;
  auto manager = QLPlayBackManager::sharedInstance();
  manager->setDelegate(self());
  manager->setDownloadDelegate(self());
  if (backScrollView)
    backScrollView->setContentOffset(CGPointMake(currentType ? backScrollView->bounds().size.width : 0, 0));
  defaults().setBool(true, kDelGusterBack);
  if (appeared_) leaveIfChannelLost();
  appeared_ = true;
}

// Shown again after a page over it (the picture, a clip, a ring's call page): a channel that no longer carries the
// cat-eye was lost while another page held it. Every query and download would go to a dead channel behind "loading"
// and end in the list's time-out, so the album goes as for a loss it hears in classic mode. A stream-mode album
// hears no connect results at all; the look on showing is the only way it learns of the loss, so it goes too. The
// step runs after the appearance, not inside it.
void HVCatLocalAlbumViewController::leaveIfChannelLost() {
  if (!deviceInfoModel) return;
  if (CatEyeSdk::shared()->checknLocalChannelExistConnect(selectLocalChannel, deviceInfoModel->deviceGuid)) return;
  onMainQueue([](HVCatLocalAlbumViewController& s) {
    if (s.isTopPage()) s.connectionLost();
  });
}

void HVCatLocalAlbumViewController::connectionLost() {
  hideDownloadPopUp();
  ProgressHUD::dismiss();
  auto keep = self();
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

void HVCatLocalAlbumViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  if (!catStreamDownLoad) CatEyeSdk::shared()->setNbrNWHDelegate(weakSelf());
}

void HVCatLocalAlbumViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  UIApplication::sharedApplication().idleTimerDisabled = false;
  hideDownloadPopUp();
  defaults().setBool(false, kDelGusterBack);
}

void HVCatLocalAlbumViewController::enterBackground() { hideDownloadPopUp(); }

bool HVCatLocalAlbumViewController::isTopPage() {
  auto nav = navigationController();
  return nav && nav->topViewController().get() == this;
}

void HVCatLocalAlbumViewController::navClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  if (sender == rightNavBtn) return editClick();
  if (editionBar && editionBar->isShowing()) return selectAll();
  leftNavBtn->setSelected(false);
  auto keep = self();
  auto nav = navigationController();
  if (nav) nav->setNavigationBarHidden(false);
  QLKAllConnectViewController::shareAllVideoManageVC()->setSingleVideoViewSelectChannel(selectLocalChannel);
  if (nav) nav->popViewControllerAnimated(false);
}

// --- Tabs and days -----------------------------------------------------------------------------------------------

void HVCatLocalAlbumViewController::tabClick(bool videos) {
  if (isEditing) return toast("catLocal_manager_can'tChangeList");
  currentType = videos;
  QLPlayBackManager::sharedInstance()->crashDownloadWithChannel(selectLocalChannel);
  needLoadingThumbPic = !videos;
  needLoadingThumbVideo = videos;
  picTab->setTitleColor(videos ? darkGrey() : teal(), UIControlStateNormal);
  videoTab->setTitleColor(videos ? teal() : darkGrey(), UIControlStateNormal);
  auto weak = weakSelf();
  UIView::animateWithDuration(
      0.25,
      [weak] {
        if (auto s = weak.lock()) s->moveMarker();
      },
      [weak](bool) {
        if (auto s = weak.lock()) s->loadingThumb();
      });
  const double x = videos ? backScrollView->bounds().size.width : 0;
  if (backScrollView->contentOffset().x != x) backScrollView->setContentOffset(CGPointMake(x, 0));
}

void HVCatLocalAlbumViewController::dateClick() {
  if (isEditing) return toast("catLocal_manager_can'tChangeDate");
  if (!datePicker) {
    datePicker = std::make_shared<UIDatePicker>(CGRectMake(0, 0, 280, 300));
    datePicker->setDatePickerMode(UIDatePickerModeDate);
    datePicker->preferredDatePickerStyle = UIDatePickerStyleWheels;
  }
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd HH:mm:ss");
  if (auto d = f.dateFromString(timeStr + " 00:00:00")) datePicker->setDate(*d);
  alert = QLAlertView::initWithCustomStyle(4, text("selectDate"), datePicker, weakSelf(), text("cancel"), text("sure"));
  alert->setTag(100);
  alert->show();
}

void HVCatLocalAlbumViewController::queryDay(const NSDate& day) {
  ProgressHUD::show(text("loading"), false);
  cancel("queryBoundExpired");
  after("queryBoundExpired", kWaitBoundSeconds, &HVCatLocalAlbumViewController::queryBoundExpired);
  auto manager = QLPlayBackManager::sharedInstance();
  manager->setDelegate(self());
  manager->remotePlayBackQueryFiles(int(HVCalendarView::year(day)), int(HVCalendarView::month(day)),
                                    int(HVCalendarView::day(day)), selectLocalChannel);
}

// A day query the device never answers: the indicator goes and the user hears why.
void HVCatLocalAlbumViewController::queryBoundExpired() {
  waitingForToday = false;
  ProgressHUD::dismiss();
  toast("catLocal_list_timeout");
}

void HVCatLocalAlbumViewController::alertViewClickedButtonAtIndex(QLAlertView& a, long index, const std::string&, int,
                                                                  const std::string&, int) {
  if (&a == alertView.get()) return cancelBatch();  // the download pop-up's only button
  if (index != 1) return;
  if (a.tag() == 100) {
    a.hide();
    const NSDate day = datePicker ? datePicker->date() : NSDate();
    timeStr = dayText(day);
    titleLable->setText(timeStr);
    stopLoadingThumb = true;
    queryDay(day);
  }
}

// --- The lists ---------------------------------------------------------------------------------------------------

void HVCatLocalAlbumViewController::getPhotos(const CatItems& photos, const CatItems& videos) {
  const bool nonePhotos = photos.empty(), noneVideos = videos.empty();
  onMainQueue([nonePhotos, noneVideos](HVCatLocalAlbumViewController& s) {
    s.cancel("queryBoundExpired");
    s.waitingForToday = false;
    ProgressHUD::dismiss();
    auto manager = QLPlayBackManager::sharedInstance();
    s.resourceListVideo = sorted(manager->videosArray());
    s.resourceListPic = sorted(manager->photosArray());
    if (!s.collectionViewPic) return;  // not loaded yet: it reads the lists when it loads
    s.collectionViewPic->reloadData();
    s.collectionViewVideo->reloadData();
    s.noDataPic->setHidden(!nonePhotos);
    s.noDataVideo->setHidden(!noneVideos);
    if (nonePhotos && noneVideos) return;
    s.stopLoadingThumb = false;
    s.needLoadingThumbPic = s.needLoadingThumbVideo = true;
    s.loadingThumb();
  });
}

void HVCatLocalAlbumViewController::refresh() {
  if (!isTopPage()) return;
  if (collectionViewPic) collectionViewPic->reloadData();
  if (collectionViewVideo) collectionViewVideo->reloadData();
}

void HVCatLocalAlbumViewController::loadingThumb() {
  auto manager = QLPlayBackManager::sharedInstance();
  manager->setDelegate(self());
  if (stopLoadingThumb) return;
  bool& flag = currentType ? needLoadingThumbVideo : needLoadingThumbPic;
  if (!flag) return;
  operation = 0;
  if (!isTopPage()) return;
  const CatItems list = currentType ? resourceListVideo : resourceListPic;
  for (const auto& item : list) {
    if (!flag) return;
    if (isEditing) {
      const int ch = selectLocalChannel;
      request([ch] { CatEyeSdk::shared()->catDownloadEndChannel(ch); });
      flag = false;
      return;
    }
    if (item->hasThumb) continue;
    if (!item->thumbnailPath.empty() && UIImage::imageWithContentsOfFile(item->thumbnailPath)) continue;
    loadThumbItem = item;
    manager->setDownloadDelegate(self());
    manager->downloadFiles(item->thumbDisk, item->thumbnailPath, 0, selectLocalChannel);
    return;
  }
  flag = false;
}

// --- Manager reports ---------------------------------------------------------------------------------------------

void HVCatLocalAlbumViewController::saveImage2Local(long op) {
  onMainQueue([op](HVCatLocalAlbumViewController& s) {
    ProgressHUD::dismiss();
    if (op != 0) return;
    const bool multi = s.collectionViewPic && s.collectionViewPic->allowsMultipleSelection &&
                       s.collectionViewVideo->allowsMultipleSelection;
    if (!multi) s.refresh();
    switch (s.operation) {
      case 0:
        if (s.loadThumbItem) s.loadThumbItem->hasThumb = true;
        return s.loadingThumb();
      case 1:
        return s.showPicture();
      case 2:
        return s.startBatch();
      default:
        return;
    }
  });
}

void HVCatLocalAlbumViewController::error(int, long op) {
  onMainQueue([op](HVCatLocalAlbumViewController& s) {
    if (op == 0) {
      // Given up on for now, so the walk does not ask for it again at once.
      if (s.loadThumbItem) s.loadThumbItem->hasThumb = true;
      s.loadingThumb();
    } else if (op == 2) {
      s.fileEnded(false);
    }
  });
}

void HVCatLocalAlbumViewController::threadBusy() {
  toast("holdon_please");
  QLPlayBackManager::sharedInstance()->crashDownloadWithChannel(selectLocalChannel);
}

void HVCatLocalAlbumViewController::stopLoadingCallback(long op) {
  if (op != 0) return;
  onMainQueue([](HVCatLocalAlbumViewController& s) { s.stopReported(); });
}

void HVCatLocalAlbumViewController::stopReported() {
  if (operation != 1 && operation != 2) return;
  if (QLPlayBackManager::sharedInstance()->isDownloading) return toast("holdon_please");
  cancel("stopBoundExpired");
  if (operation == 1) return showPicture();
  startBatch();
}

// The manager was asked to stop its transfer; its report carries out what waits. A stop that is never
// reported must not leave the indicator up.
void HVCatLocalAlbumViewController::waitForStop() {
  cancel("stopBoundExpired");
  after("stopBoundExpired", kWaitBoundSeconds, &HVCatLocalAlbumViewController::stopBoundExpired);
}

void HVCatLocalAlbumViewController::stopBoundExpired() { ProgressHUD::dismiss(); }

void HVCatLocalAlbumViewController::ConnectMessageCallBackMath(const std::string&, int, int resultType) {
  if (resultType != 6 && resultType != 13) return;
  onMainQueue([](HVCatLocalAlbumViewController& s) {
    if (!s.catStreamDownLoad) s.connectionLost();
  });
}

// --- Opening an item ---------------------------------------------------------------------------------------------

void HVCatLocalAlbumViewController::openItem(bool videos, long index) {
  ProgressHUD::dismiss();
  const CatItems& list = listOf(videos);
  if (index < 0 || size_t(index) >= list.size()) return;
  current = list[size_t(index)];
  selectedIndex = index;
  if (current->thumbnailPath.empty()) return;
  stopLoadingThumb = true;
  if (current->catResType == "V") return playVideo(current);
  operation = 1;
  auto manager = QLPlayBackManager::sharedInstance();
  if (manager->isDownloading) {
    ProgressHUD::show(text("holdon_please"), false);
    manager->crashDownloadWithChannel(selectLocalChannel);
    waitForStop();
    return;
  }
  showPicture();
}

void HVCatLocalAlbumViewController::showPicture() {
  if (selectedIndex < 0 || size_t(selectedIndex) >= resourceListPic.size()) return;
  auto viewer = std::make_shared<HVCatPhotosDisplayViewController>();
  viewer->catStreamDownLoad = catStreamDownLoad;
  viewer->selectLocalChannel = selectLocalChannel;
  viewer->index = selectedIndex;
  viewer->item = resourceListPic[size_t(selectedIndex)];
  ProgressHUD::show(text("loading"), false);
  if (auto nav = navigationController()) nav->pushViewController(viewer, true);
}

void HVCatLocalAlbumViewController::playVideo(const std::shared_ptr<CatStorageItem>& item) {
  QLPlayBackManager::sharedInstance()->reset();
  const int ch = selectLocalChannel;
  if (deviceInfoModel && deviceInfoModel->constyle == "1")
    request([ch] { CatEyeSdk::shared()->QLKOrderRealtimeMediaData(false, ch); });
  Json::Value p(Json::objectValue);
  if (deviceInfoModel) p["deviceInfoModel"] = deviceInfoModel->dictionary();
  p["catStrameVideo"] = catStreamDownLoad;
  p["selectLocalChannel"] = ch;
  Json::Value model(Json::objectValue);
  model["atss"] = item->dateStr + " " + item->time;
  model["dcn"] = std::to_string(item->remoteChannel);
  model["avd"] = item->disk;
  p["model"] = model;
  p["alarmVideo"] = true;
  p["titleStr"] = text("playbacktitle");
  Json::Value cur(Json::objectValue);
  for (const auto& [k, v] : std::vector<std::pair<const char*, std::string>>{{"catImgType", item->catImgType},
                                                                             {"catResType", item->catResType},
                                                                             {"Type", item->Type},
                                                                             {"time", item->time},
                                                                             {"dateStr", item->dateStr},
                                                                             {"disk", item->disk}})
    cur[k] = v;
  cur["remoteChannel"] = Json::Int64(item->remoteChannel);
  p["current"] = cur;
  const auto& tiles = QLKAllConnectViewController::shareAllVideoManageVC()->videosArray;
  std::shared_ptr<HVVideoView> tile;
  if (ch >= 1 && size_t(ch) <= tiles.size()) tile = tiles[size_t(ch - 1)];
  auto player = shellScreen("HVAlarmVideoController", p, {{"showView", tile}});
  auto nav = navigationController();
  if (!nav) return;
  nav->pushViewController(player, true);
  nav->setNavigationBarHidden(false);
}

// --- Grids -------------------------------------------------------------------------------------------------------

CatItems& HVCatLocalAlbumViewController::listOf(bool videos) { return videos ? resourceListVideo : resourceListPic; }

bool HVCatLocalAlbumViewController::isVideos(const UICollectionView& view) const {
  return &view == collectionViewVideo.get();
}

std::shared_ptr<UICollectionView> HVCatLocalAlbumViewController::frontGrid() const {
  return currentType ? collectionViewVideo : collectionViewPic;
}

long HVCatLocalAlbumViewController::collectionViewNumberOfItemsInSection(UICollectionView& view, long) {
  return long(listOf(isVideos(view)).size());
}

std::shared_ptr<UICollectionViewCell> HVCatLocalAlbumViewController::collectionViewCellForItemAtIndexPath(
    UICollectionView& view, NSIndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<CatStorageCell>(
      view.dequeueReusableCellWithReuseIdentifierForIndexPath(kCellId, indexPath));
  if (!cell) return std::make_shared<CatStorageCell>();
  const CatItems& list = listOf(isVideos(view));
  if (indexPath.row < 0 || size_t(indexPath.row) >= list.size()) return cell;
  const auto& item = list[size_t(indexPath.row)];
  cell->setItem(item);
  cell->setAllowsMultipleSelection(view.allowsMultipleSelection);
  if (view.allowsMultipleSelection) cell->setSelected(item->selected);
  return cell;
}

void HVCatLocalAlbumViewController::collectionViewDidSelectItemAtIndexPath(UICollectionView& view,
                                                                           NSIndexPath indexPath) {
  if (view.allowsMultipleSelection) return tick(isVideos(view), indexPath.row, true);
  view.deselectItemAtIndexPath(indexPath, false);
  openItem(isVideos(view), indexPath.row);
}

void HVCatLocalAlbumViewController::collectionViewDidDeselectItemAtIndexPath(UICollectionView& view,
                                                                             NSIndexPath indexPath) {
  if (view.allowsMultipleSelection) tick(isVideos(view), indexPath.row, false);
}
