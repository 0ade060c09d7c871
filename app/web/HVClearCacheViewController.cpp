#include "app/web/HVClearCacheViewController.h"

#include <algorithm>
#include <limits>

#include "app/uikit/QLKSystemUtility.h"
#include "app/web/WebServices.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/screen.h"

namespace {
std::string documentsPath(const std::string& name) {
  return QLKSystemUtility::shareSystemUtilityInstance().getDocumentpathAtFileName(name);
}
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
constexpr const char* kCameraPictures = "NimbrelLifeCloudAlarmImage";
constexpr const char* kBellPictures = "DoorBellCloudAlarmImage";
}  // namespace

std::shared_ptr<HVClearCacheViewController> HVClearCacheViewController::me() {
  return std::static_pointer_cast<HVClearCacheViewController>(shared_from_this());
}

const std::vector<std::string>& HVClearCacheViewController::cellArr() {
  if (cells_.empty())
    for (const char* k : {"Scene_graph", "Cloud_video", "cloud_picture"}) cells_.push_back(web::L(k));
  return cells_;
}

const std::vector<std::string>& HVClearCacheViewController::iconArray() {
  if (icons_.empty()) icons_ = {"icon_Scene_graph", "icon_cloud_video", "icon_cloud_photo"};
  return icons_;
}

const std::vector<std::string>& HVClearCacheViewController::pathArray() {
  if (paths_.empty()) paths_ = {"imageFold", "NimbrelLifeVideo", kCameraPictures, kBellPictures};
  return paths_;
}

void HVClearCacheViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(web::L("tips_clear_cache"));
  view()->setBackgroundColor(UIColor::whiteColor());
  const double W = view()->bounds().size.width;
  const CGRect screen = UIScreen::mainScreen().bounds();
  const double SH = screen.size.height, s = web::shortSide();
  auto self = me();

  allSelectBtn = std::make_shared<UIButton>(CGRectMake(W - 93, 0, 93, 30));
  allSelectBtn->setTitle(web::L("selectAll"), UIControlStateNormal);
  allSelectBtn->setTitle(web::L("allNoSelect"), UIControlStateSelected);
  allSelectBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  allSelectBtn->titleLabel()->adjustsFontSizeToFitWidth = true;
  allSelectBtn->setTitleColor(web::rgb(80, 84, 88), UIControlStateNormal);
  allSelectBtn->contentHorizontalAlignment = UIControlContentHorizontalAlignmentRight;
  allSelectBtn->setTag(kSelectAllTag);
  allSelectBtn->addTarget(self, &HVClearCacheViewController::selectAction, UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(allSelectBtn)};

  tableView = std::make_shared<UITableView>(CGRectMake(0, 0, W, SH - 64 - 50), UITableViewStyleGrouped);
  tableView->setBackgroundColor(UIColor::whiteColor());
  tableView->separatorStyle = 0;
  tableView->dataSource = self;
  tableView->delegate = self;
  view()->addSubview(tableView);

  const bool tall = web::tallScreen();
  bottomView = std::make_shared<UIView>(CGRectMake(0, tall ? SH - 158 : SH - 114, W, tall ? 94 : 50));
  bottomView->setBackgroundColor(UIColor::whiteColor());
  bottomView->setUserInteractionEnabled(true);
  const double barW = bottomView->frame().size.width;
  allSelectlabel = std::make_shared<UILabel>(CGRectMake(s * 40 / 720, 10, barW - 100, 30));
  allSelectlabel->setFont(UIFont::systemFontOfSize(12));
  allSelectlabel->setTextColor(web::rgb(170, 174, 178));
  bottomView->addSubview(allSelectlabel);
  updateBottomLabel();
  deleteButton = std::make_shared<UIButton>(CGRectMake(barW - 80, 10, 60, 30));
  deleteButton->setTitle(web::L("delete"), UIControlStateNormal);
  deleteButton->setTitleColor(web::rgb(255, 95, 95), UIControlStateNormal);
  deleteButton->setTitleColor(web::rgb(255, 95, 95, 0.6), UIControlStateHighlighted);
  deleteButton->titleLabel()->setFont(UIFont::systemFontOfSize(16));
  deleteButton->layer()->cornerRadius = 5;
  deleteButton->setClipsToBounds(true);
  deleteButton->contentHorizontalAlignment = UIControlContentHorizontalAlignmentRight;
  deleteButton->addTarget(self, &HVClearCacheViewController::delegateAction, UIControlEventTouchUpInside);
  bottomView->addSubview(deleteButton);
  view()->addSubview(bottomView);
}

void HVClearCacheViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (clearCacheAlert) clearCacheAlert->hide();
}

long HVClearCacheViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return long(cellArr().size()); }

double HVClearCacheViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return web::shortSide() * 160 / 720;
}

double HVClearCacheViewController::tableViewHeightForHeaderInSection(UITableView&, long) { return 0.000001; }

std::shared_ptr<UIView> HVClearCacheViewController::tableViewViewForHeaderInSection(UITableView&, long) {
  return std::make_shared<UIView>();
}

std::shared_ptr<UITableViewCell> HVClearCacheViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                            NSIndexPath indexPath) {
  auto cell =
      std::dynamic_pointer_cast<HVClearCacheTableViewCell>(table.dequeueReusableCellWithIdentifier("cellIdentifierID"));
  if (!cell) cell = std::make_shared<HVClearCacheTableViewCell>(UITableViewCellStyleSubtitle, "cellIdentifierID");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  number = 0;
  const auto& paths = pathArray();
  const size_t row = size_t(std::clamp(indexPath.row, 0L, 2L));
  double size = folderSizeAtPath(paths[row]);
  if (row == 2) size += folderSizeAtPath(paths[3]);
  cell->setTitleAndButton(indexPath, number, size, cellArr(), iconArray());
  auto button = cell->selectBtn;
  button->removeTarget(this);
  button->addTarget(me(), &HVClearCacheViewController::selectAction, UIControlEventTouchUpInside);
  // A reused cell shows its row's choice.
  button->setSelected(std::find(selectArr.begin(), selectArr.end(), indexPath.row) != selectArr.end());
  button->setAccessibilityIdentifier("selectBtn." + std::to_string(indexPath.row));
  return cell;
}

long long HVClearCacheViewController::fileSizeAtPath(const std::string& path) {
  const Json::Value attrs = NSFileManager::defaultManager().attributesOfItemAtPath(path);
  return safe::integer<int64_t>(attrs, NSFileSize, 0, std::numeric_limits<int64_t>::max()).value_or(0);
}

float HVClearCacheViewController::folderSizeAtPath(const std::string& name) {
  const std::string folder = documentsPath(name);
  if (folder.empty() || !NSFileManager::defaultManager().fileExistsAtPath(folder)) return 0;
  long long total = 0;
  std::error_code ignored;
  for (const auto& sub : NSFileManager::defaultManager().subpathsOfDirectoryAtPath(folder, &ignored)) {
    total += fileSizeAtPath(folder + "/" + sub);
    ++number;
  }
  return float(total);
}

std::string HVClearCacheViewController::bottomLableSize(const std::vector<long>& selection) {
  clearSize = 0;
  const auto& paths = pathArray();
  for (long row : selection) {
    if (row < 0 || row > 2) continue;
    clearSize += folderSizeAtPath(paths[size_t(row)]);
    if (endsWith(paths[size_t(row)], kCameraPictures)) clearSize += folderSizeAtPath(kBellPictures);
  }
  return HVClearCacheTableViewCell::sizeText(clearSize);
}

void HVClearCacheViewController::updateBottomLabel() {
  allSelectlabel->setText(web::fillFormat(web::L("release_space"), {bottomLableSize(selectArr)}));
}

void HVClearCacheViewController::selectAction(const std::shared_ptr<UIButton>& button) {
  if (!button) return;
  button->setSelected(!button->isSelected());
  if (button->tag() == kSelectAllTag) {
    selectArr.clear();
    for (long row = 0; row < 3; ++row) {
      if (auto b = std::dynamic_pointer_cast<UIButton>(view()->viewWithTag(kRowTag + row)))
        b->setSelected(button->isSelected());
      if (button->isSelected()) selectArr.push_back(row);
    }
    tableView->reloadData();
  } else {
    const long row = button->tag() - kRowTag;
    auto at = std::find(selectArr.begin(), selectArr.end(), row);
    if (button->isSelected() && at == selectArr.end()) selectArr.push_back(row);
    if (!button->isSelected() && at != selectArr.end()) selectArr.erase(at);
    allSelectBtn->setSelected(selectArr.size() == 3);
  }
  updateBottomLabel();
}

void HVClearCacheViewController::delegateAction() {
  clearCacheAlert =
      QLAlertView::initWithTitle("", web::L("sure_clear_cache"), me(), web::L("cancel"), web::L("confirm"));
  clearCacheAlert->setTag(101);
  clearCacheAlert->show();
}

void HVClearCacheViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                                               const std::string&, int) {
  if (alert.tag() != 101 || index != 1) return;
  alert.hide();
  clear();
}

void HVClearCacheViewController::clearFolder(const std::string& folder) {
  if (folder.empty()) return;
  auto& fm = NSFileManager::defaultManager();
  std::error_code ignored;
  for (const auto& sub : fm.subpathsOfDirectoryAtPath(folder, &ignored)) {
    const std::string full = folder + "/" + sub;
    if (fm.fileExistsAtPath(full)) fm.removeItemAtPath(full, &ignored);
  }
}

void HVClearCacheViewController::clear() {
  // The task works on what the page shows now and keeps the page until it is done.
  auto self = me();
  const double size = clearSize;
  std::vector<std::string> folders;
  std::vector<bool> devicePictures;
  const auto& paths = pathArray();
  for (long row : selectArr) {
    if (row < 0 || row > 2) continue;
    folders.push_back(documentsPath(paths[size_t(row)]));
    devicePictures.push_back(row == 0);
    if (endsWith(paths[size_t(row)], kCameraPictures)) {
      folders.push_back(documentsPath(kBellPictures));
      devicePictures.push_back(false);
    }
  }
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [self, size, folders, devicePictures] {
    if (size == 0) {
      dispatch_async(dispatch_get_main_queue(), [self] { self->clearCacheZero(); });
      return;
    }
    for (size_t i = 0; i < folders.size(); ++i) {
      clearFolder(folders[i]);
      if (devicePictures[i])
        dispatch_async(dispatch_get_main_queue(),
                       [] { NSNotificationCenter::defaultCenter().postNotificationName(web::kRefreshDeviceList); });
    }
    dispatch_async(dispatch_get_main_queue(), [self] { self->clearCacheSuccess(); });
  });
}

void HVClearCacheViewController::clearCacheSuccess() {
  web::toastKey("clear_success");
  tableView->reloadData();
  updateBottomLabel();
}

void HVClearCacheViewController::clearCacheZero() {
  web::toastKey("clear_zero");
  tableView->reloadData();
}
