#include "app/devices/QLPlayBackManager.h"

#include "app/devices/IPCPlaybackDevice.h"
#include "app/devices/IPCPlaybackPaths.h"
#include "app/devices/QLIPCPlayBackManager.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKSystemUtility.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/image.h"

namespace {
void global(std::function<void()> work) { dispatch_async(IPCPlaybackDevice::requestQueue(), std::move(work)); }
}  // namespace

std::shared_ptr<QLPlayBackManager> QLPlayBackManager::sharedInstance() {
  static std::shared_ptr<QLPlayBackManager> instance(new QLPlayBackManager());
  return instance;
}

bool QLPlayBackManager::date(int& year, int& month, int& day) {
  std::lock_guard<std::mutex> l(lock_);
  if (year_ == 0) return false;
  year = year_;
  month = month_;
  day = day_;
  return true;
}

void QLPlayBackManager::remotePlayBackQueryFiles(int year, int month, int day, int channel) {
  setDay(year, month, day);
  auto dev = IPCPlaybackDevice::shared();
  if (CatStreamDownload) {
    dev->setCatPlaybackRole(shared_from_this());
    const int key = QLIPCPlayBackManager::dayKey(year, month, day);
    global([dev, channel, key] {
      dev->catPlayback(channel, 1031, key);
      dev->catPlayback(channel, 1032, key);
    });
    return;
  }
  std::string buffer = QLIPCPlayBackManager::rangeText(year, month, day);
  buffer.resize(29, '\0');
  auto me = shared_from_this();
  global([dev, channel, buffer, me] {
    dev->setRemotePlaybackRole(me);
    dev->recordSearch(channel, 16, buffer, 1);
  });
}

// Gives the item its local paths and puts it in the list of its kind; called under lock_.
void QLPlayBackManager::place(const std::shared_ptr<CatStorageItem>& item, const std::string& today) {
  item->thumbnailPath = ipcpaths::thumbFolder(item->compactDate()) + item->catResType + item->compactTime() + ".jpg";
  if (item->catResType == "V") {
    item->resLocalPath = ipcpaths::downloadFolder("PELLIX_Download_Photos", today) + item->localFileName() + ".mp4";
    videos_.push_back(item);
  } else {
    item->resLocalPath = ipcpaths::downloadFolder("PELLIX_Download", today) + item->localFileName() + ".jpg";
    photos_.push_back(item);
  }
}

void QLPlayBackManager::remoteplaybackSearchFileListInfoCallBack(const Json::Value& records) {
  takeFileList(records,
               [this](const std::shared_ptr<CatStorageItem>& item, const std::string& today) { place(item, today); });
}

void QLPlayBackManager::remoteCatplaybackSearchFileListInfoCallBack(const Json::Value& list, int type, int result) {
  if (result != 1) return;
  CatItems photos, videos;
  bool any = false;
  {
    std::lock_guard<std::mutex> l(lock_);
    if (type != 0)
      videos_.clear();
    else
      photos_.clear();
    any = list.isArray() && !list.empty();
    if (any) {
      originalArray_ = list;
      const std::string today = ipcpaths::todayFolderName();
      for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        if (!list[i].isString()) continue;
        auto item = CatStorageItem::initWithString(safe::text(list[i]).value_or(""));
        if (!item) continue;
        item->originalIndex = static_cast<int64_t>(i);
        item->resetCatStreamDownloadPath(year_, month_, day_);
        place(item, today);
      }
    }
    photos = photos_;
    videos = videos_;
  }
  auto d = delegate();
  if (!d) return;
  d->getPhotos(photos, videos);
  if (any) d->getVideos(videos);
}

void QLPlayBackManager::downloadFiles(const std::string& remotePath, const std::string& savePath, long operation,
                                      int channel) {
  download(remotePath, savePath, operation, channel, false);
}

void QLPlayBackManager::downloadPhotosResWithItem(const std::string& remotePath, const std::string& savePath,
                                                  int channel) {
  download(remotePath, savePath, 2, channel, true);
}

void QLPlayBackManager::download(const std::string& remotePath, const std::string& savePath, long operation,
                                 int channel, bool resource) {
  if (!claimDownload(operation, savePath)) return;
  auto dev = IPCPlaybackDevice::shared();
  auto me = shared_from_this();
  const bool cat = CatStreamDownload;
  if (cat) {
    if (!resource) dev->setRemotePlaybackRole(me);
  } else if (resource) {
    dev->clearRemotePlaybackRole();
  } else {
    dev->setRemotePlaybackRole(me);
  }
  dev->setDownloadRole(me);
  // A connect-library download counts as running from its first chunk; a classic one from its request.
  if (!cat) isDownloading = true;
  global([dev, channel, remotePath, savePath, cat] {
    dev->catDownloadEnd(channel);
    if (cat)
      dev->catDownload(channel, remotePath, savePath);
    else
      dev->classicDownload(channel, remotePath, savePath);
  });
}

void QLPlayBackManager::crashDownloadWithChannel(int channel) {
  auto dev = IPCPlaybackDevice::shared();
  if (CatStreamDownload) {
    if (!isDownloading) return;
    isDownloading = false;
    global([dev, channel] {
      dev->catStopDownload(channel);
      dev->closeDownloadHandle(36);
    });
    return;
  }
  auto me = shared_from_this();
  global([dev, channel, me] {
    dev->remoteCommand(channel, 36);
    dev->setDownloadRole(me);
    dev->setRemotePlaybackRole(me);
    dev->closeDownloadHandle(36);
  });
}

void QLPlayBackManager::remoteDownLoadCallBackStatus(int status, int size, int fileSize, bool) {
  downloadReport(status, size, fileSize);
}

void QLPlayBackManager::remoteDownLoadCallBack(int status, const std::string&) {
  const long op = operation();
  auto d = delegate();
  if (status >= 1 && status <= 6) {
    isDownloading = false;
    if (d) d->error(35, op);
  } else if (status == 34) {
    isDownloading = false;
    if (d) d->saveImage2Local(op);
  } else if (status == 35 || status == 118) {
    isDownloading = false;
    if (d) d->error(status, op);
  } else if (status == 36) {
    isDownloading = false;
    if (d) d->stopLoadingCallback(op);
  }
}

void QLPlayBackManager::saveLocalVideos(const std::string& path, const std::string& album) {
  if (path.empty()) return;
  std::weak_ptr<QLPlayBackManager> weak = shared_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, path, album] {
    auto me = weak.lock();
    if (!me) return;
    if (!me->album_) me->album_ = std::make_shared<QLKConstansALAssetsMathHelper>();
    me->album_->setAseeetDelegate(std::weak_ptr<QLKConstansALAssetsDelegate>(me));
    me->album_->checkAlbumNameIsExist(album);
    me->album_->saveVideoToAlbumPhoto(path, album, [](const std::string&) {
      dispatch_async(dispatch_get_main_queue(), [] {
        QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("Operation_video_error"));
      });
    });
  });
}

void QLPlayBackManager::saveLocalPhotos(const std::string& path, const std::string& album) {
  std::weak_ptr<QLPlayBackManager> weak = shared_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, path, album] {
    auto me = weak.lock();
    if (!me) return;
    if (!me->album_) me->album_ = std::make_shared<QLKConstansALAssetsMathHelper>();
    me->album_->checkAlbumNameIsExist(album);
    if (auto image = UIImage::imageWithContentsOfFile(path))
      me->album_->saveImageToAlbumPhoto(image, album, [](const std::string&) {});
  });
}

void QLPlayBackManager::cleanCache() {
  auto& u = QLKSystemUtility::shareSystemUtilityInstance();
  u.removeAdvertiseDoc("catThumb");
  u.removeAdvertiseDoc("catCache");
}
