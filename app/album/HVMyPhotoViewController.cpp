/*
 * Shows two album buttons with counts and keeps the lists behind them. `viewDidLoad` builds the
 * labels, and each `viewWillAppear` starts a background read whose result comes back to the main
 * queue, fills the lists and numbers, and refreshes the labels. A pressed button passes its list
 * pair to the album page it opens. The save tip runs beside this, governed by one stored setting.
 */
#include "app/album/HVMyPhotoViewController.h"

#include "app/album/AlbumUi.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
// "1 picture, 3 videos": each count with its own word, one or many, in the phone's language.
std::string countLine(int pics, int videos) {
  using tv::uikit::fillFirst;
  // Only exactly 1 takes the singular text; 0 uses the plural one.
  const std::string p = fillFirst(album::L(pics == 1 ? "album_pictures_one" : "album_pictures"), std::to_string(pics));
  const std::string v = fillFirst(album::L(videos == 1 ? "album_videos_one" : "album_videos"), std::to_string(videos));
  // The pictures are filled in first and the videos go into the place left, so a translated line
  // must keep its picture slot ahead of its video slot.
  return fillFirst(fillFirst(album::L("album_count_line"), p), v);
}
}  // namespace

std::shared_ptr<HVMyPhotoViewController> HVMyPhotoViewController::me() {
  return std::static_pointer_cast<HVMyPhotoViewController>(shared_from_this());
}

void HVMyPhotoViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(album::L("my_picture"));
  view()->setBackgroundColor(UIColor::whiteColor());
  view()->setAccessibilityIdentifier("HVMyPhotoViewController");
  setNavigationBar();
  creatUI();
  // Shown on each load of the page until the setting has been stored as true.
  if (!defaults().boolForKey(album::kShowSaveTip)) showSaveTip();
}

void HVMyPhotoViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  // Read on every appearance, not once at load, so the counts follow changes made while another
  // page was in front.
  getSorceData();
}

void HVMyPhotoViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  // The read may still be running; its progress display must not stay over the next page.
  ProgressHUD::dismiss();
  // The tip lies on the window with this page as its delegate: left up after the page went, its button would
  // close nothing and it would dim every page after. Its box is stored only when a button is pressed, so it
  // shows again on the next visit.
  if (saveTip && saveTip->isOnShowing()) saveTip->hide();
}

void HVMyPhotoViewController::setNavigationBar() {
  auto back = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("back");
  back->addTarget(me(), &HVMyPhotoViewController::backAction, UIControlEventTouchUpInside);
  auto space = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
  // A negative fixed space moves the back button closer to the screen edge than the bar's normal
  // margin.
  space->width = -5;
  navigationItem().leftBarButtonItems = {space, UIBarButtonItem::itemWithCustomView(back)};
}

void HVMyPhotoViewController::creatUI() {
  const double S = album::shortSide(), w = view()->bounds().size.width;
  // Two square buttons and three equal gaps fill the width. With S and w both 360, g = 16 and e =
  // 156, so the columns start at 16 and 188 and the second ends at 344, leaving 16 on the right.
  // The top margin t is 20.
  const double g = S * 32 / 720, e = (w - 3 * g) / 2, t = S * 40 / 720;
  auto self = me();
  // Makes one column and returns only its count label, the one part that changes later. The tag is
  // what `albumBtnClick` uses to tell the columns apart.
  auto column = [&](double x, long tag, const char* icon, const char* titleKey) {
    auto button = std::make_shared<UIButton>(CGRectMake(x, t, e, e));
    button->setImage(UIImage::imageNamed(icon), UIControlStateNormal);
    button->setTag(tag);
    button->addTarget(self, &HVMyPhotoViewController::albumBtnClick, UIControlEventTouchUpInside);
    view()->addSubview(button);
    auto title = std::make_shared<UILabel>(CGRectMake(x, t + e + S * 16 / 720, e, 20));
    title->setText(album::L(titleKey));
    title->setTextColor(album::rgb(50, 54, 58));
    title->setFont(UIFont::systemFontOfSize(15));
    view()->addSubview(title);
    auto info = std::make_shared<UILabel>(CGRectMake(x, CGRectGetMaxY(title->frame()) + 2, e, 20));
    info->setTextColor(album::rgb(170, 174, 178));
    info->setFont(UIFont::systemFontOfSize(13));
    // Zero counts stand here until the first read comes back.
    info->setText(countLine(0, 0));
    view()->addSubview(info);
    return info;
  };
  filelableInfo = column(g, 1, "icon-album-file", "catLocal_myFile");
  downloadlableInfo = column(2 * g + e, 2, "icon-album-download", "catLocal_myDownload");
}

void HVMyPhotoViewController::showSaveTip() {
  saveTip = QLAlertView::initWithUpdate(album::L("tip_tips"), album::L("catLocal_saveToLocal_Tip"),
                                        std::static_pointer_cast<QLAlertViewDelegate>(me()), "", album::L("I_know"));
  saveTip->setIsReminder(true);
  saveTip->setTag(101);
  saveTip->show();
}

// Whichever button was pressed, the state of the tick box is what gets stored: ticked keeps the
// tip away from then on, unticked lets it return the next time the page loads.
void HVMyPhotoViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long, const std::string&, int,
                                                            const std::string&, int) {
  alert.hide();
  defaults().setBool(alert.checkBtnSelected(), album::kShowSaveTip);
  defaults().synchronize();
}

void HVMyPhotoViewController::getSorceData() {
  ProgressHUD::show("");
  // Weak, so a slow read does not keep a closed page alive. It is locked only on the main queue,
  // so the background block never holds the page or touches its views.
  std::weak_ptr<HVMyPhotoViewController> weak = me();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak] {
    // Shared between the two blocks: the global queue fills it completely before the main queue is
    // given it, so no lock is needed. The order of the four reads matters, since the results are
    // picked out by index below: 0 and 1 for the files, 2 and 3 for the downloads.
    auto entries = std::make_shared<std::vector<AlbumEntry>>();
    entries->push_back(HVPhotoViewControllerNew::getSorceDataFromLocal(HVPhotoOperationHelper::kCapture, 0));
    entries->push_back(HVPhotoViewControllerNew::getSorceDataFromLocal(HVPhotoOperationHelper::kVideo, 1));
    entries->push_back(HVPhotoViewControllerNew::getSorceDataFromLocal(HVPhotoOperationHelper::kDownload, 0));
    entries->push_back(HVPhotoViewControllerNew::getSorceDataFromLocal(HVPhotoOperationHelper::kDownloadPhotos, 1));
    dispatch_async(dispatch_get_main_queue(), [weak, entries] {
      auto s = weak.lock();
      // Nothing is left to update when the page has gone, and its progress display was already
      // dismissed in `viewDidDisappear`.
      if (!s) return;
      auto& e = *entries;
      // The pairs are refilled in place and not replaced, so whoever was given the same pointer by
      // `albumBtnClick` sees the new contents too.
      s->fileList->assign({e[0], e[1]});
      s->downloadList->assign({e[2], e[3]});
      s->filePicNum = static_cast<int>(e[0].mArrayDatas.size());
      s->fileVideoNum = static_cast<int>(e[1].mArrayDatas.size());
      s->downloadPicNum = static_cast<int>(e[2].mArrayDatas.size());
      s->downloadVideoNum = static_cast<int>(e[3].mArrayDatas.size());
      s->showCounts();
      ProgressHUD::dismiss();
    });
  });
}

// Needs both labels, so `creatUI` must have run; `viewDidLoad` sees to that before the first read
// starts.
void HVMyPhotoViewController::showCounts() {
  filelableInfo->setText(countLine(filePicNum, fileVideoNum));
  downloadlableInfo->setText(countLine(downloadPicNum, downloadVideoNum));
}

void HVMyPhotoViewController::albumBtnClick(const std::shared_ptr<UIButton>& button) {
  // Any tag other than 1 counts as downloads.
  const int type = button->tag() == 1 ? 1 : 2;
  auto page = HVPhotoViewControllerNew::initWithType(type);
  // Set before the push, so the list is in place by the time the new page loads its view.
  page->sourceArr = type == 1 ? fileList : downloadList;
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void HVMyPhotoViewController::backAction() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}
