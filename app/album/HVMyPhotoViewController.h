// The album's first page: my files (snapshots and recordings) and my downloads, each a large button with its
// title and a line counting its pictures and videos, read from the album folders on every appearance. A button
// opens the album page of that kind with the page's list pair. A one-time tip about saving can show first.
//
// Threads: main thread; the folders are read on a global queue.
#pragma once

#include <memory>

#include "app/album/HVPhotoViewControllerNew.h"
#include "app/uikit/QLAlertView.h"

class HVMyPhotoViewController : public BaseViewController, public QLAlertViewDelegate {
 public:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void getSorceData();
  void albumBtnClick(const std::shared_ptr<UIButton>& button);
  void backAction();
  void showSaveTip();
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  std::shared_ptr<AlbumListPair> fileList = std::make_shared<AlbumListPair>();
  std::shared_ptr<AlbumListPair> downloadList = std::make_shared<AlbumListPair>();
  std::shared_ptr<UILabel> filelableInfo, downloadlableInfo;
  int filePicNum = 0, fileVideoNum = 0, downloadPicNum = 0, downloadVideoNum = 0;
  std::shared_ptr<QLAlertView> saveTip;

 private:
  std::shared_ptr<HVMyPhotoViewController> me();
  void setNavigationBar();
  void creatUI();
  void showCounts();
};
