// A screen that implements every delegate role of the device SDK facade and records each call: the
// method's name, its integer and text arguments, its JSON payload and the thread it arrived on. Waits are
// bounded by real time only for events that arrive from other threads.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/QLKNimbrelSDK.h"

namespace tk {

// One record per delegate callback, held by value so that a test can keep and compare records
// after the screen has moved on. The fields have no link to the argument they came from: a
// callback with no text or JSON leaves `add`'s defaults, an empty string and a null `Json::Value`.
// Image and model arguments have no field here; they are reached through the screen's `last...`
// getters.
struct ScreenCall {
  // Spelled exactly as the delegate method, including its odd capitals:
  // `RequestTextChatStatusCallBack` but `RequestTextChatCallback`. No two callbacks of
  // `RecordingScreen` share a name, so the name alone tells which role was called.
  std::string name;
  // Integers, enum-like codes and flags share this one widened list, so a test reads them by
  // position and a `bool` becomes 0 or 1. The download progress callback, for instance, gives
  // status, current, total and isSV7, which puts the total at index 2.
  std::vector<long long> ints;
  // There is a single text per call, although `saveLocalVideoPath` and `QLKSearchCat` are each
  // handed two strings. Empty can mean either that the callback has no text argument or that the
  // argument was empty.
  std::string text;
  // Null for callbacks without JSON, which differs from an empty object or array that a callback
  // did deliver. Use `isNull()` to tell them apart, since `empty()` is true for all three.
  Json::Value payload;
  // Compare this with `std::this_thread::get_id()` to check whether a callback came on the test's
  // own thread. An id may be reused once its thread has ended, so equal ids of calls far apart do
  // not prove that one thread made both.
  std::thread::id thread;
};

// One object plays all the roles, so calls from different delegates land in one list and their
// relative order can be checked. The callbacks return nothing, so the screen observes and cannot
// steer the facade through a result. They may arrive on several threads: `mu_` guards the list and
// the `last...` pointers, and `cv_` serves `waitFor`. The count given to `waitFor` is a total, not
// a number of new calls: with one `videoStartCallBack` already listed, waiting for the next takes
// a count of 2 or a `clear` beforehand. `dropAllRoles` takes no screen, so it cannot single one
// out.
class RecordingScreen : public nbrNetWorkHelpDelegate,
                        public nbrNetWorkHelpTextDataDelegate,
                        public QLKModifyDeviceInfoDelegate,
                        public QLKNimbrelIPCUpdateDelegate,
                        public QLKSDCodeDelegate,
                        public QLKNimbrelSDKCaptureDelegate,
                        public QLKRemotePlaybackVideoDelegate,
                        public QLKBCbroadcastDelegate,
                        public QLKremoteDownloadDelegate,
                        public nbrNetWorkHelpVideoDelegate,
                        public qlkVideoSaveDelegate,
                        public QLKAudioDelegate,
                        public QLKLanSearchDelegate,
                        public QLKNimbrelCatSearchDelegate,
                        public QLKVTLAudioDelegate,
                        public VTLSETDEVICEDelegate,
                        public VTLGetDeviceRecFileListDelegate,
                        public VTLGetDeviceRecDownloadProgressDelegate,
                        public QLKNimbrelCatPlaybackDelegate,
                        public VTLGetDeviceInfoDelegate,
                        public VTLGetDeviceOnLionDelegate,
                        public QLKHLSDelegate,
                        public QLKLocalMp4Delegate,
                        public VTLDeviceSearchDelegate,
                        public BellSendSoundDelegate,
                        public QLKAPNetModeDelegate,
                        public VTLGetDeviceVodProgressDelegate,
                        public QLKNimbrelAlbDelegate {
 public:
  // Takes every role of the facade.
  static void takeAllRoles(const std::shared_ptr<RecordingScreen>& screen, QLKNimbrelSDK& sdk);
  static void dropAllRoles(QLKNimbrelSDK& sdk);

  std::vector<ScreenCall> calls();
  std::vector<ScreenCall> named(const std::string& name);
  void clear();
  // Waits (bounded, real time) until a call of that name arrived `count` times.
  bool waitFor(const std::string& name, size_t count = 1, int limitMs = 10000);

  // nbrNetWorkHelpDelegate
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;
  void RequestTextChatStatusCallBack(int window, int status) override;
  void sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int localChannel) override;
  void OutVideoFrameDataCallBack(int localChannel) override;
  void videoDisconnectDelegate(int localChannel) override;
  void RequestTextChatCallback(int window, int deviceType, bool isNvr) override;
  // nbrNetWorkHelpTextDataDelegate
  void nbrNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& payload) override;
  void turnNetWorkHelpTextChatCallBack(int window, int type, const Json::Value& payload) override;
  void sendStreamInfoChannel(int localChannel) override;
  void modifyDeviceInfoSuccessCallBack() override;
  void QLKNimbrelIPCUpdate(const Json::Value& report) override;
  void deviceSDCodeFormat(int v) override;
  void captureImageCallBack(const std::shared_ptr<UIImage>& image) override;
  void remoteplaybackState(int state) override;
  void secondPlaybackTotalFrames(const Json::Value& reply) override;
  void remoteplaybackSearchFileListInfoCallBack(const Json::Value& records) override;
  void playBackvideoDataCallBackMath(int a, int b) override;
  void broadCast(const Json::Value& d) override;
  void remoteDownLoadCallBack(int a, const std::string& path) override;
  void remoteDownLoadCallBackStatus(int status, int size, int fileSize, bool sv7) override;
  void videoEndCallBack(bool continueVideo) override;
  void videoStartCallBack() override;
  void saveLocalVideoPath(const std::string& path, const std::string& album) override;
  void VoiceInterComCallBack(int state, int localChannel) override;
  void QLKLancSearchDeviceCallBack(const Json::Value& devices) override;
  void QLKSearchCat(const std::string& a, const std::string& b, int c) override;
  void VTLVoiceInterComCallBack(int a, int b) override;
  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;
  void VTLGetDeviceRecFileListCallBack(const std::shared_ptr<QLKVTLGetDeviceRecFileModel>& list) override;
  void VTLGetDeviceDateFileListCallBack(const Json::Value& dates) override;
  // Logged as status, current, total and isSV7.
  void VTLGetDeviceRecDownloadProgressCallBack(
      const std::shared_ptr<QLKVTLDeviceRecDownLoadGetProgressInfoModel>& progress) override;
  void remoteCatplaybackSearchFileListInfoCallBack(const Json::Value& list, int type, int result) override;
  void VTLGetDeviceInfoCallBack(const std::shared_ptr<QLKVTLGetDeviceInfoModel>& info) override;
  void VTLGetDeviceOnLionCallBack(const std::shared_ptr<QLKVTLGetDeviceInfoModel>& info) override;
  // The relay models handed to the screen, newest last.
  std::shared_ptr<QLKVTLGetDeviceRecFileModel> lastRecFiles();
  std::shared_ptr<QLKVTLGetDeviceInfoModel> lastDeviceInfo();
  void QLKHLSInitSuccess() override;
  void QLKHLSPlayOverChannel(int c) override;
  void QLKHLSTOTALFRAMENUMCallBack(int frames, int c) override;
  void QLKHLSTOTALALLTIMECallBack(int ms, int c) override;
  void QLKHLSVideoPositionCallBack(int position, int c) override;
  void QLKHLSDownloadSuccessCallBack(int ok, int c) override;
  void QLKLocalMp4PlayOverChannel(int c) override;
  void QLKLocalMp4VideoPositionCallBack(int a, int b) override;

  void VTLSearchDeviceCallback(const Json::Value& devices) override;
  void bellSendSoundStopTalk(bool closeTalk) override;
  void QLKAPSendWifiStatus(int result) override;
  void QLKGetWiFiList(const Json::Value& accessPoints) override;
  void VTLGetDeviceVodProgressCallBack(int position) override;
  void QLKNimbrelBoolIsExist(bool exists) override;

  // The last snapshot handed to the screen.
  std::shared_ptr<UIImage> lastImage();

 private:
  void add(const std::string& name, std::vector<long long> ints, std::string text = {},
           Json::Value payload = Json::Value());
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<ScreenCall> calls_;                              // guarded by mu_
  std::shared_ptr<UIImage> lastImage_;                         // guarded by mu_
  std::shared_ptr<QLKVTLGetDeviceRecFileModel> lastRecFiles_;  // guarded by mu_
  std::shared_ptr<QLKVTLGetDeviceInfoModel> lastDeviceInfo_;   // guarded by mu_
};

}  // namespace tk
