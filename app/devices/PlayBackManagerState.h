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
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

  std::mutex lock_;
  std::weak_ptr<Delegate> delegate_;                  // guarded by lock_
  std::weak_ptr<DownloadDelegate> downloadDelegate_;  // guarded by lock_
  Items photos_, videos_;                             // guarded by lock_
  Json::Value originalArray_;                         // guarded by lock_
  int year_ = 0, month_ = 0, day_ = 0;                // guarded by lock_
  std::string downloadPath_;                          // guarded by lock_
  long operation_ = 0;                                // guarded by lock_
};
