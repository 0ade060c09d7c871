/*
 * Shows the local pictures and videos of one pair of albums as two side-by-side tables, with a
 * section per day and three tiles a row, and lets the user open, select and delete them. A load
 * lists the files, builds a flat list of records per kind and ends in takeOver, which fills the
 * members and reloads the tables. Tile and mark tags are indices into those flat lists, so names
 * and records must keep the same day order. managerType tells the tab in use, managerPhotos
 * whether edit mode is on, and delPicArr holds the chosen records.
 */
#include "app/album/HVPhotoViewControllerNew.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/album/AlbumUi.h"
#include "app/album/KavriPhotoBrowser.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKCreatImage.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/font.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/window.h"

namespace {

std::shared_ptr<UIColor> teal() { return album::rgb(33, 201, 184); }
std::shared_ptr<UIColor> dark() { return album::rgb(50, 54, 58); }
std::shared_ptr<UIColor> grey() { return album::rgb(80, 84, 88); }

// Takes the listing's days in the order sortPhotoForDayArr gives. Both the loader and setData go
// through here, so the flat record list and the table sections follow the same sequence of days.
std::vector<std::string> dayKeys(const HVPhotoOperationHelper::Listing& listing) {
  std::vector<std::string> days;
  for (const auto& [day, names] : listing) days.push_back(day);
  return HVPhotoOperationHelper::sortPhotoForDayArr(days);
}

// The size test keeps the subtraction from wrapping on names shorter than four characters. The
// comparison is case-sensitive, so "a.MP4" does not count.
bool endsWithMp4(const std::string& name) { return name.size() >= 4 && name.compare(name.size() - 4, 4, ".mp4") == 0; }

}  // namespace

std::shared_ptr<HVPhotoViewControllerNew> HVPhotoViewControllerNew::initWithType(int type) {
  auto vc = std::make_shared<HVPhotoViewControllerNew>();
  vc->typeTitle = type;
  // Starts empty; setData does nothing until takeOver has put both entries in.
  vc->sourceArr = std::make_shared<AlbumListPair>();
  return vc;
}

std::shared_ptr<HVPhotoViewControllerNew> HVPhotoViewControllerNew::me() {
  // Works only while a shared_ptr owns the page, so it must not be called from a constructor;
  // shared_from_this would throw there.
  return std::static_pointer_cast<HVPhotoViewControllerNew>(shared_from_this());
}

std::string HVPhotoViewControllerNew::picturesAlbum() const {
  // Type 1 shows the capture and video albums, and every other type shows the two download albums.
  // Loading, cell building and deletion all take their folder names from this pair of methods, so
  // they stay on the same folders.
  return typeTitle == 1 ? HVPhotoOperationHelper::kCapture : HVPhotoOperationHelper::kDownload;
}
std::string HVPhotoViewControllerNew::videosAlbum() const {
  return typeTitle == 1 ? HVPhotoOperationHelper::kVideo : HVPhotoOperationHelper::kDownloadPhotos;
}
// The title row starts at 44 or 20 and is 44 high, so it ends at 88 or 64 and leaves 5 points
// under it in either case.
double HVPhotoViewControllerNew::barHeight() const { return album::tallScreen() ? 93 : 69; }

// ---- loading --------------------------------------------------------------------------------------------------

std::vector<std::string> HVPhotoViewControllerNew::sortPhotoForDayArr(const std::vector<std::string>& days) {
  return HVPhotoOperationHelper::sortPhotoForDayArr(days);
}

// Runs on a background queue as well as on the main thread, so it works on its arguments and a
// local entry and touches no member of the page. Kind 0 builds picture records, and any other kind
// builds video records from the .mp4 files.
AlbumEntry HVPhotoViewControllerNew::getSorceDataFromLocal(const std::string& albumName, int kind) {
  AlbumEntry entry;
  entry.sourceDict = HVPhotoOperationHelper::getAllFileNames(albumName);
  for (const auto& day : dayKeys(entry.sourceDict)) {
    // A reference into the entry's own listing: narrowing the names further down changes what the
    // tables will count.
    auto& names = entry.sourceDict[day];
    if (kind == 0) {
      for (const auto& name : names) {
        auto r = std::make_shared<QLKPhotoModel>();
        r->localPath = HVPhotoOperationHelper::getPicLocalPath(name, albumName, day);
        if (r->localPath.empty()) continue;
        r->image = UIImage::imageWithContentsOfFile(r->localPath);
        entry.mArrayDatas.push_back(r);
      }
      continue;
    }
    std::vector<std::string> kept;
    for (const auto& name : names)
      if (endsWithMp4(name)) kept.push_back(name);
    // Once a day has any .mp4 file, its names shrink to those files, because the sections count
    // names while the tags point at records. A day with a.mp4, a.jpg and b.mp4 keeps two names,
    // gets two records and shows two tiles.
    if (!kept.empty()) names = kept;
    for (const auto& name : kept) {
      auto r = std::make_shared<QLKPhotoModel>();
      r->localPath = HVPhotoOperationHelper::getPicLocalPath(name, albumName, day);
      if (r->localPath.empty()) continue;
      r->videoUrl = r->localPath;
      // ImgSmall holds the path of a cover image, not the image itself; the cell loads it from
      // there, and deletion removes that file too.
      r->ImgSmall = HVPhotoOperationHelper::getVideoImageFromPath(r->localPath);
      entry.mArrayDatas.push_back(r);
    }
  }
  return entry;
}

// With true it lists the files at once and returns with the tables already reloaded, as deletion
// needs. With false it lists them in the background and comes back to the main queue to take the
// result over. Call it on the main thread in both cases, since it changes loadGeneration_ and
// makes a weak pointer to the page.
void HVPhotoViewControllerNew::getSorceData(bool onMainThread) {
  const std::string pics = picturesAlbum(), videos = videosAlbum();
  // Each load gets the next number. If the page appears with load 1 and a delete starts load 2
  // before load 1 has finished, load 1 finds the number 2 on its return and is dropped.
  const uint64_t generation = ++loadGeneration_;
  std::weak_ptr<HVPhotoViewControllerNew> weak = me();
  if (onMainThread) {
    ProgressHUD::show("");
    takeOver(getSorceDataFromLocal(pics, 0), getSorceDataFromLocal(videos, 1));
    ProgressHUD::dismiss();
    return;
  }
  // Queued before the background work starts, so on the serial main queue it runs ahead of the
  // dismiss that ends the load.
  dispatch_async(dispatch_get_main_queue(), [] { ProgressHUD::show(""); });
  // The album names are copied and the page is held weakly, so a slow listing neither reads the
  // page from another thread nor keeps it alive after it has been left.
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, pics, videos, generation] {
    auto p = std::make_shared<AlbumEntry>(getSorceDataFromLocal(pics, 0));
    auto v = std::make_shared<AlbumEntry>(getSorceDataFromLocal(videos, 1));
    dispatch_async(dispatch_get_main_queue(), [weak, p, v, generation] {
      // Comes before the checks below, so that the progress display is closed even when the page
      // is gone or the result is outdated.
      ProgressHUD::dismiss();
      auto s = weak.lock();
      // A later load (a delete) already took over; this older listing must not bring deleted files back.
      if (!s || generation != s->loadGeneration_) return;
      s->takeOver(std::move(*p), std::move(*v));
    });
  });
}

// Puts pictures at index 0 and videos at index 1, the places setData reads. It needs viewDidLoad
// to have run, because reloadTables uses both tables without a null test.
void HVPhotoViewControllerNew::takeOver(AlbumEntry pictures, AlbumEntry videos) {
  if (!sourceArr) sourceArr = std::make_shared<AlbumListPair>();
  sourceArr->clear();
  sourceArr->push_back(std::move(pictures));
  sourceArr->push_back(std::move(videos));
  // A reload makes new records: nothing chosen before stays chosen.
  clearSelection();
  // Has to come before the reload, as the tables read their sections, rows and records from the
  // members filled here.
  setData();
  reloadTables();
}

void HVPhotoViewControllerNew::setData() {
  if (!sourceArr || sourceArr->size() < 2) return;
  sourceDictPic = (*sourceArr)[0].sourceDict;
  sourceArrPic = dayKeys(sourceDictPic);
  mArrayPicDatas = (*sourceArr)[0].mArrayDatas;
  sourceDictVideo = (*sourceArr)[1].sourceDict;
  sourceArrVideo = dayKeys(sourceDictVideo);
  mArrayVideoDatas = (*sourceArr)[1].mArrayDatas;
  // When the tab in use has nothing left, for example after its last file was deleted, edit mode
  // ends, since there is nothing to select. The tables are not reloaded here; takeOver does that
  // right after.
  if ((managerType == 1 && mArrayPicDatas.empty()) || (managerType == 2 && mArrayVideoDatas.empty())) leaveEditMode();
  if (noPicDataView) noPicDataView->setHidden(!mArrayPicDatas.empty());
  if (noVideoDataView) noVideoDataView->setHidden(!mArrayVideoDatas.empty());
}

// Gives the flat index of a section's first tile by adding up the names of all earlier days. With
// days of 4, 2 and 5 names, section 2 starts at 6. Type 1 means the picture table, and any other
// value the video table.
long HVPhotoViewControllerNew::getInPhotosByIndexValue(long section, int tableviewType) const {
  const auto& days = tableviewType == 1 ? sourceArrPic : sourceArrVideo;
  const auto& dict = tableviewType == 1 ? sourceDictPic : sourceDictVideo;
  long n = 0;
  for (long i = 0; i < section && i < static_cast<long>(days.size()); ++i) {
    auto it = dict.find(days[i]);
    if (it != dict.end()) n += static_cast<long>(it->second.size());
  }
  return n;
}

// ---- view -----------------------------------------------------------------------------------------------------

void HVPhotoViewControllerNew::viewDidLoad() {
  BaseViewController::viewDidLoad();
  managerType = 1;
  managerPhotos = false;
  view()->setBackgroundColor(UIColor::whiteColor());
  view()->setAccessibilityIdentifier("HVPhotoViewControllerNew");
  delPicArr.clear();
  // The order of these four matters: creatView brings the bar made here to the front, the delete
  // bar must lie above the scroll view, and the empty-list views are added to the tables creatView
  // makes.
  createNavbar();
  creatView();
  creatDeleteView();
  creatNoDataView();
}

void HVPhotoViewControllerNew::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  // Back on top from the video player, which leaves turned: its own turn to portrait is refused while the
  // window still allows it landscape alone, and the interface would follow this page only once the pop's
  // animation has run. The page takes the interface back to a way it shows in as it comes to the front.
  UIApplication::sharedApplication().fitInterfaceToScreenOnTop();
  // Runs each time the page appears, so files added or removed while another page was on top show
  // up. It also drops any selection, because the records are made anew.
  getSorceData(false);
  // The page draws its own bar, so the navigation controller's bar is hidden here; back() shows it
  // again before leaving.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void HVPhotoViewControllerNew::createNavbar() {
  // A second call would otherwise stack another bar and a second set of buttons on the first.
  if (navbarView) return;
  auto self = me();
  const double w = view()->bounds().size.width, N = barHeight(), S = album::shortSide();
  const bool tall = album::tallScreen();
  navbarView = std::make_shared<UIView>(CGRectMake(0, 0, w, N));
  navbarView->setBackgroundColor(UIColor::whiteColor());
  view()->addSubview(navbarView);
  view()->bringSubviewToFront(navbarView);
  backBtn = std::make_shared<UIButton>(CGRectMake(15, N - 42, 30, 30));
  backBtn->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  backBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  backBtn->setTitleColor(grey(), UIControlStateNormal);
  backBtn->setTitleColor(grey(), UIControlStateSelected);
  backBtn->setAccessibilityIdentifier("back:");
  backBtn->addTarget(self, &HVPhotoViewControllerNew::back, UIControlEventTouchUpInside);
  navbarView->addSubview(backBtn);
  auto title = [&](const char* key, const std::shared_ptr<UIColor>& colour,
                   void (HVPhotoViewControllerNew::*action)()) {
    auto l = std::make_shared<UILabel>(CGRectMake(0, tall ? 44 : 20, w, 44));
    l->setText(album::L(key));
    l->setTextAlignment(NSTextAlignmentCenter);
    l->setTextColor(colour);
    l->setBackgroundColor(UIColor::clearColor());
    // A UILabel ignores touches by default, so without this the tap recognizer would never fire.
    l->setUserInteractionEnabled(true);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(self, action);
    l->addGestureRecognizer(tap);
    // Shrinks the label to its text. The centring below needs these real widths, and taps then
    // count only on the words.
    l->sizeToFit();
    navbarView->addSubview(l);
    return l;
  };
  picLabel = title("catLocal_pic", teal(), &HVPhotoViewControllerNew::picLabelClick);
  videoLabel = title("catLocal_video", dark(), &HVPhotoViewControllerNew::videoLabelClick);
  const double gap = S * 96 / 720;
  const CGRect pf = picLabel->frame(), vf = videoLabel->frame();
  // Centres the two titles and the gap as one block. With w and S at 360 and titles 50 and 40
  // wide, the gap is 48 and the left edge (360 - 138) / 2 = 111, so the second title starts at
  // 209.
  const double left = (w - (pf.size.width + vf.size.width + gap)) / 2;
  const double top = (44 - pf.size.height) / 2 + (tall ? 44 : 20);
  picLabel->setFrame(CGRectMake(left, top, pf.size.width, pf.size.height));
  videoLabel->setFrame(CGRectMake(left + pf.size.width + gap, top, vf.size.width, vf.size.height));
  orderImageView = std::make_shared<UIImageView>(UIImage::imageNamed("icon-tab-pic"));
  orderImageView->sizeToFit();
  orderImageView->setCenter(CGPointMake(picLabel->center().x, CGRectGetMaxY(picLabel->frame()) + 10));
  navbarView->addSubview(orderImageView);
  managerBtn = std::make_shared<UIButton>(CGRectMake(w - 35, N - 38, 21.5, 21));
  managerBtn->setBackgroundImage(UIImage::imageNamed("pushMsg_control_Icon"), UIControlStateNormal);
  managerBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  managerBtn->setTitleColor(grey(), UIControlStateSelected);
  managerBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  managerBtn->setAccessibilityIdentifier("managerClick:");
  managerBtn->addTarget(self, &HVPhotoViewControllerNew::managerClick, UIControlEventTouchUpInside);
  navbarView->addSubview(managerBtn);
}

void HVPhotoViewControllerNew::creatView() {
  auto self = me();
  const CGRect b = view()->bounds();
  const double w = b.size.width, h = b.size.height, N = barHeight();
  backScrollView = std::make_shared<UIScrollView>(CGRectMake(0, N, w, h - N));
  backScrollView->pagingEnabled = true;
  backScrollView->bounces = false;
  backScrollView->directionalLockEnabled = true;
  backScrollView->showsHorizontalScrollIndicator = true;
  backScrollView->showsVerticalScrollIndicator = false;
  backScrollView->delegate =
      std::static_pointer_cast<UIScrollViewDelegate>(std::static_pointer_cast<UITableViewDelegate>(self));
  // Two pages wide, one for each table. The height of 100 is less than the frame's, so this view
  // scrolls sideways only and the tables do the vertical scrolling.
  backScrollView->setContentSize(CGSizeMake(2 * w, 100));
  view()->addSubview(backScrollView);
  auto table = [&](double x) {
    auto t = std::make_shared<UITableView>(CGRectMake(x, 0, w, h - N), UITableViewStylePlain);
    t->separatorStyle = 0;
    t->dataSource = std::static_pointer_cast<UITableViewDataSource>(self);
    t->delegate = std::static_pointer_cast<UITableViewDelegate>(self);
    backScrollView->addSubview(t);
    return t;
  };
  tableViewPic = table(0);
  // The video table starts one full width to the right, so an offset of 0 shows pictures and an
  // offset of w shows videos.
  tableViewVideo = table(w);
  setHeadView();
  // The scroll view was added after the bar and would otherwise lie above it.
  view()->bringSubviewToFront(navbarView);
}

void HVPhotoViewControllerNew::setHeadView() {
  const double w = view()->bounds().size.width;
  for (auto& t : {tableViewPic, tableViewVideo}) {
    // Each table gets its own blank strip, as a view can have only one parent.
    auto head = std::make_shared<UIView>(CGRectMake(0, 0, w, 20));
    head->setBackgroundColor(UIColor::whiteColor());
    t->setTableHeaderView(head);
  }
}

void HVPhotoViewControllerNew::creatDeleteView() {
  const CGRect b = view()->bounds();
  const double w = b.size.width, h = b.size.height;
  // The bar is 84 high on tall screens, but the button keeps 49 and sits at the top, leaving 35
  // empty points under it. editFrames shortens the tables by the same two heights, so change them
  // together.
  const double bar = album::tallScreen() ? 84 : 49;
  deleteView = std::make_shared<UIView>(CGRectMake(0, h - bar, w, bar));
  deleteView->setBackgroundColor(UIColor::whiteColor());
  deleteBtn = std::make_shared<UIButton>(CGRectMake(0, 0, w, 49));
  deleteBtn->setTitle(album::L("delete"), UIControlStateNormal);
  deleteBtn->titleLabel()->setFont(UIFont::systemFontOfSize(16));
  deleteBtn->setTitleColor(album::rgb(255, 95, 95), UIControlStateNormal);
  deleteBtn->setTitleColor(album::rgb(255, 95, 95, 0.6), UIControlStateHighlighted);
  deleteBtn->setAccessibilityIdentifier("deleteBtnClick:");
  deleteBtn->addTarget(me(), &HVPhotoViewControllerNew::deleteBtnClick, UIControlEventTouchUpInside);
  deleteView->addSubview(deleteBtn);
  auto line = std::make_shared<UIImageView>(CGRectMake(0, 0, w, 0.5));
  line->setImage(QLKCreatImage::creatImageFromColors({album::rgb(236, 238, 240), album::rgb(236, 238, 240)}, 1,
                                                     CGRectMake(0, 0, w, 0.5)));
  deleteView->addSubview(line);
  // Stays hidden until managerClick turns edit mode on.
  deleteView->setHidden(true);
  view()->addSubview(deleteView);
}

void HVPhotoViewControllerNew::creatNoDataView() {
  const double w = view()->bounds().size.width, S = album::shortSide();
  auto make = [&](bool pictures) {
    auto v = std::make_shared<UIView>(CGRectMake(0, S * 240 / 720, w, 400));
    v->setBackgroundColor(UIColor::whiteColor());
    auto icon = std::make_shared<UIImageView>(UIImage::imageNamed(pictures ? "pic-noPic" : "pic-noVideo"));
    icon->sizeToFit();
    const CGRect f = icon->frame();
    icon->setFrame(CGRectMake((w - f.size.width) / 2, 0, f.size.width, f.size.height));
    v->addSubview(icon);
    auto label = std::make_shared<UILabel>(CGRectMake(75, f.size.height + S * 60 / 720, w - 100, 150));
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setNumberOfLines(0);
    label->setTextColor(album::rgb(140, 144, 148));
    label->setFont(UIFont::systemFontOfSize(14));
    const bool files = typeTitle == 1;
    label->setText(album::L(pictures ? (files ? "catLocal_myFile_noPicTip" : "catLocal_myDownload_noPicTip")
                                     : (files ? "catLocal_myFile_noVideoTip" : "catLocal_myDownload_noVideoTip")));
    label->preferredMaxLayoutWidth = w - 100;
    // The label is measured first and then centred by its real width, so the x of 75 given above
    // is only provisional. A text 200 wide on a 360 wide page ends up at x = 80; y is kept.
    const CGSize fit = label->sizeThatFits(CGSizeMake(w - 100, 150));
    label->setFrame(CGRectMake((w - fit.width) / 2, label->frame().origin.y, fit.width, fit.height));
    v->addSubview(label);
    return v;
  };
  noPicDataView = make(true);
  noVideoDataView = make(false);
  // Each view belongs to its table, so it moves with that page when the user swipes. setData shows
  // or hides it after each load.
  tableViewPic->addSubview(noPicDataView);
  tableViewVideo->addSubview(noVideoDataView);
}

// ---- the grid -------------------------------------------------------------------------------------------------

long HVPhotoViewControllerNew::numberOfSectionsInTableView(UITableView& t) {
  return static_cast<long>((isPicTable(t) ? sourceArrPic : sourceArrVideo).size());
}

long HVPhotoViewControllerNew::tableViewNumberOfRowsInSection(UITableView& t, long section) {
  const auto& days = isPicTable(t) ? sourceArrPic : sourceArrVideo;
  const auto& dict = isPicTable(t) ? sourceDictPic : sourceDictVideo;
  if (section < 0 || section >= static_cast<long>(days.size())) return 0;
  auto it = dict.find(days[static_cast<size_t>(section)]);
  // Rounds up to whole rows of three: 3 names give 1 row, 4 give 2, and none gives 0.
  return it == dict.end() ? 0 : static_cast<long>((it->second.size() + 2) / 3);
}

double HVPhotoViewControllerNew::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  const double w = view()->frame().size.width, S = album::shortSide();
  // One tile's side plus 4 points, 2 above and 2 below the tile. With w and S at 360 that is (360
  // - 8 - 67 - 15) / 3 + 4 = 94 for tiles of 90. The cell works out the tile side from the same
  // fractions, so both must change together.
  return (w - 8 - S * 134 / 720 - S * 30 / 720) / 3 + 4;
}

void HVPhotoViewControllerNew::tableViewDidSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
  // Rows have no action of their own; the tile and mark buttons take the taps.
  t.deselectRowAtIndexPath(indexPath, true);
}

// Gives the centred square of an image, as wide as its shorter side: 1440 x 1080 gives x 180, y 0
// and a side of 1080. Fractions are rounded up to whole numbers, so 1081 x 1080 starts at x 1
// instead of 0.5.
CGRect HVPhotoViewControllerNew::getImageRect(CGSize size) {
  const double a = size.width, b = size.height;
  CGRect r = a > b   ? CGRectMake((a - b) / 2, 0, b, b)
             : a < b ? CGRectMake(0, (b - a) / 2, a, a)
                     : CGRectMake(0, 0, a, b);
  auto up = [](double v) { return static_cast<double>(std::ceil(static_cast<float>(v))); };
  return CGRectMake(up(r.origin.x), up(r.origin.y), up(r.size.width), up(r.size.height));
}

std::shared_ptr<UIImage> HVPhotoViewControllerNew::getCropImage(const std::shared_ptr<UIImage>& image, CGRect rect) {
  if (!image || rect.size.width <= 0 || rect.size.height <= 0) return nullptr;
  UIGraphicsBeginImageContextWithOptions(rect.size, false, 1);
  const CGSize s = image->size();
  // Drawing the whole image shifted left and up by the rectangle's origin leaves just the wanted
  // part inside the canvas. The scale of 1 set above makes the result as many pixels as the
  // rectangle has units.
  image->drawInRect(CGRectMake(-rect.origin.x, -rect.origin.y, s.width, s.height));
  auto out = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return out;
}

std::shared_ptr<UITableViewCell> HVPhotoViewControllerNew::tableViewCellForRowAtIndexPath(UITableView& t,
                                                                                          NSIndexPath indexPath) {
  auto cell = t.dequeueReusableCellWithIdentifier("Cell");
  if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "Cell");
  auto content = cell->contentView();
  // A reused cell still holds the date and tiles of its former row. The loop walks a copy of the
  // list, because removing a view changes the original.
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(content->subviews())) v->removeFromSuperview();
  content->setBackgroundColor(UIColor::whiteColor());
  cell->setBackgroundColor(UIColor::whiteColor());
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  const bool pics = isPicTable(t);
  typeName = pics ? picturesAlbum() : videosAlbum();
  const auto& days = pics ? sourceArrPic : sourceArrVideo;
  const auto& dict = pics ? sourceDictPic : sourceDictVideo;
  const auto& records = pics ? mArrayPicDatas : mArrayVideoDatas;
  if (indexPath.section >= static_cast<long>(days.size())) return cell;
  const std::string& day = days[static_cast<size_t>(indexPath.section)];
  auto it = dict.find(day);
  if (it == dict.end()) return cell;
  const double S = album::shortSide();
  const double L = S * 134 / 720, I = (S - 8 - L - S * 30 / 720) / 3;
  // Only a day's first row carries the date. An eight-digit key shows its first four digits, a dot
  // and the next two in small type, with the last two large above them. Shorter keys than six
  // characters get no date, since substr(4, 2) needs them.
  if (indexPath.row == 0 && day.size() >= 6) {
    auto ym = std::make_shared<UILabel>(CGRectZero);
    ym->setText(day.substr(0, 4) + "." + day.substr(4, 2));
    ym->setFont(UIFont::systemFontOfSize(11));
    ym->setTextColor(album::rgb(110, 114, 118));
    ym->sizeToFit();
    const CGRect f = ym->frame();
    ym->setFrame(CGRectMake((L - f.size.width) / 2, I / 2 - 10, f.size.width, f.size.height));
    content->addSubview(ym);
    auto dd = std::make_shared<UILabel>(CGRectMake(ym->frame().origin.x, I / 2 - 40, 100, 20));
    dd->setText(day.size() > 6 ? day.substr(6) : "");
    dd->setFont(UIFont::systemFontOfSize(24));
    dd->setTextColor(dark());
    content->addSubview(dd);
  }
  auto self = me();
  // The section's start in the flat list. If 6 names come before this section, the third tile of
  // row 1 has p = 5 and flat = 11, and 11 becomes the tag that clickPic and picSelect look up.
  const long base = getInPhotosByIndexValue(indexPath.section, pics ? 1 : 2);
  for (long k = 0; k < 3; ++k) {
    const long p = indexPath.row * 3 + k;
    // The last row of a day may have only one or two tiles.
    if (p >= static_cast<long>(it->second.size())) break;
    const long flat = base + p;
    // An index past the records gives a null record; the uses below test for it.
    std::shared_ptr<QLKPhotoModel> record =
        flat < static_cast<long>(records.size()) ? records[static_cast<size_t>(flat)] : nullptr;
    auto tile = std::make_shared<UIButton>(CGRectMake(L + double(k) * (I + 4), 2, I, I));
    tile->setBackgroundColor(UIColor::clearColor());
    tile->setTag(flat);
    tile->setAccessibilityIdentifier("tile-" + std::to_string(flat));
    tile->addTarget(self, &HVPhotoViewControllerNew::clickPic, UIControlEventTouchUpInside);
    std::shared_ptr<UIImage> picture;
    if (pics) {
      // The picture is found by the day and file name, not through the record, so it also shows
      // when the record is null.
      const std::string path =
          HVPhotoOperationHelper::getPicLocalPath(it->second[static_cast<size_t>(p)], typeName, day);
      auto full = path.empty() ? nullptr : UIImage::imageWithContentsOfFile(path);
      if (full) picture = getCropImage(full, getImageRect(full->size()));
    } else if (record && !record->ImgSmall.empty()) {
      auto cover = UIImage::imageWithContentsOfFile(record->ImgSmall);
      if (cover) picture = getCropImage(cover, getImageRect(cover->size()));
    } else {
      // Stands in for a video that has no record or no cover path.
      picture = UIImage::imageNamed("pic-local-video-local");
    }
    if (picture) tile->setBackgroundImage(picture, UIControlStateNormal);
    auto mark = std::make_shared<UIButton>(CGRectMake(I - 32, 10, 22, 22));
    mark->setImage(UIImage::imageNamed("chb-pic-n"), UIControlStateNormal);
    mark->setImage(UIImage::imageNamed("chb-pic-s"), UIControlStateSelected);
    mark->setTag(flat);
    mark->setAccessibilityIdentifier("mark-" + std::to_string(flat));
    mark->addTarget(self, &HVPhotoViewControllerNew::picSelect, UIControlEventTouchUpInside);
    // The choice is kept in the record and not in the button, because each reload builds new
    // marks.
    mark->setSelected(record && record->delSelectState);
    mark->setHidden(!managerPhotos);
    auto cover = std::make_shared<UIView>(CGRectMake(0, 0, I, I));
    cover->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.15));
    cover->setTag(1);
    // The shade lies over the whole tile and would otherwise catch the taps meant for it.
    cover->setUserInteractionEnabled(false);
    // In edit mode the unselected tiles are dimmed and the selected ones stay bright; outside edit
    // mode no tile is dimmed.
    cover->setHidden(mark->isSelected() || !managerPhotos);
    tile->addSubview(cover);
    // Added after the shade, so the mark stays bright and can be tapped.
    tile->addSubview(mark);
    if (!pics) {
      auto play = UIImage::imageNamed("play_1");
      auto icon = std::make_shared<UIImageView>(play);
      icon->sizeToFit();
      icon->setCenter(CGPointMake(I / 2, I * 488 / 1440));
      icon->setUserInteractionEnabled(false);
      tile->addSubview(icon);
    }
    content->addSubview(tile);
  }
  return cell;
}

// ---- tabs and paging ------------------------------------------------------------------------------------------

std::vector<std::shared_ptr<QLKPhotoModel>>& HVPhotoViewControllerNew::currentRecords() {
  // Returns the member itself and not a copy: deletion erases records through this reference.
  return managerType == 1 ? mArrayPicDatas : mArrayVideoDatas;
}

void HVPhotoViewControllerNew::normalFrames() {
  const CGRect b = view()->bounds();
  const double w = b.size.width, h = b.size.height, N = barHeight();
  tableViewPic->setFrame(CGRectMake(0, 0, w, h - N));
  tableViewVideo->setFrame(CGRectMake(w, 0, w, h - N));
}

void HVPhotoViewControllerNew::editFrames() {
  const CGRect b = view()->bounds();
  const double w = b.size.width, h = b.size.height, N = barHeight(), B = album::tallScreen() ? 84 : 49;
  // Ends the tables above the delete bar, so that their last row can be scrolled clear of it.
  tableViewPic->setFrame(CGRectMake(0, 0, w, h - N - B));
  tableViewVideo->setFrame(CGRectMake(w, 0, w, h - N - B));
}

void HVPhotoViewControllerNew::chooseTab(int type) {
  normalFrames();
  // delPicArr belongs to one tab at a time. A choice carried over to the other tab would count for
  // the delete button there without showing in that tab's list.
  if (managerType != type) clearSelection();
  managerType = type;
  picLabel->setTextColor(type == 1 ? teal() : dark());
  videoLabel->setTextColor(type == 1 ? dark() : teal());
  auto chosen = type == 1 ? picLabel : videoLabel;
  // The height is taken from the picture title for both tabs, so the indicator moves only
  // sideways.
  const CGPoint target = CGPointMake(chosen->center().x, CGRectGetMaxY(picLabel->frame()) + 10);
  auto indicator = orderImageView;
  UIView::animateWithDuration(
      0.25, [indicator, target] { indicator->setCenter(target); },
      [indicator, target](bool) { indicator->setCenter(target); });
  const double w = view()->bounds().size.width;
  if (type == 1 && backScrollView->contentOffset().x > 0) backScrollView->setContentOffset(CGPointMake(0, 0));
  if (type == 2 && backScrollView->contentOffset().x == 0) backScrollView->setContentOffset(CGPointMake(w, 0));
}

void HVPhotoViewControllerNew::picLabelClick() {
  // Changing tabs is refused in edit mode, because the selection and the delete button apply to
  // the tab being edited.
  if (managerPhotos) return album::toastKey("catLocal_manager_can'tChangeList");
  chooseTab(1);
}

void HVPhotoViewControllerNew::videoLabelClick() {
  if (managerPhotos) return album::toastKey("catLocal_manager_can'tChangeList");
  chooseTab(2);
}

void HVPhotoViewControllerNew::scrollViewDidScroll(UIScrollView& s) {
  // The page is the delegate of both tables too, and their vertical scrolling must not move the
  // indicator.
  if (&s != backScrollView.get()) return;
  normalFrames();
  if (managerPhotos) editFrames();
  const double w = view()->bounds().size.width;
  const double pc = picLabel->center().x, vc = videoLabel->center().x;
  const CGRect f = orderImageView->frame();
  // The indicator follows the finger between the two title centres. With centres at 136 and 229
  // and a 360 wide page, an offset of 180 puts its centre at 182.5; half its width is taken off to
  // get the left edge.
  orderImageView->setFrame(
      CGRectMake(pc + (vc - pc) * s.contentOffset().x / w - f.size.width / 2, f.origin.y, f.size.width, f.size.height));
}

void HVPhotoViewControllerNew::scrollViewDidEndDecelerating(UIScrollView& s) {
  if (&s != backScrollView.get()) return;
  // A swipe ends on a whole page, so anything short of the full width is the picture page. The
  // state and colours are brought in line here, as a swipe does not pass through chooseTab.
  const int type = s.contentOffset().x < view()->bounds().size.width ? 1 : 2;
  if (type != managerType) clearSelection();
  managerType = type;
  picLabel->setTextColor(type == 1 ? teal() : dark());
  videoLabel->setTextColor(type == 1 ? dark() : teal());
}

// ---- opening and editing --------------------------------------------------------------------------------------

void HVPhotoViewControllerNew::clickPic(const std::shared_ptr<UIButton>& tile) {
  auto& records = currentRecords();
  const long tag = tile->tag();
  // The tag comes from a tile built earlier, so it is checked against the list as it is now.
  if (tag < 0 || tag >= static_cast<long>(records.size())) return;
  auto record = records[static_cast<size_t>(tag)];
  // In edit mode a tap anywhere on the tile toggles it. The flag and delPicArr change together,
  // because clearSelection resets only the records found in delPicArr.
  if (managerPhotos) {
    record->delSelectState = !record->delSelectState;
    if (record->delSelectState)
      delPicArr.push_back(record);
    else
      delPicArr.erase(std::remove(delPicArr.begin(), delPicArr.end(), record), delPicArr.end());
    reloadTables();
    updateDeleteButton();
    return;
  }
  record->selectState = true;
  if (managerType == 2) return playMovie(record);
  auto browser = std::make_shared<KavriPhotoBrowser>();
  browser->setCurrentPhotoIndex(static_cast<uint64_t>(tag));
  // The browser gets the pictures of all days, and the tag is an index into that same list, so it
  // opens on the tapped picture.
  browser->setPhotos(mArrayPicDatas);
  view()->addSubview(browser->view());
  // The parent keeps its child controller, so the browser lives on after this method returns.
  addChildViewController(browser);
  browser->show();
}

void HVPhotoViewControllerNew::playMovie(const std::shared_ptr<QLKPhotoModel>& record) {
  Json::Value p(Json::objectValue);
  p["_StrViedoPlay"] = record->videoUrl;
  p["smallImage"] = record->ImgSmall;
  auto vc = album::makeScreen("AVPlayerMedieViewController", p);
  // Nothing happens if the screen could not be made or the page is not in a navigation controller.
  if (auto nav = navigationController(); vc && nav) nav->pushViewController(vc, true);
}

void HVPhotoViewControllerNew::picSelect(const std::shared_ptr<UIButton>& mark) {
  auto& records = currentRecords();
  const long tag = mark->tag();
  if (tag < 0 || tag >= static_cast<long>(records.size())) return;
  mark->setSelected(!mark->isSelected());
  auto record = records[static_cast<size_t>(tag)];
  record->delSelectState = mark->isSelected();
  // Taking the record out first, even when it is about to be added, keeps it from being in the
  // list twice.
  delPicArr.erase(std::remove(delPicArr.begin(), delPicArr.end(), record), delPicArr.end());
  if (record->delSelectState) delPicArr.push_back(record);
  reloadTables();
  updateDeleteButton();
}

// Does two jobs. Outside edit mode it leaves the page; in edit mode the same button selects
// everything or nothing in the current tab. With 3 of 10 chosen by hand the first press selects
// all 10 and the next press clears them.
void HVPhotoViewControllerNew::back(const std::shared_ptr<UIButton>&) {
  if (!managerPhotos) {
    if (auto nav = navigationController()) {
      nav->setNavigationBarHidden(false, false);
      nav->popViewControllerAnimated(false);
    }
    return;
  }
  backBtn->setSelected(!backBtn->isSelected());
  auto& records = currentRecords();
  // The list is rebuilt from empty, so records already chosen by hand are not added a second time.
  delPicArr.clear();
  for (auto& r : records) {
    r->delSelectState = backBtn->isSelected();
    if (r->delSelectState) delPicArr.push_back(r);
  }
  reloadTables();
  updateDeleteButton();
}

void HVPhotoViewControllerNew::updateDeleteButton() {
  deleteBtn->setEnabled(!delPicArr.empty());
  deleteBtn->setAlpha(delPicArr.empty() ? 0.4 : 1);
}

void HVPhotoViewControllerNew::reloadTables() {
  tableViewPic->reloadData();
  tableViewVideo->reloadData();
}

void HVPhotoViewControllerNew::clearSelection() {
  // Reaches the flags through delPicArr alone, so whoever sets delSelectState must also add the
  // record there. The back button is reset too, so that its next press in edit mode selects all.
  for (auto& r : delPicArr) r->delSelectState = false;
  delPicArr.clear();
  if (backBtn) backBtn->setSelected(false);
}

void HVPhotoViewControllerNew::managerClick(const std::shared_ptr<UIButton>&) {
  reloadTables();
  // An empty tab cannot enter edit mode; the user gets a message naming what is missing, and the
  // button state is left as it was.
  if (currentRecords().empty()) {
    const bool files = typeTitle == 1;
    const char* word = managerType == 1 ? (files ? "album_capture" : "album_downloadPhotos")
                                        : (files ? "album_video" : "album_downloadVideos");
    return album::toast(album::L("no") + album::L(word));
  }
  managerBtn->setSelected(!managerBtn->isSelected());
  const CGRect b = view()->bounds();
  const double w = b.size.width, N = barHeight();
  if (managerBtn->isSelected()) {
    backScrollView->showsHorizontalScrollIndicator = false;
    // With no content size the user cannot swipe to the other tab while editing, in line with the
    // refusal in the title taps.
    backScrollView->setContentSize(CGSizeMake(0, 0));
    deleteView->setHidden(false);
    updateDeleteButton();
    // Must be set before the reload at the end, since the cells read it to decide whether marks
    // and shades show.
    managerPhotos = true;
    editFrames();
    managerBtn->setBackgroundImage(nullptr, UIControlStateNormal);
    managerBtn->setTitle(album::L("device_goup_complate"), UIControlStateSelected);
    managerBtn->setTitleColor(grey(), UIControlStateSelected);
    managerBtn->setFrame(CGRectMake(w - 65, N - 38, 50, 21));
    backBtn->setImage(nullptr, UIControlStateNormal);
    backBtn->setTitle(album::L("selectAll"), UIControlStateNormal);
    backBtn->setTitle(album::L("allNoSelect"), UIControlStateSelected);
    const CGRect bf = backBtn->frame();
    // The button now shows words instead of an icon and needs more room: 75 points in English, 50
    // in the other languages.
    const double bw = NSUserDefaults::standardUserDefaults().stringForKey(album::kLanguages) == "en" ? 75 : 50;
    backBtn->setFrame(CGRectMake(bf.origin.x, bf.origin.y, bw, bf.size.height));
  } else {
    leaveEditMode();
  }
  reloadTables();
  // The content size was just changed, so the offset is set again to keep the video page in view.
  if (managerType == 2) backScrollView->setContentOffset(CGPointMake(w, 0));
}

// Back to normal mode; nothing stays selected once the marks are no longer shown.
void HVPhotoViewControllerNew::leaveEditMode() {
  // Before creatView has run there is nothing to restore. The method does not reload the tables,
  // so both callers do so afterwards to make the marks disappear.
  if (!backScrollView) return;
  const CGRect b = view()->bounds();
  const double w = b.size.width, N = barHeight();
  backScrollView->showsHorizontalScrollIndicator = true;
  backScrollView->setContentSize(CGSizeMake(2 * w, 100));
  deleteView->setHidden(true);
  normalFrames();
  managerPhotos = false;
  clearSelection();
  managerBtn->setTitle("", UIControlStateNormal);
  managerBtn->setSelected(false);
  managerBtn->setBackgroundImage(UIImage::imageNamed("pushMsg_control_Icon"), UIControlStateNormal);
  managerBtn->setFrame(CGRectMake(w - 36, N - 38, 21.5, 21));
  backBtn->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  backBtn->setTitle("", UIControlStateNormal);
  backBtn->setTitle("", UIControlStateSelected);
  const CGRect bf = backBtn->frame();
  backBtn->setFrame(CGRectMake(bf.origin.x, bf.origin.y, 30, bf.size.height));
  backBtn->setSelected(false);
}

void HVPhotoViewControllerNew::deleteBtnClick() {
  if (delPicArr.empty()) return album::toastKey("photo_album_del_tip");
  // Only records of the list on screen are deleted, and only files inside the album folders.
  auto& records = currentRecords();
  const std::string root = HVPhotoOperationHelper::albumPath(managerType == 1 ? picturesAlbum() : videosAlbum());
  auto inside = [&](const std::string& path) {
    // The slash is part of the comparison, so with the root /a/pics a file in /a/pics2 is refused,
    // and so is the bare folder /a/pics/. A path with a "/../" step is refused as well, because it
    // could lead out of the folder.
    return !root.empty() && path.size() > root.size() + 1 && path.compare(0, root.size() + 1, root + "/") == 0 &&
           path.find("/../") == std::string::npos;
  };
  for (const auto& r : delPicArr) {
    // The loop walks delPicArr and erases from records, two separate lists, so the erasing does
    // not disturb the iteration.
    if (std::find(records.begin(), records.end(), r) == records.end()) continue;
    std::error_code ec;
    // With the error code a missing or locked file does not throw and the loop goes on. The record
    // is dropped either way, but a file still on disk comes back with the reload below.
    if (inside(r->localPath)) std::filesystem::remove(r->localPath, ec);
    if (!r->ImgSmall.empty() && inside(r->ImgSmall)) std::filesystem::remove(r->ImgSmall, ec);
    records.erase(std::remove(records.begin(), records.end(), r), records.end());
  }
  clearSelection();
  // Listing at once brings the tables in line with the disk before the next tap, and the new load
  // number makes a background load still under way drop its result.
  getSorceData(true);
}
