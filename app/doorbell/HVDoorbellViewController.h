// The door-bell alarm screen: the alarms of one door bell for one day in four paged lists (all, moving person,
// ring, tamper) with the day's counts, their cloud pictures, the cloud clip of an alarm played in the video area
// on local channel 1, sharing and deleting in edit mode, another day from the calendar, and the way on to the
// live look and the settings. Pushes of the door bell join the lists while the screen is in front.
//
// Threads: main thread only. Web replies arrive there; facade reports are moved there before they touch views.
// A clip starts from a global queue (the facade opens the cloud player on the calling thread).
#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/devices/HVAlarmModel.h"
#include "app/doorbell/BellAlarmImageView.h"
#include "app/doorbell/HVBellAlarmTableViewCell.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVCalendarView.h"
#include "app/uikit/QLAlertView.h"
#include "app/video/HVVideoView.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/pull_refresh.h"
#include "platform/uikit/value_controls.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

enum HVBellAlarmListKind : long {
  HVBellAlarmListAll = 0,
  HVBellAlarmListMove = 1,
  HVBellAlarmListBell = 2,
  HVBellAlarmListDestroy = 3,
};

// The call screen and the door-bell settings make the screen reload when a push reaches them while they cover it.
class BellReloadAlarmDoorListDelegate {
 public:
  virtual ~BellReloadAlarmDoorListDelegate() = default;
  virtual void reloadDoorBellAlarmListDic(const Json::Value& dictionary) { (void)dictionary; }
};

// What a clip start hands the facade's cloud player.
struct BellCloudClip {
  std::string deviceId;
  int localChannel = 1;
  int type = 0;
  std::string m3u8Path;  // the download folder
  std::string url;       // the clip reference without its last part
  std::string fileName;  // the last part up to its first "."
  std::string cloudUrl;  // "http://" + the cloud playback host
  std::shared_ptr<UIView> view;
};

class HVDoorbellViewController : public BaseViewController,
                                 public BellReloadAlarmDoorListDelegate,
                                 public QLKHLSDelegate,
                                 public nbrNetWorkHelpDelegate,
                                 public showViewConnectVideoDelegate,
                                 public showViewPlaybackVideoDelegate,
                                 public SelectDateDelegate,
                                 public QLAlertViewDelegate,
                                 public UITableViewDataSource,
                                 public UITableViewDelegate {
 public:
  // From the opener's parameters: `deviceModel` (the record's dictionary), `permission`, `playIndex`.
  static std::shared_ptr<HVDoorbellViewController> make(const Json::Value& params);
  // Starts a clip through the facade; tests replace it to see what a start asks for.
  static std::function<void(const BellCloudClip&)>& clipStarter();

  // --- Set by the opener -----------------------------------------------------------------------------------
  std::shared_ptr<DeviceInfoModel> deviceModel() const { return deviceModel_; }
  void setDeviceModel(const std::shared_ptr<DeviceInfoModel>& model);
  std::string permission = "0";
  long playIndex = 0;

  // --- State ---------------------------------------------------------------------------------------------
  long selectIndex = 0;
  std::vector<std::shared_ptr<HVAlarmModel>> allAlarmArr, moveAlarmArr, bellAlarmArr, destroyAlarmArr;
  long allCurrentPage = 0, moveCurrentPage = 0, bellCurrentPage = 0, destroyCurrentPage = 0;
  std::string dateStr;
  std::vector<std::string> dateList;
  bool isEdit = false;
  std::vector<std::string> selectDeleteArray;
  std::vector<long> isReadDeleteArray;
  std::map<std::string, std::shared_ptr<HVAlarmModel>> selectModelDic;
  std::string markAguid;  // markPlayMuDic["selectAguid"]: the alarm marked as the current one ("" none)
  std::shared_ptr<HVAlarmModel> selectModel, clickModel, shareSelectModel;
  bool playOver = false;
  int allTimeLength = 10;
  bool isSlider = false, isOpenListion = false, isAllowListion = false;
  bool isShare = false, isLandShare = false;
  std::string videoPath;
  std::shared_ptr<UIImage> downFinishImage;
  std::vector<std::string> downFinishMuArray;
  bool isLandscape = false;
  bool isNoNetStaus = false;
  int downNumber = 0;

  // --- Views -----------------------------------------------------------------------------------------------
  std::shared_ptr<HVVideoView> videoView;
  std::shared_ptr<UIButton> toolView, pauseButton, soundButton, downButton, changeScreenButton;
  std::shared_ptr<UILabel> beginTimeLabel, endTimeLabel;
  std::shared_ptr<UISlider> progressSlider;
  std::shared_ptr<BellAlarmImageView> bellAlarmImageView;
  std::shared_ptr<UIImageView> batteryImageView;
  std::shared_ptr<UIButton> imageChangeLandBtn;
  std::shared_ptr<UIView> centerView, lineView;
  std::shared_ptr<UIButton> oneButton, secondButton, threeButton, fourButton;
  std::shared_ptr<UILabel> oneLabel, twoLabel, threeLabel, fourLabel;
  std::shared_ptr<UIScrollView> backScrollView;
  std::shared_ptr<UITableView> oneTableView, secondTableView, threeTableView, fourTableView;
  std::shared_ptr<UIButton> lookVideoButton;
  std::shared_ptr<UIView> boomView;
  std::shared_ptr<UIButton> boomShareButton, boomDeleteButton;
  std::shared_ptr<UIView> goonPlay;
  std::shared_ptr<UIButton> setButton, backButton, allDeleteButton, cancelEditButton;
  std::shared_ptr<UILabel> titleDateLable;
  std::shared_ptr<UIButton> headLandView, landBackButton, alarmListButton, landShareButton;
  std::shared_ptr<UIView> landBackView;
  std::shared_ptr<UILabel> headLandLabel;
  std::shared_ptr<HVCalendarView> hVCalendarView;
  std::shared_ptr<QLAlertView> alertview;
  std::vector<std::shared_ptr<PullRefreshHeader>> headers;
  std::vector<std::shared_ptr<PullRefreshFooter>> footers;

  // --- Life cycle (state and life cycle) ----------------------------------------------------------------
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  ~HVDoorbellViewController() override;
  void bellShowNoNet();
  void bellHiddenNoNet();
  void getLionStatus();
  void creatNavigationItem();
  void BackClick() override;
  void applyLookRule();

  // --- Layout --------------------------------------------------------------------------------------------
  void creatSubViews();
  void creatNoAlarmView();
  void changeCenterViewSubViewFrame();
  void changeCenterButtonBottomLionFrame();
  static std::string batteryImageName(long level);

  // --- Lists ----------------------------------------------------------------------------------------------
  void getPushMsgPageWithType(unsigned long more, unsigned long kind);
  void getBellAlarmCount();
  void getPushMsgPageDate();
  void headerRefreshingData();
  void footerRefreshingData();
  void testEndRefreshing(const std::shared_ptr<UITableView>& table);
  void bellRefreshList();
  void reloadDoorBellAlarmListDic(const Json::Value& dictionary) override;
  void changeGrayLookVideo();
  // The list, page counter and table of a kind (0-3).
  std::vector<std::shared_ptr<HVAlarmModel>>& listOf(long kind);
  long& pageOf(long kind);
  std::shared_ptr<UITableView> tableOf(long kind) const;
  long kindOfTable(const UITableView& table) const;
  // Reloads a kind's table and keeps its load-more footer below the rows.
  void reloadTable(long kind);

  // --- Pictures and read marks ---------------------------------------------------------------------------
  std::string getRandomPicLocalPath(const std::string& atss, const std::string& aguid);
  std::string getRandomPicLocalPathForDownload(const std::string& atss, const std::string& aguid);
  void downCloudPicPath(const std::shared_ptr<HVAlarmModel>& record, const std::shared_ptr<UITableView>& table);
  void morePictureDownModelArray(const std::vector<std::shared_ptr<HVAlarmModel>>& records, unsigned long kind);
  void reDownloadImage(const std::shared_ptr<HVAlarmModel>& record, const std::shared_ptr<UITableView>& table,
                       int attempt);
  void changeAlarmMessageReadStatus(const std::shared_ptr<HVAlarmModel>& record,
                                    const std::shared_ptr<UITableView>& table);
  std::shared_ptr<UIImage> noPictureImage() const;
  // Failed background downloads of one picture are tried again this many times.
  static constexpr int kPictureRetries = 4;

  // --- Clip playback --------------------------------------------------------------------------------------
  void PlayerHelperInit(const std::shared_ptr<HVAlarmModel>& record);
  void startHLSParsing(const std::shared_ptr<HVAlarmModel>& record);
  void pauseButtonClick();
  void listionButtonClick();
  void allowListionMethod();
  void downButtonClick();
  void changeSliderValue();
  void sliderTouchDown();
  void sliderTouchUpInSide();
  void allScreenButton();
  bool reconnectMethod();
  void RePlayShowViewPlaybaackVideo() override;
  void replayVideo() override;
  void playVideoFailText(const std::string& key, bool hideView);
  void QLKHLSInitSuccess() override;
  void QLKHLSTOTALFRAMENUMCallBack(int frames, int channel) override;
  void QLKHLSTOTALALLTIMECallBack(int milliseconds, int channel) override;
  void QLKHLSVideoPositionCallBack(int position, int channel) override;
  void QLKHLSPlayOverChannel(int channel) override;
  void QLKHLSDownloadSuccessCallBack(int result, int channel) override;
  void OutVideoFrameDataCallBack(int channel) override;
  void ConnectMessageCallBackMath(const std::string& message, int channel, int resultType) override;
  // Length in milliseconds snapped to 6, 10 or 15 seconds (ties go to 10).
  static int snapClipSeconds(int milliseconds);
  // "00:ss" of a frame position within a clip of `seconds` and `frames`.
  static std::string positionText(double position, int seconds, double frames);
  // Splits a clip reference into its URL part and file name; false when it holds no "/".
  static bool splitClipReference(const std::string& avd, std::string& url, std::string& fileName);
  // The album file paths of a downloaded and a shared clip ("" when the name could leave its folder).
  static std::string downloadClipPath();
  static std::string shareClipPath(const std::string& aguid);

  // --- Landscape -------------------------------------------------------------------------------------------
  void gotoLandscape(bool landscape);
  bool shouldAutorotate() const override { return !isEdit; }
  unsigned supportedInterfaceOrientations() const override;
  bool prefersStatusBarHidden() const override { return true; }
  void willRotateToInterfaceOrientation(UIInterfaceOrientation to, double duration) override;
  void landButtonBackClick();
  void alarmListButtonClick();
  void oneTapClick();
  void shareButtonClick();
  // How long a landscape share waits for the conversion report before it gives up its busy HUD.
  static constexpr double kLandShareSeconds = 10;

  // --- Tabs, tables, taps and edit mode ----------------------------------------------------------------------
  void scrollViewButtonClick(const std::shared_ptr<UIButton>& sender);
  void centerLabelTap(long kind);
  void cellLongPress(UITableView& table, NSIndexPath path);
  void cancelButton();
  void allSelectStatusSources(long kind);
  void toggleSelection(const std::shared_ptr<HVAlarmModel>& record);
  long numberOfSectionsInTableView(UITableView& tableView) override;
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void scrollViewDidScroll(UIScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;

  // --- Actions -------------------------------------------------------------------------------------------------
  void lookButtonClick();
  void settingButton();
  void shareButton();
  void deleteButtonClick();
  void allSelectButtonClick();
  void titleTap();
  void selectDay(const std::string& day) override;
  void datePickerBtnClick(const std::string&) override {}
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void applicationDidEnterBackgroundBellList();
  void deleteAlarmPushInfo();
  void deleteAlarmMessage(const std::string& deleteType, const std::string& aguids);
  void downShareImage(const std::shared_ptr<HVAlarmModel>& record);
  // The id list of the delete request: "<aguid>_<isread>" joined by ",".
  std::string deleteIdList() const;
  // The alarm service's replies: the day's counts by kind and the days that have alarms.
  void takeCounts(const Json::Value& data);
  void takeDays(const Json::Value& data);

 private:
  std::shared_ptr<HVDoorbellViewController> self();
  void toast(const std::string& key);
  // Counts, the four first pages, then (as asked) the alarm days and the on-line state, sent in that order from
  // one block on a global queue.
  void reloadFirstPages(bool withDays, bool withOnline = false);
  // Each builds its request from the screen's state on the calling (main) thread and returns its sending, which
  // may run on any thread (nothing for a request that is not to be sent).
  std::function<void()> preparePage(unsigned long more, unsigned long kind);
  std::function<void()> prepareCount();
  std::function<void()> prepareDays();
  std::function<void()> prepareOnline();
  void addRefresh(const std::shared_ptr<UITableView>& table);
  void showNoAlarmView(long kind, bool show);
  void setMark(const std::shared_ptr<HVAlarmModel>& record);
  void showPicture(const std::shared_ptr<UIImage>& image);
  void stopClipForCover(bool hideView);
  void sendSound(bool on);
  void setEditNavigation();
  void setNormalNavigation();
  void sizeAllDeleteButton();
  // Makes a screen by class name (the shell's stand-in when it is not built) and pushes it.
  // Keeps a request so leaving the screen cancels it; requests may start on a global queue, the list lives on
  // the main thread.
  void creatLandscapeViews();
  void layoutPlaybackRow(bool landscape);
  void putTableBack(long kind);
  int landShareGeneration_ = 0;
  void keepTask(const std::shared_ptr<NSURLSessionTask>& task);
  void pushScreen(const std::string& name, const Json::Value& params, bool animated);
  std::shared_ptr<DeviceInfoModel> deviceModel_;
  std::shared_ptr<NSTimer> allowListionTimer_;
  bool observesRefresh_ = false;
  int clipGeneration_ = 0;  // moves with each start: reports of an older player are dropped
};
