// The call screen's reply panel: the four presets the bell plays itself and, for the owner in a call, the
// recorded messages streamed over talk.
#include <filesystem>

#include "app/doorbell/BellCallCommon.h"
#include "app/doorbell/BellCallFacade.h"
#include "app/doorbell/HVBellAlarmRecordListViewController.h"
#include "app/doorbell/HVBellPushAlarmViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/gesture.h"

using namespace bellcall;

namespace {
constexpr long kPresets = 4;
}  // namespace

void HVBellPushAlarmViewController::creatAutoReply() {
  auto v = view();
  replyBackView = std::make_shared<UIView>(v->bounds());
  replyBackView->setBackgroundColor(UIColor::blackColor());
  replyBackView->setAlpha(0.5);
  replyBackView->setHidden(true);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVBellPushAlarmViewController::hiddenReplyBackView);
  replyBackView->addGestureRecognizer(tap);
  v->addSubview(replyBackView);
  const CGRect b = v->bounds();
  replyTableView = std::make_shared<UITableView>(CGRectMake(0, b.size.height, b.size.width, u(560)));
  replyTableView->dataSource = weakSelf();
  replyTableView->delegate = weakSelf();
  replyTableView->showsVerticalScrollIndicator = false;
  replyTableView->setBackgroundColor(rgb(30, 34, 38));
  replyTableView->setAccessibilityIdentifier("replyTableView");
  v->addSubview(replyTableView);
}

bool HVBellPushAlarmViewController::ownerInCall() const {
  return rightBtn && rightBtn->isHidden() && deviceModel && deviceModel->permission == "0";
}

void HVBellPushAlarmViewController::repyButtonClick() {
  if (!showVideoView || showVideoView->videoStatus != 3) return toast("Operation_video_alert");
  if (isSendConfigSound) return toast("bell_send_voice_until_end");
  if (!replyBackView->isHidden()) return;
  auto v = view();
  v->bringSubviewToFront(replyBackView);
  v->bringSubviewToFront(replyTableView);
  replyTableView->reloadData();
  const CGRect b = v->bounds();
  const double h = (ownerInCall() ? 5 : 4) * u(112);
  const CGRect open = isLand ? CGRectMake(L() - (notched() ? 44 : 0) - replyLandWidth(), 0, replyLandWidth(), S())
                             : CGRectMake(0, b.size.height - h, b.size.width, h);
  auto weak = weakSelf();
  UIView::animateWithDuration(
      0.25, [&] { replyTableView->setFrame(open); },
      [weak](bool) {
        if (auto s = weak.lock()) s->replyBackView->setHidden(false);
      });
}

void HVBellPushAlarmViewController::hiddenReplyBackView() {
  stopPlayers();
  auto v = view();
  const CGRect b = v->bounds();
  const double h = (ownerInCall() ? 5 : 4) * u(112);
  const CGRect closed =
      isLand ? CGRectMake(L(), 0, replyLandWidth(), S()) : CGRectMake(0, b.size.height, b.size.width, h);
  auto weak = weakSelf();
  UIView::animateWithDuration(
      0.25, [&] { replyTableView->setFrame(closed); },
      [weak](bool) {
        if (auto s = weak.lock()) s->replyBackView->setHidden(true);
      });
}

long HVBellPushAlarmViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  return ownerInCall() ? long(soundNameMuArray.size()) : long(outSoundNameArray.size());
}

double HVBellPushAlarmViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return u(112); }

double HVBellPushAlarmViewController::tableViewHeightForHeaderInSection(UITableView&, long) {
  return ownerInCall() && soundNameMuArray.size() <= 8 ? u(112) : 0.0001;
}

std::shared_ptr<UIView> HVBellPushAlarmViewController::tableViewViewForHeaderInSection(UITableView& table, long) {
  const double w = table.bounds().size.width;
  if (!(ownerInCall() && soundNameMuArray.size() <= 8)) return std::make_shared<UIView>(CGRectMake(0, 0, w, 0.0001));
  auto add = std::make_shared<UIButton>(CGRectMake(0, 0, w, u(112)));
  add->setImage(UIImage::imageNamed("icon_add_bell"), UIControlStateNormal);
  add->setTitle(text("bell_add_configSound"), UIControlStateNormal);
  add->setTitleColor(rgb(33, 201, 184), UIControlStateNormal);
  add->setBackgroundColor(rgb(30, 34, 38));
  add->setAccessibilityIdentifier("addRecordSoundButton");
  auto line = std::make_shared<UIView>(CGRectMake(0, u(112) - 1, w, 1));
  line->setBackgroundColor(rgb(50, 54, 58));
  add->addSubview(line);
  add->addTarget(self(), &HVBellPushAlarmViewController::addRecordSoundButton, UIControlEventTouchUpInside);
  return add;
}

std::shared_ptr<UITableViewCell> HVBellPushAlarmViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                               NSIndexPath indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("soundNameCell");
  if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "soundNameCell");
  cell->contentView()->setBackgroundColor(rgb(30, 34, 38));
  for (const auto& sub : std::vector<std::shared_ptr<UIView>>(cell->contentView()->subviews()))
    sub->removeFromSuperview();
  const auto& names = ownerInCall() ? soundNameMuArray : outSoundNameArray;
  const long row = indexPath.row;
  const double l = isLand ? replyLandWidth() : S();
  auto name = label("", 15, UIColor::whiteColor());
  name->setText(row >= 0 && size_t(row) < names.size() ? names[size_t(row)] : "");
  name->setTextAlignment(NSTextAlignmentLeft);
  // The row is two lines high: a preset's sentence takes both rather than losing its end.
  name->setNumberOfLines(2);
  name->setFrame(CGRectMake(u(40), 0, l - u(220), u(112)));
  cell->contentView()->addSubview(name);
  auto send = std::make_shared<UIButton>(CGRectMake(l - u(180), 0, u(180), u(112)));
  send->setTag(row + 100);
  send->setAccessibilityIdentifier("send" + std::to_string(row));
  auto pill = label("send", 11, rgb(33, 201, 184));
  pill->setFrame(CGRectMake(u(40), (u(112) - u(44)) / 2, u(100), u(44)));
  pill->setTag(row + 1000);
  pill->layer()->cornerRadius = u(22);
  pill->layer()->borderWidth = 1;
  pill->layer()->borderColor = rgb(33, 201, 184);
  send->addSubview(pill);
  send->addTarget(self(), &HVBellPushAlarmViewController::sendButtonClick, UIControlEventTouchUpInside);
  send->addTarget(self(), &HVBellPushAlarmViewController::sendButtonTouchDown, UIControlEventTouchDown);
  send->addTarget(self(), &HVBellPushAlarmViewController::sendButtonOutside,
                  UIControlEventTouchUpOutside | UIControlEventTouchCancel);
  cell->contentView()->addSubview(send);
  auto sep = std::make_shared<UIView>(CGRectMake(u(40), u(112) - 1, l - u(80), 1));
  sep->setBackgroundColor(rgb(50, 54, 58));
  cell->contentView()->addSubview(sep);
  return cell;
}

void HVBellPushAlarmViewController::sendButtonClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  if (auto pill = sender->viewWithTag(sender->tag() + 900)) pill->setAlpha(1);
  if (!showVideoView || showVideoView->videoStatus != 3) return;
  stopPlayers();
  const long row = sender->tag() - 100;
  const long length = long(soundNameMuArray.size());
  auto facade = BellCallFacade::shared();
  if (ownerInCall() && length > kPresets && row >= 0 && row < length - kPresets) {
    const std::string path =
        tv::sandbox::documents() + "/" + kReplyFolder + "/" + soundNameMuArray[size_t(row)] + ".wav";
    if (chatBtn->isSelected()) {
      isSendConfigSound = true;
      facade->setBellDelegate(weakSelf());
      auto weak = weakSelf();
      dispatch_async(dispatch_get_global_queue(0, 0), [path, weak] {
        BellCallFacade::shared()->bellStartSendSoundWavPath(path, false);
        // A file the facade refuses ends without its report: clear the flag here, or the panel stays locked.
        dispatch_async(dispatch_get_main_queue(), [weak] {
          if (auto s = weak.lock()) s->isSendConfigSound = false;
        });
      });
    } else {
      ProgressHUD::show("", false);
      scheduleHUDDismiss("progressDismiss");
      facade->setIsSendSound(true);
      sendFilePath = path;
      isSendSound = true;
      startTalk();
      facade->QLKBellChangeSoundChannel(1, 1, double(roleValue));
    }
    return hiddenReplyBackView();
  }
  const long index = ownerInCall() ? row - (length - kPresets) : row;
  if (index < 0 || index >= kPresets) return;
  ProgressHUD::show("", false);
  scheduleHUDDismiss("progressDismiss");
  if (chatBtn->isSelected()) chatButtonClick(chatBtn);
  currentReply = int(index);
  facade->QLKSendOperation(1, 1098, int(index));
  hiddenReplyBackView();
}

void HVBellPushAlarmViewController::sendButtonTouchDown(const std::shared_ptr<UIButton>& sender) {
  if (sender)
    if (auto pill = sender->viewWithTag(sender->tag() + 900)) pill->setAlpha(0.5);
}

void HVBellPushAlarmViewController::sendButtonOutside(const std::shared_ptr<UIButton>& sender) {
  if (sender)
    if (auto pill = sender->viewWithTag(sender->tag() + 900)) pill->setAlpha(1);
}

void HVBellPushAlarmViewController::addRecordSoundButton() {
  if (isLand) gotoLandscape(false);
  BellCallFacade::shared()->RemoteOperationSendDataToDevice(1, 3, 0);
  auto list = std::make_shared<HVBellAlarmRecordListViewController>();
  list->deviceModel = deviceModel;
  auto weak = weakSelf();
  list->OpenListionBlock = [weak] {
    auto s = weak.lock();
    if (!s) return;
    if (s->listionBtn->isSelected() && s->showVideoView && s->showVideoView->videoStatus == 3) {
      dispatch_async(dispatch_get_global_queue(0, 0),
                     [] { BellCallFacade::shared()->RemoteOperationSendDataToDevice(1, 3, 1); });
    } else {
      s->listionBtn->setSelected(false);
    }
    s->refreshManagerFileData();
  };
  if (auto nav = navigationController()) nav->pushViewController(list, true);
}

// --- Preview ---------------------------------------------------------------------------------------------------

void HVBellPushAlarmViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
  const bool owner = ownerInCall();
  const auto& names = owner ? soundNameMuArray : outSoundNameArray;
  const long row = indexPath.row, length = long(names.size());
  if (row < 0 || row >= length) return;
  const std::string& name = names[size_t(row)];
  std::string path;
  if (owner && length > kPresets && row < length - kPresets) {
    path = tv::sandbox::documents() + "/" + kReplyFolder + "/" + name + ".wav";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) path.clear();
  } else {
    path = HVBellAlarmRecordListViewController::presetSoundPath(name);
  }
  stopPlayers();
  if (path.empty()) return;
  AVAudioSession::sharedInstance().setCategory(AVAudioSessionCategoryPlayback);
  audioPlayer = AVAudioPlayer::initWithContentsOfURL(path);
  if (!audioPlayer) return;
  audioPlayer->delegate = std::static_pointer_cast<AVAudioPlayerDelegate>(self());
  audioPlayer->play();
}

void HVBellPushAlarmViewController::audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool) {
  if (audioPlayer.get() != &player) return;
  audioPlayer->delegate.reset();
  audioPlayer.reset();
  _play.reset();
}

// --- Wide dynamic range ------------------------------------------------------------------------------------------

void HVBellPushAlarmViewController::HVSwitchChange(bool on, int row) {
  if (row != 501) return;
  ProgressHUD::show(text("Operation_setting"), false);
  scheduleHUDDismiss("progressDismiss");
  cParaMuDic = configMuDic.isObject() ? configMuDic : Json::Value(Json::objectValue);
  cParaMuDic["bEnableWdr"] = on ? 1 : 0;  // a boolean number: "1" or "0" in the query
  cParaMuDic["sid"] = sessionId();
  cParaMuDic["deviceGuid"] = textOf(alarmDict, "dguid");
  auto weak = weakSelf();
  const std::string url = HVAFNetWorkingHelp::serviceURL("ThirdService", kModifyConfigPath);
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      url, kModifyConfigPath, cParaMuDic,
      [weak, on](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        if (s->showVideoView && s->showVideoView->videoStatus == 3) {
          dispatch_async(dispatch_get_global_queue(0, 0),
                         [on] { BellCallFacade::shared()->QLKSendOperation(1, 1067, on ? 1 : 0); });
          return;
        }
        // No bell to tell: the switch goes back to what the bell still has.
        s->configMuDic["bEnableWdr"] = !on;
        if (s->wideSwitch) s->wideSwitch->setIsOn(!on);
        ProgressHUD::dismiss();
      },
      [weak](const HVNetError&) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        s->toast("error_streamCat");
      });
}
