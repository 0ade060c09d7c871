/*
 * Shows a family member's photos in a grid with adding and deleting, and pages through them full
 * screen. resourceList backs the grid: rows are its indexes, and the add tile, when present, is
 * its last entry. A tap opens the photo source choice or the pager, while in edit mode taps mark
 * photos for the bar's delete button. Uploads and deletions both end in loadData, which rebuilds
 * the list from the service and leaves edit mode. The bar's onShow and onCancel callbacks switch
 * the grid between single and multiple selection.
 */
#include "app/cateye/storage/face/HVCMemberOfFamilyBrowserViewController.h"

#include <algorithm>
#include <cstdio>

#include "app/cateye/storage/CatStorageCell.h"
#include "app/cateye/storage/face/CatFaceRequests.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "platform/foundation/safe_json.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/web_image.h"

using namespace cateye;

namespace {
void toastText(const std::string& t) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(t); }
}  // namespace

std::shared_ptr<HVCMemberOfFamilyBrowserViewController> HVCMemberOfFamilyBrowserViewController::self() {
  return std::static_pointer_cast<HVCMemberOfFamilyBrowserViewController>(shared_from_this());
}

// Measured from the screen, not from the view, and without regard to edit mode; placeGrid takes
// off the room for the bar.
double HVCMemberOfFamilyBrowserViewController::gridHeight() const {
  return UIScreen::mainScreen().bounds().size.height - unit(146);
}

void HVCMemberOfFamilyBrowserViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  // Gives the grid something to show before the reply. It also stays if the first load fails, so a
  // photo can still be added.
  resourceList = {CatStorageItem::addTile()};
  setTitle(nickName);
  const double w = view()->bounds().size.width;
  const double gridWidth = w - unit(36);
  auto placeholder = UIImage::imageNamed("bg_cat_thumb_default_photo");
  const double ph = placeholder ? placeholder->size().height : 81;
  // Three cells fill a row. The picture part is twice the placeholder's height scaled to the
  // screen: with a height of 81 and a shorter side of 360 it is 2 * 81 * 360 / 720 = 81, and
  // unit(52) is added below that.
  cellSize = CGSizeMake(gridWidth / 3, 2 * ph * shortSide() / 720 + unit(52));
  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->itemSize = cellSize;
  // Any spacing between items would push the third cell onto the next row, as three cell widths
  // already use the full grid width.
  layout->minimumLineSpacing = layout->minimumInteritemSpacing = 0;
  layout->headerReferenceSize = CGSizeMake(gridWidth, unit(30));
  collectionView = std::make_shared<UICollectionView>(CGRectMake(unit(24), 0, gridWidth, gridHeight()), layout);
  collectionView->setBackgroundColor(UIColor::whiteColor());
  collectionView->registerCellForReuseIdentifier([] { return std::make_shared<CatStorageCell>(); }, kCellId);
  collectionView->dataSource = std::static_pointer_cast<UICollectionViewDataSource>(self());
  collectionView->delegate = std::static_pointer_cast<UICollectionViewDelegateFlowLayout>(self());
  view()->addSubview(collectionView);
  rightNavBtn = std::make_shared<UIButton>(CGRectMake(0, 0, 60, 44));
  rightNavBtn->setImage(UIImage::imageNamed("pushMsg_control_Icon"), UIControlStateNormal);
  rightNavBtn->setTitleColor(rgb(50, 54, 58), UIControlStateNormal);
  rightNavBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  rightNavBtn->contentHorizontalAlignment = UIControlContentHorizontalAlignmentRight;
  rightNavBtn->addTarget(self(), &HVCMemberOfFamilyBrowserViewController::editClick, UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(rightNavBtn)};
  // Comes last because the reply handler reloads and resizes the grid made above.
  loadData();
}

void HVCMemberOfFamilyBrowserViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  // Takes down an open photo source choice along with the page it reports to.
  if (photoAlert && photoAlert->isOnShowing()) photoAlert->hide();
}

// The photos without the add tile. As that tile is last in the list, a photo has the same index
// here as in the grid.
std::vector<std::shared_ptr<CatStorageItem>> HVCMemberOfFamilyBrowserViewController::photos() const {
  std::vector<std::shared_ptr<CatStorageItem>> out;
  for (const auto& i : resourceList)
    if (!i->isAdd) out.push_back(i);
  return out;
}

void HVCMemberOfFamilyBrowserViewController::placeGrid() {
  if (!collectionView) return;
  CGRect f = collectionView->frame();
  // Reads isEditing, so callers set the flag first and then call this. The height is worked out
  // afresh each time, so repeated calls do not shrink the grid further.
  f.size.height = gridHeight() - (isEditing ? unit(100) : 0);
  collectionView->setFrame(f);
}

void HVCMemberOfFamilyBrowserViewController::loadData() {
  ProgressHUD::show("", true);
  // Captured by the success handler, so the page outlives the request even if it is closed
  // meanwhile.
  auto me = self();
  faceRequest(
      "/face/facesList", {{"memberid", memberid}}, Json::Value(),
      [me](const Json::Value& data) {
        ProgressHUD::dismiss();
        // Cleared only on success; after a failure the grid keeps what it had. The new items
        // replace the old ones, and marks on those go with them.
        me->resourceList.clear();
        // A photo is one the service names; anything else in the list is left out, not shown as a blank tile.
        for (const auto& e : safe::elements(data)) {
          const std::string id = safe::text(e, "faceid").value_or("");
          if (id.empty()) continue;
          Json::Value face(Json::objectValue);
          face["faceid"] = id;
          // A photo without an address is kept with an empty one, since its faceid is enough to
          // delete it.
          face["face_url"] = safe::text(e, "face_url").value_or("");
          me->resourceList.push_back(CatStorageItem::faceItem(face));
        }
        // With kMaxPhotos photos the add tile is missing, which is how the page keeps a further
        // one from being added.
        if (me->resourceList.size() < kMaxPhotos) me->resourceList.push_back(CatStorageItem::addTile());
        me->collectionView->reloadData();
        // Ends edit mode after a deletion. The flag has to be cleared before placeGrid for the
        // grid to get its full height back, and dismissing a hidden bar does nothing.
        me->isEditing = false;
        me->placeGrid();
        if (me->editionBar) me->editionBar->dismiss();
      },
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        toastText(e.errormsg);
      });
}

// --- Edit mode ---------------------------------------------------------------------------------------------------

void HVCMemberOfFamilyBrowserViewController::editClick() {
  // The same button enters and leaves edit mode. Only the flag and the grid's height change here;
  // selection mode and the button's look follow in onShow and onCancel.
  if (!isEditing) {
    isEditing = true;
    placeGrid();
    // Built on first use and kept for later rounds of editing.
    if (!editionBar) {
      auto del = std::make_shared<UIButton>(CGRectMake(0, 0, shortSide(), unit(100)));
      del->setTitle(text("delete"), UIControlStateNormal);
      del->setTitleColor(rgb(255, 95, 95), UIControlStateNormal);
      del->titleLabel()->setFont(UIFont::systemFontOfSize(16));
      // The only button, so its index is the 0 that didItemSelected looks for.
      editionBar = HVEditionBar::initWithArray({del});
      editionBar->delegate = std::static_pointer_cast<HVEditionBarDelegate>(self());
      // Nothing is marked yet; mark() enables the button with the first photo.
      editionBar->setIsEnabel(false);
    }
    editionBar->show(self());
    return;
  }
  isEditing = false;
  placeGrid();
  if (editionBar) editionBar->dismiss();
}

void HVCMemberOfFamilyBrowserViewController::onShow() {
  collectionView->allowsMultipleSelection = true;
  hasAllSelected = false;
  auto nav = navigationController();
  // Cells learn about multiple selection when they are filled, so they are filled again, but only
  // while this page is on top.
  if (nav && nav->topViewController().get() == this) collectionView->reloadData();
  // The button shows either the icon or the title, so one is cleared as the other is set; onCancel
  // does the reverse.
  rightNavBtn->setImage(nullptr, UIControlStateNormal);
  rightNavBtn->setTitle(text("device_goup_complate"), UIControlStateNormal);
}

void HVCMemberOfFamilyBrowserViewController::onCancel() {
  collectionView->allowsMultipleSelection = false;
  hasAllSelected = false;
  collectionView->reloadData();
  rightNavBtn->setTitle("", UIControlStateNormal);
  rightNavBtn->setImage(UIImage::imageNamed("pushMsg_control_Icon"), UIControlStateNormal);
}

void HVCMemberOfFamilyBrowserViewController::mark(long index, bool on) {
  // The negative test comes first, because a negative index turned into size_t would be a huge
  // number.
  if (index < 0 || size_t(index) >= resourceList.size()) return;
  auto& item = resourceList[size_t(index)];
  if (item->isAdd) return;
  item->selected = on;
  // Disabled first and enabled again below if a mark remains, so taking off the last mark leaves
  // the button disabled.
  if (editionBar) editionBar->setIsEnabel(false);
  // `all` stays true when there are no photos, which is why hasAllSelected also needs `any`. Marks
  // of yes, yes, no give any = true and all = false: the button is enabled, but not everything
  // counts as selected.
  bool any = false, all = true;
  for (const auto& i : resourceList) {
    if (i->isAdd) continue;
    any = any || i->selected;
    all = all && i->selected;
  }
  hasAllSelected = any && all;
  if (editionBar && any) editionBar->setIsEnabel(true);
}

void HVCMemberOfFamilyBrowserViewController::didItemSelected(int64_t index, const std::shared_ptr<UIButton>&) {
  if (index == 0) deleteMarked();
}

void HVCMemberOfFamilyBrowserViewController::deleteMarked() {
  selectedArray.clear();
  // Collected afresh at each tap, from the marks or, with hasAllSelected, from all the photos. The
  // add tile has no faceid and is left out.
  for (const auto& i : resourceList)
    if (!i->isAdd && (i->selected || hasAllSelected)) selectedArray.push_back(i);
  if (selectedArray.empty()) return toast("catStorage_nothingSelected");
  if (selectedArray.size() > kMaxPhotos) return toast("HVNetError703");
  std::string ids;
  // The comma goes in front of each id but the first, so f1 and f2 become "f1,f2". The joined text
  // is signed as a single value.
  for (const auto& i : selectedArray) ids += (ids.empty() ? "" : ",") + i->faceid;
  ProgressHUD::show("", true);
  auto me = self();
  Json::Value extra(Json::objectValue);
  faceRequest(
      "/face/delFaces", {{"faceids", ids}, {"memberid", memberid}}, extra,
      [me](const Json::Value&) {
        ProgressHUD::dismiss();
        // Asks the service for the list again instead of removing the items here, so the grid
        // shows what was really deleted.
        me->loadData();
      },
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        toastText(e.errormsg);
      });
}

// --- Adding a photo ----------------------------------------------------------------------------------------------

void HVCMemberOfFamilyBrowserViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index,
                                                                           const std::string&, int selectIndex,
                                                                           const std::string&, int) {
  // The tag ties the answer to the alert made for the add tile. Button index 1 goes on; other
  // buttons do nothing here.
  if (alert.tag() != 101 || index != 1) return;
  alert.hide();
  // A selectIndex of 1 means the camera, any other value the library.
  if (selectIndex == 1) return openCamera();
  openLibrary();
}

void HVCMemberOfFamilyBrowserViewController::openCamera() {
  const AVAuthorizationStatus status = AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo);
  // Only a refusal stops here. A permission not yet decided goes on to the picker.
  if (status == PHAuthorizationStatusRestricted || status == PHAuthorizationStatusDenied) {
    QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(text("Tip"), text("openCamera"), text("nextTime"),
                                                                text("goSoon"));
    return;
  }
  // Must come before setSourceType, as UIKit raises an exception for a source the device does not
  // have.
  if (!UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera))
    return toast("cameraError");
  auto picker = std::make_shared<UIImagePickerController>();
  picker->setSourceType(UIImagePickerControllerSourceTypeCamera);
  // Lets the user crop; the edited picture is then the one the finish handler prefers.
  picker->allowsEditing = true;
  picker->delegate = std::static_pointer_cast<UIImagePickerControllerDelegate>(self());
  presentViewController(picker, true);
}

void HVCMemberOfFamilyBrowserViewController::openLibrary() {
  auto picker = std::make_shared<UIImagePickerController>();
  picker->setSourceType(UIImagePickerControllerSourceTypePhotoLibrary);
  picker->allowsEditing = true;
  picker->delegate = std::static_pointer_cast<UIImagePickerControllerDelegate>(self());
  if (auto bar = picker->navigationBar()) bar->setTintColor(UIColor::grayColor());
  presentViewController(picker, true);
}

// Picks a JPEG quality from a size in bytes; each limit belongs to its own step. 204800 gives -1,
// 204801 gives 0.4, 600000 gives 0.2 and 3000000 gives 0.05. The -1 is no quality but tells
// uploadBytes to keep what it has.
double HVCMemberOfFamilyBrowserViewController::qualityFor(size_t length) {
  if (length <= 204800) return -1;  // the compression's own result
  if (length <= 524288) return 0.4;
  if (length <= 1048576) return 0.2;
  if (length <= 2097152) return 0.1;
  return 0.05;
}

std::vector<uint8_t> HVCMemberOfFamilyBrowserViewController::uploadBytes(const std::shared_ptr<UIImage>& picture) {
  // Two attempts: the general compression first, and if that is still above kJpegLimit, one
  // encoding at a quality chosen by the size reached. A result of 700000 bytes over the limit
  // leads to quality 0.2.
  std::vector<uint8_t> data = QLRegularUtils::compressWithImage(picture, kJpegLimit);
  if (data.size() <= size_t(kJpegLimit)) return data;
  const double q = qualityFor(data.size());
  if (q < 0) return data;
  // Encodes the picture itself, not the compressed bytes, so the losses of two passes do not add
  // up.
  return UIImageJPEGRepresentation(picture, q);
}

void HVCMemberOfFamilyBrowserViewController::upload(const std::shared_ptr<UIImage>& picture) {
  ProgressHUD::show("", true);
  const std::vector<uint8_t> bytes = uploadBytes(picture);
  auto me = self();
  // Only memberid is signed; the picture's bytes travel beside the parameters and are not part of
  // the signature.
  faceRequest(
      "/face/upFaces", {{"memberid", memberid}}, Json::Value(),
      [me](const Json::Value&) {
        ProgressHUD::dismiss();
        me->loadData();
      },
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        toastText(e.errormsg);
      },
      &bytes);
}

bool HVCMemberOfFamilyBrowserViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    UIImagePickerController& picker, const UIImagePickerInfo& info) {
  std::shared_ptr<UIImage> picture;
  // The edited picture is preferred and the original is the fallback. With neither, the picker
  // closes and nothing is uploaded.
  if (auto it = info.find(UIImagePickerControllerEditedImage); it != info.end()) picture = it->second;
  if (!picture)
    if (auto it = info.find(UIImagePickerControllerOriginalImage); it != info.end()) picture = it->second;
  if (picture) upload(picture);
  picker.dismissViewControllerAnimated(true);
  return true;
}

bool HVCMemberOfFamilyBrowserViewController::imagePickerControllerDidCancel(UIImagePickerController& picker) {
  picker.dismissViewControllerAnimated(true);
  return true;
}

// --- The grid ----------------------------------------------------------------------------------------------------

long HVCMemberOfFamilyBrowserViewController::collectionViewNumberOfItemsInSection(UICollectionView&, long) {
  // Counts the add tile too, so that it gets a cell and rows match the indexes of resourceList.
  return long(resourceList.size());
}

std::shared_ptr<UICollectionViewCell> HVCMemberOfFamilyBrowserViewController::collectionViewCellForItemAtIndexPath(
    UICollectionView& view, NSIndexPath path) {
  auto cell =
      std::dynamic_pointer_cast<CatStorageCell>(view.dequeueReusableCellWithReuseIdentifierForIndexPath(kCellId, path));
  if (!cell) return std::make_shared<CatStorageCell>();
  // A row beyond the list gets an unfilled cell, since the grid must be given one in any case.
  if (path.row < 0 || size_t(path.row) >= resourceList.size()) return cell;
  const auto& item = resourceList[size_t(path.row)];
  cell->setItem(item);
  cell->setAllowsMultipleSelection(view.allowsMultipleSelection);
  cell->setTag(path.row);
  // Marks are applied only in edit mode; otherwise they would show on cells in normal browsing.
  if (isEditing) cell->setSelected(item->selected);
  return cell;
}

void HVCMemberOfFamilyBrowserViewController::collectionViewDidSelectItemAtIndexPath(UICollectionView& view,
                                                                                    NSIndexPath path) {
  if (path.row < 0 || size_t(path.row) >= resourceList.size()) return;
  // In edit mode a tap only marks; mark() itself ignores the add tile.
  if (view.allowsMultipleSelection) return mark(path.row, true);
  // Outside edit mode a tap is an action, so the tile must not stay selected after it.
  view.deselectItemAtIndexPath(path, false);
  selectedIndex = path.row;
  current = resourceList[size_t(path.row)];
  if (current->isAdd) {
    // Kept in a member so that viewWillDisappear can hide it.
    photoAlert = QLAlertView::initWithTableView(
        "", "", std::static_pointer_cast<QLAlertViewDelegate>(self()),
        {text("Setting_member_of_family_select_photo"), text("Setting_member_of_family_photo")}, 0, text("cancel"),
        text("confirm"));
    // Must match the tag tested in alertViewClickedButtonAtIndex, or the answer would be ignored.
    photoAlert->setTag(101);
    photoAlert->show();
    return;
  }
  auto pager = std::make_shared<HVCMemberOfFamilyShowPhotosViewController>();
  pager->photoArr = photos();
  // The row can serve as the pager's index because photos() keeps the grid's order: with three
  // photos, row 2 opens at "3/3".
  pager->selectIndex = int32_t(path.row);
  if (auto nav = navigationController()) nav->pushViewController(pager, false);
}

void HVCMemberOfFamilyBrowserViewController::collectionViewDidDeselectItemAtIndexPath(UICollectionView& view,
                                                                                      NSIndexPath path) {
  // Outside edit mode a deselection carries no meaning and is dropped.
  if (view.allowsMultipleSelection) mark(path.row, false);
}

// --- The pager ---------------------------------------------------------------------------------------------------

std::string HVCMemberOfFamilyShowPhotosViewController::titleFor(long page) const {
  // Pages count from 0 inside and from 1 in the title: page 0 of five photos reads "1/5".
  char b[32];
  std::snprintf(b, sizeof b, "%ld/%zu", page + 1, photoArr.size());
  return b;
}

void HVCMemberOfFamilyShowPhotosViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  const CGRect b = view()->bounds();
  const double w = b.size.width, h = b.size.height - unit(146);
  scrollView = std::make_shared<UIScrollView>(CGRectMake(0, 0, w, h));
  scrollView->pagingEnabled = true;
  scrollView->showsHorizontalScrollIndicator = false;
  // One view width per photo, which is what lets paging stop exactly at each picture.
  scrollView->setContentSize(CGSizeMake(w * double(photoArr.size()), h));
  scrollView->delegate = std::static_pointer_cast<UIScrollViewDelegate>(
      std::static_pointer_cast<HVCMemberOfFamilyShowPhotosViewController>(shared_from_this()));
  view()->addSubview(scrollView);
  for (size_t i = 0; i < photoArr.size(); ++i) {
    auto page = std::make_shared<UIImageView>(CGRectMake(double(i) * w, 0, w, h));
    const double pageX = double(i) * w;
    // Weak, so a picture that arrives after the pager has closed finds no view and is dropped.
    std::weak_ptr<UIImageView> weak = page;
    tv::setWebImage(page, photoArr[i]->face_url, nullptr,
                    [weak, pageX, w, h](const std::shared_ptr<UIImage>& picture, const std::string&) {
                      auto v = weak.lock();
                      if (!v || !picture) return;
                      const CGSize s = picture->size();
                      // Scales the picture to the screen and centres it on its own page. With a
                      // shorter side of 360, a 720 by 720 picture becomes 360 by 360; on a page
                      // 360 wide and 500 high it sits 0 from the page's left edge and 70 from the
                      // top.
                      const double pw = s.width * shortSide() / 720, ph = s.height * shortSide() / 720;
                      v->setFrame(CGRectMake(pageX + (w - pw) / 2, (h - ph) / 2, pw, ph));
                    });
    scrollView->addSubview(page);
    pages.push_back(page);
  }
  // Keeps the start on an existing page: index 9 with three photos becomes 2. The inner max stops
  // the upper bound from falling below 0 for an empty list, which std::clamp does not allow.
  const long start = std::clamp<long>(selectIndex, 0, std::max<long>(0, long(photoArr.size()) - 1));
  scrollView->setContentOffset(CGPointMake(double(start) * w, 0));
  // Set by hand, because moving the offset in code does not lead to scrollViewDidEndDecelerating.
  setTitle(titleFor(start));
}

void HVCMemberOfFamilyShowPhotosViewController::scrollViewDidEndDecelerating(UIScrollView& s) {
  const double w = s.bounds().size.width;
  // Guards the division below.
  if (w <= 0) return;
  // Adding 0.5 rounds to the nearest page: offset 700 at width 360 is 1.94, which becomes 2.44 and
  // then page 2, shown as 3.
  setTitle(titleFor(long(s.contentOffset().x / w + 0.5)));
}
