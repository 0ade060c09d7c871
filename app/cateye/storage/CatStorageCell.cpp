/*
 * Six subviews are made once in the constructor and afterwards only moved, shown, hidden or given
 * new pictures. setItem fills them from a shared CatStorageItem and writes hasThumb back into it,
 * so the item's other holders see the change. The selection calls come separately: setItem leaves
 * the tick box and the dimming as they were, and unticked() is the common way back to a plain
 * tile. Every frame comes from placeViews, which runs at construction and on each layout pass.
 */
#include "app/cateye/storage/CatStorageCell.h"

#include "app/video/cateye/CatEyeCommon.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/web_image.h"

using namespace cateye;

namespace {
constexpr const char* kDefaultPhoto = "bg_cat_thumb_default_photo";
constexpr const char* kDefaultVideo = "bg_cat_thumb_default_video";
constexpr const char* kAddPhoto = "bg_member_of_family_thumb_default_photo_add";
}  // namespace

CatStorageCell::CatStorageCell(CGRect frame) : UICollectionViewCell(frame) {
  icon = std::make_shared<UIImageView>(UIImage::imageNamed(kDefaultPhoto));
  timeLable = std::make_shared<UILabel>();
  timeLable->setTextAlignment(NSTextAlignmentCenter);
  timeLable->setTextColor(rgb(110, 114, 118));
  timeLable->setFont(UIFont::systemFontOfSize(12));
  videoImage = std::make_shared<UIImageView>(UIImage::imageNamed("icon-catVideo-play"));
  videoImage->setHidden(true);
  alarmImage = std::make_shared<UIImageView>();
  alarmImage->setHidden(true);
  editView = std::make_shared<UIView>();
  editView->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.2));
  editView->setHidden(true);
  checkedIcon = std::make_shared<UIImageView>(UIImage::imageNamed("icon_checkbox_normal_new"));
  checkedIcon->setHidden(true);
  // Later subviews lie on top: the dimming covers the picture and its marks, and the tick box
  // stays clear above the dimming.
  for (const auto& v :
       std::vector<std::shared_ptr<UIView>>{icon, timeLable, videoImage, alarmImage, editView, checkedIcon})
    contentView()->addSubview(v);
  placeViews();
}

void CatStorageCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  placeViews();
}

void CatStorageCell::placeViews() {
  const CGRect b = bounds();
  const double w = std::max(0.0, b.size.width - unit(12));
  // The picture keeps a 216 to 162 shape, so a width of 108 gives a height of 81.
  const double h = w * 162 / 216;
  icon->setFrame(CGRectMake(0, 0, w, h));
  timeLable->setFrame(CGRectMake(0, h + 4, w, unit(24)));
  const CGSize play = videoImage->image() ? videoImage->image()->size() : CGSizeMake(24, 24);
  videoImage->setFrame(CGRectMake((w - play.width) / 2, (h - play.height) / 2, play.width, play.height));
  const CGSize box = checkedIcon->image() ? checkedIcon->image()->size() : CGSizeMake(22, 22);
  checkedIcon->setFrame(CGRectMake(w - unit(20) - box.width, unit(20), box.width, box.height));
  alarmImage->setFrame(CGRectMake(unit(10), unit(10), 0, 0));
  editView->setFrame(icon->frame());
}

// "093015" becomes "09:30:15". Text under four characters is returned as it is, since substr(4)
// would throw on it.
std::string CatStorageCell::captionOf(const std::string& time) {
  if (time.find(':') != std::string::npos || time.size() < 4) return time;
  return time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4);
}

void CatStorageCell::setItem(const std::shared_ptr<CatStorageItem>& item) {
  item_ = item;
  if (!item) return;
  videoImage->setHidden(item->catResType != "V");
  // An alarm recording has its slot, but no mark is drawn in it.
  alarmImage->setHidden(item->Type != "A");
  timeLable->setText(captionOf(item->time));
  std::shared_ptr<UIImage> picture;
  if (!item->thumbnailPath.empty()) picture = UIImage::imageWithContentsOfFile(item->thumbnailPath);
  if (picture) {
    const CGSize s = picture->size();
    // Either measure is enough: a picture 155 wide counts whatever its height is.
    item->hasThumb = s.width == 155 || s.height == 93;
    icon->setImage(picture);
  } else {
    item->hasThumb = false;
    const char* fallback = item->isAdd ? kAddPhoto : item->catResType == "V" ? kDefaultVideo : kDefaultPhoto;
    icon->setImage(UIImage::imageNamed(fallback));
  }
  if (item->isAdd || !item->faceid.empty())
    tv::setWebImage(icon, item->face_url, UIImage::imageNamed(item->isAdd ? kAddPhoto : kDefaultPhoto));
  editView->setFrame(icon->frame());
}

void CatStorageCell::unticked() {
  if (item_) item_->selected = false;
  checkedIcon->setHidden(true);
  editView->setHidden(true);
}

void CatStorageCell::setAllowsMultipleSelection(bool allows) {
  if ((item_ && item_->isAdd) || !allows) {
    // The add tile drops its tick but leaves the stored mode alone; an ordinary tile stores false
    // here before it is cleared.
    if (!(item_ && item_->isAdd)) allowsMultipleSelection_ = allows;
    return unticked();
  }
  allowsMultipleSelection_ = true;
  checkedIcon->setHidden(false);
}

void CatStorageCell::setSelected(bool selected) {
  // Returning before the base call means the add tile never passes a selected state on to
  // UICollectionViewCell.
  if (item_ && item_->isAdd) return unticked();
  UICollectionViewCell::setSelected(selected);
  if (!allowsMultipleSelection_) {
    if (item_) item_->selected = false;
    return;
  }
  checkedIcon->setImage(UIImage::imageNamed(selected ? "icon_checkbox_selected_new" : "icon_checkbox_normal_new"));
  checkedIcon->setHidden(false);
  editView->setHidden(selected);
}
