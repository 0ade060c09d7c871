// Small pieces both playback pages and their part files lay out with: a view's bottom and right edges, the phone
// screens the layouts branch on, the pages' accent and grey, day texts and a table row's index path.
//
// Threads: main thread only.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "app/uikit/HVCalendarView.h"
#include "app/video/HVVideoView.h"
#include "platform/foundation/date.h"
#include "platform/foundation/dispatch.h"
#include "platform/uikit/color.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view.h"

namespace playback {

// In landscape file mode the tool bar (48 points) and the progress slider over it (its top 63 points above the
// foot) lie over the foot of the video.
inline constexpr double kFileModeLandToolsDepth = 63;

double bottomOf(const std::shared_ptr<UIView>& v);  // 0 for no view
double rightOf(const std::shared_ptr<UIView>& v);

// The main screen's current mode is w x h pixels.
bool screenIs(double w, double h);
// The three notched phones (1125 x 2436, 1242 x 2688, 828 x 1792 pixels).
bool notchedScreen();
bool onPad();
// The room the alarm list leaves at the foot for the banner.
double bannerMargin();

std::shared_ptr<UIColor> accent();       // 33, 201, 184
std::shared_ptr<UIColor> groupedGrey();  // 239, 239, 244: the grouped-table background

// `fmt` filled with the year, month and day.
std::string dayText(long y, long m, long d, const char* fmt);
// "yyyy/MM/dd" of a day in the phone's time zone.
std::string dayText(const NSDate& date);

// The index path of row `row` in section 0, as the table calls carry it.
Json::Value indexPath(long row);

// The folder `folder` of the day `now` (the phone's time zone, "yyyyMMdd") under the signed-in user's documents:
// Documents/<userId>/<folder>/<day>. Empty for a user id that is not a plain folder name (letters, digits, "_" and
// "-", at most 64, not starting with a dot).
std::string userDayFolder(const std::string& userId, double now, const std::string& folder);

// A snapshot, a recording's start or listening asked for with nothing playing ("Operation_video_alert") or while
// playback is paused (the busy indicator goes, "playbackdisenable"): the toast is shown and the answer is true.
bool refusedWithoutPicture(bool playing, bool paused);
// Whether the picture stands still: in accurate mode the play button is selected, else the pause button.
bool pictureStill(bool accurate, const std::shared_ptr<UIButton>& playOrPause, const std::shared_ptr<UIButton>& pause);
// A snapshot asks for the photo library first: `granted` runs with access; without it `denied` (the permission
// alert) runs and nothing is taken.
void askPhotoLibrary(std::function<void()> granted, std::function<void()> denied);

// A drag of the time line or the axis that ends in a glide: a main-queue task, run once the platform's call has
// returned and the glide begun, stops it where the finger lifted. `dragged` is `line` or `axis`.
void stopGlideWhereLifted(UIScrollView& dragged, const std::shared_ptr<UIScrollView>& line,
                          const std::shared_ptr<UIScrollView>& axis);

// What a playback page is opened with: the device record named by "deviceGuid" among the known devices, else the
// one the parameters carry ("deviceInfoModel", then "deviceModel"), and the opening's flags. A page opened from the
// home list plays local channel 1.
struct PageOpening {
  std::shared_ptr<DeviceInfoModel> deviceInfoModel;
  bool isFromHome = false, haveSDCard = false, isLandscape = false, isAPDirect = false;
  int selectLocalChannel = 1;
};
PageOpening pageOpening(const Json::Value& params);
// The opening's device record, home flag, channel, card flag and facing, set on the page.
template <class Page>
void takeOpening(Page& page, const PageOpening& o) {
  page.deviceInfoModel = o.deviceInfoModel;
  page.isFromHome = o.isFromHome;
  page.selectLocalChannel = o.selectLocalChannel;
  page.haveSDCard = o.haveSDCard;
  page.isLandscape = o.isLandscape;
}

// The tool buttons the playback bars share, by tag: listening, a snapshot, a recording started by hand and, where
// the bar has one (else -1), the full screen. True when `sender` was one of them and its action ran.
template <class Page>
bool sharedToolTap(Page& page, const std::shared_ptr<UIButton>& sender, long listen, long snapshot, long record,
                   long fullScreen = -1) {
  const long tag = sender->tag();
  if (tag == listen) {
    page.monitor(sender);
  } else if (tag == snapshot) {
    page.capture(sender);
  } else if (tag == record) {
    page.isNotOnlyClickRecord = false;
    page.recordVideo(sender);
  } else if (fullScreen >= 0 && tag == fullScreen) {
    page.playinFullScreen(sender);
  } else {
    return false;
  }
  return true;
}

// `onError` gets the code of each connection error ("CONNERROR", the code its object) while `owner` lives.
void observeConnectionErrors(const std::weak_ptr<void>& owner, std::function<void(int)> onError);
// `onRow` gets each row the record list hands back ("playindex": the row's index path, and whether the playback
// stopped for it) while `owner` lives.
void observePlayIndex(const std::weak_ptr<void>& owner, std::function<void(const Json::Value& path, bool stop)> onRow);
// Tells the playback page to play row `row` of its list ("playindex").
void postPlayIndex(long row);
// A shown month calendar is hidden: the answer is whether it was shown.
bool hidShownCalendar(const std::shared_ptr<HVCalendarView>& calendar);
// The record list's table in `frame`, white, answered by its page.
std::shared_ptr<UITableView> recordListTable(CGRect frame, const std::weak_ptr<UITableViewDataSource>& source,
                                             const std::weak_ptr<UITableViewDelegate>& delegate);

// The tile's status line shows `text`; an empty text takes it away. Nothing without a tile.
void showStatusText(const std::shared_ptr<HVVideoView>& tile, const std::string& text);
// A snapshot's picture laid over the whole video as the tile's overlay ("captureThumbnail"), shown.
std::shared_ptr<UIImageView> pictureOverTile(HVVideoView& tile, const std::shared_ptr<UIImage>& picture);
// A recording too short to keep ("Operation_video_short_error"): its file at `path` goes and the answer is true.
bool droppedShortRecording(bool keep, const std::string& path);

// `work` on the main queue, or `ms` milliseconds later there, with the page if it is still alive then.
template <class Page>
void onMainWhileAlive(const std::shared_ptr<Page>& page, std::function<void(Page&)> work) {
  std::weak_ptr<Page> weak = page;
  dispatch_async(dispatch_get_main_queue(), [weak, work] {
    if (auto s = weak.lock()) work(*s);
  });
}
template <class Page>
void afterMsWhileAlive(const std::shared_ptr<Page>& page, int64_t ms, std::function<void(Page&)> work) {
  std::weak_ptr<Page> weak = page;
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, ms * static_cast<int64_t>(NSEC_PER_MSEC)), dispatch_get_main_queue(),
                 [weak, work] {
                   if (auto s = weak.lock()) work(*s);
                 });
}

}  // namespace playback
