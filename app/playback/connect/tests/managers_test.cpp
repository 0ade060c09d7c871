// The day search manager of the camera page and the storage manager: what each query sends, how replies become
// lists (a failed reply reaches nobody), the busy rule of downloads and how download reports are passed on.
#include <gtest/gtest.h>

#include <mutex>

#include "app/devices/QLIPCPlayBackManager.h"
#include "app/devices/QLPlayBackManager.h"
#include "app/devices/tests/recording_device.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

// Drives the two shared playback managers from both ends: queries and downloads go out to a
// recording device that takes the facade's place, and device replies are imitated by calling the
// managers' callbacks directly. Listeners write what reaches them into a mutex-guarded event log,
// storing list sizes before the event is added. Requests reach the device later, so tests wait for
// them, whereas reports are expected in the log as soon as the callback returns. The managers
// outlive a test, so the fixture resets them before and after.
struct Heard {
  std::mutex mu;
  std::vector<std::string> events;
  Json::Value raw;
  size_t videos = 0, photos = 0;
  void add(const std::string& e) {
    std::lock_guard<std::mutex> l(mu);
    events.push_back(e);
  }
  std::vector<std::string> all() {
    std::lock_guard<std::mutex> l(mu);
    return events;
  }
};

// Takes both delegate roles, so list replies and download reports land in one log and their order
// can be compared.
class PageListener : public QLIPCPlayBackManagerDelegate, public QLIPCPlayBackDownloadDelegate {
 public:
  Heard heard;
  void getVideos(const Json::Value& raw, const IPCItems& videos) override {
    heard.raw = raw;
    heard.videos = videos.size();
    heard.add("getVideos");
  }
  void getPhotos(const IPCItems& p, const IPCItems& v) override {
    heard.photos = p.size();
    heard.videos = v.size();
    heard.add("getPhotos");
  }
  void saveImage2Local(long op) override { heard.add("saved" + std::to_string(op)); }
  void stopLoadingCallback(long op) override { heard.add("stopped" + std::to_string(op)); }
  void threadBusy() override { heard.add("busy"); }
  void error(int code, long op) override { heard.add("error" + std::to_string(code) + "/" + std::to_string(op)); }
  void downloadProgress(int r, int t) override { heard.add("progress" + std::to_string(r) + "/" + std::to_string(t)); }
  void downloadOver(bool) override { heard.add("over"); }
};

// Registered through setDelegate alone, yet the busy and error reports of downloads are expected
// here too. Progress is not logged, so a chunk adds no event.
class AlbumListener : public QLCatPlayBackManagerDelegate, public QLPlayBackDownloadDelegate {
 public:
  Heard heard;
  void getVideos(const CatItems& v) override {
    heard.videos = v.size();
    heard.add("getVideos");
  }
  void getPhotos(const CatItems& p, const CatItems& v) override {
    heard.photos = p.size();
    heard.videos = v.size();
    heard.add("getPhotos");
  }
  void threadBusy() override { heard.add("busy"); }
  void error(int code, long op) override { heard.add("error" + std::to_string(code) + "/" + std::to_string(op)); }
  void saveImage2Local(long op) override { heard.add("saved" + std::to_string(op)); }
};

class Managers : public tk::UIKitTest {
 protected:
  Managers() {
    IPCPlaybackDevice::override() = dev;
    NSUserDefaults::standardUserDefaults().setObject("u1", "userId");
    auto m = QLIPCPlayBackManager::sharedInstance();
    m->setDelegate(page);
    m->setDownloadDelegate(page);
    // Runs after the listeners are set, and the tests still expect reports, so reset must keep the
    // delegates.
    m->reset();
    auto s = QLPlayBackManager::sharedInstance();
    s->setDelegate(album);
    s->reset();
  }
  ~Managers() override {
    runUntilIdle();
    IPCPlaybackDevice::override().reset();
    QLIPCPlayBackManager::sharedInstance()->reset();
    QLPlayBackManager::sharedInstance()->reset();
  }
  // Satisfied by n or more calls of any kind since the last clear, so it does not show that
  // nothing further was sent.
  bool waitCalls(size_t n) {
    return foundation().runUntil([&] { return dev->calls().size() >= n; });
  }

  std::shared_ptr<RecordingIPCDevice> dev = std::make_shared<RecordingIPCDevice>();
  std::shared_ptr<PageListener> page = std::make_shared<PageListener>();
  std::shared_ptr<AlbumListener> album = std::make_shared<AlbumListener>();
};

TEST_F(Managers, DayQueriesSendTheDayKeyOnEachPath) {
  // The key is the date in decimal: 2025 * 10000 + 1 * 100 + 9.
  EXPECT_EQ(QLIPCPlayBackManager::dayKey(2025, 1, 9), 20250109);
  EXPECT_EQ(QLIPCPlayBackManager::rangeText(2025, 1, 9),
            "20250109000000"
            "20250109000000");
  auto m = QLIPCPlayBackManager::sharedInstance();
  m->CatStreamDownload = true;
  m->isAccuratePlayback = true;
  m->remotePlayBackQueryDay(2025, 1, 9, 3);
  // Changed while the first request may still be waiting. The two day queries must go out with
  // different types all the same, so the mode counts as of the call.
  m->isAccuratePlayback = false;
  m->remotePlayBackQueryDay(2025, 1, 9, 3);
  m->remotePlayBackQueryMonth(2025, 1, 9, 3);
  ASSERT_TRUE(waitCalls(3));
  auto cats = dev->named("cat");
  // The order of arrival is not tested here. Once sorted, the indexes stand for types, not for the
  // order of the queries.
  std::sort(cats.begin(), cats.end(), [](auto& a, auto& b) { return a.type < b.type; });
  EXPECT_EQ(cats[0].type, 1031);
  EXPECT_EQ(cats[1].type, 1072);
  EXPECT_EQ(cats[2].type, 1073);
  for (auto& c : cats) {
    EXPECT_EQ(c.value, 20250109);
    EXPECT_EQ(c.channel, 3);
  }
  EXPECT_EQ(dev->holder(dev->cat).get(), m.get());

  dev->clear();
  m->CatStreamDownload = false;
  m->remotePlayBackQueryDay(2025, 1, 9, 3);
  ASSERT_TRUE(waitCalls(1));
  const auto s = dev->named("search").at(0);
  EXPECT_EQ(s.type, 16);
  // 28 digits of range text plus a closing zero byte that counts as part of the payload, so
  // comparing with rangeText alone would fail.
  ASSERT_EQ(s.text.size(), 29u);
  EXPECT_EQ(s.text.substr(0, 28), "2025010900000020250109000000");
  EXPECT_EQ(s.text[28], '\0');

  // The storage manager asks for the videos, then the pictures.
  dev->clear();
  auto store = QLPlayBackManager::sharedInstance();
  store->CatStreamDownload = true;
  store->remotePlayBackQueryFiles(2024, 3, 5, 1);
  ASSERT_TRUE(waitCalls(2));
  EXPECT_EQ(dev->order(), (std::vector<std::string>{"cat1031", "cat1032"}));
  EXPECT_EQ(dev->named("cat")[1].value, 20240305);
}

TEST_F(Managers, RepliesBecomeListsAndAFailedReplyCallsNothing) {
  auto m = QLIPCPlayBackManager::sharedInstance();
  m->CatStreamDownload = true;
  m->isAccuratePlayback = false;
  // The reply entries carry no date, so this query supplies the 20240305 in the paths below.
  m->remotePlayBackQueryDay(2024, 3, 5, 1);
  Json::Value list(Json::arrayValue);
  // Two of the five count as videos, AVN and AVM. APN is a picture, "short" has too few
  // characters, and the last has a slash in the place of its type.
  for (const char* e : {"AVN01083015", "APN01090000", "AVM01100000", "short", "AV/01083015"}) list.append(e);
  // The last argument is the reply's result: 0 here and 2 further down reach no listener, 1 does.
  m->remoteCatplaybackSearchFileListInfoCallBack(list, 1, 0);
  EXPECT_TRUE(page->heard.all().empty());
  m->remoteCatplaybackSearchFileListInfoCallBack(list, 1, 1);
  ASSERT_EQ(page->heard.all(), std::vector<std::string>{"getVideos"});
  EXPECT_TRUE(page->heard.raw.isNull());
  auto videos = m->videosArray();
  ASSERT_EQ(videos.size(), 2u);
  EXPECT_EQ(videos[0]->disk, "/progs/rec/00/20240305/N01083015.mp4");
  // The index is the place in the reply, not in the filtered list: AVM01100000 is entry 2 there
  // but video 1 here.
  EXPECT_EQ(videos[1]->originalIndex, 2);
  EXPECT_NE(videos[0]->resLocalPath.find("/u1/PELLIX_Download_Photos/"), std::string::npos);
  EXPECT_NE(videos[0]->resLocalPath.find("V20240305083015.mp4"), std::string::npos);

  // Accurate mode passes the list on as it came.
  m->isAccuratePlayback = true;
  // Neither string is a valid file entry, so equality with the input shows that nothing was parsed
  // or filtered out.
  Json::Value days(Json::arrayValue);
  days.append("20240304");
  days.append("remoteRecordDate");
  m->remoteCatplaybackSearchFileListInfoCallBack(days, 1, 1);
  EXPECT_EQ(page->heard.raw, days);

  // The storage manager: an empty listing gives only the two lists.
  auto store = QLPlayBackManager::sharedInstance();
  store->remotePlayBackQueryFiles(2024, 3, 5, 1);
  runUntilIdle();
  store->remoteCatplaybackSearchFileListInfoCallBack(Json::Value(Json::arrayValue), 0, 1);
  EXPECT_EQ(album->heard.all(), std::vector<std::string>{"getPhotos"});
  store->remoteCatplaybackSearchFileListInfoCallBack(list, 1, 1);
  EXPECT_EQ(album->heard.all(), (std::vector<std::string>{"getPhotos", "getPhotos", "getVideos"}));
  EXPECT_EQ(album->heard.photos, 1u);
  EXPECT_EQ(album->heard.videos, 2u);
  store->remoteCatplaybackSearchFileListInfoCallBack(list, 1, 2);
  EXPECT_EQ(album->heard.all().size(), 3u);
}

TEST_F(Managers, DownloadsAreOneAtATimeAndReportsArePassedOn) {
  auto m = QLIPCPlayBackManager::sharedInstance();
  m->CatStreamDownload = false;
  m->downloadFiles("/progs/rec/00/20240305/N01083015.mp4", "/tmp/x.mp4", 7, 1);
  // Refused with busy rather than queued: on this path the first call alone marks the manager as
  // downloading, before a report arrives.
  m->downloadFiles("/other", "/tmp/y.mp4", 8, 1);
  ASSERT_TRUE(waitCalls(1));
  runUntilIdle();
  EXPECT_EQ(dev->named("classicDownload").size(), 1u);
  EXPECT_EQ(page->heard.all(), std::vector<std::string>{"busy"});
  m->remoteDownLoadCallBackStatus(33, 100, 400, false);
  m->remoteDownLoadCallBack(35, "");
  EXPECT_FALSE(m->isDownloading);
  // The download already ended with 35, and this report carries operation 2, not the 7 given to
  // downloadFiles.
  m->remoteDownLoadCallBackStatus(36, 0, 0, false);
  EXPECT_EQ(page->heard.all(), (std::vector<std::string>{"busy", "progress100/400", "error35/7", "error36/2"}));

  // The storage manager: a connect-library download is running only from its first chunk.
  auto store = QLPlayBackManager::sharedInstance();
  store->CatStreamDownload = true;
  dev->clear();
  store->crashDownloadWithChannel(1);
  store->downloadFiles("/mnt/misc/a.jpg", "/tmp/a.jpg", 1, 1);
  // Not refused, because no chunk has come for the first request; hence the two catDownload calls
  // below.
  store->downloadFiles("/mnt/misc/b.jpg", "/tmp/b.jpg", 1, 1);
  ASSERT_TRUE(waitCalls(4));
  // Each request ends the channel's download before it starts its own.
  EXPECT_EQ(dev->order().front(), "catDownloadEnd");
  EXPECT_EQ(dev->named("catDownload").size(), 2u);
  store->remoteDownLoadCallBackStatus(33, 10, 20, false);
  store->downloadFiles("/mnt/misc/c.jpg", "/tmp/c.jpg", 1, 1);
  EXPECT_EQ(album->heard.all(), std::vector<std::string>{"busy"});
  // Code 3 reaches the listener as error 35, with the operation 1 that was passed to
  // downloadFiles.
  store->remoteDownLoadCallBack(3, "");
  EXPECT_EQ(album->heard.all().back(), "error35/1");
}

}  // namespace
