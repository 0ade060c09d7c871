/*
 * Gives the playback pages their common measures, refusals, notifications and opening values. Row
 * choices travel through the "playindex" notification: postPlayIndex sends a row and section, and
 * the callback given to observePlayIndex receives them with a stop flag. pageOpening turns a
 * page's parameters into a device model, a channel and flags. Helpers that return bool tell the
 * caller whether they have already dealt with the case.
 */
#include "app/playback/PlaybackPageKit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "app/devices/HVDeviceManager.h"
#include "app/devices/IPCPlaybackPaths.h"
#include "app/playback/HVPlayBackRecords.h"
#include "app/uikit/HVCalendarView.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/screen.h"

namespace playback {

// A missing view counts as ending at 0, so a layout can be measured from a view that was not
// created.
double bottomOf(const std::shared_ptr<UIView>& v) { return v ? CGRectGetMaxY(v->frame()) : 0; }
double rightOf(const std::shared_ptr<UIView>& v) { return v ? CGRectGetMaxX(v->frame()) : 0; }

// Compares the screen mode's pixels, not points, and only an exact match counts.
bool screenIs(double w, double h) {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  return px.width == w && px.height == h;
}
bool notchedScreen() { return screenIs(1125, 2436) || screenIs(1242, 2688) || screenIs(828, 1792); }
bool onPad() { return UIDevice::currentDevice().model().find("iPad") != std::string::npos; }

// The notched sizes are tested first and give 89; a 640 by 960 screen or an iPad gives 0, any
// other 50.
double bannerMargin() { return notchedScreen() ? 89 : (screenIs(640, 960) || onPad()) ? 0 : 50; }

std::shared_ptr<UIColor> accent() { return UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1); }
std::shared_ptr<UIColor> groupedGrey() { return UIColor::colorWithRed(239 / 255.0, 239 / 255.0, 244 / 255.0, 1); }

// fmt must take exactly three int values, which is why the longs are cast. Text longer than 31
// characters is cut off.
std::string dayText(long y, long m, long d, const char* fmt) {
  char b[32];
  std::snprintf(b, sizeof b, fmt, static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
  return b;
}

std::string dayText(const NSDate& date) {
  return dayText(HVCalendarView::year(date), HVCalendarView::month(date), HVCalendarView::day(date), "%04d/%02d/%02d");
}

Json::Value indexPath(long row) {
  Json::Value p(Json::objectValue);
  // The cast picks one jsoncpp constructor; a plain long can be ambiguous where Json::Int64 is
  // another type.
  p["row"] = static_cast<Json::Int64>(row);
  p["section"] = 0;
  return p;
}

namespace {

std::shared_ptr<DeviceInfoModel> modelFrom(const Json::Value& v) {
  // Null for anything but an object lets pageOpening go on to its next source.
  if (!v.isObject()) return nullptr;
  auto m = std::make_shared<DeviceInfoModel>();
  m->setValuesForKeysWithDictionary(v);
  return m;
}

}  // namespace

std::string userDayFolder(const std::string& userId, double now, const std::string& folder) {
  const std::string path = ipcpaths::userDayPath(userId, now, folder);
  // An empty path stays empty instead of becoming the documents folder itself, so callers can test
  // for it.
  return path.empty() ? "" : tv::sandbox::documents() + "/" + path;
}

// True means the action was refused and the user told. Not playing is tested first, so a paused
// flag has no effect then; only the paused refusal also takes down the progress display.
bool refusedWithoutPicture(bool playing, bool paused) {
  if (!playing) {
    QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("Operation_video_alert"));
    return true;
  }
  if (!paused) return false;
  ProgressHUD::dismiss();
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("playbackdisenable"));
  return true;
}

void showStatusText(const std::shared_ptr<HVVideoView>& tile, const std::string& text) {
  if (!tile) return;
  if (text.empty())
    tile->dismissStatusLabel();
  else
    tile->changeStatusLabel(text);
}

std::shared_ptr<UIImageView> pictureOverTile(HVVideoView& tile, const std::shared_ptr<UIImage>& picture) {
  auto v = std::make_shared<UIImageView>(picture);
  v->setAccessibilityIdentifier("captureThumbnail");
  // Takes the tile's size at this moment; the view is returned so that the caller can reach it
  // later.
  v->setFrame(tile.bounds());
  tile.addCustomView(v);
  tile.showCustomView();
  return v;
}

// Returns true when the recording was dropped, the reverse of keep.
bool droppedShortRecording(bool keep, const std::string& path) {
  if (keep) return false;
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("Operation_video_short_error"));
  std::error_code ec;
  // The error_code form does not throw when the file is already gone or cannot be removed.
  if (!path.empty()) std::filesystem::remove(path, ec);
  return true;
}

void observeConnectionErrors(const std::weak_ptr<void>& owner, std::function<void(int)> onError) {
  NSNotificationCenter::defaultCenter().addObserver(
      owner,
      [onError](const NSNotification& n) { onError(static_cast<int>(std::atol(textOf(n.object.value()).c_str()))); },
      "CONNERROR");
}

void observePlayIndex(const std::weak_ptr<void>& owner, std::function<void(const Json::Value& path, bool stop)> onRow) {
  NSNotificationCenter::defaultCenter().addObserver(
      owner,
      [onRow](const NSNotification& n) {
        // Only a user info object whose "stopPlayBack" reads "1" asks for a stop. postPlayIndex
        // passes no user info.
        const bool stop = n.userInfo.isObject() && textOf(n.userInfo, "stopPlayBack") == "1";
        onRow(n.object.value(), stop);
      },
      "playindex");
}

void postPlayIndex(long row) {
  Json::Value path(Json::objectValue);
  path["row"] = static_cast<Json::Int64>(row);
  path["section"] = 0;
  NSNotificationCenter::defaultCenter().postNotificationName("playindex", NotificationObject(path));
}

// True only when this call hid the calendar, so a caller can tell that from a calendar that was
// missing or not shown.
bool hidShownCalendar(const std::shared_ptr<HVCalendarView>& calendar) {
  if (!calendar || !calendar->isShow) return false;
  calendar->hide();
  return true;
}

// Source and delegate come as weak pointers, so handing over a page here adds no owner to it.
std::shared_ptr<UITableView> recordListTable(CGRect frame, const std::weak_ptr<UITableViewDataSource>& source,
                                             const std::weak_ptr<UITableViewDelegate>& delegate) {
  auto t = std::make_shared<UITableView>(frame);
  t->setBackgroundColor(UIColor::whiteColor());
  t->dataSource = source;
  t->delegate = delegate;
  return t;
}

bool pictureStill(bool accurate, const std::shared_ptr<UIButton>& playOrPause, const std::shared_ptr<UIButton>& pause) {
  // Each mode has its own button, and its selected state means the picture stands still. A missing
  // button counts as not still.
  return accurate ? (playOrPause && playOrPause->isSelected()) : (pause && pause->isSelected());
}

void askPhotoLibrary(std::function<void()> granted, std::function<void()> denied) {
  // Listing the groups makes the system check photo access, and the outcome picks the callback.
  // Both lambdas hold the library, so it outlives this function while they wait.
  auto library = std::make_shared<ALAssetsLibrary>();
  library->enumerateGroupsWithTypes(
      8, [library, granted](const std::vector<std::string>&) { granted(); },
      [library, denied](const std::string&) { denied(); });
}

void stopGlideWhereLifted(UIScrollView& dragged, const std::shared_ptr<UIScrollView>& line,
                          const std::shared_ptr<UIScrollView>& axis) {
  // Any view other than line, also when line is null, selects axis.
  std::weak_ptr<UIScrollView> view = &dragged == line.get() ? line : axis;
  // Runs after the current scroll callback has returned. Setting the offset the view already has,
  // without animation, ends its glide; the weak pointer lets the view go away in between.
  dispatch_async(dispatch_get_main_queue(), [view] {
    if (auto v = view.lock()) v->setContentOffsetAnimated(v->contentOffset(), false);
  });
}

PageOpening pageOpening(const Json::Value& params) {
  PageOpening o;
  if (!params.isObject()) return o;
  const std::string guid = textOf(params, "deviceGuid");
  if (!guid.empty()) {
    const auto& known = HVDeviceManager::sharedInstance()->devDict;
    // A known device shares the manager's model object, while the fallbacks below build a separate
    // one from the parameters, "deviceInfoModel" before "deviceModel".
    if (auto it = known.find(guid); it != known.end()) o.deviceInfoModel = it->second;
  }
  if (!o.deviceInfoModel) o.deviceInfoModel = modelFrom(safe::objectForKey(params, "deviceInfoModel"));
  if (!o.deviceInfoModel) o.deviceInfoModel = modelFrom(safe::objectForKey(params, "deviceModel"));
  // Fills in the id only where the model has none, so a model's own id wins over the parameter.
  if (o.deviceInfoModel && o.deviceInfoModel->deviceGuid.empty()) o.deviceInfoModel->deviceGuid = guid;
  o.isFromHome = flagOf(params, "isFromHome");
  // From the home page the channel is 1, whatever "selectLocalChannel" says.
  o.selectLocalChannel = o.isFromHome ? 1 : channelOf(params, "selectLocalChannel");
  o.haveSDCard = flagOf(params, "haveSDCard");
  o.isLandscape = flagOf(params, "isLandscape");
  o.isAPDirect = flagOf(params, "isAPDirect");
  return o;
}

}  // namespace playback
