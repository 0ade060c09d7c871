// The settings centre's row cell, shared by the settings centre and the cache pages: a title with a smaller
// description under it and, by section, the network monitoring switch (section 0), the MTU value (section 1,
// row 1) or an arrow, and a thin line under some rows.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/table_view.h"

class HVSettingTableViewCell : public UITableViewCell {
 public:
  HVSettingTableViewCell(UITableViewCellStyle style, const std::string& reuseIdentifier);

  std::shared_ptr<UILabel> titleLabel, titleLabelDes;
  std::shared_ptr<UIButton> selectBtn;
  std::shared_ptr<UIImageView> BlineImageView;
  std::shared_ptr<UILabel> cacheLabel;
  std::shared_ptr<UIImageView> nextImage;

  void updateCellFrame(double width, double height, NSIndexPath indexPath, const std::vector<std::string>& titles,
                       const std::vector<std::string>& infos);
  void updateBtnSelect(bool selected) { selectBtn->setSelected(selected); }
  // Mebibytes below a folder (every entry's size, folders' own included); 0 when nothing is there.
  static float folderSizeAtPath(const std::string& path);
  static long long fileSizeAtPath(const std::string& path);
};
