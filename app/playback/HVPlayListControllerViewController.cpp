/*
 * Shows a day's recordings in a table and downloads a chosen one to an mp4 file on the phone.
 * isAccuratePlayback picks one of two layouts, and isSecond picks between a relayed transfer and a
 * direct one. A tap on a download button stops the device's playback, raises a dialog and queues
 * the request on one serial queue; the reports come back through callbacks that hop to the main
 * queue, move the dialog and end in playBackDownloadState. downLoad marks a running transfer and
 * blocks the back button and further downloads, while isCancel makes late reports fall away.
 * Leaving the page stops the transfer, and the list goes back to the delegate with its isDownLoad
 * marks.
 */
#include "app/playback/HVPlayListControllerViewController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "app/playback/HVPlayBackRecords.h"
#include "app/playback/PlaybackPageKit.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/HVNetInfoHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "sdk/QLKConstansALAssetsMathHelper.h"

namespace {

using playback::intOf;
using playback::textOf;

// Looks the key up in the localised strings and shows it on the window from the main thread, so
// callers pass string keys and not finished text.
void toast(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString(key));
}

std::shared_ptr<UIColor> grey() { return UIColor::colorWithRed(50 / 255.0, 54 / 255.0, 58 / 255.0, 1); }

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

// Tells notched screens by their exact pixel size in portrait. A size that is not listed counts as
// not notched and gets the 20-point top inset and the table starting at 64, against 44 and 88.
bool notched() {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  return (px.width == 1125 && px.height == 2436) || (px.width == 1242 && px.height == 2688) ||
         (px.width == 828 && px.height == 1792);
}

// The device's stop before a download goes out on the page's request order too.
dispatch_queue_t requestQueue() {
  // One serial queue, shared by every instance of the page, runs requests in the order they were
  // queued and off the main thread. The stop, the download, its close and the removal of the file
  // all rely on that order.
  static dispatch_queue_t queue = dispatch_queue_create("playback.list.requests", DISPATCH_QUEUE_SERIAL);
  return queue;
}

// The letter of a record type code (77 gives "M"); "?" for a code that is no printable letter.
std::string letterOf(const Json::Value& type) {
  const long code = intOf(type);
  return std::string(1, static_cast<char>(code > 32 && code < 127 ? code : '?'));
}

}  // namespace

// Lays the row out in units of 1/720 of the screen width. On a 360-point screen u is 0.5, the row
// is 56 high and the button starts at 360 - 20 - 60 = 280, under the heading viewDidLoad centres
// over it. Texts, image and tag are filled in per row by tableViewCellForRowAtIndexPath.
HVPlayListTableViewCell::HVPlayListTableViewCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  const double w = UIScreen::mainScreen().bounds().size.width, u = w / 720, h = 112 * u;
  downloadTimeCellLabel = std::make_shared<UILabel>(CGRectMake(15, 0, w * 0.4, h));
  downloadTimeCellLabel->setFont(UIFont::systemFontOfSize(15));
  downloadTimeCellLabel->setTextColor(grey());
  contentView()->addSubview(downloadTimeCellLabel);
  filePathCellLabel = std::make_shared<UILabel>(CGRectMake(w * 0.4, 0, w * 0.4, h));
  filePathCellLabel->setTextAlignment(NSTextAlignmentCenter);
  filePathCellLabel->setTextColor(grey());
  contentView()->addSubview(filePathCellLabel);
  downloadBtn = UIButton::buttonWithType(UIButtonTypeCustom);
  downloadBtn->setFrame(CGRectMake(w - 40 * u - 60, (h - 44) / 2, 60, 44));
  downloadBtn->setAccessibilityIdentifier("downloadBtn");
  contentView()->addSubview(downloadBtn);
}

// Needs the page to be held by a shared_ptr, so neither this nor anything that calls it, such as
// runOnMain, may be used from the constructor or the destructor.
std::shared_ptr<HVPlayListControllerViewController> HVPlayListControllerViewController::self() {
  return std::static_pointer_cast<HVPlayListControllerViewController>(shared_from_this());
}

// Queues work for the main thread and holds the page only weakly until then. If the page has gone
// by that time the work is dropped; otherwise the locked pointer keeps it alive while the work
// runs.
void HVPlayListControllerViewController::runOnMain(std::function<void(HVPlayListControllerViewController&)> work) {
  std::weak_ptr<HVPlayListControllerViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, work] {
    if (auto s = weak.lock()) work(*s);
  });
}

// Passes an empty folder through without the slash, because requestDownLoad takes an empty result
// as failure; a lone "/" would look like a usable path.
std::string HVPlayListControllerViewController::downloadFolder(const std::string& userId, double now) {
  const std::string folder = playback::userDayFolder(userId, now, "PELLIX_Download_Photos");
  return folder.empty() ? folder : folder + "/";
}

// Turns two time strings into the text of one range. An end past 239999 is written out as
// 24:00:00, so an end of "240000" reads as the close of the day and does not go through
// timeOfStart.
std::string HVPlayListControllerViewController::rangeText(const std::string& start, const std::string& end) {
  const long e = std::atol(end.c_str());
  return playback::timeOfStart(start) + "-" + (e > 239999 ? std::string("24:00:00") : playback::timeOfStart(end));
}

void HVPlayListControllerViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // The bar's back button leaves through this page's leave: not while a download runs, and with the stop notice.
  for (const auto& item : navigationItem().leftBarButtonItems) {
    // Items without a custom view, or whose view is no button, are left as they are.
    if (auto button = item ? std::dynamic_pointer_cast<UIButton>(item->customView) : nullptr) {
      // The earlier targets go first; otherwise one tap would run both the old back action and
      // BackClick.
      button->removeTarget(nullptr);
      button->addTarget(self(), &HVPlayListControllerViewController::BackClick, UIControlEventTouchUpInside);
    }
  }
  setTitle(NSLocalizedString("playback_title"));
  isCancel = false;
  downLoad = false;
  auto albums = std::make_shared<QLKConstansALAssetsMathHelper>();
  albums->checkAlbumNameIsExist("PELLIX_Download");
  auto me = self();
  // The error handler captures the page weakly, so being registered does not keep the page alive.
  std::weak_ptr<HVPlayListControllerViewController> weak = me;
  auto& nc = NSNotificationCenter::defaultCenter();
  playback::observeConnectionErrors(me, [weak](int code) {
    if (auto s = weak.lock()) s->connectError(code);
  });
  nc.addObserver(me, &HVPlayListControllerViewController::closePlayBackDownload, "closePlayBackDownload");
  nc.addObserver(me, &HVPlayListControllerViewController::applicationDidEnterBackground,
                 "UIApplicationWillResignActiveNotification");

  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const CGRect sb = UIScreen::mainScreen().bounds();
  // The smaller side is taken as the width, so the layout is the portrait one even if the page
  // loads while the screen is turned.
  const double w = std::min(sb.size.width, sb.size.height), h = std::max(sb.size.width, sb.size.height);
  const double u = w / 720;
  // This mode hides the navigation bar in viewWillAppear, so it builds its own back button and a
  // date title here, then returns before the file-mode table is made. Only one of
  // accurateTableView and tableView therefore exists, which reloadData depends on.
  if (isAccuratePlayback) {
    const double t = notched() ? 44 : 20;
    auto backImage = UIImage::imageNamed("btn-nav-back");
    // Images are drawn at 2u times their size: on a 360-point width u is 0.5 and they keep their
    // natural size, on 720 they double. A missing image falls back to 44 by 44, so the button can
    // still be hit.
    const CGSize bs =
        backImage ? CGSizeMake(backImage->size().width * 2 * u, backImage->size().height * 2 * u) : CGSizeMake(44, 44);
    auto backBtn = UIButton::buttonWithType(UIButtonTypeCustom);
    backBtn->setFrame(CGRectMake(30 * u, t + (44 - bs.height) / 2, bs.width, bs.height));
    backBtn->setImage(backImage, UIControlStateNormal);
    backBtn->setAccessibilityIdentifier("listBackBtn");
    backBtn->addTarget(me, &HVPlayListControllerViewController::BackClick, UIControlEventTouchUpInside);
    v->addSubview(backBtn);
    titleDateLable = std::make_shared<UILabel>(CGRectMake(0, 0, 0, 0));
    titleDateLable->setText(day);
    titleDateLable->setFont(UIFont::systemFontOfSize(36 * u));
    titleDateLable->setTextColor(grey());
    titleDateLable->setTextAlignment(NSTextAlignmentCenter);
    titleDateLable->sizeToFit();
    CGRect f = titleDateLable->frame();
    // The origin is worked out from the fitted width, before the 10 points of slack are added. The
    // triangle and the tap area below are placed from the widened frame.
    f.origin = CGPointMake((w - f.size.width) / 2, t + (44 - f.size.height) / 2);
    f.size.width += 10;
    titleDateLable->setFrame(f);
    v->addSubview(titleDateLable);
    auto triImage = UIImage::imageNamed("icon_Inverted_triangle");
    const CGSize ts =
        triImage ? CGSizeMake(triImage->size().width * 2 * u, triImage->size().height * 2 * u) : CGSizeMake(0, 0);
    auto triangle = std::make_shared<UIImageView>(triImage);
    triangle->setFrame(CGRectMake(f.origin.x + f.size.width + 10 * u, f.origin.y + (f.size.height - ts.height) / 2,
                                  ts.width, ts.height));
    v->addSubview(triangle);
    // One view over the date, the gap and the triangle takes the tap, so that the whole group
    // opens the calendar and not just the text.
    auto tapArea =
        std::make_shared<UIView>(CGRectMake(f.origin.x, f.origin.y, f.size.width + 10 * u + ts.width, f.size.height));
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(me, &HVPlayListControllerViewController::shwoAccuratePlaybackDate);
    tapArea->addGestureRecognizer(tap);
    v->addSubview(tapArea);
    if (hVCalendarView) hVCalendarView->setSuperView(v);
    const double top = notched() ? 88 : 64;
    accurateTableView = std::make_shared<UITableView>(CGRectMake(0, top, w, h - 145 * u));
    accurateTableView->setBackgroundColor(UIColor::whiteColor());
    accurateTableView->separatorStyle = 0;
    accurateTableView->dataSource = std::weak_ptr<UITableViewDataSource>(me);
    accurateTableView->delegate = std::weak_ptr<UITableViewDelegate>(me);
    v->addSubview(accurateTableView);
    return;
  }
  // The file-mode table under a header naming its columns.
  auto header = std::make_shared<UIView>(CGRectMake(0, 0, w, 36));
  header->setBackgroundColor(UIColor::colorWithRed(247 / 255.0, 248 / 255.0, 249 / 255.0, 1));
  const char* heads[] = {"playback_list_time", "playback_list_kind", "HLSVideo_Downlad"};
  for (int i = 0; i < 3; ++i) {
    auto l = std::make_shared<UILabel>(CGRectMake(i == 0 ? 15 : w * 0.4 * i, 0, w * 0.4, 36));
    l->setText(NSLocalizedString(heads[i]));
    l->setFont(UIFont::systemFontOfSize(13));
    if (i == 2) {
      // Centred over the download buttons' column, as wide as its word needs (never cut to "Downlo…").
      const double width = std::max(60.0, std::ceil(l->sizeThatFits(CGSizeMake(1000, 36)).width) + 4);
      l->setFrame(CGRectMake(w - 40 * u - 30 - width / 2, 0, width, 36));
    }
    l->setTextColor(UIColor::colorWithRed(100 / 255.0, 104 / 255.0, 108 / 255.0, 1));
    l->setTextAlignment(i == 0 ? NSTextAlignmentLeft : NSTextAlignmentCenter);
    header->addSubview(l);
  }
  v->addSubview(header);
  tableView = playback::recordListTable(CGRectMake(0, 36, w, v->bounds().size.height - 36), me, me);
  v->addSubview(tableView);
}

void HVPlayListControllerViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  defaults().setBool(true, "PlayList");
  defaults().synchronize();
  // Keeps the screen from locking while the list is in front, since a download may take long;
  // viewWillDisappear gives the setting back.
  UIApplication::sharedApplication().idleTimerDisabled = true;
  if (!defaults().boolForKey("netCon")) {
    // With no network noted, the warning is still held back when the phone is connected directly
    // to a camera's own Wi-Fi, known by a name that begins with "IPC-". A missing Wi-Fi name
    // counts as empty and so does not match.
    const bool apCamera =
        defaults().boolForKey("isDirect") && HVNetInfoHelper::getWifiName().value_or("").rfind("IPC-", 0) == 0;
    if (!apCamera) toast("NETQORK_ERROR_PLEASE_MEAKSURE");
  }
  if (isAccuratePlayback && navigationController()) navigationController()->setNavigationBarHidden(true, false);
  defaults().setBool(true, "DelGusterBack");
}

void HVPlayListControllerViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  // Shown again, once the page that covered it has gone.
  if (std::exchange(appearedOnce_, true))
    runOnMain([](HVPlayListControllerViewController& s) { s.leaveOverALostChannel(); });
}

// A ring's or a call's page pushed over the list connects its own device on channel 1 and disconnects it as it
// goes, its reports going to that page: the list's downloads then went to a channel that carries nothing, and the
// next one stood at 0 % until cancelled. The playback page under the list owns the camera's connection and makes
// it again when it comes back in front; the list goes back to it, as its back button does.
bool HVPlayListControllerViewController::leaveOverALostChannel() {
  if (!deviceModel || device_->channelConnected(selectLocalChannel, deviceModel->deviceGuid)) return false;
  if (!isTopOfNavigationStack()) return false;
  // The calendar and the download are dealt with first because BackClick returns early for a shown
  // calendar or a set downLoad; without these two steps the page could stay where it is.
  playback::hidShownCalendar(hVCalendarView);
  closePlayBackDownload();
  BackClick();
  return true;
}

void HVPlayListControllerViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  UIApplication::sharedApplication().idleTimerDisabled = false;
  // Covered during a download (a ring's page), the page gives up the download's reports below, so no end report
  // could ever come: the download stops as a cancel stops it, the device told and the part file removed. Left
  // marked as running, the page shown again refused its back button and every other download for good.
  closePlayBackDownload();
  // Comes after the stop above has been queued. The cast to void yields the address of the whole
  // object, which is the same whichever base the page was registered through, so it can be
  // compared as an identity.
  device_->dropDownloadRoles(dynamic_cast<const void*>(this));
  if (progressAlert) progressAlert->hide();
  progressAlert.reset();
  if (isAccuratePlayback && navigationController()) navigationController()->setNavigationBarHidden(false, false);
}

void HVPlayListControllerViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  dismissAlertViewAndProgressView();
  NSNotificationCenter::defaultCenter().removeObserver(this, "CONNERROR");
  defaults().setBool(false, "PlayList");
  defaults().synchronize();
  defaults().setBool(false, "DelGusterBack");
}

HVPlayListControllerViewController::~HVPlayListControllerViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
}

void HVPlayListControllerViewController::reloadData() {
  if (isAccuratePlayback) {
    if (accurateTableView) accurateTableView->reloadData();
  } else if (tableView) {
    tableView->reloadData();
  }
}

// Hands over the list as it now stands, including the isDownLoad marks set by finished downloads.
// The delegate is held weakly, so nothing happens if it has gone.
void HVPlayListControllerViewController::giveBack() {
  if (auto d = delegate.lock()) d->updateHVPlayBackRefreshRecordList(playListArray);
}

// Toggles the calendar, but not during a download: picking another day could change the list that
// downloadIndex points into.
void HVPlayListControllerViewController::shwoAccuratePlaybackDate() {
  if (downLoad || !hVCalendarView) return;
  if (hVCalendarView->isShow)
    hVCalendarView->hide();
  else
    hVCalendarView->show();
}

void HVPlayListControllerViewController::BackClick() {
  // The first press with the calendar open just closes it, and a running download blocks leaving
  // altogether. Code that must leave regardless has to clear both first, as leaveOverALostChannel
  // does.
  if (playback::hidShownCalendar(hVCalendarView) || downLoad) return;
  Json::Value info(Json::objectValue);
  // stopPlayBack is set once a download has halted the device's playback, so the listener learns
  // from "1" that the stream was stopped.
  info["stopPlayBack"] = stopPlayBack ? "1" : "0";
  NSNotificationCenter::defaultCenter().postNotificationName("playindex", NotificationObject(), info);
  // Popping may release the last outside reference to the page; this one keeps it alive for
  // removeObserver and giveBack below.
  auto keep = self();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
  NSNotificationCenter::defaultCenter().removeObserver(this);
  giveBack();
}

// ---------------------------------------------------------------------------------------------------------------
// Rows.

long HVPlayListControllerViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  // Anything but a JSON array counts as an empty list, so a null or an error object gives no rows.
  return playListArray.isArray() ? static_cast<long>(playListArray.size()) : 0;
}

double HVPlayListControllerViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  const CGRect sb = UIScreen::mainScreen().bounds();
  return std::min(sb.size.width, sb.size.height) * 112 / 720;
}

std::shared_ptr<UITableViewCell> HVPlayListControllerViewController::tableViewCellForRowAtIndexPath(UITableView& tv,
                                                                                                    NSIndexPath ip) {
  // The list can be replaced between a reload and this call, so the row is checked again and a row
  // past the end gets a cell without data. The copy taken next also leaves playListArray untouched
  // by the lookups.
  const bool rowOk = ip.row >= 0 && ip.row < tableViewNumberOfRowsInSection(tv, 0);
  const Json::Value row = rowOk ? playListArray[static_cast<Json::ArrayIndex>(ip.row)] : Json::Value();
  if (!isAccuratePlayback) {
    auto cell =
        std::dynamic_pointer_cast<HVPlayListTableViewCell>(tv.dequeueReusableCellWithIdentifier("playlistcell"));
    if (!cell) cell = std::make_shared<HVPlayListTableViewCell>("playlistcell");
    if (!rowOk) return cell;
    cell->downloadTimeCellLabel->setText(playback::entryTime(row));
    const std::string key = "video_type_" + textOf(row, "Type");
    cell->filePathCellLabel->setText(playback::recordTypeText(textOf(row, "Type")));
    cell->filePathCellLabel->setFont(UIFont::systemFontOfSize(key == "video_type_I" ? 12 : 17));
    cell->downloadBtn->setImage(UIImage::imageNamed("down_img_style1"), UIControlStateNormal);
    // File mode stores the plain row in the tag and downLoadClick reads it back as it is; the
    // other mode adds 100. The two handlers are not interchangeable.
    cell->downloadBtn->setTag(ip.row);
    // A reused cell still carries its target from the last time, and one tap would then call
    // downLoadClick more than once.
    cell->downloadBtn->removeTarget(nullptr);
    cell->downloadBtn->addTarget(self(), &HVPlayListControllerViewController::downLoadClick,
                                 UIControlEventTouchUpInside);
    return cell;
  }
  auto cell = tv.dequeueReusableCellWithIdentifier("playlistcellT");
  if (!cell) {
    cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "playlistcellT");
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
  }
  // Cells of this mode are rebuilt from nothing, so the views of the former row go first or they
  // would pile up. The loop walks a copy, because removing a view changes the parent's own list.
  const auto old = cell->contentView()->subviews();
  for (const auto& sub : old) sub->removeFromSuperview();
  if (!rowOk) return cell;
  const double w = UIScreen::mainScreen().bounds().size.width;
  const double u = std::min(w, UIScreen::mainScreen().bounds().size.height) / 720, h = 112 * u;
  auto time = std::make_shared<UILabel>(CGRectMake(40 * u, 0, 0, 0));
  time->setFont(UIFont::systemFontOfSize(28 * u));
  time->setTextColor(grey());
  // The label is sized with a wide sample and only then given the real range, so the time column
  // is equally wide in each row and the kind column starts at the same x.
  time->setText("99:99:99-99:99:99");
  time->sizeToFit();
  CGRect tf = time->frame();
  tf.origin.y = (h - tf.size.height) / 2;
  time->setFrame(tf);
  time->setText(rangeText(textOf(row, "start"), textOf(row, "end")));
  cell->contentView()->addSubview(time);
  const bool done = textOf(row, "isDownLoad") == "1";
  auto image = UIImage::imageNamed(done ? "down_img_style_new_s" : "down_img_style_new_n");
  const CGSize bs = image ? CGSizeMake(image->size().width * 2 * u, image->size().height * 2 * u) : CGSizeMake(44, 44);
  auto btn = UIButton::buttonWithType(UIButtonTypeCustom);
  btn->setFrame(CGRectMake(w - 40 * u - bs.width, (h - bs.height) / 2, bs.width, bs.height));
  btn->setImage(image, UIControlStateNormal);
  // The offset of 100 is taken off again in downLoadBtnClick, so the two must change together: row
  // 3 has tag 103.
  btn->setTag(ip.row + 100);
  btn->setAccessibilityIdentifier("downloadBtn");
  btn->addTarget(self(), &HVPlayListControllerViewController::downLoadBtnClick, UIControlEventTouchUpInside);
  cell->contentView()->addSubview(btn);
  const double kindX = tf.origin.x + tf.size.width + 40 * u;
  // The label fills the space between the time and the button, less the gaps; on a narrow screen
  // the difference could fall below zero, so it is held at 0.
  auto kind = std::make_shared<UILabel>(CGRectMake(kindX, 0, std::max(0.0, btn->frame().origin.x - 40 * u - kindX), h));
  kind->setFont(UIFont::systemFontOfSize(28 * u));
  kind->setTextColor(grey());
  kind->setTextAlignment(NSTextAlignmentCenter);
  // In this mode "type" holds a numeric code and has to become a letter first; file mode's "Type"
  // is passed on as text.
  kind->setText(playback::recordTypeText(letterOf(safe::objectForKey(row, "type"))));
  cell->contentView()->addSubview(kind);
  auto line = std::make_shared<UIView>(CGRectMake(40 * u, h - u, w - 80 * u, u));
  line->setBackgroundColor(UIColor::colorWithRed(236 / 255.0, 238 / 255.0, 240 / 255.0, 1));
  cell->contentView()->addSubview(line);
  return cell;
}

// Announces the chosen row, then leaves the page and gives the list back. The extra reference
// keeps the page alive past the pop, as in BackClick.
void HVPlayListControllerViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath ip) {
  playback::postPlayIndex(ip.row);
  auto keep = self();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
  giveBack();
}

// ---------------------------------------------------------------------------------------------------------------
// Downloads.

bool HVPlayListControllerViewController::replayByTime() const {
  const std::string guid = deviceModel ? deviceModel->deviceGuid : "";
  return playback::replaysByTime(defaults().dictionaryForKey("DeviceParamInfo-1-" + guid));
}

// Queues the stop command for the kind of playback in use and records that playback was halted,
// which BackClick reports later. The block captures the channel and the device by value, so it
// does not touch the page, which may be gone when it runs.
void HVPlayListControllerViewController::stopDevicePlayback() {
  stopPlayBack = true;
  const int ch = selectLocalChannel;
  const int stop = isAccuratePlayback ? 61 : (replayByTime() ? 59 : 54);
  auto dev = device_;
  dispatch_async(requestQueue(), [dev, ch, stop] { dev->command(ch, stop); });
}

// Starts a download in file mode. All refusals come before downLoad is set, because once it is set
// the back button and the other download buttons are dead until playBackDownloadState or
// stopDownLoad clears it.
void HVPlayListControllerViewController::downLoadClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender || downLoad) return;
  if (PHPhotoLibrary::authorizationStatus() == PHAuthorizationStatusDenied) {
    ProgressHUD::dismiss();
    toast("pictureLibraynoAutor");
    return;
  }
  const long row = sender->tag();
  if (row < 0 || row >= static_cast<long>(playListArray.isArray() ? playListArray.size() : 0)) return;
  // Must come before downLoad is set: there is nothing to cancel yet, and a request on a lost
  // channel would bring no reports to end it.
  if (leaveOverALostChannel()) return;
  downLoad = true;
  isCancel = false;
  downloadIndex = static_cast<int>(row);
  stopDevicePlayback();
  // Has to be zero before the dialog is made, as createDownloadAlert adds to this counter. With a
  // total of 0 the dialog opens without a size text and waits for the first report.
  downloadTotalSize = 0;
  createDownloadAlert(0, 0);
  requestDownLoad(row);
}

void HVPlayListControllerViewController::downLoadBtnClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender || downLoad) return;
  const long row = sender->tag() - 100;
  if (row < 0 || row >= static_cast<long>(playListArray.isArray() ? playListArray.size() : 0)) return;
  // A recording already marked by playBackDownloadState is not fetched again; the tap only says
  // that it is complete.
  if (textOf(playListArray[static_cast<Json::ArrayIndex>(row)], "isDownLoad") == "1") {
    toast("HLSVideo_Downlad_Complate");
    return;
  }
  if (PHPhotoLibrary::authorizationStatus() == PHAuthorizationStatusDenied) {
    ProgressHUD::dismiss();
    toast("pictureLibraynoAutor");
    return;
  }
  if (leaveOverALostChannel()) return;
  downLoad = true;
  isCancel = false;
  downloadIndex = static_cast<int>(row);
  stopDevicePlayback();
  // Tells listeners in the app that the accurate playback has been stopped for the download,
  // beside the command sent to the device.
  NSNotificationCenter::defaultCenter().postNotificationName("downloadStopIsAccuratePlayback");
  downloadTotalSize = 0;
  progressAlert =
      QLAlertView::initWithProgress("", NSLocalizedString("AccuratePlayback_download_file_info") + "0%", 0, 0,
                                    std::weak_ptr<QLAlertViewDelegate>(self()), NSLocalizedString("cancel"), "");
  progressAlert->show();
  requestDownLoad(row);
}

// Makes the target path and sends the one request that fits the mode: relayed, by remote path, or
// by record entry. The page takes the matching callback role before the request is queued, so that
// the first report already finds it. Everything the block needs is copied, since the page may
// change or go before the queue gets to it.
void HVPlayListControllerViewController::requestDownLoad(long row) {
  if (row < 0 || row >= static_cast<long>(playListArray.isArray() ? playListArray.size() : 0)) return;
  const Json::Value entry = playListArray[static_cast<Json::ArrayIndex>(row)];
  const double now = NSDate().timeIntervalSince1970();
  const std::string folder = downloadFolder(defaults().stringForKey("userId"), now);
  if (folder.empty()) {
    playBackDownloadState(true);
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  char name[48];
  // The file is named after the current second. The floor matters because %.0f rounds:
  // 1700000000.7 would otherwise become 1700000001.mp4 and not 1700000000.mp4.
  std::snprintf(name, sizeof name, "%.0f.mp4", std::floor(now));
  videoPath = folder + name;
  const int ch = selectLocalChannel;
  const std::string save = videoPath;
  auto dev = device_;
  if (isSecond) {
    // The second slot is for relay reports, the first for direct ones. Filling one and passing
    // null for the other means the page is not registered for both kinds by the same call.
    device_->takeDownloadRoles(nullptr, self());
    const std::string file = textOf(entry, "file");
    dispatch_async(requestQueue(), [dev, ch, file, save] { dev->relayDownOpen(ch, file, 0, save); });
    return;
  }
  device_->takeDownloadRoles(self(), nullptr);
  if (isAccuratePlayback) {
    const std::string remote = "./rec/00/" + textOf(entry, "date") + "/" + textOf(entry, "file");
    dispatch_async(requestQueue(), [dev, ch, remote, save] { dev->download(ch, remote, save); });
    return;
  }
  int y = 0, m = 0, d = 0;
  // Reads year, month and day by position, whatever the separators are: "2024-03-07" gives 2024, 3
  // and 7. A shorter text leaves all three at 0.
  if (date.size() >= 10) {
    y = std::atoi(date.substr(0, 4).c_str());
    m = std::atoi(date.substr(5, 2).c_str());
    d = std::atoi(date.substr(8, 2).c_str());
  }
  const int index = static_cast<int>(row);
  dispatch_async(requestQueue(),
                 [dev, ch, save, entry, y, m, d, index] { dev->downloadRecord(ch, save, entry, y, m, d, index); });
}

// Both paths go through runOnMain, so the counters and views are changed on the main queue
// wherever the report came from. File-mode progress has a dialog of its own and takes its own
// handler; every other status goes to handleStatus.
void HVPlayListControllerViewController::remoteDownLoadCallBackStatus(int status, int size, int fileSize, bool) {
  if (status == 33 && !isAccuratePlayback) {
    // The file-mode dialog counts on the report's own thread, as the reports come one after another.
    runOnMain([size, fileSize](HVPlayListControllerViewController& s) { s.playBackDownloadProgress(size, fileSize); });
    return;
  }
  runOnMain(
      [status, size, fileSize](HVPlayListControllerViewController& s) { s.handleStatus(status, size, fileSize); });
}

void HVPlayListControllerViewController::handleStatus(int status, long long size, long long fileSize) {
  // Reports may still be waiting on the main queue after a cancel or an end; without this check
  // they would bring up a result for a download that is over.
  if (!downLoad || isCancel) return;
  switch (status) {
    case 33:
      if (size < 0 || fileSize <= 0) return;
      // Direct reports carry the size of the piece just received, so they are summed: 400 and then
      // 600 out of 2000 give 1000, shown as 50%. Relay reports carry a running count instead, see
      // handleRelayStatus.
      downloadTotalSize += size;
      showProgress(downloadTotalSize, fileSize);
      return;
    case 34:
      playBackDownloadState(false);
      return;
    case 35:
    case 118:
      playBackDownloadState(true);
      return;
    case 36: {
      // This ending deletes the local file before reporting failure. An error from the removal,
      // such as a file that does not exist, is swallowed by ec.
      std::error_code ec;
      if (!videoPath.empty()) std::filesystem::remove(videoPath, ec);
      playBackDownloadState(true);
      return;
    }
    default:
      return;
  }
}

void HVPlayListControllerViewController::VTLGetDeviceRecDownloadProgressCallBack(
    const std::shared_ptr<QLKVTLDeviceRecDownLoadGetProgressInfoModel>& info) {
  if (!info) return;
  // The numbers are copied out here, so the queued work does not depend on the info object, which
  // the sender may reuse or change after the call.
  const int status = static_cast<int>(info->status);
  const long long cur = info->curFrame, total = info->totalFrames;
  runOnMain([status, cur, total](HVPlayListControllerViewController& s) { s.handleRelayStatus(status, cur, total); });
}

void HVPlayListControllerViewController::handleRelayStatus(int status, long long current, long long total) {
  if (!downLoad || isCancel) return;
  switch (status) {
    case 33:
      if (current < 0 || total <= 0) return;
      // The relay gives the position reached so far, not a piece, so it replaces the counter.
      // Adding it would count earlier frames again: reports of 100 and 200 would give 300.
      downloadTotalSize = current;
      showProgress(downloadTotalSize, total);
      return;
    case 34:
    case 35:
    case 36:
    case 118: {
      if (status == 36) {
        std::error_code ec;
        if (!videoPath.empty()) std::filesystem::remove(videoPath, ec);
      }
      // Cleared before the close is queued, so a second end report finds downLoad false and does
      // not close the relay twice.
      downLoad = false;
      const int ch = selectLocalChannel;
      auto dev = device_;
      dispatch_async(requestQueue(), [dev, ch] { dev->relayDownClose(ch); });
      // Status 34 is the one success among these four; the others are shown as a failed download.
      playBackDownloadState(status != 34);
      return;
    }
    default:
      return;
  }
}

// The progress dialog's bar and its percentage, never past the whole.
void HVPlayListControllerViewController::showProgress(long long received, long long total) {
  if (!progressAlert || total <= 0) return;
  const long long shown = std::min(received, total);
  // The bar takes int values, so larger counts are held at INT32_MAX. The percentage is worked out
  // from the unclipped numbers: 1500 of 2000 gives 75, and 2100 of 2000 is first cut to 2000 and
  // gives 100.
  progressAlert->setTotal(static_cast<int>(std::min<long long>(total, INT32_MAX)));
  progressAlert->setValue(static_cast<int>(std::min<long long>(shown, INT32_MAX)));
  progressAlert->setMessage(NSLocalizedString("AccuratePlayback_download_file_info") +
                            std::to_string(static_cast<int>(shown * 100 / total)) + "%");
}

// Moves the file-mode dialog by the piece just received. Two pieces of 512 out of 2048 show
// "1.0KB/2.0KB" and 50%. The sum is capped at the total, so the bar cannot run past its end.
void HVPlayListControllerViewController::playBackDownloadProgress(long long size, long long total) {
  if (isCancel || !downLoad || size < 0 || total <= 0) return;
  if (downloadAlert) {
    downloadTotalSize = std::min(downloadTotalSize + size, total);
  } else {
    // With no dialog up, the count starts again from zero and createDownloadAlert adds this first
    // piece itself; adding it here as well would count it twice.
    downloadTotalSize = 0;
    createDownloadAlert(size, total);
  }
  const double progress = static_cast<double>(downloadTotalSize) / static_cast<double>(total);
  if (progressView) progressView->setProgress(progress);
  char sizeText[64];
  std::snprintf(sizeText, sizeof sizeText, "%.1fKB/%.1fKB", downloadTotalSize / 1024.0, total / 1024.0);
  if (downSizeLable) downSizeLable->setText(sizeText);
  if (progressLable) progressLable->setText(std::to_string(static_cast<long>(progress * 100)) + "%");
}

void HVPlayListControllerViewController::createDownloadAlert(long long received, long long total) {
  downloadTotalSize += received;
  // An older dialog goes before the new labels are made, because dismissing blanks whatever the
  // label members point to at that moment.
  dismissAlertViewAndProgressView();
  auto content = std::make_shared<UIView>(CGRectMake(0, 0, 260, 120));
  auto title = std::make_shared<UILabel>(CGRectMake(10, 20, 240, 40));
  title->setFont(UIFont::systemFontOfSize(16));
  title->setNumberOfLines(0);
  title->setLineBreakMode(NSLineBreakByWordWrapping);
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setText(NSLocalizedString("qlk_downVideo_titile"));
  content->addSubview(title);
  downSizeLable = std::make_shared<UILabel>(CGRectMake(20, 60, 180, 20));
  downSizeLable->setFont(UIFont::systemFontOfSize(14));
  downSizeLable->setTextAlignment(NSTextAlignmentCenter);
  content->addSubview(downSizeLable);
  progressView = std::make_shared<UIProgressView>(CGRectMake(20, 80, 180, 50));
  progressView->setProgress(0);
  content->addSubview(progressView);
  progressLable = std::make_shared<UILabel>(CGRectMake(200, 70, 40, 20));
  progressLable->setFont(UIFont::systemFontOfSize(14));
  progressLable->setTextAlignment(NSTextAlignmentCenter);
  content->addSubview(progressLable);
  // The total is unknown when the dialog is opened by the tap, so a text such as "0.0KB/0.0KB" is
  // avoided and the label stays blank.
  if (total > 0) {
    char sizeText[64];
    std::snprintf(sizeText, sizeof sizeText, "%.1fKB/%.1fKB", downloadTotalSize / 1024.0, total / 1024.0);
    downSizeLable->setText(sizeText);
  }
  downloadAlert = QLAlertView::initWithCustomStyle(4, "", content, std::weak_ptr<QLAlertViewDelegate>(self()),
                                                   NSLocalizedString("cancel"), "");
  downloadAlert->show();
}

// Takes down the file-mode dialog only; progressAlert belongs to the other mode and is hidden by
// the callers. Calling it with no dialog does nothing, so the ending paths need not check first.
void HVPlayListControllerViewController::dismissAlertViewAndProgressView() {
  if (!downloadAlert) return;
  if (downSizeLable) downSizeLable->setText("");
  if (progressLable) progressLable->setText("");
  if (progressView) progressView->removeFromSuperview();
  progressView.reset();
  // The delegate is cut off before hiding, so that nothing the alert does while closing can reach
  // alertViewClickedButtonAtIndex and be taken for a cancel.
  downloadAlert->delegate.reset();
  downloadAlert->hide();
  downloadAlert.reset();
}

// Common end for downloads that were not cancelled. It closes either dialog and clears downLoad,
// which frees the back button and the other rows, before it reports the result. Only success marks
// the row, and the photo tip is shown for the first success alone, remembered in the user
// defaults.
void HVPlayListControllerViewController::playBackDownloadState(bool failed) {
  dismissAlertViewAndProgressView();
  if (progressAlert) progressAlert->hide();
  progressAlert.reset();
  downLoad = false;
  ProgressHUD::dismiss();
  if (failed) {
    toast("operatingdownloadfail");
    return;
  }
  toast("operationDownloadSuccess1");
  // The list may have been replaced by a shorter one while the file came: an index past it marks nothing.
  if (downloadIndex >= 0 && downloadIndex < static_cast<int>(playListArray.isArray() ? playListArray.size() : 0))
    playListArray[static_cast<Json::ArrayIndex>(downloadIndex)]["isDownLoad"] = "1";
  if (accurateTableView) accurateTableView->reloadData();
  if (!defaults().boolForKey("download-showPhotoTip")) {
    if (auto app = AppDelegate::shared()) app->showVideoTip();
    defaults().setBool(true, "download-showPhotoTip");
  }
}

// Cancels the transfer in two parts: the page's state and dialogs change at once, while the device
// is told on the request queue, behind the stop and start already waiting there. isCancel stays
// set until the next download begins, so late reports are ignored.
void HVPlayListControllerViewController::stopDownLoad() {
  downLoad = false;
  isCancel = true;
  dismissAlertViewAndProgressView();
  if (progressAlert) progressAlert->hide();
  progressAlert.reset();
  const int ch = selectLocalChannel;
  auto dev = device_;
  const bool relay = isSecond;
  // The partial file goes once the download is closed: the close ends the local file, which a removal before it
  // would leave behind in the album.
  const std::string partial = videoPath;
  dispatch_async(requestQueue(), [dev, ch, relay, partial] {
    if (relay) {
      dev->relayDownClose(ch);
    } else {
      dev->command(ch, 36);
      dev->closeDownloadHandle(36);
    }
    std::error_code ec;
    if (!partial.empty()) std::filesystem::remove(partial, ec);
  });
}

void HVPlayListControllerViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long, const std::string&,
                                                                       int, const std::string&, int) {
  // Alerts are told apart by address, and any button of either download dialog counts as cancel.
  // Clicks from other alerts are ignored.
  if ((progressAlert && &alert == progressAlert.get()) || (downloadAlert && &alert == downloadAlert.get()))
    stopDownLoad();
}

// The code picks the message, so 5 shows the string "connectResultInfo_5". After that the whole
// stack is popped to its root, not just this page.
void HVPlayListControllerViewController::connectError(int code) {
  if (downloadAlert) stopDownLoad();
  ProgressHUD::dismiss();
  toast("connectResultInfo_" + std::to_string(code));
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

// Serves as the handler of the notification of the same name and as the page's own way to stop on
// leaving. It does nothing when no download runs, so it can be called freely.
void HVPlayListControllerViewController::closePlayBackDownload() {
  if (downLoad) stopDownLoad();
}

// Registered for the will-resign-active notification, so it runs as soon as the app turns
// inactive, which comes before the background. The dialogs are also closed here directly, because
// closePlayBackDownload leaves them alone when downLoad is not set.
void HVPlayListControllerViewController::applicationDidEnterBackground() {
  dismissAlertViewAndProgressView();
  closePlayBackDownload();
  NSNotificationCenter::defaultCenter().removeObserver(this);
  if (progressAlert) progressAlert->hide();
  progressAlert.reset();
}
