/*
 * Shows one day's recordings in a table, fetches one at a time to the phone, and returns to the
 * page below on back or on a row tap. A download goes from downLoadBtnClick through startDownload
 * to the device; its reports return through runOnMain to handleStatus, and playBackDownloadState
 * or stopDownLoad ends it. The downLoad flag ties these together: while it is set, a second
 * download, a row tap and back are refused. So whatever ends a download must clear that flag, or
 * the page stays locked.
 */
#include "app/playback/connect/HVIPCPlayListControllerViewController.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "app/devices/IPCPlaybackPaths.h"
#include "app/playback/HVPlayBackRecords.h"
#include "app/playback/PlaybackPageKit.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

namespace {

using playback::intOf;
using playback::textOf;

std::string toast(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString(key));
  return key;
}

// A recording that runs to midnight ends at "240000", which is spelled out here as 24:00:00; other
// end times take the same formatting as start times.
std::string endText(const std::string& hhmmss) {
  if (hhmmss == "240000") return "24:00:00";
  return playback::timeOfStart(hhmmss);
}

}  // namespace

// Needs a shared_ptr to own the page already, since shared_from_this throws otherwise. That rules
// it out in the destructor, which passes the raw pointer to removeObserver instead.
std::shared_ptr<HVIPCPlayListControllerViewController> HVIPCPlayListControllerViewController::self() {
  return std::static_pointer_cast<HVIPCPlayListControllerViewController>(shared_from_this());
}

// The queued work holds the page weakly, so a block still waiting neither prolongs the page's life
// nor runs on a destroyed one.
void HVIPCPlayListControllerViewController::runOnMain(
    std::function<void(HVIPCPlayListControllerViewController&)> work) {
  std::weak_ptr<HVIPCPlayListControllerViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, work] {
    if (auto s = weak.lock()) work(*s);
  });
}

void HVIPCPlayListControllerViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(NSLocalizedString("playback_title"));
  isCancel = false;
  auto me = self();
  std::weak_ptr<HVIPCPlayListControllerViewController> weak = me;
  auto& nc = NSNotificationCenter::defaultCenter();
  playback::observeConnectionErrors(me, [weak](int code) {
    if (auto s = weak.lock()) s->connectError(code);
  });
  nc.addObserver(
      std::weak_ptr<void>(me),
      [weak](const NSNotification&) {
        if (auto s = weak.lock(); s && s->downLoad) s->stopDownLoad();
      },
      "closePlayBackDownload");
  nc.addObserver(me, &HVIPCPlayListControllerViewController::applicationWillResignActive,
                 "UIApplicationWillResignActiveNotification");

  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const CGRect b = v->bounds();
  // The shorter side sets the title's width, so it stays centred with 60 points free on each side:
  // a width of 360 gives a label 240 wide. The table below uses the full bounds.
  const double w = std::min(b.size.width, b.size.height);
  double top = 0;
  if (isAccuratePlayback) {
    // The back button and title end at 20 + 44 = 64, so the table starts there and loses that much
    // height: 640 becomes 576. File mode has no such header and starts at 0.
    top = 64;
    auto backBtn = UIButton::buttonWithType(UIButtonTypeCustom);
    backBtn->setFrame(CGRectMake(10, 20, 44, 44));
    backBtn->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
    backBtn->setAccessibilityIdentifier("backBtn");
    backBtn->addTarget(me, &HVIPCPlayListControllerViewController::BackClick, UIControlEventTouchUpInside);
    v->addSubview(backBtn);
    titleDateLable = std::make_shared<UILabel>(CGRectMake(60, 20, w - 120, 44));
    titleDateLable->setText(day);
    titleDateLable->setFont(UIFont::systemFontOfSize(18));
    titleDateLable->setTextAlignment(NSTextAlignmentCenter);
    v->addSubview(titleDateLable);
    if (hVCalendarView) hVCalendarView->setSuperView(v);
  }
  tableView = playback::recordListTable(CGRectMake(0, top, w, b.size.height - top), me, me);
  v->addSubview(tableView);
}

void HVIPCPlayListControllerViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  auto& d = NSUserDefaults::standardUserDefaults();
  // This setting and DelGusterBack are true only while the page is showing; viewWillDisappear sets
  // both back to false, so the two methods must be changed together.
  d.setBool(true, "PlayList");
  if (!d.boolForKey("netCon") && !d.boolForKey("isDirect")) {
    ProgressHUD::dismiss();
    toast("NETQORK_ERROR_PLEASE_MEAKSURE");
  }
  // Accurate mode draws its own header in viewDidLoad, so the navigation bar is hidden here and
  // shown again in viewWillDisappear.
  if (isAccuratePlayback && navigationController()) navigationController()->setNavigationBarHidden(true, false);
  d.setBool(true, "DelGusterBack");
}

void HVIPCPlayListControllerViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  // Shown again, once the page that covered it has gone.
  if (std::exchange(appearedOnce_, true))
    runOnMain([](HVIPCPlayListControllerViewController& s) { s.leaveOverALostChannel(); });
}

// A ring's or a call's page pushed over the list connects its own device on the channel and disconnects it as it
// goes: the list's next download went to a channel carrying nothing and stood at 0 %. The playback page under the
// list owns the camera's connection; the list goes back to it, as its back button does.
bool HVIPCPlayListControllerViewController::leaveOverALostChannel() {
  // Without a device model there is no channel to check, so the page counts as not lost and the
  // caller carries on.
  if (!deviceModel || device_->channelConnected(selectLocalChannel, deviceModel->deviceGuid)) return false;
  if (!isTopOfNavigationStack()) return false;
  // The order matters: BackClick returns early if it finds the calendar shown or downLoad set.
  // Hiding the calendar and stopping the download first lets it go through to the pop.
  playback::hidShownCalendar(hVCalendarView);
  if (downLoad) stopDownLoad();
  BackClick();
  return true;
}

void HVIPCPlayListControllerViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  // Covered during a download, the page gives up the download's reports below, so no end report could come: the
  // download stops as a cancel stops it. Left marked as running, the page refused its back and every download.
  if (downLoad) stopDownLoad();
  device_->dropDownloadRole(dynamic_cast<const void*>(this));
  closeProgress();
  if (isAccuratePlayback && navigationController()) navigationController()->setNavigationBarHidden(false, false);
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(false, "PlayList");
  d.setBool(false, "DelGusterBack");
}

HVIPCPlayListControllerViewController::~HVIPCPlayListControllerViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
}

void HVIPCPlayListControllerViewController::reloadData() {
  if (tableView) tableView->reloadData();
}

// Hands over the page's own copy of the list, including the isDownLoad marks set by finished
// downloads, so that the receiver's list can show them too.
void HVIPCPlayListControllerViewController::giveBack() {
  if (auto d = delegate.lock()) d->updateHVIPCPlayBackRefreshRecordList(playListArray);
}

void HVIPCPlayListControllerViewController::BackClick() {
  // With the calendar open, the first press only closes it and a second one leaves. During a
  // download back does nothing; the progress alert's cancel has to end the download first.
  if (playback::hidShownCalendar(hVCalendarView) || downLoad) return;
  NSNotificationCenter::defaultCenter().removeObserver(this);
  // Popping can drop the navigation stack's reference to the page, so this one keeps it alive
  // until giveBack has read its members.
  auto keep = self();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
  giveBack();
}

// ---------------------------------------------------------------------------------------------------------------
// Rows.

long HVIPCPlayListControllerViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  // A value that is not an array counts as zero rows. The other methods use this count as their
  // bounds check before they index the list.
  return playListArray.isArray() ? static_cast<long>(playListArray.size()) : 0;
}

// Rows keep a 720 by 112 shape at every width: a table 360 wide gets rows 56 high.
double HVIPCPlayListControllerViewController::tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath) {
  return tableView.bounds().size.width * 112 / 720;
}

std::shared_ptr<UITableViewCell> HVIPCPlayListControllerViewController::tableViewCellForRowAtIndexPath(UITableView& tv,
                                                                                                       NSIndexPath ip) {
  const char* id = isAccuratePlayback ? "playlistcellT" : "playlistcell";
  auto cell = tv.dequeueReusableCellWithIdentifier(id);
  if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, id);
  // A reused cell still carries its former labels and button, which would pile up under the new
  // ones. The loop walks a copy, as removing a view changes the cell's own list.
  const auto old = cell->contentView()->subviews();
  for (const auto& sub : old) sub->removeFromSuperview();
  if (ip.row < 0 || ip.row >= tableViewNumberOfRowsInSection(tv, 0)) return cell;
  const Json::Value& row = playListArray[static_cast<Json::ArrayIndex>(ip.row)];
  const double w = tv.bounds().size.width;
  // Horizontal positions are in units of 1/720 of the width. At 360 wide u is 0.5, so the button
  // is 50 wide and starts at 360 - 65 = 295.
  const double u = w / 720, h = w * 112 / 720;
  std::string when, letter;
  if (isAccuratePlayback) {
    when = playback::timeOfStart(textOf(row, "start")) + "-" + endText(textOf(row, "end"));
    // Accurate rows give the kind as a decimal character code: "73" becomes "I". Codes outside 33
    // to 126, and text that is not a number, which atol reads as 0, become "?". File rows carry
    // the letter itself.
    const long type = std::atol(textOf(row, "type").c_str());
    letter = std::string(1, static_cast<char>(type > 32 && type < 127 ? type : '?'));
  } else {
    when = textOf(row, "time");
    letter = textOf(row, "Type");
  }
  auto time = std::make_shared<UILabel>(CGRectMake(30 * u, 0, 300 * u, h));
  time->setText(when);
  time->setFont(UIFont::systemFontOfSize(15));
  cell->contentView()->addSubview(time);
  auto kind = std::make_shared<UILabel>(CGRectMake(330 * u, 0, 220 * u, h));
  kind->setText(playback::recordTypeText(letter));
  kind->setFont(UIFont::systemFontOfSize(letter == "I" ? 12 : 15));
  // A longer kind ("Normal recording") shrinks to its column rather than being cut.
  kind->adjustsFontSizeToFitWidth = true;
  kind->minimumScaleFactor = 0.6;
  kind->setTextAlignment(NSTextAlignmentCenter);
  cell->contentView()->addSubview(kind);
  const bool done = textOf(row, "isDownLoad") == "1";
  auto btn = UIButton::buttonWithType(UIButtonTypeCustom);
  btn->setFrame(CGRectMake(w - 130 * u, 0, 100 * u, h));
  btn->setImage(UIImage::imageNamed(isAccuratePlayback ? (done ? "down_img_style_new_s" : "down_img_style_new_n")
                                                       : "down_img_style1"),
                UIControlStateNormal);
  // The tag carries the row to downLoadBtnClick, which takes the 100 off again: accurate row 3 is
  // tagged 103 and read back as 3. Change both places together.
  btn->setTag(isAccuratePlayback ? ip.row + 100 : ip.row);
  btn->setAccessibilityIdentifier("downloadBtn");
  btn->addTarget(self(), &HVIPCPlayListControllerViewController::downLoadBtnClick, UIControlEventTouchUpInside);
  cell->contentView()->addSubview(btn);
  auto line = std::make_shared<UIView>(CGRectMake(30 * u, h - u, w - 60 * u, u));
  line->setBackgroundColor(UIColor::colorWithRed(236 / 255.0, 238 / 255.0, 240 / 255.0, 1));
  cell->contentView()->addSubview(line);
  return cell;
}

void HVIPCPlayListControllerViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath ip) {
  if (downLoad) return;
  // The chosen row is posted before the pop, and the updated list is given back after it; keep
  // holds the page alive in between.
  playback::postPlayIndex(ip.row);
  auto keep = self();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
  giveBack();
}

// ---------------------------------------------------------------------------------------------------------------
// Downloads.

bool HVIPCPlayListControllerViewController::replayByTime() const {
  const std::string guid = deviceModel ? deviceModel->deviceGuid : "";
  return playback::replaysByTime(NSUserDefaults::standardUserDefaults().dictionaryForKey("DeviceParamInfo-1-" + guid));
}

void HVIPCPlayListControllerViewController::downLoadBtnClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  startDownload(isAccuratePlayback ? sender->tag() - 100 : sender->tag());
}

void HVIPCPlayListControllerViewController::startDownload(long row) {
  // The table must exist by now, since it is dereferenced for the row count. A stale or
  // out-of-range row is ignored, as is any tap while a download runs.
  if (downLoad || row < 0 || row >= tableViewNumberOfRowsInSection(*tableView, 0)) return;
  const Json::Value entry = playListArray[static_cast<Json::ArrayIndex>(row)];
  // Only accurate mode refuses a row already marked as downloaded; in file mode the same file can
  // be fetched again.
  if (isAccuratePlayback && textOf(entry, "isDownLoad") == "1") {
    toast("HLSVideo_Downlad_Complate");
    return;
  }
  if (leaveOverALostChannel()) return;
  downLoad = true;
  isCancel = false;
  // Remembered so that playBackDownloadState can mark this row once the success report comes.
  downloadIndex = static_cast<int>(row);
  downloadTotalSize = 0;
  std::string remote;
  if (isAccuratePlayback) {
    remote = "/progs/rec/00/" + textOf(entry, "date") + "/" + textOf(entry, "file");
    const std::string folder = ipcpaths::downloadFolder("PELLIX_Download_Photos", ipcpaths::todayFolderName());
    char name[64];
    // The name is the clock rounded to whole seconds, so a reading of 1234.6 gives 1235.mp4. Two
    // downloads started within the same second would share a name.
    std::snprintf(name, sizeof name, "%.0f.mp4", std::round(NSDate().timeIntervalSince1970()));
    // If there is no folder the path stays empty, and the delayed block below then sends no
    // request.
    videoPath = folder.empty() ? std::string() : folder + name;
    NSNotificationCenter::defaultCenter().postNotificationName("downloadStopIsAccuratePlayback");
  } else {
    remote = textOf(entry, "disk");
    videoPath = textOf(entry, "resLocalPath");
  }
  progressAlert =
      QLAlertView::initWithProgress("", NSLocalizedString("AccuratePlayback_download_file_info") + "0%", 0, 0,
                                    std::weak_ptr<QLAlertViewDelegate>(self()), "", NSLocalizedString("cancel"));
  progressAlert->show();
  // The blocks take copies of the channel, device and path, so the request queue never reads the
  // page's members, which belong to the main thread.
  const int ch = selectLocalChannel;
  const int stop = replayByTime() ? 59 : 54;
  auto dev = device_;
  device_->setDownloadRole(self());
  dispatch_async(IPCPlaybackDevice::requestQueue(), [dev, ch, stop] { dev->remoteCommand(ch, stop); });
  // The device gets 200 ms to stop playing before the file is asked for; a cancel in between asks for nothing.
  const unsigned gen = ++downloadGeneration_;
  const std::string save = videoPath;
  std::weak_ptr<HVIPCPlayListControllerViewController> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 200 * static_cast<int64_t>(NSEC_PER_MSEC)), dispatch_get_main_queue(),
                 [weak, gen, dev, ch, remote, save] {
                   auto s = weak.lock();
                   // Each start and each stop raises the generation, so a block runs only for its
                   // own download. A first download holds 1; cancelling makes it 2 and starting
                   // again 3, so the first block finds a mismatch even though downLoad is set once
                   // more.
                   if (!s || s->downloadGeneration_ != gen || !s->downLoad || save.empty()) return;
                   // Covered or left meanwhile (a ring's call page pushed over it), the page has closed its dialog
                   // and given up the download's replies: the file would come to no one, and the dialog's cancel
                   // that clears the flag is gone, so the list's back would refuse for good.
                   if (!s->isOnNavigationStack() || !s->isTopOfNavigationStack()) {
                     s->downLoad = false;
                     s->isCancel = true;
                     s->closeProgress();
                     return;
                   }
                   dispatch_async(IPCPlaybackDevice::requestQueue(),
                                  [dev, ch, remote, save] { dev->catDownload(ch, remote, save); });
                 });
}

void HVIPCPlayListControllerViewController::remoteDownLoadCallBackStatus(int status, int size, int fileSize, bool) {
  runOnMain(
      [status, size, fileSize](HVIPCPlayListControllerViewController& s) { s.handleStatus(status, size, fileSize); });
}

void HVIPCPlayListControllerViewController::handleStatus(int status, int size, int fileSize) {
  // Reports that arrive after the download has ended are dropped, except 36, the code stopDownLoad
  // passes to closeDownloadHandle after it has cleared the flag.
  if (!downLoad && status != 36) return;
  switch (status) {
    case 33: {
      // Progress after a cancel is ignored, and a file size of zero or less is refused because the
      // percentage divides by it.
      if (isCancel || size < 0 || fileSize <= 0) return;
      // size is the amount received since the last report, so it is added up and capped at the
      // file size. With 300000 counted, 200000 more of 2000000 makes 500000, or 25%. The 64-bit
      // total keeps the multiplication by 100 from overflowing.
      downloadTotalSize = std::min<int64_t>(downloadTotalSize + size, fileSize);
      if (progressAlert) {
        progressAlert->setTotal(fileSize);
        progressAlert->setValue(static_cast<int>(downloadTotalSize));
        const int percent = static_cast<int>(downloadTotalSize * 100 / fileSize);
        progressAlert->setMessage(NSLocalizedString("AccuratePlayback_download_file_info") + std::to_string(percent) +
                                  "%");
      }
      return;
    }
    case 34:
      playBackDownloadState(true);
      return;
    case 35:
    case 118:
      playBackDownloadState(false);
      return;
    case 36: {
      // The error_code form does not throw, so a file that was never created or is already gone
      // does no harm.
      std::error_code ec;
      if (!videoPath.empty()) std::filesystem::remove(videoPath, ec);
      playBackDownloadState(false);
      return;
    }
    default:
      return;
  }
}

void HVIPCPlayListControllerViewController::playBackDownloadState(bool success) {
  closeProgress();
  // Cleared for both outcomes before anything else is decided, so back and further downloads work
  // again even after a failure.
  downLoad = false;
  if (!success) {
    ProgressHUD::dismiss();
    toast("operatingdownloadfail");
    return;
  }
  toast("operationDownloadSuccess1");
  // The index is checked again because the list can be replaced during a download, and jsoncpp
  // would quietly grow the array if written past its end.
  if (downloadIndex >= 0 && downloadIndex < tableViewNumberOfRowsInSection(*tableView, 0))
    playListArray[static_cast<Json::ArrayIndex>(downloadIndex)]["isDownLoad"] = "1";
  reloadData();
  auto& d = NSUserDefaults::standardUserDefaults();
  // The tip appears after the first successful download only; the stored setting keeps it away
  // from then on.
  if (!d.boolForKey("IPC-DOWNLOAD-showPhotoTip")) {
    if (auto app = AppDelegate::shared()) app->showVideoTip();
    d.setBool(true, "IPC-DOWNLOAD-showPhotoTip");
  }
}

void HVIPCPlayListControllerViewController::stopDownLoad() {
  downLoad = false;
  isCancel = true;
  // Makes a request still waiting out its 200 ms stale, so the file is not asked for after the
  // cancel.
  ++downloadGeneration_;
  const int ch = selectLocalChannel;
  auto dev = device_;
  dispatch_async(IPCPlaybackDevice::requestQueue(), [dev, ch] {
    dev->catStopDownload(ch);
    dev->closeDownloadHandle(36);
  });
  closeProgress();
  std::error_code ec;
  // The partial file is removed at once, without waiting for the queued stop; a later report of 36
  // makes handleStatus remove it again, in case more was written meanwhile.
  if (!videoPath.empty()) std::filesystem::remove(videoPath, ec);
}

// May be called repeatedly, with or without an alert showing, so several ending paths can call it
// one after another.
void HVIPCPlayListControllerViewController::closeProgress() {
  if (progressAlert) progressAlert->hide();
  progressAlert.reset();
}

void HVIPCPlayListControllerViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long, const std::string&,
                                                                          int, const std::string&, int) {
  // Only the current progress alert counts, whichever of its buttons is pressed; a click from an
  // alert already replaced cannot stop a newer download.
  if (progressAlert && &alert == progressAlert.get()) stopDownLoad();
}

void HVIPCPlayListControllerViewController::connectError(int code) {
  if (downLoad) stopDownLoad();
  ProgressHUD::dismiss();
  toast("connectResultInfo_" + std::to_string(code));
  // Goes back to the root instead of the playback page, which relies on the same failed
  // connection.
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

void HVIPCPlayListControllerViewController::applicationWillResignActive() {
  // Leaving the foreground ends the download just as a cancel does, partial file included; it is
  // not resumed later.
  if (downLoad) stopDownLoad();
  NSNotificationCenter::defaultCenter().removeObserver(this);
  closeProgress();
}
