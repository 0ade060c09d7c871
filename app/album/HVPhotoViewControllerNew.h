// The album page of one kind (1: my files, snapshots and recordings; 2: my downloads): a white top bar with
// back, the pictures and videos titles over a sliding indicator, and manage; below, two tables side by side
// in a paging scroll view, one section per day (newest first) of square tiles, three to a row. A picture
// opens the photo browser over the page, a video the album video player page. Edit mode marks tiles and
// deletes their files.
//
// Threads: main thread; a load started by an appearance reads the folders on a global queue.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/album/QLKPhotoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/video/HVPhotoOperationHelper.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/table_view.h"

// One album: day folder -> file names, and the records day by day.
struct AlbumEntry {
  HVPhotoOperationHelper::Listing sourceDict;
  std::vector<std::shared_ptr<QLKPhotoModel>> mArrayDatas;
};
// Pictures then videos; shared with the opener, refilled in place.
using AlbumListPair = std::vector<AlbumEntry>;

class HVPhotoViewControllerNew : public BaseViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  static std::shared_ptr<HVPhotoViewControllerNew> initWithType(int type);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // The album entry of a folder: kind 0 pictures (each read), any other videos (".mp4" only, covers made).
  static AlbumEntry getSorceDataFromLocal(const std::string& album, int kind);
  static std::vector<std::string> sortPhotoForDayArr(const std::vector<std::string>& days);
  // The centre square of a picture of that size.
  static CGRect getImageRect(CGSize size);
  static std::shared_ptr<UIImage> getCropImage(const std::shared_ptr<UIImage>& image, CGRect rect);

  void getSorceData(bool onMainThread = false);
  void setData();
  long getInPhotosByIndexValue(long section, int tableviewType) const;

  void picLabelClick();
  void videoLabelClick();
  void clickPic(const std::shared_ptr<UIButton>& tile);
  void picSelect(const std::shared_ptr<UIButton>& mark);
  void back(const std::shared_ptr<UIButton>& button);
  void managerClick(const std::shared_ptr<UIButton>& button);
  void deleteBtnClick();

  void scrollViewDidScroll(UIScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;
  long numberOfSectionsInTableView(UITableView& tableView) override;
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

  long typeTitle = 1;
  std::vector<std::string> sourceArrPic, sourceArrVideo;
  HVPhotoOperationHelper::Listing sourceDictPic, sourceDictVideo;
  std::vector<std::shared_ptr<QLKPhotoModel>> mArrayPicDatas, mArrayVideoDatas;
  std::string typeName;
  int managerType = 1;
  bool managerPhotos = false;
  std::vector<std::shared_ptr<QLKPhotoModel>> delPicArr;
  std::shared_ptr<UIView> navbarView;
  std::shared_ptr<UIImageView> orderImageView;
  std::shared_ptr<UILabel> picLabel, videoLabel;
  std::shared_ptr<UIView> noPicDataView, noVideoDataView;
  std::shared_ptr<UIButton> deleteBtn;
  std::shared_ptr<AlbumListPair> sourceArr;
  std::shared_ptr<UIScrollView> backScrollView;
  std::shared_ptr<UITableView> tableViewPic, tableViewVideo;
  std::shared_ptr<UIButton> backBtn, managerBtn;
  std::shared_ptr<UIView> deleteView;

  std::string picturesAlbum() const;
  std::string videosAlbum() const;
  double barHeight() const;

 private:
  std::shared_ptr<HVPhotoViewControllerNew> me();
  void createNavbar();
  void creatView();
  void setHeadView();
  void creatDeleteView();
  void creatNoDataView();
  void takeOver(AlbumEntry pictures, AlbumEntry videos);
  void normalFrames();
  void editFrames();
  void leaveEditMode();
  void clearSelection();
  void updateDeleteButton();
  void reloadTables();
  void chooseTab(int type);
  void playMovie(const std::shared_ptr<QLKPhotoModel>& record);
  std::vector<std::shared_ptr<QLKPhotoModel>>& currentRecords();
  bool isPicTable(const UITableView& t) const { return &t == tableViewPic.get(); }
  uint64_t loadGeneration_ = 0;
};
