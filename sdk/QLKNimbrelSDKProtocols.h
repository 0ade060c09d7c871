// The facade's delegate roles. A screen takes a role by handing the facade a weak reference to itself;
// every method has an empty body, so a screen implements only what it answers, and a released screen is
// never called. Objects passed as "object" in the roles' descriptions are JSON values or model objects.
#pragma once

#include <json/json.h>
#include "sdk/QLKVTLModels.h"

#include <memory>
#include <string>
#include <vector>

class UIImage;
class QLKVTLGetDeviceInfoModel;
class QLKVTLGetDeviceRecFileModel;
class QLKVTLDeviceRecDownLoadGetProgressInfoModel;

class nbrNetWorkHelpDelegate {
 public:
  virtual ~nbrNetWorkHelpDelegate() = default;
  virtual void ConnectMessageCallBackMath(const std::string& /*message*/, int /*localChannel*/, int /*resultType*/) {}
  // The first picture after a view was attached: window (index + 1), device type and NVR flag.
  virtual void RequestTextChatCallback(int /*window*/, int /*deviceType*/, bool /*isNvr*/) {}
  virtual void RequestTextChatStatusCallBack(int /*window*/, int /*status*/) {}
  virtual void sceneOutImageDataCallBack(const std::shared_ptr<UIImage>&, int /*localChannel*/) {}
  virtual void OutVideoFrameDataCallBack(int /*localChannel*/) {}
  virtual void videoDisconnectDelegate(int /*localChannel*/) {}
};

class nbrNetWorkHelpTextDataDelegate {
 public:
  virtual ~nbrNetWorkHelpTextDataDelegate() = default;
  // `payload` is null, a dictionary of strings, or an array of them.
  virtual void nbrNetWorkHelpTextChatCallBack(int /*channel*/, int /*textDataType*/, const Json::Value& /*payload*/) {}
  virtual void turnNetWorkHelpTextChatCallBack(int, int, const Json::Value&) {}
  virtual void sendStreamInfoChannel(int /*localChannel*/) {}
  // Declared for the screens; the facade raises it nowhere.
  virtual void RemoteOperationAtTextChatResponse(int /*channel*/, const Json::Value& /*response*/) {}
};

class QLKModifyDeviceInfoDelegate {
 public:
  virtual ~QLKModifyDeviceInfoDelegate() = default;
  virtual void modifyDeviceInfoSuccessCallBack() {}
};

class QLKNimbrelIPCUpdateDelegate {
 public:
  virtual ~QLKNimbrelIPCUpdateDelegate() = default;
  virtual void QLKNimbrelIPCUpdate(const Json::Value&) {}
  // Declared for the screens; the facade raises them nowhere.
  virtual void QLKNimbrelIPCUpdateConnectResult(int) {}
  virtual void QLKNimbrelIPCUpdateProgressCallBack(int, int) {}
  virtual void QLKNimbrelIPCUpdateFinshed(int) {}
  virtual void QLKNimbrelIPCUpdateResetFinshed(const Json::Value&) {}
};

class QLKSDCodeDelegate {
 public:
  virtual ~QLKSDCodeDelegate() = default;
  virtual void deviceSDCodeFormat(int) {}
};

class QLKRemotePlaybackVideoDelegate {
 public:
  virtual ~QLKRemotePlaybackVideoDelegate() = default;
  virtual void remoteplaybackState(int) {}
  // The device's playback-start reply (its "total", "fps", ...), after state 100.
  virtual void secondPlaybackTotalFrames(const Json::Value& /*reply*/) {}
  virtual void remoteplaybackSearchFileListInfoCallBack(const Json::Value& /*records*/) {}
  virtual void remoteDownLoadCallBack(int /*status*/, const std::string& /*savePath*/) {}
  virtual void playBackvideoDataCallBackMath(int, int) {}
};

class QLKBCbroadcastDelegate {
 public:
  virtual ~QLKBCbroadcastDelegate() = default;
  virtual void broadCast(const Json::Value&) {}
};

class QLKremoteDownloadDelegate {
 public:
  virtual ~QLKremoteDownloadDelegate() = default;
  virtual void remoteDownLoadCallBack(int, const std::string&) {}
  virtual void remoteDownLoadCallBackStatus(int /*status*/, int /*size*/, int /*fileSize*/, bool /*sv7*/) {}
};

class nbrNetWorkHelpVideoDelegate {
 public:
  virtual ~nbrNetWorkHelpVideoDelegate() = default;
  virtual void videoEndCallBack(bool) {}
  virtual void videoStartCallBack() {}
};

class qlkVideoSaveDelegate {
 public:
  virtual ~qlkVideoSaveDelegate() = default;
  virtual void saveLocalVideoPath(const std::string& /*path*/, const std::string& /*album*/) {}
};

class QLKAudioDelegate {
 public:
  virtual ~QLKAudioDelegate() = default;
  virtual void VoiceInterComCallBack(int /*state*/, int /*localChannel*/) {}
};

class QLKLanSearchDelegate {
 public:
  virtual ~QLKLanSearchDelegate() = default;
  virtual void QLKLancSearchDeviceCallBack(const Json::Value& /*devices*/) {}
};

class QLKNimbrelCatSearchDelegate {
 public:
  virtual ~QLKNimbrelCatSearchDelegate() = default;
  virtual void QLKSearchCat(const std::string&, const std::string&, int) {}
};

class QLKVTLAudioDelegate {
 public:
  virtual ~QLKVTLAudioDelegate() = default;
  virtual void VTLVoiceInterComCallBack(int, int) {}
};

class VTLSETDEVICEDelegate {
 public:
  virtual ~VTLSETDEVICEDelegate() = default;
  virtual void VTLSetDevcieCallBack(const Json::Value& /*reply*/, int /*localChannel*/) {}
};

class VTLGetDeviceRecFileListDelegate {
 public:
  virtual ~VTLGetDeviceRecFileListDelegate() = default;
  virtual void VTLGetDeviceRecFileListCallBack(const std::shared_ptr<QLKVTLGetDeviceRecFileModel>& /*list*/) {}
  virtual void VTLGetDeviceDateFileListCallBack(const Json::Value& /*dates*/) {}
};

class VTLGetDeviceRecDownloadProgressDelegate {
 public:
  virtual ~VTLGetDeviceRecDownloadProgressDelegate() = default;
  virtual void VTLGetDeviceRecDownloadProgressCallBack(
      const std::shared_ptr<QLKVTLDeviceRecDownLoadGetProgressInfoModel>& /*progress*/) {}
};

class QLKNimbrelCatPlaybackDelegate {
 public:
  virtual ~QLKNimbrelCatPlaybackDelegate() = default;
  // A cat-eye viewer's record list or record dates; `type` 1 for files and dates, 0 for the second list form.
  virtual void remoteCatplaybackSearchFileListInfoCallBack(const Json::Value& /*list*/, int /*type*/, int /*result*/) {}
};

class VTLGetDeviceInfoDelegate {
 public:
  virtual ~VTLGetDeviceInfoDelegate() = default;
  virtual void VTLGetDeviceInfoCallBack(const std::shared_ptr<QLKVTLGetDeviceInfoModel>&) {}
};

class VTLGetDeviceOnLionDelegate {
 public:
  virtual ~VTLGetDeviceOnLionDelegate() = default;
  virtual void VTLGetDeviceOnLionCallBack(const std::shared_ptr<QLKVTLGetDeviceInfoModel>&) {}
};

class QLKHLSDelegate {
 public:
  virtual ~QLKHLSDelegate() = default;
  virtual void QLKHLSInitSuccess() {}
  virtual void QLKHLSTOTALFRAMENUMCallBack(int, int) {}
  virtual void QLKHLSTOTALALLTIMECallBack(int, int) {}
  virtual void QLKHLSVideoPositionCallBack(int, int) {}
  virtual void QLKHLSDownloadSuccessCallBack(int, int) {}
  virtual void QLKHLSPlayOverChannel(int) {}
};

class QLKLocalMp4Delegate {
 public:
  virtual ~QLKLocalMp4Delegate() = default;
  virtual void QLKLocalMp4TOTALFRAMENUMCallBack(int, int, int, int) {}
  virtual void QLKLocalMp4VideoPositionCallBack(int, int) {}
  virtual void QLKLocalMp4PlayOverChannel(int) {}
};

class BellSendSoundDelegate {
 public:
  virtual ~BellSendSoundDelegate() = default;
  virtual void bellSendSoundStopTalk(bool /*closeTalk*/) {}
};

class VTLDeviceSearchDelegate {
 public:
  virtual ~VTLDeviceSearchDelegate() = default;
  virtual void VTLSearchDeviceCallback(const Json::Value& /*devices*/) {}
};

class QLKAPNetModeDelegate {
 public:
  virtual ~QLKAPNetModeDelegate() = default;
  virtual void QLKAPSendWifiStatus(int /*result*/) {}
  virtual void QLKGetWiFiList(const Json::Value& /*accessPoints*/) {}
};

class VTLGetDeviceVodProgressDelegate {
 public:
  virtual ~VTLGetDeviceVodProgressDelegate() = default;
  // Relay playback position as the number HHmmss (14:25:30 arrives as 142530), or the device's value when
  // it is six digits or fewer.
  virtual void VTLGetDeviceVodProgressCallBack(int /*position*/) {}
};

class QLKNimbrelAlbDelegate {
 public:
  virtual ~QLKNimbrelAlbDelegate() = default;
  virtual void QLKNimbrelBoolIsExist(bool /*exists*/) {}
};

class QLKShowLogDelegate {
 public:
  virtual ~QLKShowLogDelegate() = default;
  // Declared for the screens; the facade raises it nowhere.
  virtual void QLKShowLog(int) {}
};
