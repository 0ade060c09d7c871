/*
 * Builds a device's entry in the home list, either as a compact row or as a full card, according
 * to isSmall. initDeviceListCellWithWidth throws away the previous content, lays the views out
 * from left to right by measured text widths and ends by asking the server for extras. The replies
 * arrive later through applyAlarmOverview and applyShareState, which change texts and then shift
 * the neighbours again. The scene picture and the address text are set by separate calls that need
 * the built views, so they come after the build. Taps go to a weakly held delegate.
 */
#include "app/home/HVDeviceListTableViewCell.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <limits>

#include "app/devices/HomeKeys.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/PELLIXIntModel.h"
#include "app/uikit/HVNetInfoHelper.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"

namespace {

std::shared_ptr<UIColor> darkText() { return rgb(50, 54, 58); }
std::shared_ptr<UIColor> grey() { return rgb(140, 144, 148); }
std::shared_ptr<UIColor> green() { return rgb(33, 201, 184); }
std::shared_ptr<UIColor> lightGrey() { return rgb(236, 238, 240); }

// The width of 10 is a placeholder until the text has been measured. Since the final width is that
// of the text, right() of the label tells where its neighbour can start.
std::shared_ptr<UILabel> label(double x, double y, double h, double font, const std::shared_ptr<UIColor>& color,
                               const std::string& text) {
  auto l = std::make_shared<UILabel>(CGRectMake(x, y, 10, h));
  l->setFont(UIFont::systemFontOfSize(font));
  l->setTextColor(color);
  l->setBackgroundColor(UIColor::clearColor());
  l->setText(text);
  // Fitted to the text, keeping its height.
  const CGSize fit = l->sizeThatFits(CGSizeMake(10000, h));
  l->setFrame(CGRectMake(x, y, fit.width, h));
  return l;
}

double right(const std::shared_ptr<UIView>& v) { return v->frame().origin.x + v->frame().size.width; }
double bottom(const std::shared_ptr<UIView>& v) { return v->frame().origin.y + v->frame().size.height; }

// Camera is the fallback for a device that matches none of the other tests.
enum class Kind { Gateway, DoorBell, FreshAir, CatEye, Camera };

// The order matters: the first letter of the number is looked at only after the type tests, so a
// door bell whose number starts with C stays a door bell. An empty number is checked before its
// first character is read.
Kind kindOf(const DeviceInfoModel& m) {
  if (m.deviceType == "gateWay" || m.isOneSelfGateway()) return Kind::Gateway;
  if (m.isDoorBell()) return Kind::DoorBell;
  if (m.deviceType == "nw") return Kind::FreshAir;
  if (!m.deviceGuid.empty() && (m.deviceGuid[0] == 'C' || m.deviceGuid[0] == 'c')) return Kind::CatEye;
  return Kind::Camera;
}

// The device's last scene picture, decoded from its file. A scroll rebuilds every card that comes into view,
// and decoding the file each time made those frames half as long again: the few pictures decoded last are kept,
// each with the file's identity (device, inode, size, modification and status change times), so a file replaced
// or rewritten is read again. Main thread.
std::shared_ptr<UIImage> scenePicture(const std::string& path) {
  // A path has at most one entry, and the entry counts only while each of the file's marks still
  // agrees with the disk.
  struct Kept {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0, changedNs = 0;
    std::shared_ptr<UIImage> picture;
  };
  static std::deque<Kept> kept;  // most recent first; main thread only
  constexpr size_t kKept = 8;    // more than the cards a screen shows
  struct stat st {};
  // A path that can't be examined, or is not a regular file, has no identity to compare, so it
  // goes straight to the loader and nothing is kept.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return UIImage::imageWithContentsOfFile(path);
  // Seconds and nanoseconds are joined into one number, so two writes within the same second can
  // still be told apart.
  const int64_t modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  const int64_t changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->path != path) continue;
    if (it->device == st.st_dev && it->inode == st.st_ino && it->size == st.st_size && it->modifiedNs == modifiedNs &&
        it->changedNs == changedNs) {
      // Moved out before the erase, which destroys the entry and invalidates the iterator. Going
      // back in at the front marks it as the latest used, so the entry dropped from the back is
      // the one unused for longest.
      Kept hit = std::move(*it);
      kept.erase(it);
      kept.push_front(std::move(hit));
      return kept.front().picture;
    }
    // Same path but another file state: the old picture goes, and the search can stop because the
    // path occurs once.
    kept.erase(it);
    break;
  }
  // Decoded after the identity was taken. If the file is replaced in between, the entry carries
  // the older marks, fails the next comparison and is read again.
  auto picture = UIImage::imageWithContentsOfFile(path);
  // A failed decode is not kept, so a file that becomes readable later is picked up on the next
  // call.
  if (picture) {
    kept.push_front(Kept{path, st.st_dev, st.st_ino, st.st_size, modifiedNs, changedNs, picture});
    if (kept.size() > kKept) kept.pop_back();
  }
  return picture;
}

// Whether `path` is the device image store's default picture (the bundle's, or the copy drawn into the caches),
// not a picture stored for a device: those are named by the device number in upper case.
bool isStoreDefaultPicture(const std::string& path) {
  // Compares the first 23 characters of the file name, the length of the default's name, so an
  // extension or a scale suffix after it doesn't matter. Without a slash the whole path is the
  // file name.
  const size_t slash = path.find_last_of('/');
  return path.compare(slash == std::string::npos ? 0 : slash + 1, 23, "dev_device_default_icon") == 0;
}

}  // namespace

HVDeviceListTableViewCell::HVDeviceListTableViewCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleSubtitle, reuseIdentifier) {
  selectionStyle = UITableViewCellSelectionStyleNone;
  setBackgroundColor(UIColor::whiteColor());
}

// The view that carries the labels: the card's frame, or the content view for a compact row and
// before a card has been built.
std::shared_ptr<UIView> HVDeviceListTableViewCell::holder() const {
  return isSmall || !backView_ ? contentView() : backView_;
}

// May run again on the same cell: each call starts from an empty content view. isSmall and
// cellIndex have to be set before it, since the layout and the more button's tag are taken from
// them here. A null model leaves the cell empty.
void HVDeviceListTableViewCell::initDeviceListCellWithWidth(float width, const std::shared_ptr<DeviceInfoModel>& model,
                                                            bool apDevice, const std::optional<std::string>& alarmPower,
                                                            const std::optional<std::string>& sharePermation, bool) {
  // Walks a copy of the list, because removing a view changes the original.
  for (auto& v : std::vector<std::shared_ptr<UIView>>(contentView()->subviews())) v->removeFromSuperview();
  // Later calls test these pointers to learn which parts the current build has. Left set, they
  // would lead to views of the previous build: a full door bell card's count labels, for instance,
  // would still be filled after a rebuild for a camera.
  ipAndPortLabel_.reset();
  moreButton_.reset();
  moreIcon_.reset();
  overviewPill_.reset();
  tfDamageView_.reset();
  electricityView_.reset();
  batteryLabel_.reset();
  ootDataLabel.reset();
  mdDataLabel.reset();
  mlDataLabel.reset();
  adDataLabel.reset();
  if (!model) return;
  DeviceInfoModel& m = *model;
  width_ = width;
  const Kind kind = kindOf(m);
  // Remembered for setChangjingImageWithImagePath, which runs later without the model.
  ownDefault_ = kind == Kind::Gateway    ? OwnDefault::Gateway
                : kind == Kind::FreshAir ? OwnDefault::FreshAir
                                         : OwnDefault::None;
  const char* kindKey = kind == Kind::Gateway    ? "gateWay"
                        : kind == Kind::DoorBell ? "menling_name"
                        : kind == Kind::FreshAir ? "new_wind"
                        : kind == Kind::CatEye   ? "catDevice"
                                                 : "homeDevice";
  const char* kindIcon = kind == Kind::Gateway    ? "demo_home_gateWay_icon"
                         : kind == Kind::DoorBell ? "demo_home_menling_icon"
                         : kind == Kind::FreshAir ? "demo_home_nw_icon"
                         : kind == Kind::CatEye   ? "demo_home_cat_icon"
                                                  : "demo_home_camera_icon";
  const std::string nick = m.deviceName();
  // The nickname goes in brackets after the number, but not when it is empty or merely repeats the
  // number.
  const std::string withNick = nick.empty() || nick == m.deviceGuid ? m.deviceGuid : m.deviceGuid + "(" + nick + ")";
  std::string name = withNick;
  // A device of type "gateWay", and any gateway in a compact row, shows the localised word in
  // place of its number: with the nickname Hall it reads as the word followed by (Hall). Other
  // gateways keep their number on the full card.
  if (kind == Kind::Gateway && (m.deviceType == "gateWay" || isSmall)) {
    const std::string word = NSLocalizedString("gateWay");
    name = nick.empty() || nick == m.deviceGuid ? word : word + "(" + nick + ")";
  } else if (kind == Kind::DoorBell && isSmall) {
    name = nick.empty() ? m.deviceGuid : nick;
  }

  const auto& u = UIScreen::mainScreen().bounds().size;
  // Scale of a layout 720 wide: 0.5 on a screen whose shorter side is 360. Gaps multiplied by it
  // grow with the screen.
  const double unitU = std::min(u.width, u.height) / 720.0;
  std::shared_ptr<UIView> host;
  double W = width;
  if (isSmall) {
    host = contentView();
    statusImage_ = std::make_shared<UIImageView>(CGRectMake(12, 7, 55, 55));
    statusImage_->setImage(UIImage::imageNamed(kindIcon));
    host->addSubview(statusImage_);
    nbrNumberLabel_ = label(72, 17, 20, 14, darkText(), name);
    typeLable_ = label(72, bottom(nbrNumberLabel_) + 4, 20, 11, grey(), NSLocalizedString(kindKey));
  } else {
    // Margins of 22 on both sides. At a width of 360, W is 316 and H 180; the title strip, 90/632
    // of W, takes 45 and the picture 135, which together fill the card.
    W = width - 44;
    const double H = W * 360 / 632;
    backView_ = std::make_shared<UIView>(CGRectMake(22, 10, W, H));
    backView_->layer()->cornerRadius = 10;
    backView_->layer()->borderWidth = 0.5;
    backView_->layer()->borderColor = lightGrey();
    backView_->setClipsToBounds(true);
    backView_->setBackgroundColor(UIColor::clearColor());
    contentView()->addSubview(backView_);
    host = backView_;
    nbrNumberLabel_ = label(8, 0, 17, 14, darkText(), name);
    const double h = nbrNumberLabel_->frame().size.height;
    auto f = nbrNumberLabel_->frame();
    // Centres two text lines of equal height in the title strip. With a strip of 45 and lines of
    // 17, the name starts at 5.5 and the type line at 24.5.
    f.origin.y = (W * 90 / 632 - 2 * h) / 2;
    nbrNumberLabel_->setFrame(f);
    typeLable_ = label(8, bottom(nbrNumberLabel_) + 2, 15, 11, grey(), NSLocalizedString(kindKey));
    const double picH = W * 270 / 632;
    changjing_ = std::make_shared<UIImageView>(CGRectMake(0, H - picH, W, picH));
    changjing_->setImage(UIImage::imageNamed("device_image_bg_color_new"));
    changjing_->setContentMode(UIViewContentModeScaleToFill);
    changjing_->setUserInteractionEnabled(true);
    host->addSubview(changjing_);
    electricityView_ = std::make_shared<UIImageView>(CGRectMake(W - 70, H - 45, 30, 30));
    electricityView_->setImage(UIImage::imageNamed("battery"));
    electricityView_->setContentMode(UIViewContentModeCenter);
    electricityView_->layer()->cornerRadius = 2;
    // Starts hidden; the battery step near the end shows it for the kinds that have a level.
    electricityView_->setHidden(true);
    host->addSubview(electricityView_);
    batteryLabel_ = std::make_shared<UILabel>(CGRectMake(W - 40, H - 45, 35, 30));
    batteryLabel_->setFont(UIFont::systemFontOfSize(12));
    batteryLabel_->setTextColor(green());
    batteryLabel_->setHidden(true);
    host->addSubview(batteryLabel_);
    if (kind == Kind::DoorBell) {
      // A door bell's card shows four tiles of today's alarms where other kinds show the scene
      // picture.
      changjing_->setHidden(true);
      const double v = std::max(u.width, u.height) / 1280.0;
      const double top = bottom(typeLable_) + 10 * v;
      // The 56 is made of two outer margins of 20 and a middle gap of 16. With W at 316 and unitU
      // at 0.5 each column is 144 wide, and 2 * 144 + 28 is 316 again.
      const double tileW = (W - 56 * unitU) / 2;
      const double tileH = H - 20 * unitU - top;
      // Builds one tile and hands its count label back through `count`, so that applyAlarmOverview
      // can fill it. The label stays empty until the reply comes.
      auto tile = [&](CGRect r, const char* picture, const char* key, const std::shared_ptr<UIColor>& c,
                      std::shared_ptr<UILabel>& count) {
        auto t = std::make_shared<UIImageView>(r);
        t->setImage(UIImage::imageNamed(picture));
        // Centres the block of both texts: a name of 15, a gap of 10 * v and a count of 10.
        const double nameTop = (r.size.height - 10 * v - 25) / 2;
        auto n = std::make_shared<UILabel>(CGRectMake(0, nameTop, r.size.width, 15));
        n->setText(NSLocalizedString(key));
        n->setFont(UIFont::systemFontOfSize(13));
        n->setTextColor(c);
        n->setTextAlignment(NSTextAlignmentCenter);
        t->addSubview(n);
        count = std::make_shared<UILabel>(CGRectMake(0, nameTop + 15 + 10 * v, r.size.width, 10));
        count->setFont(UIFont::systemFontOfSize(9));
        count->setTextColor(c);
        count->setTextAlignment(NSTextAlignmentCenter);
        t->addSubview(count);
        host->addSubview(t);
        return t;
      };
      ootBgView = tile(CGRectMake(20 * unitU, top, tileW, tileH), "card_overview_of_today", "overview_of_today",
                       rgb(103, 136, 183), ootDataLabel);
      // The right column is split into two halves with a gap, and its lower half again into two
      // tiles side by side. A column of 144 with a gap of 8 gives two of 68. The lower tiles take
      // their position from mdBgView, so it has to be made first.
      const double halfH = (tileH - 16 * v) / 2;
      mdBgView = tile(CGRectMake(20 * unitU + tileW + 16 * unitU, top, tileW, halfH), "card_move_detection",
                      "bell_body_reaction", rgb(96, 173, 247), mdDataLabel);
      const double quarterW = (tileW - 16 * unitU) / 2;
      mlBgView = tile(CGRectMake(mdBgView->frame().origin.x, top + halfH + 16 * v, quarterW, halfH), "card_menling",
                      "menling", green(), mlDataLabel);
      adBgView = tile(CGRectMake(right(mlBgView) + 16 * unitU, mlBgView->frame().origin.y, quarterW, halfH),
                      "card_anti_demolition", "anti_demolition", rgb(255, 154, 88), adDataLabel);
    }
  }
  host->addSubview(nbrNumberLabel_);
  host->addSubview(typeLable_);

  // Share badge.
  permissionLable_ = label(right(nbrNumberLabel_) + 5, nbrNumberLabel_->frame().origin.y + (isSmall ? 1.5 : 1.5), 14, 9,
                           UIColor::whiteColor(), NSLocalizedString("DEMOHOME_beShare_staus"));
  {
    auto f = permissionLable_->frame();
    // Room of 5 on either side of the centred text. The corner radius of 7 is half the height and
    // rounds the ends fully.
    f.size.width += 10;
    permissionLable_->setFrame(f);
  }
  permissionLable_->setBackgroundColor(green());
  permissionLable_->setTextAlignment(NSTextAlignmentCenter);
  permissionLable_->layer()->cornerRadius = 7;
  permissionLable_->setClipsToBounds(true);
  // The badge is built even when hidden: its frame is used in the name's width below, and
  // applyShareState may show it later with another text.
  permissionLable_->setHidden(DeviceInfoModel::textInt(m.permission) == 0);
  host->addSubview(permissionLable_);

  // Status line.
  std::string status;
  std::shared_ptr<UIColor> statusColor;
  // A device reached as apDevice counts as online whatever its record says.
  if (apDevice) {
    status = NSLocalizedString("DEMOHOME_AP_online");
    statusColor = green();
  } else if (m.isOnline()) {
    status = NSLocalizedString("ProductManagementOnline");
    statusColor = green();
  } else {
    status = NSLocalizedString("ProductManagementOffline");
    statusColor = grey();
  }
  statusLabel_ = label(right(typeLable_) + 5, typeLable_->frame().origin.y, typeLable_->frame().size.height, 11,
                       statusColor, status);
  const bool noStatus =
      kind == Kind::FreshAir || (kind == Kind::Gateway && m.deviceType == "gateWay" && !m.deviceGuid.empty() &&
                                 (m.deviceGuid[0] == 'F' || m.deviceGuid[0] == 'f'));
  // Hidden rather than left out, because the card damage icon, the door bell's battery and the
  // address text take their position from this label's frame.
  statusLabel_->setHidden(noStatus);
  host->addSubview(statusLabel_);
  const double unitV = std::max(u.width, u.height) / 1280.0;
  // Beside the status line, centred on it.
  auto besideStatus = [&](const std::shared_ptr<UIView>& v, double w, double h) {
    // Reads the status label's frame, so it can be used only once that label is in place. An icon
    // 11 high beside a line of 15 starts 2 lower than the line.
    const auto st = statusLabel_->frame();
    v->setFrame(CGRectMake(right(statusLabel_) + 10 * unitU, st.origin.y + (st.size.height - h) / 2, w, h));
  };
  if (DeviceInfoModel::textInt(m.deviceSdcard) == 2) {
    tfDamageView_ = std::make_shared<UIImageView>(UIImage::imageNamed("icon-TF-damageTip"));
    tfDamageView_->setAccessibilityIdentifier("icon-TF-damageTip");
    besideStatus(tfDamageView_, 20 * unitU, 22 * unitU);
    host->addSubview(tfDamageView_);
  }

  // More button.
  const bool withMore = !apDevice && (kind == Kind::Camera || kind == Kind::CatEye || kind == Kind::DoorBell ||
                                      (!isSmall && kind == Kind::Gateway && m.isOneSelfGateway()));
  // Stays 0 without a more button, so the name is then given the full width.
  double iconW = 0;
  if (withMore) {
    // Red marks unread alarms, or below a cloud storage hint whose setting isn't stored for this
    // device. A gateway gets the plain icon in either case.
    bool red = m.unreadAlarm > 0 && kind != Kind::Gateway;
    bool hidden = false;
    if (kind != Kind::Gateway) {
      if (m.isShared()) {
        const long power = alarmPower ? DeviceInfoModel::textInt(*alarmPower) : 0;
        const std::string share = sharePermation.value_or("");
        // The third character as a digit: "001" gives 1, and a text shorter than three characters
        // gives 0.
        const long third = share.size() > 2 ? share[2] - '0' : 0;
        // For a shared device the button is hidden on door bells and where isFish is "1".
        // Otherwise a compact row goes by alarmPower alone, while a full card also accepts the
        // third digit: power 0 with "001" shows the button on the card but not in the row.
        hidden =
            kind == Kind::DoorBell || m.isFish.value_or("") == "1" || (isSmall ? power == 0 : power == 0 && third == 0);
      } else if (m.hasCloudStorage() && PELLIXIntModel::sharedInstance().showCloud() &&
                 !NSUserDefaults::standardUserDefaults().boolForKey(home::kShowUpdateTipAlarmSettingPrefix +
                                                                    m.deviceGuid)) {
        red = true;
      }
    }
    auto icon = UIImage::imageNamed(red ? "demo_home_more_red_icon" : "demo_home_more_icon");
    const CGSize is = icon ? icon->size() : CGSizeMake(22, 22);
    iconW = is.width;
    moreIcon_ = std::make_shared<UIImageView>(icon);
    moreButton_ = std::make_shared<UIButton>();
    if (isSmall) {
      moreIcon_->setFrame(CGRectMake(width - is.width - 15, (70 - is.height) / 2, is.width, is.height));
      // The button is wider than the icon and reaches the edge, which gives the finger more room.
      // In a row 360 wide with an icon of 22, the icon spans 323 to 345 and the button 308 to 360.
      moreButton_->setFrame(CGRectMake(width - is.width - 30, 0, is.width + 30, 70));
    } else {
      const double strip = W * 90 / 632;
      moreIcon_->setFrame(CGRectMake(W - is.width - 5, (strip - is.height) / 2, is.width, is.height));
      moreButton_->setFrame(CGRectMake(W - is.width - 30, 0, is.width + 30, 50));
    }
    moreButton_->setBackgroundColor(UIColor::clearColor());
    // moreButtonClick subtracts the same 1000 to get the row back; the two must change together.
    moreButton_->setTag(1000 + cellIndex.row);
    moreButton_->setAccessibilityIdentifier("moreBtn");
    // Takes a shared pointer to the cell, so the cell has to be owned by one before it is built.
    moreButton_->addTarget(std::static_pointer_cast<HVDeviceListTableViewCell>(shared_from_this()),
                           &HVDeviceListTableViewCell::moreButtonClick, UIControlEventTouchUpInside);
    moreIcon_->setHidden(hidden);
    moreButton_->setHidden(hidden);
    host->addSubview(moreIcon_);
    host->addSubview(moreButton_);
  }

  // A long name gives way to the badge.
  const double limitW = isSmall ? width : W;
  const double leftPad = isSmall ? 77 : 13;
  // Counts the icon even when it is hidden, so the name's width doesn't depend on the share
  // rights.
  const double allowance = withMore ? iconW + (isSmall ? 15 : 5) : 0;
  const double badgeW = permissionLable_->frame().size.width;
  // The hidden badge is measured as well, which keeps its place free in case applyShareState shows
  // it.
  if (right(permissionLable_) > limitW - 5 - allowance) {
    auto f = nbrNumberLabel_->frame();
    // leftPad is the name's left edge plus the gap of 5 before the badge. In a row 360 wide with
    // an icon of 22 and a badge of 40, the name gets 360 - 37 - 122 = 201, ends at 273, and the
    // badge runs from 278 to 318, exactly the limit tested above. The floor of 0 guards against a
    // negative width in a narrow cell.
    f.size.width = std::max(0.0, limitW - allowance - (badgeW + leftPad + 5));
    nbrNumberLabel_->setFrame(f);
    auto b = permissionLable_->frame();
    b.origin.x = right(nbrNumberLabel_) + 5;
    permissionLable_->setFrame(b);
  }

  // Battery of the battery-powered kinds; a negative level means the device reports none, and so does a
  // record without one (it would otherwise read as an empty battery).
  const long level = m.battery.empty() ? -1 : DeviceInfoModel::textInt(m.battery);
  if (kind == Kind::DoorBell) {
    // The thresholds are upper bounds: 25 takes the 25% picture and 26 already the 50% one. A
    // negative level falls into the first case, but the view is hidden for it below.
    const char* picture = level <= 10   ? "batteryM-10%"
                          : level <= 25 ? "batteryM-25%"
                          : level <= 50 ? "batteryM-50%"
                          : level <= 75 ? "batteryM-75%"
                                        : "batteryM-100%";
    if (!electricityView_) electricityView_ = std::make_shared<UIImageView>();  // compact: made here
    auto image = UIImage::imageNamed(picture);
    electricityView_->setImage(image);
    const CGSize ps = image ? image->size() : CGSizeMake(26, 13);
    // The picture's size is doubled and then scaled to the screen: 26 by 13 stays 26 by 13 on a
    // screen of 360 by 640, where both units are 0.5.
    besideStatus(electricityView_, 2 * ps.width * unitU, 2 * ps.height * unitV);
    electricityView_->setContentMode(UIViewContentModeCenter);
    electricityView_->layer()->cornerRadius = 2;
    electricityView_->setHidden(level < 0);
    host->addSubview(electricityView_);
  } else if (kind == Kind::CatEye && !isSmall && electricityView_ && batteryLabel_) {
    // A cat eye shows its level as a picture and as a figure, on the full card only. Its steps
    // differ from the door bell's: up to 20, 50 and 80, with the figure in red up to 20.
    electricityView_->setHidden(level < 0);
    batteryLabel_->setHidden(level < 0);
    if (level >= 0) {
      electricityView_->setImage(UIImage::imageNamed(level <= 20   ? "battery-20%"
                                                     : level <= 50 ? "battery-50%"
                                                     : level <= 80 ? "battery-80%"
                                                                   : "battery-100%"));
      batteryLabel_->setText(std::to_string(level) + "%");
      batteryLabel_->setTextColor(level <= 20 ? rgb(251, 100, 100) : green());
    }
  }

  // The compact door-bell row's pill of today's alarms, filled by the overview request.
  if (isSmall && kind == Kind::DoorBell) {
    // Stands after the badge if that is showing, otherwise directly after the name, so a hidden
    // badge leaves no hole.
    const auto anchor = permissionLable_->isHidden() ? nbrNumberLabel_ : permissionLable_;
    overviewPill_ = label(right(anchor) + 8 * unitU, permissionLable_->frame().origin.y, 14, 9, grey(),
                          NSLocalizedString("overview_of_today"));
    auto f = overviewPill_->frame();
    f.size.width += 10;
    overviewPill_->setFrame(f);
    overviewPill_->setBackgroundColor(lightGrey());
    overviewPill_->setTextAlignment(NSTextAlignmentCenter);
    overviewPill_->layer()->cornerRadius = 7;
    overviewPill_->setClipsToBounds(true);
    host->addSubview(overviewPill_);
    fitCompactPill(width);
  }
  // Comes last, so that the replies find the labels they fill.
  requestExtras(m, width);
}

// Shortens the name until the pill ends before the more icon, then lines up badge and pill behind
// it again. It runs after each change of the pill's or the badge's width. It never widens a name:
// a row that already fits is left as it is.
void HVDeviceListTableViewCell::fitCompactPill(double width) {
  if (!overviewPill_ || !nbrNumberLabel_ || !permissionLable_) return;
  const auto& u = UIScreen::mainScreen().bounds().size;
  const double unitU = std::min(u.width, u.height) / 720.0;
  auto icon = UIImage::imageNamed("demo_home_more_icon");
  const double iconW = icon ? icon->size().width : 22;
  const double pillW = overviewPill_->frame().size.width;
  if (right(overviewPill_) <= width - 5 - iconW - 15) return;
  auto name = nbrNumberLabel_->frame();
  auto badge = permissionLable_->frame();
  auto pill = overviewPill_->frame();
  if (permissionLable_->isHidden()) {
    // Example at a width of 360, an icon of 22, a pill of 60 and unitU 0.5: the name gets 323 -
    // 141 = 182 and ends at 254, and the pill runs from 258 to 318, the limit tested above.
    name.size.width = std::max(0.0, width - iconW - 15 - (pillW + 77 + 8 * unitU));
    nbrNumberLabel_->setFrame(name);
    pill.origin.x = right(nbrNumberLabel_) + 8 * unitU;
  } else {
    // The same sum with the badge and its gap of 5 taken off too. With a badge of 40 the name gets
    // 137, the badge stands from 214 to 254 and the pill again ends at 318.
    name.size.width = std::max(0.0, width - iconW - 15 - (badge.size.width + 77 + 5 + pillW + 8 * unitU));
    nbrNumberLabel_->setFrame(name);
    badge.origin.x = right(nbrNumberLabel_) + 5;
    permissionLable_->setFrame(badge);
    pill.origin.x = right(permissionLable_) + 8 * unitU;
  }
  overviewPill_->setFrame(pill);
}

// Sends up to two requests that don't depend on each other: today's alarm counts for a door bell,
// and the share state for a device with permission 0. A failure changes nothing, so the card keeps
// what the record gave it.
void HVDeviceListTableViewCell::requestExtras(const DeviceInfoModel& m, double width) {
  std::weak_ptr<HVDeviceListTableViewCell> weak =
      std::static_pointer_cast<HVDeviceListTableViewCell>(shared_from_this());
  auto& web = HVAFNetWorkingHelp::sharedAFNetWorking();
  if (m.isDoorBell()) {
    NSDateFormatter day;
    day.setDateFormat("yyyy-MM-dd");
    Json::Value p(Json::objectValue);
    p["deviceGuid"] = m.deviceGuid;
    p["sid"] = home::sessionId();
    p["alarmDate"] = day.stringFromDate(NSDate());
    const std::string path = "/alarmManage/alarmStatisByDate.do";
    web.requestWithUrl(
        HVAFNetWorkingHelp::serviceURL("alarmService", path), path + m.deviceGuid, p,
        [weak, width](const Json::Value& data) {
          // The cell is held weakly: a reply that comes after it is gone is dropped.
          if (auto s = weak.lock()) s->applyAlarmOverview(data, width);
        },
        [](const HVNetError&) {});
  }
  // With any other permission the build has already shown the badge, so there is nothing to ask.
  if (DeviceInfoModel::textInt(m.permission) == 0) {
    Json::Value p(Json::objectValue);
    p["deviceGuid"] = m.deviceGuid;
    p["sid"] = home::sessionId();
    const std::string path = "/deviceManage/deviceIsShared.do";
    web.requestWithUrl(
        HVAFNetWorkingHelp::serviceURL(home::kDeviceService, path), path + m.deviceGuid, p,
        [weak, width](const Json::Value& data) {
          if (auto s = weak.lock()) s->applyShareState(data, width);
        },
        [](const HVNetError&) {});
  }
}

namespace {
// A count of alarms: a whole number from 0 up; anything else reads as none.
std::string countText(const Json::Value& v) {
  const auto n = safe::integer<int64_t>(v, 0, std::numeric_limits<int64_t>::max());
  return n ? std::to_string(*n) : "";
}
// What is not an integer reads as 0, which matches neither an alarm type handled below nor the
// share state of 1.
long intOf(const Json::Value& v) { return safe::integer<long>(v).value_or(0); }
}  // namespace

// Fills the pill of a compact row or the four tiles of a full card. A reply that is not an object
// leaves the texts as they are.
void HVDeviceListTableViewCell::applyAlarmOverview(const Json::Value& data, double width) {
  if (!data.isObject()) return;
  const std::string total = countText(safe::objectForKey(data, "alarm_total"));
  if (isSmall) {
    if (!overviewPill_) return;
    // Without a usable total the pill keeps its bare title. The new text changes the width, so the
    // pill is measured again and the name may have to give way.
    overviewPill_->setText(NSLocalizedString("overview_of_today") + total);
    const CGSize fit = overviewPill_->sizeThatFits(CGSizeMake(10000, 14));
    auto f = overviewPill_->frame();
    f.size.width = fit.width + 10;
    overviewPill_->setFrame(f);
    fitCompactPill(width);
    return;
  }
  // The four count labels are made together, so testing one is enough; a card of another kind has
  // none.
  if (!ootDataLabel) return;
  const std::string each = NSLocalizedString("count");
  ootDataLabel->setText((total.empty() ? std::string("0") : total) + each);
  // Set to zero first, because a type that is missing from the details would otherwise keep an old
  // or empty count.
  for (auto& l : {mdDataLabel, mlDataLabel, adDataLabel}) l->setText("0" + each);
  for (const auto& e : safe::elements(safe::objectForKey(data, "alarm_detail"))) {
    if (!e.isObject()) continue;
    const long type = intOf(safe::objectForKey(e, "alarm_type"));
    // Types 4, 1 and 3 have a tile each and others are skipped. A total of 5 with a single entry
    // of type 1 and count 3 shows 5 in the first tile, 3 in mlDataLabel and 0 in the other two.
    auto target = type == 4 ? mdDataLabel : type == 1 ? mlDataLabel : type == 3 ? adDataLabel : nullptr;
    const std::string count = countText(safe::objectForKey(e, "count"));
    if (target) target->setText((count.empty() ? std::string("0") : count) + each);
  }
}

// Acts only on an isShared of 1. The badge then changes from the text for a received device to the
// one for a device shared out, and is measured again for it.
void HVDeviceListTableViewCell::applyShareState(const Json::Value& data, double width) {
  if (!data.isObject() || intOf(safe::objectForKey(data, "isShared")) != 1 || !permissionLable_) return;
  permissionLable_->setText(NSLocalizedString("DEMOHOME_share_staus"));
  const CGSize fit = permissionLable_->sizeThatFits(CGSizeMake(10000, 14));
  auto f = permissionLable_->frame();
  f.size.width = fit.width + 10;
  permissionLable_->setFrame(f);
  // Has to come before fitCompactPill, which leaves the badge out of its sum while it is hidden.
  permissionLable_->setHidden(false);
  if (isSmall && overviewPill_) {
    const auto& u = UIScreen::mainScreen().bounds().size;
    auto p = overviewPill_->frame();
    // The pill was placed right after the name while the badge was hidden; now it has to move
    // behind the badge before the fit is checked.
    p.origin.x = right(permissionLable_) + 8 * std::min(u.width, u.height) / 720.0;
    overviewPill_->setFrame(p);
    fitCompactPill(width);
  }
}

// Does nothing for a compact row or before a card is built. Meant to follow a build, as the
// picture goes in as a subview of the changjing_ view made there.
void HVDeviceListTableViewCell::setChangjingImageWithImagePath(const std::string& path) {
  if (!changjing_ || isSmall) return;
  // On a Wi-Fi whose name starts with "IPC-" the card keeps its neutral background and the file
  // isn't read.
  if (HVNetInfoHelper::getWifiName().value_or("").rfind("IPC-", 0) == 0) {
    changjing_->setImage(UIImage::imageNamed("device_image_bg_color_new"));
    return;
  }
  auto picture = path.empty() ? nullptr : scenePicture(path);
  // The store's default picture is swapped for the one of the device's own kind; a picture stored
  // for the device itself is shown as it is.
  if (picture && ownDefault_ != OwnDefault::None && isStoreDefaultPicture(path))
    picture =
        UIImage::imageNamed(ownDefault_ == OwnDefault::Gateway ? "dev_gateway_default_icon" : "dev_nw_default_icon");
  // No path, or a file that gives no picture: the neutral background stands in.
  if (!picture) {
    changjing_->setImage(UIImage::imageNamed("device_image_bg_color_new"));
    changjing_->setContentMode(UIViewContentModeScaleToFill);
    return;
  }
  // Scaled to the view's width keeping its shape, its bottom on the view's bottom: a taller picture shows its
  // lower part.
  changjing_->setClipsToBounds(true);
  const CGRect box = changjing_->bounds();
  const CGSize size = picture->size();
  // In a box of 316 by 135 a picture of 1920 by 1080 becomes 177.75 high and starts at -42.75, so
  // its top is cut off. One of 1280 by 320 becomes 79 high and starts at 56. A picture without a
  // width takes the box's height, which avoids a division by zero.
  const double h = size.width > 0 ? box.size.width * size.height / size.width : box.size.height;
  // The background is needed only where the picture leaves a strip free above it.
  changjing_->setImage(h >= box.size.height ? nullptr : UIImage::imageNamed("device_image_bg_color_new"));
  auto shown = std::make_shared<UIImageView>(CGRectMake(0, box.size.height - h, box.size.width, h));
  shown->setImage(picture);
  shown->setContentMode(UIViewContentModeScaleToFill);
  changjing_->addSubview(shown);
}

// Needs a built entry, as it starts where the status text ends and borrows its font and height. It
// takes the rest of the holder's width, or 0 if none is left.
void HVDeviceListTableViewCell::setIpAndPortLabelText(const std::string& text) {
  if (!statusLabel_) return;
  auto host = holder();
  const auto s = statusLabel_->frame();
  const double x = s.origin.x + s.size.width;
  ipAndPortLabel_ =
      std::make_shared<UILabel>(CGRectMake(x, s.origin.y, std::max(0.0, host->bounds().size.width - x), s.size.height));
  ipAndPortLabel_->setTextColor(UIColor::redColor());
  ipAndPortLabel_->setFont(statusLabel_->font());
  ipAndPortLabel_->setText(text);
  host->addSubview(ipAndPortLabel_);
}

// Returns 0 to 3 in the order of the list below, or -1 when the touch lies on no tile. The point
// is converted into each tile's own coordinates, so the tile's place in the card doesn't matter.
long HVDeviceListTableViewCell::doorBellTileAt(const UITouch& touch) {
  long found = -1;
  long index = 0;
  for (const auto& tile : {ootBgView, mdBgView, mlBgView, adBgView}) {
    // Tiles of an earlier card build stay behind after a rebuild without one; only the shown ones count.
    if (tile && tile->isDescendantOfView(contentView()) &&
        CGRectContainsPoint(tile->bounds(), touch.locationInView(tile)))
      found = index;
    // Counts skipped tiles too, so a number stands for the same tile even if another is missing.
    ++index;
  }
  return found;
}

void HVDeviceListTableViewCell::moreButtonClick(const std::shared_ptr<UIButton>& button) {
  // The delegate gets the row from the tag together with the index path; once it is gone, the tap
  // has no effect.
  if (auto d = deviceCelldelegate.lock()) d->deviceCellMoreBtnCallBackAtIndex(int(button->tag() - 1000), cellIndex);
}

void HVDeviceListTableViewCell::cellButtonClicked(const std::shared_ptr<UIButton>& button) {
  auto d = deviceCelldelegate.lock();
  if (!d) return;
  // Button 103 also stores "NO" under showUpdateTipDevList. This is written before the callback,
  // so a delegate that reads the setting there sees the new value.
  if (button->tag() == 103) {
    NSUserDefaults::standardUserDefaults().setObject("NO", "showUpdateTipDevList");
    NSUserDefaults::standardUserDefaults().synchronize();
  }
  // Tags start at 101, so the delegate sees indexes from 0: button 103 arrives as 2.
  d->deviceCellBtnCallBackAtIndex(int(button->tag() - 101), cellIndex);
}
