#include "app/devices/QLIPCPlayBackManager.h"

#include <cstdio>
#include <filesystem>

#include "app/devices/IPCPlaybackDevice.h"
#include "app/devices/IPCPlaybackPaths.h"
#include "app/uikit/HVCalendarView.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKSystemUtility.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/image.h"

namespace {

void global(std::function<void()> work) { dispatch_async(IPCPlaybackDevice::requestQueue(), std::move(work)); }

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::shared_ptr<QLIPCPlayBackManager> QLIPCPlayBackManager::sharedInstance() {
  static std::shared_ptr<QLIPCPlayBackManager> instance(new QLIPCPlayBackManager());
  return instance;
}

int QLIPCPlayBackManager::dayKey(int year, int month, int day) {
  char b[32];
  std::snprintf(b, sizeof b, "%02d%02d%02d", year % 10000, month % 100, day % 100);
  return std::atoi(b);
}

std::string QLIPCPlayBackManager::rangeText(int year, int month, int day) {
  char b[64];
  std::snprintf(b, sizeof b, "%04d%02d%02d000000%04d%02d%02d000000", year % 10000, month % 100, day % 100, year % 10000,
                month % 100, day % 100);
  return b;
}

// ---------------------------------------------------------------------------------------------------------------
// Queries.

void QLIPCPlayBackManager::remotePlayBackQueryDate(const NSDate& date, int channel) {
  remotePlayBackQueryMonth(static_cast<int>(HVCalendarView::year(date)), static_cast<int>(HVCalendarView::month(date)),
                           static_cast<int>(HVCalendarView::day(date)), channel);
}

void QLIPCPlayBackManager::remotePlayBackQueryMonth(int year, int month, int day, int channel) {
  auto dev = IPCPlaybackDevice::shared();
  dev->setCatPlaybackRole(shared_from_this());
  const int key = dayKey(year, month, day);
  global([dev, channel, key] { dev->catPlayback(channel, 1073, key); });
}

void QLIPCPlayBackManager::remotePlayBackQueryFiles(const NSDate& date, int channel) {
  remotePlayBackQueryDay(static_cast<int>(HVCalendarView::year(date)), static_cast<int>(HVCalendarView::month(date)),
                         static_cast<int>(HVCalendarView::day(date)), channel);
}

void QLIPCPlayBackManager::remotePlayBackQueryDay(int year, int month, int day, int channel) {
  setDay(year, month, day);
  auto dev = IPCPlaybackDevice::shared();
  if (CatStreamDownload) {
    dev->setCatPlaybackRole(shared_from_this());
    const int code = isAccuratePlayback ? 1072 : 1031;
    const int key = dayKey(year, month, day);
    global([dev, channel, code, key] { dev->catPlayback(channel, code, key); });
    return;
  }
  // The classic search goes out as a zero-filled 29-byte buffer: the range and its terminating zero.
  std::string buffer = rangeText(year, month, day);
  buffer.resize(29, '\0');
  dev->setRemotePlaybackRole(shared_from_this());
  global([dev, channel, buffer] { dev->recordSearch(channel, 16, buffer, 1); });
}

// ---------------------------------------------------------------------------------------------------------------
// Replies.

void QLIPCPlayBackManager::remoteplaybackSearchFileListInfoCallBack(const Json::Value& records) {
  takeFileList(records, [this](const std::shared_ptr<IPCStorageItem>& item, const std::string& today) {
    item->thumbnailPath = ipcpaths::thumbFolder(item->compactDate()) + item->catResType + item->compactTime() + ".jpg";
    if (item->catResType == "V") {
      item->resLocalPath = ipcpaths::downloadFolder("PELLIX_Download_Photos", today) + item->compactDate() +
                           item->compactTime() + ".mp4";
      videos_.push_back(item);
    } else {
      item->resLocalPath =
          ipcpaths::downloadFolder("PELLIX_Download", today) + item->compactDate() + item->compactTime() + ".jpg";
      photos_.push_back(item);
    }
  });
}

void QLIPCPlayBackManager::remoteCatplaybackSearchFileListInfoCallBack(const Json::Value& list, int type, int result) {
  if (result != 1) return;
  Json::Value raw;
  IPCItems videos;
  {
    std::lock_guard<std::mutex> l(lock_);
    if (type != 0)
      videos_.clear();
    else
      photos_.clear();
    if (isAccuratePlayback) {
      raw = list.isArray() ? list : Json::Value(Json::arrayValue);
    } else {
      if (list.isArray()) originalArray_ = list;
      const std::string today = ipcpaths::todayFolderName();
      for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i) {
        if (!list[i].isString()) continue;
        auto item = IPCStorageItem::initWithString(safe::text(list[i]).value_or(""));
        if (!item) continue;  // too short or not of the entry's form
        item->originalIndex = static_cast<int64_t>(i);
        item->resetIPCStreamDownloadPath(year_, month_, day_);
        item->thumbnailPath =
            ipcpaths::tempThumbFolder(item->compactDate()) + item->catResType + item->compactTime() + ".jpg";
        item->resLocalPath = ipcpaths::downloadFolder("PELLIX_Download_Photos", today) + item->catResType +
                             item->compactDate() + item->compactTime();
        if (item->catResType != "V") continue;
        item->resLocalPath += ".mp4";
        videos_.push_back(item);
      }
    }
    videos = videos_;
  }
  if (auto d = delegate()) d->getVideos(raw, videos);
}

// ---------------------------------------------------------------------------------------------------------------
// Downloads.

void QLIPCPlayBackManager::downloadFiles(const std::string& remotePath, const std::string& savePath, long operation,
                                         int channel) {
  download(remotePath, savePath, operation, channel, false);
}

void QLIPCPlayBackManager::downloadPhotosResWithItem(const std::string& remotePath, const std::string& savePath,
                                                     int channel) {
  download(remotePath, savePath, 2, channel, true);
}

void QLIPCPlayBackManager::download(const std::string& remotePath, const std::string& savePath, long operation,
                                    int channel, bool resource) {
  if (!claimDownload(operation, savePath)) return;
  auto dev = IPCPlaybackDevice::shared();
  // The reports of this download come to the manager, which saves the finished file into the album.
  dev->setDownloadRole(shared_from_this());
  if (CatStreamDownload) {
    global([dev, channel, remotePath, savePath] { dev->catDownload(channel, remotePath, savePath); });
    return;
  }
  isDownloading = true;
  if (resource)
    dev->clearRemotePlaybackRole();
  else
    dev->setRemotePlaybackRole(shared_from_this());
  global([dev, channel, remotePath, savePath] { dev->classicDownload(channel, remotePath, savePath); });
}

void QLIPCPlayBackManager::crashDownloadWithChannel(int channel) {
  auto dev = IPCPlaybackDevice::shared();
  auto me = shared_from_this();
  global([dev, channel, me] {
    dev->remoteCommand(channel, 36);
    dev->setRemotePlaybackRole(me);
    dev->closeDownloadHandle(36);
  });
}

void QLIPCPlayBackManager::remoteDownLoadCallBack(int status, const std::string&) {
  const long op = operation();
  auto d = delegate();
  switch (status) {
    case 34:
      isDownloading = false;
      if (d) d->saveImage2Local(op);
      return;
    case 35:
    case 118:
      isDownloading = false;
      if (d) d->error(status, op);
      return;
    case 36:
      isDownloading = false;
      if (d) d->stopLoadingCallback(op);
      return;
    default:
      return;
  }
}

void QLIPCPlayBackManager::remoteDownLoadCallBackStatus(int status, int size, int fileSize, bool) {
  downloadReport(status, size, fileSize, [this] {
    const std::string path = downloadPath();
    if (endsWith(path, ".jpg"))
      saveLocalPhotos(path, "PELLIX_Download_Photos");
    else
      saveLocalVideos(path, "PELLIX_Download");
  });
}

// ---------------------------------------------------------------------------------------------------------------
// Album and cache.

void QLIPCPlayBackManager::saveLocalVideos(const std::string& path, const std::string& album) {
  saveToAlbum(path, album, true);
}

void QLIPCPlayBackManager::saveLocalPhotos(const std::string& path, const std::string& album) {
  saveToAlbum(path, album, false);
}

// The photo library answers on the main queue, so the album object is made and used there.
void QLIPCPlayBackManager::saveToAlbum(const std::string& path, const std::string& album, bool video) {
  if (path.empty()) return;
  std::weak_ptr<QLIPCPlayBackManager> weak = shared_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, path, album, video] {
    auto me = weak.lock();
    if (!me) return;
    if (!me->album_) {
      me->album_ = std::make_shared<QLKConstansALAssetsMathHelper>();
      me->album_->setAseeetDelegate(std::weak_ptr<QLKConstansALAssetsDelegate>(me));
    }
    me->album_->checkAlbumNameIsExist(album);
    auto failure = [](const std::string& error) {
      dispatch_async(dispatch_get_main_queue(), [error] {
        ProgressHUD::dismiss();
        const bool denied = error.find("-3311") != std::string::npos || error.find("denied") != std::string::npos;
        QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(
            NSLocalizedString(denied ? "Operation_video_unable" : "Operation_video_error"));
      });
    };
    if (video)
      me->album_->saveVideoToAlbumPhoto(path, album, failure);
    else if (auto image = UIImage::imageWithContentsOfFile(path))
      me->album_->saveImageToAlbumPhoto(image, album, failure);
  });
}

void QLIPCPlayBackManager::cleanCache() {
  auto& u = QLKSystemUtility::shareSystemUtilityInstance();
  u.removeAdvertiseDoc("catThumb");
  u.removeAdvertiseDoc("catCache");
}
