// The first tab of the main screen: the user's devices of the chosen group as cards or small rows, the
// empty-list page, the tip bars and the navigation bar's group and add-device buttons. It is the device
// manager's listener and redraws 0.5 s after the last of a burst of reports, keeps the devices' LAN addresses
// (searches every 180 s and the device broadcast listener), opens every device screen from a row, and places
// the per-device pop-up. One instance per login (shareDEMOHomeVC), torn down on logout.
//
// Threads: main thread. The facade's search and broadcast answers arrive on library threads: the reply to a
// broadcast is sent there, everything else hops to the main queue (which also serialises the writers of the
// LAN address table).
#pragma once

#include <json/value.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BizAccSDK/Account.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/devices/HVDeviceManager.h"
#include "app/home/HVDeviceListTableViewCell.h"
#include "app/home/HVMoreBtnView.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVTopAdMapView.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/timer.h"
#include "platform/services/location.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/pull_refresh.h"
#include "platform/uikit/table_view.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class DEMOHomeViewController : public BaseViewController,
                               public UITableViewDataSource,
                               public UITableViewDelegate,
                               public HVDeviceManagerDelegate,
                               public HVDeviceCellBtnDelegate,
                               public HVMoreBtnViewButtonClickDelegate,
                               public QLAlertViewDelegate,
                               public QLKLanSearchDelegate,
                               public QLKBCbroadcastDelegate,
                               public VTLDeviceSearchDelegate,
                               public QLKOnPushRespDelegate,
                               public QLKAccountGatewayDelegate,
                               public HVTopAdMapViewDelegate {
 public:
  static std::shared_ptr<DEMOHomeViewController> shareDEMOHomeVC();
  // Stops the searches and the listener, drops the device manager and forgets the instance.
  static void DEMOHomeVCDealloc();
  // The instance, if one exists (never creates it).
  static std::shared_ptr<DEMOHomeViewController> existing();

  DEMOHomeViewController() = default;
  ~DEMOHomeViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Layout.
  void setNavBarItem();
  void setTableView();
  void loadNoDeviceUI();
  // Tip bars: network error (or expired login), push off, relogin; stacked from the top over the table.
  void creatErrorTip();
  void creatPushTip();
  void showPushTip();
  void showNoNet();
  void hiddenNoNet();
  void showErrorTip();
  void hiddenErrorTip();
  void setAutoLoginValue();
  void reLoginClick();
  void btnClick(const std::shared_ptr<UIButton>& button);
  void gotoNetSetting();
  void changeTitle(const std::string& title);
  void reloadView();
  // Activation hooks: the screen-presence flags reset on appearing, and the work done on becoming active.
  void setPlayStatus();
  void applicationDidEnterBackground();
  void applicationDidEnterForeground();
  void uploadNotifacation();
  bool getLocationPower();
  static std::shared_ptr<UIImageView> getLineViewInNavigationBar(const std::shared_ptr<UIView>& view);
  void layoutTipBars();
  void showPhotoTip();
  void setLoadWait();
  void hideTabBar();

  // Banner, footer and pull-to-refresh.
  void setHeadView();
  void setFootView();
  void headerRefreshingData();
  void footerRefreshingData();
  void refreshHeadView();
  void hVTopAdMapViewDidSelectItemAtIndex(HVTopAdMapView& view, int index) override;
  void gotoWebViewController(const std::shared_ptr<UIView>& sender);
  static bool bannersEnabled();
  // The native advert's answer: loaded adverts (each a dictionary; "video" true for a video advert) or an error.
  void nativeAdsLoaded(const Json::Value& adverts, bool error);
  void setupVideoAdRelatedViews(const Json::Value& advert);

  // Access-point devices: the row of the access point the phone has joined, the help, and the offer to add
  // the remembered ones to the account.
  void loadWifi(bool reload);
  void ShowApHelp();
  void setApConnectDeviceModel(const std::shared_ptr<DeviceInfoModel>& record);
  void saveWifiDeviceToLocal(const std::string& wifiName);
  void delLocalDevice(const std::string& number);
  void addApDeviceToList();
  void refreshCustomView();
  void delAddSuccessDeviceAndSaveToLocal();
  void selectBtnClick(const std::shared_ptr<UIButton>& button);
  void showInfoClick(const std::shared_ptr<UIButton>& button);
  void scrollViewDidScroll(UIScrollView& scrollView) override;
  // Binds APDeviceArr[index] (its login, then the binding) and goes on with the next one.
  void addDevice(size_t index);
  // The other account's contact as the bind failure names it: a phone keeps its first 3 and last 4, a mail
  // address's name keeps a third at each end, else the user name.
  static std::string maskedContact(const Json::Value& account);
  // The remembered access-point devices (number -> entry with its password from the secure store).
  static Json::Value apDeviceDic();
  static void storeApDeviceDic(const Json::Value& dict);
  static void removeApDeviceDic();
  // The connection style an access point's name tells: "0" classic, "1" connect library, "3" relay.
  static std::string apConstyle(const std::string& wifiName);

  // A door bell just added: its configuration, and the offer to update its firmware by itself.
  void addBellGetData(const std::string& number);
  // The video card a cloud purchase earned.
  void getVideoMemeber(const std::string& number);
  void creatVideoCardView(const std::string& type, const std::string& card, const std::string& usetime);
  void copyVideoCard();
  void bellAutoUpdate();

  // Rows.
  long numberOfSectionsInTableView(UITableView&) override { return 1; }
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath path) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath path) override;
  UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(UITableView& tableView, NSIndexPath path) override;
  std::vector<std::shared_ptr<UITableViewRowAction>> tableViewEditActionsForRowAtIndexPath(UITableView& tableView,
                                                                                           NSIndexPath path) override;
  void openVideoViewcontroller(int unused);
  // The long press on a row: the rename prompt of an own device.
  void addGesture();
  void longPressToDo(UILongPressGestureRecognizer& press);
  void deviceCellLeftSwipeAtCellIndex(NSIndexPath path);
  void rename(QLAlertView& alert, const std::string& name);
  void showWifiErr(const std::string& expected);
  // The record a row shows (the access-point list when it is shown).
  std::shared_ptr<DeviceInfoModel> recordAt(long row) const;
  static double rowHeight(bool small, double width);

  // The refresh cycle.
  void reloadMyDeviceList();
  void refreshDeviceList();
  void refreshStatus();
  void refreshTable();
  void cancelRefresh();
  void refreshTableView();
  void refreshTableViewWithIndex(long row);
  void testEndRefreshing();
  void devicesInfoRefresh(const std::map<std::string, DeviceDict>& groups, bool loaded) override;
  void deviceRefreshAtGuid(const std::string& number, bool refreshUI) override;
  void opeartionSuccess(int ok) override;
  void devicesRefreshError() override;
  // Until the first list answer (or its failure) an empty list is still loading: the spinner shows, not the
  // empty-list page. Applies that, or the empty page, or neither, to what the rows now hold.
  void showListState();
  // The first list answer (or its failure) has come: an empty list now means there is nothing.
  void listAnswered();
  // The list failed: the loading state ends shortly after, unless an answer follows.
  void listFailed();
  bool isListAnswered() const { return listAnswered_; }
  void refreshNum();
  // Door bells' online state: the online and offline pushes, and a query of all door bells on activation.
  void bellLionStatusNotification();
  void reloadBellOnlionStatus();
  void gotoShoppingMall();

  // LAN addresses.
  void startLanSearchDeviceTimer();
  void stopTimer();
  void StartLANSerchAllDevice();
  void setLanSearch();
  void startBCBroadcast();
  void stopBCBroadcast();
  void QLKLancSearchDeviceCallBack(const Json::Value& devices) override;
  void VTLSearchDeviceCallback(const Json::Value& devices) override;
  void broadCast(const Json::Value& message) override;
  // Stores one search's results (runs on the main queue).
  void storeSearchResults(const std::vector<std::pair<std::string, Json::Value>>& found);

  // Device actions.
  void deviceCellBtnCallBackAtIndex(int index, NSIndexPath cellIndex) override;
  void deviceCellMoreBtnCallBackAtIndex(int index, NSIndexPath cellIndex) override;
  void HVMoreBtnViewButtonClickDelegateClickDelegate(NSIndexPath cellIndex, int index, int status) override;
  void getShowCloudView(const std::shared_ptr<DeviceInfoModel>& record);
  void jumpCloudViewController(const std::string& number);
  void addDeviceClick();
  void getBindLock(const std::shared_ptr<DeviceInfoModel>& record);
  void deleteDevice();
  void loginOneSelfGateway(const std::shared_ptr<DeviceInfoModel>& record);
  void dismissProgress();
  // The stand-alone gateway's answers through the account session (its network thread).
  void getDeviceListPushCallBack(int type, const std::vector<uint8_t>& data) override;
  void onPushRespCallBackStatus(int status) override;
  // The firmware version text of a gateway information reply's payload: its version bytes without
  // apostrophes, line feeds and "V" (empty when the payload cannot be read).
  static std::string gatewayVersion(const std::vector<uint8_t>& payload);
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  // Dotted versions: YES when any of the first three parts of `a` is lower than the same part of `b`.
  static bool compareStr(const std::string& a, const std::string& b);
  // The gateway information request frame, Base64: [len][number][LE16 payload length][18][32][payload].
  static std::string gatewayPushText(const std::string& number, const std::vector<uint8_t>& payload);

  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;

  // State.
  std::shared_ptr<UITableView> tableview;
  std::vector<std::shared_ptr<DeviceInfoModel>> deviceSourceArray;
  std::vector<std::shared_ptr<DeviceInfoModel>> APDeviceSourceArray;
  DeviceDict deviceSourceDic;
  std::string selectGroupId;
  long selectIndex = 0;
  std::shared_ptr<DeviceInfoModel> selectModel;
  // The last touch the screen was handed: where a door-bell card was tapped picks its first list.
  std::shared_ptr<UITouch> cellTouch;
  NSIndexPath deleteIndex{-1, -1};
  double width = 0, height = 0, tableHeightDel = 113;
  std::shared_ptr<UILabel> titleVC;
  std::shared_ptr<UIView> noDeviceBgView;
  std::shared_ptr<UIActivityIndicatorView> activityIndicatorView;
  std::shared_ptr<UIView> errorTipViewNew;
  std::shared_ptr<UILabel> errorTipLable;
  std::shared_ptr<UIImageView> errorImv, toSetImv;
  std::shared_ptr<UIView> pushTipView;
  std::shared_ptr<UILabel> pushInfoLabel;
  std::shared_ptr<UIView> errorTipView;
  std::shared_ptr<UILabel> tipInfoLabel;
  bool autoLogin = false;
  bool reLogin = false;
  std::shared_ptr<QLAlertView> deleteAlert, alertAddAPDevice, updateAlert, editAlert, tipAlert, videoCardAlert,
      copyTipView, bellUpdateAlert;
  // Access-point devices offered for adding and those whose adding failed (entries as ApDeviceDic keeps them).
  Json::Value APDeviceArr = Json::Value(Json::arrayValue);
  Json::Value AddFailDeviceArr = Json::Value(Json::arrayValue);
  std::shared_ptr<UIView> customView;
  std::shared_ptr<UILabel> line;
  bool isShow = false, needShow = false, isShowAPTip = false;
  // Banner.
  std::shared_ptr<HVTopAdMapView> topAdMapView;
  std::shared_ptr<UIView> unifiedNativeAdView;
  Json::Value adDataArray = Json::Value(Json::arrayValue);
  bool refreshHead = false;
  bool isAdViewShow = false;
  // Video card and door-bell update offer.
  std::string cardStr;
  int cardType = 0;
  std::string bellDeviceGuid;
  Json::Value bellDetailMuDic;
  NSIndexPath longPressCellPath{-1, -1};
  std::shared_ptr<NSTimer> lanSerchtimer;
  std::shared_ptr<CLLocationManager> locationManger;
  bool isSmallDeviceList = false;
  std::shared_ptr<HVMoreBtnView> moreBtnView;
  bool isCurrentView = false;
  bool isRefreshing = false;
  bool isPull = false;
  bool firstPull = true;
  int firstStart = 0;
  bool isOneSelfUpdate = false;
  bool isUpdateDeviceVersion = false;

 private:
  std::shared_ptr<DEMOHomeViewController> me();
  void addNotice();
  void removeMyObserver();
  void push(const std::string& name, const Json::Value& params, bool animated);
  std::shared_ptr<DeviceInfoModel> rowRecord(NSIndexPath path) const;
  std::shared_ptr<NSTimer> redrawTimer_, rowTimer_, endPullTimer_, gatewayTimer_, statusTimer_, autoLoginTimer_;
  std::shared_ptr<PullRefreshFooter> footer_;
  std::shared_ptr<UITableViewRowAction> rowAction_;
  // The rows of the open add alert, in the order shown (the check buttons' tags index it).
  Json::Value apRows_ = Json::Value(Json::arrayValue);
  void apBusy(bool busy);
  void finishAddDevices(int lastStep);
  void buildApList(const Json::Value& rows, bool failures);
  long pendingRow_ = -1;
  std::shared_ptr<PullRefreshHeader> header_;
  // Fresh-air units whose status request is out: the HUD lets taps through, and a second tap on the row waits
  // for the first request's answer instead of asking again and opening the page twice.
  std::set<std::string> nwStatusAsked_;
  bool listAnswered_ = false;
  // Ends the loading state should neither the list nor its failure ever come (a request's own time-out).
  std::shared_ptr<NSTimer> listWaitTimer_;
};
