/*
 * Shows and edits one sharee's permission text, where a '1' at a position means granted. The text
 * is fetched when the page loads and kept twice: `powerStr` is the edited copy, `serverPowerStr`
 * the last one known to be stored. Taps on a row or its tick both pass through toggleRow, which
 * changes only `powerStr`, and a table reload then redraws the ticks from it. Saving sends the
 * edited copy and, on success, makes it the stored one. The kind of device decides which rows
 * exist and which position each row stands for.
 */
#include "app/album/HVSharePowerControlViewController.h"

#include "app/album/AlbumUi.h"
#include "app/devices/HomeKeys.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"

HVPowerControlTableViewCell::HVPowerControlTableViewCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier) {
  setClassName("HVPowerControlTableViewCell");
}

void HVPowerControlTableViewCell::build() {
  auto content = contentView();
  // Walks a copy of the subview list, because removing a view changes the content view's own list
  // during the loop.
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(content->subviews())) v->removeFromSuperview();
  titleLabel = std::make_shared<UILabel>(CGRectZero);
  titleLabel->setFont(UIFont::systemFontOfSize(16));
  titleLabel->setTextColor(album::rgb(114, 114, 114));
  selectBtn = std::make_shared<UIButton>(CGRectZero);
  selectBtn->setBackgroundImage(UIImage::imageNamed("btn-unSelected"), UIControlStateNormal);
  selectBtn->setBackgroundImage(UIImage::imageNamed("btn-selected"), UIControlStateSelected);
  BlineImageView = std::make_shared<UIImageView>(UIImage::imageNamed("tag_line_Icon"));
  content->addSubview(titleLabel);
  content->addSubview(selectBtn);
  content->addSubview(BlineImageView);
}

// Runs each time a cell is shown, so everything that depends on the row is set again here and
// nothing is left from the cell's last row. Row 0 is ticked and locked whatever the text says; the
// other rows start unticked and gain a tick only from a text that has been read.
void HVPowerControlTableViewCell::updateCellFrame(double W, double H, NSIndexPath indexPath,
                                                  const std::vector<std::string>& titles, const std::string& text) {
  titleLabel->setFrame(CGRectMake(20, 0, W - 50, H));
  if (indexPath.row >= 0 && indexPath.row < static_cast<long>(titles.size()))
    titleLabel->setText(titles[static_cast<size_t>(indexPath.row)]);
  selectBtn->setFrame(CGRectMake(W - 50, (H - 25) / 2, 25, 25));
  selectBtn->setUserInteractionEnabled(indexPath.row != 0);
  selectBtn->setSelected(indexPath.row == 0);
  BlineImageView->setFrame(CGRectMake(20, H - 0.5, W - 40, 0.5));
  if (!text.empty() && indexPath.row != 0) analyzePower(text, indexPath.row);
}

// Takes the row number as the position in the text. With "1011", index 1 is unticked and index 2
// ticked; an index past the end of a short text counts as not granted.
void HVPowerControlTableViewCell::analyzePower(const std::string& text, long index) {
  selectBtn->setSelected(index >= 0 && index < static_cast<long>(text.size()) &&
                         text[static_cast<size_t>(index)] == '1');
}

std::shared_ptr<HVSharePowerControlViewController> HVSharePowerControlViewController::me() {
  return std::static_pointer_cast<HVSharePowerControlViewController>(shared_from_this());
}

// Goes by the first letter of the device id, in either case. The model's id wins over the page's
// own `deviceGuid` when a model is set; an empty id counts as another kind of device.
bool HVSharePowerControlViewController::isMDevice() const {
  const std::string& n = deviceModel ? deviceModel->deviceGuid : deviceGuid;
  return !n.empty() && (n[0] == 'M' || n[0] == 'm');
}

bool HVSharePowerControlViewController::isFishDevice() const {
  return deviceModel && deviceModel->isFish && *deviceModel->isFish == "1";
}

void HVSharePowerControlViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  setTitle(album::L("power_control"));
  view()->setBackgroundColor(UIColor::whiteColor());
  // The table's own separators are off because each cell draws its line with BlineImageView.
  tableView()->separatorStyle = 0;
  getPowerInfo();
  // The number of titles is the number of rows, so these lists must agree with the last changeable
  // row in toggleRow: 2, 1 and 3 for the three kinds.
  if (isMDevice())
    arrayList = {album::L("watch_video"), album::L("bell_receive_alarm"), album::L("bell_receive_bell")};
  else if (isFishDevice())
    arrayList = {album::L("watch_video"), album::L("change_stream_power")};
  else
    arrayList = {album::L("watch_video"), album::L("change_stream_power"), album::L("playbacktitle"),
                 album::L("share_push")};
  creatSaveBtn();
}

void HVSharePowerControlViewController::creatSaveBtn() {
  const double m = album::shortSide(), W = UIScreen::mainScreen().bounds().size.width;
  // Sizes are scaled from a 720-wide layout, and the top edge leaves room for four rows however
  // many are shown. With a short side of 360, a row is 56 high, so the button starts at 4 * 56 +
  // 130 = 354, is 40 high and has a corner radius of 20.
  saveButton =
      std::make_shared<UIButton>(CGRectMake(m * 60 / 720, m * 112 / 720 * 4 + 130, W - m * 120 / 720, m * 80 / 720));
  saveButton->setBackgroundImage(QLRegularUtils::imageWithColor(album::rgb(33, 201, 184)), UIControlStateNormal);
  saveButton->setBackgroundImage(QLRegularUtils::imageWithColor(album::rgb(30, 184, 169)), UIControlStateHighlighted);
  saveButton->setTitle(album::L("sure"), UIControlStateNormal);
  saveButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  saveButton->titleLabel()->setFont(UIFont::systemFontOfSize(m * 30 / 720));
  saveButton->layer()->cornerRadius = m * 80 / 720 / 2;
  saveButton->setClipsToBounds(true);
  saveButton->addTarget(me(), &HVSharePowerControlViewController::btnClick, UIControlEventTouchUpInside);
  view()->addSubview(saveButton);
}

void HVSharePowerControlViewController::getPowerInfo() {
  ProgressHUD::show("");
  Json::Value p(Json::objectValue);
  p["deviceGuid"] = deviceGuid;
  p["sid"] = home::sessionId();
  p["shareacc"] = shareUser;
  // The request holds only a weak pointer, so a pending reply does not keep a closed page alive.
  std::weak_ptr<HVSharePowerControlViewController> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(album::kDeviceService, album::kShareAuthPath), album::kShareAuthPath, p,
      [weak](const Json::Value& data) {
        ProgressHUD::dismiss();
        auto s = weak.lock();
        const Json::Value& auth = album::member(data, "auth");
        // The progress display is already gone by now, so leaving early is harmless: a closed page
        // or an `auth` that is no text changes nothing.
        if (!s || !auth.isString()) return;
        // Both copies are set together, so a freshly read text counts as unchanged and btnClick
        // has nothing to send.
        s->powerStr = s->serverPowerStr = safe::text(auth).value_or("");
        s->tableView()->reloadData();
      },
      [](const HVNetError&) { ProgressHUD::dismiss(); });
}

bool HVSharePowerControlViewController::toggleRow(long row) {
  // The rules need positions 0 to 3: nothing changes until such a text has been read.
  if (powerStr.size() < 4 || row <= 0) return false;
  const bool m = isMDevice();
  if (row == 1 && m) return false;
  if (row > (m ? 2 : isFishDevice() ? 1 : 3)) return false;
  // The third row of an M device stands for position 3, not 2. There "1011" becomes "1010" when
  // row 2 is tapped, while on an ordinary device the same tap flips position 2 and gives "1001".
  // The cell code reads position 3 for this row too; change both together.
  const size_t position = m && row == 2 ? 3 : static_cast<size_t>(row);
  const char now = powerStr[position] == '1' ? '0' : '1';
  if (row == 1)
    powerStr = powerStr.substr(0, 1) + now + powerStr.substr(2);
  else if (row == 2 && !m)
    powerStr = powerStr.substr(0, 2) + now + powerStr.substr(3);
  else
    powerStr = powerStr.substr(0, 3) + now;
  return true;
}

void HVSharePowerControlViewController::checkBtn(const std::shared_ptr<UIButton>& button) {
  if (toggleRow(button->tag())) tableView()->reloadData();
}

void HVSharePowerControlViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  if (toggleRow(path.row)) tableView()->reloadData();
}

void HVSharePowerControlViewController::btnClick() {
  // Also covers a text that was never read: both copies are then empty, toggleRow refuses changes,
  // and no empty permission text can be sent.
  if (powerStr == serverPowerStr) return;
  ProgressHUD::show("");
  Json::Value p(Json::objectValue);
  p["deviceGuid"] = deviceGuid;
  p["sid"] = home::sessionId();
  p["shareacc"] = shareUser;
  p["auth"] = powerStr;
  // Keeps the text as it was sent. If a row is toggled before the reply arrives, `powerStr` moves
  // on but `serverPowerStr` gets this value, so the later edit still counts as unsaved.
  const std::string sent = powerStr;
  std::weak_ptr<HVSharePowerControlViewController> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(album::kDeviceService, album::kShareAuthUpdatePath), album::kShareAuthUpdatePath,
      p,
      [weak, sent](const Json::Value&) {
        ProgressHUD::showSuccess(album::L("changeSuccess"));
        if (auto s = weak.lock()) {
          s->serverPowerStr = sent;
          s->tableView()->reloadData();
        }
      },
      // A failed save keeps the edit on screen, so the owner can press save again.
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        album::toast(e.errormsg);
      });
}

long HVSharePowerControlViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  return static_cast<long>(arrayList.size());
}

double HVSharePowerControlViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return album::shortSide() * 112 / 720;
}

std::shared_ptr<UIView> HVSharePowerControlViewController::tableViewViewForHeaderInSection(UITableView&, long) {
  const double w = view()->bounds().size.width;
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, w, 50));
  v->setBackgroundColor(UIColor::whiteColor());
  auto label = std::make_shared<UILabel>(CGRectMake(20, 0, w - 20, 50));
  label->setText(deviceGuid);
  label->setFont(UIFont::systemFontOfSize(16));
  label->setTextColor(album::rgb(114, 114, 114));
  v->addSubview(label);
  return v;
}

std::shared_ptr<UITableViewCell> HVSharePowerControlViewController::tableViewCellForRowAtIndexPath(UITableView& t,
                                                                                                   NSIndexPath path) {
  auto cell =
      std::dynamic_pointer_cast<HVPowerControlTableViewCell>(t.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) {
    cell = std::make_shared<HVPowerControlTableViewCell>(UITableViewCellStyleDefault, "cellIndentifiy");
    cell->build();
  }
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  // A reused cell still has the target from its last use. Without the removal one tap could call
  // checkBtn twice, flipping the permission and flipping it straight back.
  cell->selectBtn->removeTarget(this);
  cell->selectBtn->addTarget(me(), &HVSharePowerControlViewController::checkBtn, UIControlEventTouchUpInside);
  // checkBtn receives only the button, so the tag is what tells it the row.
  cell->selectBtn->setTag(path.row);
  const double w = view()->bounds().size.width;
  cell->updateCellFrame(w, album::shortSide() * 112 / 720, path, arrayList, powerStr);
  // Must follow updateCellFrame, which takes row as position and is corrected here. For an M
  // device with "1001", row 2 is first unticked from position 2 and then ticked from position 3.
  // Row 1 is shown as granted and locked, matching toggleRow's refusal to change it.
  if (isMDevice()) {
    if (path.row <= 1) {
      cell->selectBtn->setSelected(true);
      cell->selectBtn->setUserInteractionEnabled(false);
    } else if (path.row == 2) {
      cell->selectBtn->setSelected(powerStr.size() > 3 && powerStr[3] == '1');
    }
  }
  return cell;
}
