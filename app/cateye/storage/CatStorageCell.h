// The grid tile of one stored picture or clip of a cat-eye (its thumbnail, its time, a play mark on clips), also
// used for one face photo of a family member or the tile that adds one. In multi-selection it shows a tick
// box and dims the tiles that are not ticked; the add tile is never ticked.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "app/devices/CatStorageItem.h"
#include "platform/uikit/collection_view.h"
#include "platform/uikit/controls.h"

class CatStorageCell : public UICollectionViewCell {
 public:
  explicit CatStorageCell(CGRect frame = CGRectZero);

  // Draws the item: the thumbnail file when it can be read (and marks whether it has the device's thumbnail
  // size), otherwise the default picture of its kind; a face photo comes from its address.
  void setItem(const std::shared_ptr<CatStorageItem>& item);
  std::shared_ptr<CatStorageItem> item() const { return item_; }
  void setAllowsMultipleSelection(bool allows);
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setSelected(bool selected) override;
  void layoutSubviews() override;

  // "HHmmss" as "HH:mm:ss"; a time with colons as it is.
  static std::string captionOf(const std::string& time);

  std::shared_ptr<UIImageView> icon, videoImage, checkedIcon, alarmImage;
  std::shared_ptr<UILabel> timeLable;
  std::shared_ptr<UIView> editView;

 private:
  void placeViews();
  void unticked();
  std::shared_ptr<CatStorageItem> item_;
  bool allowsMultipleSelection_ = false;
};
