// The camera playback page's day search and download manager: one object per process through which the page
// asks a connect-library camera (or a classic one) for the days of a month and the recordings of a day, turns
// the replies into record items with their local paths, downloads single files and puts finished ones into the
// photo library.
//
// Threads: requests go out in order on the request queue (IPCPlaybackDevice), so callers never wait on the facade.
// Replies and download reports arrive on facade threads; the manager builds its lists there under `lock_` and calls its
// delegates on that same thread after letting go of the lock (a delegate that touches views moves to the main queue
// itself).
#pragma once

#include <json/json.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/devices/IPCStorageItem.h"
#include "app/devices/PlayBackManagerState.h"
#include "sdk/QLKConstansALAssetsMathHelper.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class NSDate;
using IPCItems = std::vector<std::shared_ptr<IPCStorageItem>>;

class QLIPCPlayBackManagerDelegate {
 public:
  virtual ~QLIPCPlayBackManagerDelegate() = default;
  // A cat-stream reply with result 1. Accurate mode: `raw` is the device's list as it came (a month reply ends
  // with "remoteRecordDate"); file mode: `raw` is null and `videos` holds the day's video items.
  virtual void getVideos(const Json::Value& /*raw*/, const IPCItems& /*videos*/) {}
  virtual void getPhotos(const IPCItems& /*photos*/, const IPCItems& /*videos*/) {}
  virtual void saveImage2Local(long /*operation*/) {}
  virtual void stopLoadingCallback(long /*operation*/) {}
  virtual void threadBusy() {}
  virtual void error(int /*code*/, long /*operation*/) {}
};

class QLIPCPlayBackDownloadDelegate {
 public:
  virtual ~QLIPCPlayBackDownloadDelegate() = default;
  virtual void downloadProgress(int /*received*/, int /*total*/) {}
  virtual void downloadOver(bool /*finished*/) {}
};

class QLIPCPlayBackManager
    : public QLKNimbrelCatPlaybackDelegate,
      public QLKRemotePlaybackVideoDelegate,
      public QLKremoteDownloadDelegate,
      public QLKConstansALAssetsDelegate,
      public PlayBackManagerState<IPCStorageItem, QLIPCPlayBackManagerDelegate, QLIPCPlayBackDownloadDelegate>,
      public std::enable_shared_from_this<QLIPCPlayBackManager> {
 public:
  static std::shared_ptr<QLIPCPlayBackManager> sharedInstance();

  std::atomic<bool> isAccuratePlayback{false};

  // The day key: year, month and day as one eight-digit number (9 January 2025 is 20250109).
  static int dayKey(int year, int month, int day);
  // The classic day range: the day and six zeros, twice (28 characters).
  static std::string rangeText(int year, int month, int day);

  // The record days of the date's month (1073, always the cat-stream path).
  void remotePlayBackQueryDate(const NSDate& date, int channel);
  void remotePlayBackQueryMonth(int year, int month, int day, int channel);
  // The recordings of the day: 1072 (accurate) or 1031 on the cat-stream path, else the classic search.
  void remotePlayBackQueryFiles(const NSDate& date, int channel);
  void remotePlayBackQueryDay(int year, int month, int day, int channel);

  void downloadFiles(const std::string& remotePath, const std::string& savePath, long operation, int channel);
  void downloadPhotosResWithItem(const std::string& remotePath, const std::string& savePath, int channel);
  void crashDownloadWithChannel(int channel);
  void cleanCache();

  void saveLocalVideos(const std::string& path, const std::string& album);
  void saveLocalPhotos(const std::string& path, const std::string& album);

  // Facade reports.
  void remoteplaybackSearchFileListInfoCallBack(const Json::Value& records) override;
  void remoteCatplaybackSearchFileListInfoCallBack(const Json::Value& list, int type, int result) override;
  void remoteDownLoadCallBack(int status, const std::string& savePath) override;
  void remoteDownLoadCallBackStatus(int status, int size, int fileSize, bool sv7) override;
  void savePhotoToAlassertsWithResult(int) override {}

 private:
  QLIPCPlayBackManager() = default;
  void saveToAlbum(const std::string& path, const std::string& album, bool video);
  // A download of a recording, or of a picture resource (`resource`: the search role is let go for it).
  void download(const std::string& remotePath, const std::string& savePath, long operation, int channel, bool resource);

  std::shared_ptr<QLKConstansALAssetsMathHelper> album_;  // main thread
};
