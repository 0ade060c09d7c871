// What the two storage managers (the camera playback page's QLIPCPlayBackManager and the cat-eye and classic
// QLPlayBackManager) keep alike: their weak delegates, the day's photo and video lists, the last day asked for, the
// running download's path and operation, the download flags, and the one-download-at-a-time gate. `Item` is the
// manager's record item, `Delegate` and `DownloadDelegate` its two delegate roles.
//
// Threads: every member but the atomics is guarded by `lock_`; the accessors take it and hand out copies, and no
// delegate is called under it.
#pragma once

#include <json/json.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/devices/IPCPlaybackPaths.h"
#include "app/devices/IPCStorageItem.h"

template <class Item, class Delegate, class DownloadDelegate>
class PlayBackManagerState {
 public:
  using Items = std::vector<std::shared_ptr<Item>>;

  // Set by the caller before each query; kept until the next caller sets them.
  void setDelegate(const std::shared_ptr<Delegate>& d) {
    std::lock_guard<std::mutex> l(lock_);
    delegate_ = d;
  }
  void setDownloadDelegate(const std::shared_ptr<DownloadDelegate>& d) {
    std::lock_guard<std::mutex> l(lock_);
    downloadDelegate_ = d;
  }
  std::atomic<bool> CatStreamDownload{false};
  std::atomic<bool> isDownloading{false};
  std::atomic<int> selectLocalChannel{1};
  void reset() { isDownloading = false; }

  Items photosArray() {
    std::lock_guard<std::mutex> l(lock_);
    return photos_;
  }
  Items videosArray() {
    std::lock_guard<std::mutex> l(lock_);
    return videos_;
  }
  // The running (or last) download's local path and operation.
  std::string downloadPath() {
    std::lock_guard<std::mutex> l(lock_);
    return downloadPath_;
  }
  long operation() {
    std::lock_guard<std::mutex> l(lock_);
    return operation_;
  }

 protected:
  std::shared_ptr<Delegate> delegate() {
    std::lock_guard<std::mutex> l(lock_);
    return delegate_.lock();
  }
  std::shared_ptr<DownloadDelegate> downloadDelegate() {
    std::lock_guard<std::mutex> l(lock_);
    return downloadDelegate_.lock();
  }
  void setDay(int year, int month, int day) {
    std::lock_guard<std::mutex> l(lock_);
    year_ = year;
    month_ = month;
    day_ = day;
  }
  // Takes the download of `savePath` as `operation`, or, while one runs, tells the delegate that the manager is busy
  // and answers false.
  bool claimDownload(long operation, const std::string& savePath) {
    std::shared_ptr<Delegate> busy;
    {
      std::lock_guard<std::mutex> l(lock_);
      if (!isDownloading) {
        operation_ = operation;
        downloadPath_ = savePath;
        return true;
      }
      busy = delegate_.lock();
    }
    if (busy) busy->threadBusy();
    return false;
  }

  // A day's file list from the classic search: both lists are made again from `records`, keeping the items whose
  // time is well-formed (nothing else of them may reach a file name), each given its place in the search and its
  // download path and then handed to `place` (under lock_, with today's folder name) to go into its list. The
  // delegate then gets both lists, outside the lock.
  template <class Place>
  void takeFileList(const Json::Value& records, Place place) {
    Items photos, videos;
    {
      std::lock_guard<std::mutex> l(lock_);
      photos_.clear();
      videos_.clear();
      if (records.isArray() && !records.empty()) {
        originalArray_ = records;
        const std::string today = ipcpaths::todayFolderName();
        for (Json::ArrayIndex i = 0; i < records.size(); ++i) {
          auto item = Item::initWithDictionary(records[i]);
          if (!item || !IPCStorageItem::isTimeText(item->time)) continue;
          item->originalIndex = static_cast<int64_t>(i);
          item->resetDownloadPath(year_, month_, day_);
          place(item, today);
        }
      }
      photos = photos_;
      videos = videos_;
    }
    if (auto d = delegate()) d->getPhotos(photos, videos);
  }
  // A download's report: 33, a chunk came (the download runs); 34, it is over (`finished` runs first); 35, 36 and
  // 118, it failed (the next one may start, and the delegate hears of it).
  void downloadReport(int status, int size, int fileSize, const std::function<void()>& finished = nullptr) {
    switch (status) {
      case 33:
        isDownloading = true;
        if (auto dd = downloadDelegate()) dd->downloadProgress(size, fileSize);
        return;
      case 34:
        isDownloading = false;
        if (finished) finished();
        if (auto dd = downloadDelegate()) dd->downloadOver(true);
        return;
      case 35:
      case 36:
      case 118:
        isDownloading = false;
        if (auto d = delegate()) d->error(status, 2);
        return;
      default:
        return;
    }
  }

  std::mutex lock_;
  std::weak_ptr<Delegate> delegate_;                  // guarded by lock_
  std::weak_ptr<DownloadDelegate> downloadDelegate_;  // guarded by lock_
  Items photos_, videos_;                             // guarded by lock_
  Json::Value originalArray_;                         // guarded by lock_
  int year_ = 0, month_ = 0, day_ = 0;                // guarded by lock_
  std::string downloadPath_;                          // guarded by lock_
  long operation_ = 0;                                // guarded by lock_
};
