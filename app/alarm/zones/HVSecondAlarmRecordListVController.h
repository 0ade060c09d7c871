// The alarm sounds a relay camera can play: three built-in sounds and at most one the user recorded. It reads
// which sound the camera uses ("alarm_sound_get") and marks it; picking a row plays the sound on the phone and,
// once it plays, uploads it to the camera ("alarm_sound_set", the file in Base64) with a 20-second time-out. The
// mark moves only when the camera confirms. Recorded sounds can be deleted; deleting the camera's current sound
// gives it the first built-in sound.
//
// The remote-configuration role is taken just before each request and given up when the screen leaves; a reply
// that outlives the screen finds it gone. A sound that cannot be played takes the busy indicator down again and
// sends nothing.
//
// Threads: main thread; requests leave from a global queue, replies are handled on the main queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/alarm/zones/HVSecondAlarmRecordViewController.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/audio/av_audio_player.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/table_view.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class ZonesSdk;

class HVSecondAlarmRecordListVController : public BaseViewController,
                                           public VTLSETDEVICEDelegate,
                                           public BackReloadDelegate,
                                           public AVAudioPlayerDelegate,
                                           public UITableViewDataSource,
                                           public UITableViewDelegate,
                                           public QLAlertViewDelegate {
 public:
  static constexpr int kNoRow = 11;
  static constexpr int kUploadSeconds = 20;
  static constexpr long kDeleteTagBase = 1000;

  // Set by the opener.
  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectChannel = 1;

  std::vector<std::string> recordListArray;
  int selectIndex = kNoRow;
  NSIndexPath selectIndexPath{0, 0};
  std::shared_ptr<UITableView> tableView;
  std::shared_ptr<UILabel> footLabel;
  std::shared_ptr<UIButton> addRecordButton;
  std::shared_ptr<AVAudioPlayer> audioPlayer;
  std::shared_ptr<UIImageView> derivationPicImageV;
  std::shared_ptr<QLAlertView> alertview;
  std::shared_ptr<NSTimer> timer;
  int second = 0;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void back() override;
  void BackClick() override;

  std::string folder() const;
  void refreshManagerFileData();
  void tableviewRefresh();
  void addRecordButtonMethod();
  void comeBackReloadDelegateMethod() override;

  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;
  void handleReply(const Json::Value& reply);
  void setTimer();
  void secondCountTimer();
  void removeTimer();

  // Table.
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return static_cast<long>(recordListArray.size()); }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override;
  double tableViewHeightForFooterInSection(UITableView&, long) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  bool tableViewCanEditRowAtIndexPath(UITableView&, NSIndexPath path) override { return path.row >= 3; }
  std::vector<std::shared_ptr<UITableViewRowAction>> tableViewEditActionsForRowAtIndexPath(UITableView& table,
                                                                                           NSIndexPath path) override;
  void audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool successfully) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  // Opens the delete confirmation of a row (the swipe action's handler).
  void confirmDelete(long row);

 private:
  std::shared_ptr<HVSecondAlarmRecordListVController> self();
  std::shared_ptr<ZonesSdk> sdk() const;
  void creatDerivationPic();
  void sendSound(const Json::Value& param);
  void stopPlayer();
  // The parameter of a built-in sound of the camera's rate ("file_name" without extension, "file_data").
  bool builtInParam(const std::string& name, Json::Value& param) const;
};
