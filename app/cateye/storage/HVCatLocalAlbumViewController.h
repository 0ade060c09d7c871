// The album of one cat-eye's own storage: one day's pictures and clips in two tabs, as grids of thumbnails
// fetched from the device one at a time for the tab in front; a picture opens full size, a clip plays on the
// alarm-video page; in edit mode the ticked items of the tab in front are downloaded into the account's album
// folders one after another, oldest first, behind a pop-up that counts the files and shows a progress bar.
//
// The live page opens it for a connected cat-eye (`openFrom`): the device-playback manager learns the channel
// and the device's mode, today's lists are asked for, and the album comes up behind "loading" until they are
// in. Every wait behind a blocking indicator is bounded: a day query without a reply and a stop the manager
// does not report give up after `kWaitBoundSeconds`.
//
// Threads: main thread. The manager and the facade report on their own threads; every report moves to the
// main queue first and finds the album gone once it has left. Device requests go out on the request queue.
//
// A page pushed over the album may take the channel: a door-bell's call page answered over it connects the bell
// on the same channel, holding the connection listener's role, and its hang-up disconnects it. The album hears
// nothing of that loss, so when it is shown again it looks: a channel that no longer carries the cat-eye is a lost
// connection, handled as one (in stream mode too, where the album hears no connect results).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/cateye/storage/HVEditionBar.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/devices/QLPlayBackManager.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/collection_view.h"
#include "platform/uikit/picker.h"
#include "platform/uikit/progress_popup.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class UINavigationController;

class HVCatLocalAlbumViewController : public BaseViewController,
                                      public UICollectionViewDataSource,
                                      public UICollectionViewDelegateFlowLayout,
                                      public QLCatPlayBackManagerDelegate,
                                      public QLPlayBackDownloadDelegate,
                                      public HVEditionBarDelegate,
                                      public QLAlertViewDelegate,
                                      public nbrNetWorkHelpDelegate {
 public:
  // Under the 15 s a blocking indicator may stand before a person takes the page for hung.
  static constexpr double kWaitBoundSeconds = 12;
  static constexpr const char* kCellId = "resCellID";

  // What the live page does for a connected cat-eye: the manager is given the channel and the device's mode,
  // today's lists are asked for, and the album is pushed; it shows "loading" until the lists are in.
  static std::shared_ptr<HVCatLocalAlbumViewController> openFrom(const std::shared_ptr<UINavigationController>& nav,
                                                                 const std::shared_ptr<DeviceInfoModel>& device,
                                                                 int localChannel);
  // The same without the push (the album made by its class name).
  static std::shared_ptr<HVCatLocalAlbumViewController> prepare(const std::shared_ptr<DeviceInfoModel>& device,
                                                                int localChannel);

  HVCatLocalAlbumViewController();
  ~HVCatLocalAlbumViewController() override;

  // --- Set by the opener ---------------------------------------------------------------------------------
  bool catStreamDownLoad = false;
  std::shared_ptr<DeviceInfoModel> deviceInfoModel;
  int selectLocalChannel = 1;
  // Set by `openFrom`: today's query is under way, so the album waits for it behind "loading".
  bool waitingForToday = false;

  // --- State ---------------------------------------------------------------------------------------------
  CatItems resourceListPic, resourceListVideo;
  bool currentType = false;  // NO pictures, YES videos
  std::string timeStr;       // the day shown, "yyyy-MM-dd"
  bool needLoadingThumbPic = false, needLoadingThumbVideo = false, stopLoadingThumb = false;
  std::shared_ptr<CatStorageItem> loadThumbItem, current;
  long operation = 0;  // 0 thumbnails, 1 show the picture, 2 the batch
  long selectedIndex = 0;
  bool isEditing = false, hasAllSelected = false;
  CatItems selectedArray;
  uint64_t selectedCount = 0;
  int32_t totalDownSize = 0;

  // --- Views ---------------------------------------------------------------------------------------------
  std::shared_ptr<UIView> topBar, tabLine;
  std::shared_ptr<UIButton> leftNavBtn, rightNavBtn, titleButton;
  std::shared_ptr<UILabel> titleLable;
  std::shared_ptr<UIButton> picTab, videoTab;
  std::shared_ptr<UIImageView> dateIcon, tabMarker;
  std::shared_ptr<UIScrollView> backScrollView;
  std::shared_ptr<UICollectionView> collectionViewPic, collectionViewVideo;
  std::shared_ptr<UIView> noDataPic, noDataVideo;
  std::shared_ptr<HVEditionBar> editionBar;
  std::shared_ptr<QLAlertView> alert, alertView;
  std::shared_ptr<UIDatePicker> datePicker;
  std::shared_ptr<ProgressPopUpView> progressView;
  std::shared_ptr<UILabel> downloadLabel;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool prefersStatusBarHidden() const override { return false; }

  // --- Browsing ------------------------------------------------------------------------------------------
  void navClick(const std::shared_ptr<UIButton>& sender);
  void tabClick(bool videos);
  void dateClick();
  void queryDay(const NSDate& day);
  void loadingThumb();
  void refresh();
  void openItem(bool videos, long index);
  void showPicture();
  void playVideo(const std::shared_ptr<CatStorageItem>& item);
  // Newest first: by the time's digits as a number.
  static CatItems sorted(const CatItems& items);

  // --- Edit mode and the batch ---------------------------------------------------------------------------
  void editClick();
  void selectAll();
  void tick(bool videos, long index, bool on);
  void downloadSelected();
  void startBatch();
  void downloadNext();
  void fileEnded(bool success);
  void cancelBatch();
  void creep();
  // The creep's next value and the delay before the step after it (a negative delay: the creep ends there).
  static std::pair<double, double> creepStep(double progress);

  // --- Manager and facade reports (any thread) -----------------------------------------------------------
  void getPhotos(const CatItems& photos, const CatItems& videos) override;
  void saveImage2Local(long operation) override;
  void stopLoadingCallback(long operation) override;
  void threadBusy() override;
  void error(int status, long operation) override;
  void downloadProgress(int received, int total) override;
  void downloadOver(bool finished) override;
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;

  // --- Bar, alerts, grids --------------------------------------------------------------------------------
  void didItemSelected(int64_t index, const std::shared_ptr<UIButton>& item) override;
  void onCancel() override;
  void onShow() override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  long collectionViewNumberOfItemsInSection(UICollectionView& view, long section) override;
  std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& view,
                                                                             NSIndexPath indexPath) override;
  void collectionViewDidSelectItemAtIndexPath(UICollectionView& view, NSIndexPath indexPath) override;
  void collectionViewDidDeselectItemAtIndexPath(UICollectionView& view, NSIndexPath indexPath) override;
  void enterBackground() override;

 private:
  std::shared_ptr<HVCatLocalAlbumViewController> self();
  std::weak_ptr<HVCatLocalAlbumViewController> weakSelf();
  void onMainQueue(std::function<void(HVCatLocalAlbumViewController&)> work);
  void after(const std::string& selector, double seconds, void (HVCatLocalAlbumViewController::*action)());
  void cancel(const std::string& selector);
  void buildTopBar();
  void buildTabs();
  void buildGrids();
  std::shared_ptr<UIView> noDataView(const std::string& key, CGRect frame);
  std::shared_ptr<UICollectionView> frontGrid() const;
  CatItems& listOf(bool videos);
  bool isVideos(const UICollectionView& view) const;
  bool isTopPage();
  void moveMarker();
  void placeGrids();
  void updateSelection();
  std::shared_ptr<CatStorageItem> nextFile();
  void showDownloadPopUp();
  void hideDownloadPopUp();
  void queryBoundExpired();
  void stopBoundExpired();
  void waitForStop();
  void stopReported();
  void leaveIfChannelLost();
  void connectionLost();
  std::string counter(uint64_t due) const;

  std::shared_ptr<int> token_ = std::make_shared<int>(0);  // the target of the album's delayed work
  double gridHeight_ = 0;
  bool observing_ = false;
  bool appeared_ = false;
};
