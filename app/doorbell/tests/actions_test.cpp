// Pictures and read marks, edit mode with delete and share, the day, the background, and the page's picture.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/doorbell/DoorbellKeys.h"
#include "app/doorbell/tests/doorbell_fixture.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/Base64Helper.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/window.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/uikit/golden.h"

namespace belltest {
namespace {

// The cloud-storage service's address text: URL-safe Base64 without padding.
std::string addressInfo(const std::string& url) {
  // Plain Base64 may hold "+", "/" and "=", which the service's form avoids. Four bytes, for
  // example, encode to eight characters ending in "==", and six remain once the padding is cut.
  std::string b = Base64Helper::base64StringFromText(url);
  for (char& c : b) c = c == '+' ? '-' : (c == '/' ? '_' : c);
  while (!b.empty() && b.back() == '=') b.pop_back();
  return b;
}

// The helpers tap the page directly and count what reached the fake web service. The counts run
// from the start of the test, so a later check compares with the total so far, not with zero.
class BellActions : public BellTest {
 protected:
  // The picture service hands out `url` for every key.
  void serveAddress(const std::string& url) {
    Json::Value data(Json::objectValue);
    data["info"] = addressInfo(url);
    web.route("GET", "/csManage/csGetURL.do", tk::webOk(json(data)));
  }
  // The query decides how many percent signs the address holds, and with it whether the page
  // accepts the address at once or asks again.
  std::string pictureUrl(const std::string& query) { return web.url("/pic.jpg") + query; }
  size_t count(const std::string& path) { return asked(path).size(); }
  // Counts downloads of the picture itself; requests for its address go to another path and are
  // counted apart.
  size_t fetches() {
    size_t n = 0;
    for (const auto& r : web.requests()) n += r.path == "/pic.jpg";
    return n;
  }
  // Outside edit mode such a tap opens the alarm; in edit mode it adds the alarm to the selection
  // or takes it off.
  void tapAll(long row) {
    screen->tableViewDidSelectRowAtIndexPath(*screen->oneTableView, NSIndexPath::indexPathForRow(row, 0));
  }
  // Gives -1 for an alarm that is not listed. Callers cast the result to size_t, where -1 becomes
  // a huge index, so ask only for alarms known to be there.
  long rowOf(const std::string& aguid) {
    for (size_t i = 0; i < screen->allAlarmArr.size(); ++i)
      if (screen->allAlarmArr[i]->aguid == aguid) return long(i);
    return -1;
  }
};

TEST_F(BellActions, ACachedPictureShowsWithoutARequestAndNamesThatCouldLeaveTheFolderAreRefused) {
  Json::Value all(Json::arrayValue);
  all.append(alarm("r1", stamp(100), "31", 1, "", "key-r1"));
  serveAlarms(all);
  // The background fetch finds the picture already cached.
  const std::string path = HVBellAlarmTableViewCell::cachedPicturePath(kBell, "r1", all[0]["atss"].asString());
  EXPECT_EQ(path,
            tv::sandbox::documents() + "/DoorBellCloudAlarmImage/" + kBell + "r1" + all[0]["atss"].asString() + ".jpg");
  // An ofstream creates no folders; without this the write would fail silently and the page would
  // find no cached picture.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    const auto png = UIImagePNGRepresentation(UIImage::imageNamed("pic-alarmCell"));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  // Shown only after the file is in place, because showing the page starts the background fetch,
  // which would otherwise ask for an address and spoil the zero below.
  show();
  tapAll(0);
  runForMs(10);
  settle();
  EXPECT_EQ(count("/csManage/csGetURL.do"), 0u);
  EXPECT_FALSE(screen->bellAlarmImageView->isHidden());
  EXPECT_TRUE(screen->downFinishImage);
  EXPECT_EQ(screen->markAguid, "r1");
  // The alarm's id and its time both become part of the file name, so a slash in either could
  // point to another folder. Such names give an empty path.
  for (auto [aguid, atss] : std::initializer_list<std::pair<const char*, const char*>>{
           {"../x", "2026-01-01 00:00:00"}, {"a/b", "2026-01-01 00:00:00"}, {"a", "2026/01/01"}})
    EXPECT_EQ(HVBellAlarmTableViewCell::cachedPicturePath(kBell, aguid, atss), "") << aguid << atss;
  EXPECT_EQ(HVDoorbellViewController::shareClipPath("../up"), "");
}

TEST_F(BellActions, AnAddressWithoutExactlyOnePercentIsAskedFiveTimesThenFetchedAndAFailureShowsTheNoPicture) {
  web.route("GET", "/pic.jpg", tk::webRaw(404, "text/plain", "gone"));
  serveAddress(pictureUrl(""));  // no "%"
  show();
  Json::Value ring = alarm("r1", stamp(100), "31", 1, "", "key-r1");
  // Put straight into the list instead of being served, so the background download never gets it
  // and the requests counted below come from the tap alone.
  screen->allAlarmArr.insert(screen->allAlarmArr.begin(), HVAlarmModel::fromDictionary(ring));
  tapAll(0);
  ASSERT_TRUE(runUntil([&] { return fetches() == 1; }));
  settle();
  // Five answers without a percent sign use up the asking; the last address is then fetched as it
  // is, which makes one download for five requests.
  EXPECT_EQ(count("/csManage/csGetURL.do"), 5u);
  EXPECT_EQ(screen->bellAlarmImageView->downImage()->name, "bell_NoPic_en");
  EXPECT_EQ(screen->markAguid, "r1");
  // A moving-person alarm whose picture fails shows nothing of it.
  screen->bellAlarmImageView->setDownImage(UIImage::imageNamed("bell_first_back_image"));
  screen->allAlarmArr.insert(screen->allAlarmArr.begin(),
                             HVAlarmModel::fromDictionary(alarm("m1", stamp(90), "34", 1, "", "key-m1")));
  tapAll(0);
  ASSERT_TRUE(runUntil([&] { return fetches() == 2; }));
  settle();
  EXPECT_EQ(screen->bellAlarmImageView->downImage()->name, "bell_first_back_image");
}

TEST_F(BellActions, FailedBackgroundDownloadsStopAfterFourRetries) {
  web.route("GET", "/pic.jpg", tk::webRaw(500, "text/plain", "down"));
  // The text "%25" holds exactly one percent sign, so each try asks for the address once and goes
  // on to the download.
  serveAddress(pictureUrl("?k=%25"));
  Json::Value all(Json::arrayValue);
  all.append(alarm("t1", stamp(100), "33", 1, "", "key-t1"));
  serveAlarms(all);
  show();
  // Page 1 of the all list and of the tamper list each hand the record to the background download.
  ASSERT_TRUE(runUntil([&] { return fetches() >= 10; }));
  // Time for an eleventh download to show itself. Each of the two lists makes one try and four
  // retries, which gives 2 x 5 = 10 downloads and as many address requests.
  runForMs(100);
  settle();
  EXPECT_EQ(fetches(), 10u);
  EXPECT_EQ(count("/csManage/csGetURL.do"), 10u);
  // The error's body must not be saved, or the next visit would take it for a cached picture.
  EXPECT_FALSE(
      std::filesystem::exists(HVBellAlarmTableViewCell::cachedPicturePath(kBell, "t1", all[0]["atss"].asString())));
}

TEST_F(BellActions, AReadMarkFromTheAllListAlsoMarksTheAlarmInItsKindsList) {
  Json::Value all(Json::arrayValue);
  all.append(alarm("m1", stamp(100), "34", 0, "a/b/m.m3u8"));
  all.append(alarm("r1", stamp(200), "31", 0, "a/b/r.m3u8"));
  serveAlarms(all);
  show();
  ASSERT_EQ(screen->moveAlarmArr.size(), 1u);
  tapAll(rowOf("m1"));
  // The tap was made in the all list, but the wait is on the moving-person list, where the same
  // alarm has to turn read too.
  ASSERT_TRUE(runUntil([&] { return screen->moveAlarmArr[0]->isread == 1; }));
  auto q = asked("/alarmManage/alarmUpdateReadstatus.do");
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0]["alarmGuid"], "m1");
  EXPECT_EQ(q[0]["deviceGuid"], kBell);
  EXPECT_EQ(screen->allAlarmArr[size_t(rowOf("m1"))]->isread, 1);
  // The ring alarm was not tapped and stays unread, so the mark goes by the alarm's id and not to
  // whole lists.
  EXPECT_EQ(screen->bellAlarmArr[0]->isread, 0);
  // A shared door bell marks nothing.
  NSNotificationCenter::defaultCenter().removeObserver(screen.get());
  show(Json::Value(), "1");
  tapAll(rowOf("r1"));
  runForMs(10);
  settle();
  // Still the one request from the first page; the unread ring alarm was tapped on the shared bell
  // without adding another.
  EXPECT_EQ(asked("/alarmManage/alarmUpdateReadstatus.do").size(), 1u);
}

TEST_F(BellActions, DeletingAsksFirstAndSendsOnlyTheChosenAlarmsWithTheirReadStates) {
  Json::Value all(Json::arrayValue);
  all.append(alarm("x1", stamp(100), "34", 1));
  all.append(alarm("x2", stamp(200), "34", 0));
  all.append(alarm("x3", stamp(300), "31", 1));
  all.append(alarm("x4", stamp(400), "33", 1));
  serveAlarms(all);
  show();
  // Nothing chosen: no question.
  screen->cellLongPress(*screen->oneTableView, NSIndexPath::indexPathForRow(0, 0));
  EXPECT_TRUE(screen->isEdit);
  EXPECT_TRUE(screen->lookVideoButton->isHidden());
  EXPECT_FALSE(screen->boomView->isHidden());
  // The long press both entered edit mode and chose row 0, which is why one more tap leaves the
  // selection empty.
  tapAll(0);  // x1 off again
  EXPECT_TRUE(screen->selectDeleteArray.empty());
  screen->deleteButtonClick();
  EXPECT_FALSE(screen->alertview);
  // Row 3, x4, is left out, so its id must be missing from the request.
  for (long row : {0, 1, 2}) tapAll(row);
  screen->deleteButtonClick();
  ASSERT_TRUE(screen->alertview);
  EXPECT_EQ(screen->alertview->tag(), bell::kDeleteAlertTag);
  // "cancel" sends nothing; "sure" sends the three.
  screen->alertViewClickedButtonAtIndex(*screen->alertview, 0, "", 0, "", 0);
  runForMs(10);
  EXPECT_TRUE(asked("/alarmManage/alarmDeleteInfo.do").empty());
  // Taken before confirming: a successful delete loads the lists again, so one more list request
  // shows that the delete's reply has been handled.
  const size_t pagesBefore = asked("/alarmManage/alarmListData.do").size();
  screen->alertViewClickedButtonAtIndex(*screen->alertview, 1, "", 0, "", 0);
  ASSERT_TRUE(runUntil([&] { return asked("/alarmManage/alarmListData.do").size() > pagesBefore; }));
  settle();
  auto q = asked("/alarmManage/alarmDeleteInfo.do");
  ASSERT_EQ(q.size(), 1u);
  // Each entry is the alarm's id, an underscore and its read state, in the order chosen; x2 was
  // unread and goes out as x2_0.
  EXPECT_EQ(q[0]["aguids"], "x1_1,x2_0,x3_1");
  EXPECT_EQ(q[0]["deleteType"], "include");
  EXPECT_EQ(q[0]["type"], "1");
  EXPECT_EQ(q[0]["deviceGuid"], kBell);
  EXPECT_FALSE(screen->isEdit);
  EXPECT_TRUE(screen->selectDeleteArray.empty());
  EXPECT_FALSE(screen->lookVideoButton->isHidden());
}

TEST_F(BellActions, SelectAllOnTheRingListAddsItsAlarmsOnceAndCancelAllRemovesOnlyThem) {
  Json::Value all(Json::arrayValue);
  all.append(alarm("r1", stamp(100), "31", 1));
  all.append(alarm("m1", stamp(200), "34", 1));
  all.append(alarm("r2", stamp(300), "31", 1));
  serveAlarms(all);
  show();
  screen->cellLongPress(*screen->oneTableView, NSIndexPath::indexPathForRow(0, 0));  // r1
  tapAll(1);                                                                         // m1
  // Switches to the ring list with r1 and m1 already chosen in the all list; the selection is
  // shared between the lists.
  screen->scrollViewButtonClick(screen->threeButton);
  screen->allSelectButtonClick();
  // r1 is not added twice and r2 goes to the end. The button then offers the reverse, since every
  // ring alarm is now chosen.
  EXPECT_EQ(screen->selectDeleteArray, (std::vector<std::string>{"r1", "m1", "r2"}));
  EXPECT_EQ(screen->allDeleteButton->currentTitle(), alarms::text("bell_cancel_all_select"));
  // Takes off only the alarms of the list in view, so m1, chosen elsewhere, survives.
  screen->allSelectButtonClick();
  EXPECT_EQ(screen->selectDeleteArray, std::vector<std::string>{"m1"});
}

TEST_F(BellActions, ARingAlarmSharesItsPictureAndAMovingPersonAlarmItsClipAsAnMp4) {
  Json::Value all(Json::arrayValue);
  all.append(alarm("r1", stamp(100), "31", 1, "a/b/ring.m3u8"));
  all.append(alarm("m1", stamp(200), "34", 1, "a/b/move.m3u8"));
  serveAlarms(all);
  // The user's id names the folder that shared clips go to, as the path check at the end shows.
  NSUserDefaults::standardUserDefaults().setObject("u7", bell::kUserId);
  show();
  // The ring alarm has no picture at all: it is shared as a picture, so there is nothing to share.
  screen->cellLongPress(*screen->oneTableView, NSIndexPath::indexPathForRow(0, 0));
  screen->shareButton();
  runForMs(10);
  runUntilIdle();
  EXPECT_TRUE(starts.empty());
  // Takes the ring alarm off and puts the moving-person alarm on, so the next share has just the
  // one clip.
  tapAll(0);
  tapAll(1);
  screen->shareButton();
  ASSERT_TRUE(runUntil([&] { return !starts.empty(); }));
  EXPECT_FALSE(starts[0].view) << "a share plays the clip without a view";
  // The last part of the clip's path "a/b/move.m3u8" without its ending.
  EXPECT_EQ(starts[0].fileName, "move");
  EXPECT_TRUE(screen->isShare);
  // The player's callback is called by hand, as the start was only recorded and no frames will
  // come.
  screen->OutVideoFrameDataCallBack(1);
  runUntilIdle();
  const std::string want = "/u7/PELLIX_Share_Photos/";
  EXPECT_NE(screen->videoPath.find(tv::sandbox::documents() + want), std::string::npos) << screen->videoPath;
  // The seven characters of "/m1.mp4": the saved file is named after the alarm, not after the clip
  // "move".
  EXPECT_EQ(screen->videoPath.substr(screen->videoPath.size() - 7), "/m1.mp4");
}

TEST_F(BellActions, TheShownDayOnlyClosesTheCalendarAndTheBackgroundStopsTheClipAndGreysTheLook) {
  show();
  const size_t counts = asked("/alarmManage/alarmStatisByDate.do").size();
  screen->titleTap();
  EXPECT_TRUE(screen->hVCalendarView->isShow);
  // The day already shown needs no new data, so the calendar closes and the count of requests
  // stays put.
  screen->selectDay(screen->dateStr);
  runForMs(10);
  settle();
  EXPECT_FALSE(screen->hVCalendarView->isShow);
  EXPECT_EQ(asked("/alarmManage/alarmStatisByDate.do").size(), counts);
  screen->selectDay("2025-12-24");
  ASSERT_TRUE(runUntil([&] { return asked("/alarmManage/alarmStatisByDate.do").size() > counts; }));
  EXPECT_EQ(asked("/alarmManage/alarmStatisByDate.do").back()["alarmDate"], "2025-12-24");
  EXPECT_EQ(screen->titleDateLable->text(), "2025-12-24");

  // The playing state is set by hand, with no real clip behind it.
  screen->videoView->videoStatus = bell::kClipPlaying;
  screen->playOver = true;
  // Checked beforehand, because the button's turning grey below would prove nothing if it had been
  // grey already.
  ASSERT_TRUE(screen->lookVideoButton->isSelected());
  // Observers run before this call returns, so the checks follow without turning the loop.
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
  EXPECT_EQ(screen->videoView->videoStatus, bell::kClipIdle);
  EXPECT_FALSE(screen->lookVideoButton->isSelected());
  EXPECT_FALSE(screen->playOver);
}

TEST_F(BellActions, ThePageInEnglish) {
  Json::Value all(Json::arrayValue);
  // Fixed times rather than stamp(), whose moving values would change the drawn rows from run to
  // run.
  all.append(alarm("r1", "2026-01-01 09:15:00", "31", 0));
  all.append(alarm("m1", "2026-01-01 08:40:00", "34", 1, "a/b/c.m3u8"));
  all.append(alarm("t1", "2026-01-01 07:05:00", "33", 1));
  serveAlarms(all);
  // One alarm for each of three kinds and three in all, to agree with the rows served above.
  web.route("GET", "/alarmManage/alarmStatisByDate.do", tk::webOk(json(countsReply(3, {{4, 1}, {1, 1}, {3, 1}}))));
  show();
  // The label would otherwise show the day of the run, and the picture could not match again.
  screen->titleDateLable->setText("2026-01-01");
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "doorbell_alarms"));
  screen->cellLongPress(*screen->oneTableView, NSIndexPath::indexPathForRow(0, 0));
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "doorbell_alarms_edit"));
}

}  // namespace
}  // namespace belltest
