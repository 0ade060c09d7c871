// The storage query and download manager of connect-library devices (cat-eye viewers and cameras) and classic
// devices: it lists one day's pictures and video clips, sorts them into two lists with the local paths of their
// thumbnails and files, and fetches single files, reporting listing, progress, completion, stop and errors.
//
// Threads: requests go out in order on the request queue (IPCPlaybackDevice; a download's end-then-start pair in that
// order); facade reports arrive on facade threads and are passed on there, after `lock_` is let go. The busy test is
// made under `lock_`.
#pragma once

#include <json/json.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/devices/CatStorageItem.h"
#include "app/devices/PlayBackManagerState.h"
#include "sdk/QLKConstansALAssetsMathHelper.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

using CatItems = std::vector<std::shared_ptr<CatStorageItem>>;

class QLCatPlayBackManagerDelegate {
 public:
  virtual ~QLCatPlayBackManagerDelegate() = default;
  virtual void getVideos(const CatItems& /*videos*/) {}
  virtual void getPhotos(const CatItems& /*photos*/, const CatItems& /*videos*/) {}
  virtual void saveImage2Local(long /*operation*/) {}
  virtual void stopLoadingCallback(long /*operation*/) {}
  virtual void threadBusy() {}
  virtual void error(int /*status*/, long /*operation*/) {}
};

class QLPlayBackDownloadDelegate {
 public:
  virtual ~QLPlayBackDownloadDelegate() = default;
  virtual void downloadProgress(int /*received*/, int /*total*/) {}
  virtual void downloadOver(bool /*finished*/) {}
};

class QLPlayBackManager
    : public QLKNimbrelCatPlaybackDelegate,
      public QLKRemotePlaybackVideoDelegate,
      public QLKremoteDownloadDelegate,
      public QLKConstansALAssetsDelegate,
      public PlayBackManagerState<CatStorageItem, QLCatPlayBackManagerDelegate, QLPlayBackDownloadDelegate>,
      public std::enable_shared_from_this<QLPlayBackManager> {
 public:
  static std::shared_ptr<QLPlayBackManager> sharedInstance();

  void remotePlayBackQueryFiles(int year, int month, int day, int channel);
  void downloadFiles(const std::string& remotePath, const std::string& savePath, long operation, int channel);
  void downloadPhotosResWithItem(const std::string& remotePath, const std::string& savePath, int channel);
  void crashDownloadWithChannel(int channel);
  void cleanCache();
  void saveLocalVideos(const std::string& path, const std::string& album);
  void saveLocalPhotos(const std::string& path, const std::string& album);

  void remoteplaybackSearchFileListInfoCallBack(const Json::Value& records) override;
  void remoteCatplaybackSearchFileListInfoCallBack(const Json::Value& list, int type, int result) override;
  void remoteDownLoadCallBack(int status, const std::string& savePath) override;
  void remoteDownLoadCallBackStatus(int status, int size, int fileSize, bool sv7) override;

  // The day of the last query; false before the first.
  bool date(int& year, int& month, int& day);

 private:
  QLPlayBackManager() = default;
  void download(const std::string& remotePath, const std::string& savePath, long operation, int channel, bool resource);
  void place(const std::shared_ptr<CatStorageItem>& item, const std::string& today);

  std::shared_ptr<QLKConstansALAssetsMathHelper> album_;  // main thread
};
