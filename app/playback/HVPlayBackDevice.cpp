#include "app/devices/FacadeRoles.h"
#include "app/playback/HVPlayBackViewController.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {
std::shared_ptr<QLKNimbrelSDK> sdk() { return QLKNimbrelSDK::shareQLKNimbrelSDK(); }

using facaderoles::dropIf;
using facaderoles::take;
}  // namespace

int HVPlayBackDevice::checkDeviceID(const std::string& guid) { return sdk()->VTLCheckDeviceID(guid); }
void HVPlayBackDevice::setAccuratePlayback(int channel, int value) {
  sdk()->CloudDeviceSetAccuratePlaybackValueWithChannel(channel, value);
}
void HVPlayBackDevice::command(int channel, int command) {
  sdk()->RemoteOperationSendDataToDeviceCommand(channel, command);
}
void HVPlayBackDevice::message(int channel, int type, const std::string& data) {
  sdk()->RemoteOperationSendDataToDeviceData(channel, type, data);
}
// The facade takes a zero-terminated text: what the page's zero-filled buffer holds before its first zero.
void HVPlayBackDevice::repeated(int channel, int type, const std::string& data, int count) {
  sdk()->RemoteOperationSendDataToDeviceRepeated(channel, type, data.substr(0, data.find('\0')), count);
}
void HVPlayBackDevice::storageQuery(int channel) { sdk()->remoteOperationDeviceInfoCat(channel, 1048, ""); }
void HVPlayBackDevice::basicInfo(int channel) { sdk()->getBasicInfoRemoteOperation(channel, 1027); }
void HVPlayBackDevice::play(int channel, const std::string& json) {
  sdk()->CloudDeviceGetPlayBackVideoWithChannel(channel, json);
}
void HVPlayBackDevice::seek(int channel, const std::string& json) {
  sdk()->CloudDeviceGetPlayBackSeekVideoWithChannel(channel, json);
}
void HVPlayBackDevice::seekFrame(int channel, int frame) { sdk()->RemoteOperationSendDataToDevice(channel, 6, frame); }
void HVPlayBackDevice::playFile(int channel, const Json::Value& entry, int year, int month, int day, int index) {
  sdk()->RemoteRequestSendPlaybackVideo(channel, entry, year, month, day, index);
}
void HVPlayBackDevice::relayFileList(int channel, const std::string& start, const std::string& end) {
  sdk()->VTLGetRecFileListWithChannel(channel, start, end);
}
void HVPlayBackDevice::relayDateList(int channel, const std::string& start) {
  sdk()->VTLGetDateListWithChannel(channel, start);
}
void HVPlayBackDevice::vodOpen(int channel, const Json::Value& when) {
  sdk()->VTLC_VOD2_openPlayerBackChannel(channel, when);
}
void HVPlayBackDevice::vodSkip(int channel, const Json::Value& when) {
  sdk()->VTLC_VOD2_skipPlayerBackChannel(channel, when);
}
void HVPlayBackDevice::vodClose(int channel) { sdk()->VTLC_VOD2_closePlayerBackChannel(channel); }
void HVPlayBackDevice::vodSpeed(int channel, int speed) { sdk()->VTLDeviceVodSetSpeedWithChannel(channel, speed); }
void HVPlayBackDevice::catPlayback(int channel, int type, int command) {
  sdk()->QLKCatPalybackVideo(channel, type, command);
}
void HVPlayBackDevice::relayCloseStream(int channel) { sdk()->VTLDeviceCloseStreamWithChannel(channel); }
void HVPlayBackDevice::relayOpenStream(int channel) { sdk()->VTLDeviceOpenStreamWithChannel(channel, 2, false); }
void HVPlayBackDevice::hideLive(int channel) {
  sdk()->hiddenOpenGLView(channel);
  sdk()->RemoteSetGlViewFrame(channel);
}
void HVPlayBackDevice::hidePlayback(int channel) { sdk()->hiddenOpenPlayBackGLView(channel); }
void HVPlayBackDevice::disconnect(int channel) { sdk()->disconnect(channel); }
bool HVPlayBackDevice::channelConnected(int channel, const std::string& guid) {
  return sdk()->channelCarriesLiveConnection(channel, guid);
}
void HVPlayBackDevice::setPlayBackVideoView(const std::shared_ptr<UIView>& view, int channel) {
  sdk()->setPlayBackVideoView(view, channel);
}
void HVPlayBackDevice::addPlayBackView(int channel) { sdk()->addPlayBackViewToSuperView(channel); }
void HVPlayBackDevice::setVideoView(const std::shared_ptr<UIView>& view, int channel) {
  sdk()->setVideoView(view, channel);
}
void HVPlayBackDevice::setGlViewFrame(int channel) { sdk()->RemoteSetGlViewFrame(channel); }
void HVPlayBackDevice::orderRealtimeMedia(bool wanted, int channel) {
  sdk()->QLKOrderRealtimeMediaData(wanted, channel);
}
void HVPlayBackDevice::remoteOperation(int channel, int type, int value) {
  sdk()->RemoteOperationSendDataToDevice(channel, type, value);
}
void HVPlayBackDevice::recordLocal(bool start, int channel) { sdk()->operationPlayVideo(start, channel); }
bool HVPlayBackDevice::isMp4(int channel) { return sdk()->isMp4FileOfLoaclChannelID(channel); }
void HVPlayBackDevice::download(int channel, const std::string& remotePath, const std::string& savePath) {
  sdk()->RemoteDownloadFile(channel, remotePath, savePath);
}
void HVPlayBackDevice::downloadRecord(int channel, const std::string& savePath, const Json::Value& entry, int year,
                                      int month, int day, int index) {
  sdk()->RemoteDownloadFileRecord(channel, savePath, entry, year, month, day, index);
}
void HVPlayBackDevice::relayDownOpen(int channel, const std::string& file, int pos, const std::string& savePath) {
  sdk()->VTLDeviceDownOpenWithChannel(channel, file, pos, savePath);
}
void HVPlayBackDevice::relayDownClose(int channel) { sdk()->VTLDeviceDownCloseWithChannel(channel); }
void HVPlayBackDevice::closeDownloadHandle(int code) { sdk()->closeDownloadHandle(code); }

void HVPlayBackDevice::takeConnectionRoles(const std::shared_ptr<void>& page) {
  auto p = std::static_pointer_cast<HVPlayBackViewController>(page);
  auto s = sdk();
  take(s->nbrNWHDelegate, std::static_pointer_cast<nbrNetWorkHelpDelegate>(p));
  take(s->nbrNWTDDelegate, std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(p));
}
void HVPlayBackDevice::takePlaybackRoles(const std::shared_ptr<void>& page) {
  auto p = std::static_pointer_cast<HVPlayBackViewController>(page);
  auto s = sdk();
  take(s->qlkRemotePlaybackVideoDelegate, std::static_pointer_cast<QLKRemotePlaybackVideoDelegate>(p));
  take(s->vTLGetDeviceRecFileListDelegate, std::static_pointer_cast<VTLGetDeviceRecFileListDelegate>(p));
  take(s->vTLGetDeviceVodProgressDelegate, std::static_pointer_cast<VTLGetDeviceVodProgressDelegate>(p));
}
void HVPlayBackDevice::dropPlaybackRoles(const void* page) {
  auto s = sdk();
  dropIf(s->qlkRemotePlaybackVideoDelegate, page);
  dropIf(s->vTLGetDeviceRecFileListDelegate, page);
  dropIf(s->vTLGetDeviceVodProgressDelegate, page);
}
void HVPlayBackDevice::dropConnectionRole(const void* page) { dropIf(sdk()->nbrNWHDelegate, page); }
void HVPlayBackDevice::takeCaptureRole(const std::shared_ptr<QLKNimbrelSDKCaptureDelegate>& holder) {
  take(sdk()->QLKNimbrelSDKCaptureDelegate_, holder);
}
void HVPlayBackDevice::takeRecordRoles(const std::shared_ptr<qlkVideoSaveDelegate>& save,
                                       const std::shared_ptr<nbrNetWorkHelpVideoDelegate>& video) {
  auto s = sdk();
  take(s->qlkVideoDelegate, save);
  take(s->videoDelegate, video);
}
void HVPlayBackDevice::clearLiveRoles() {
  auto s = sdk();
  s->setRole(s->qlkVideoDelegate, std::weak_ptr<qlkVideoSaveDelegate>());
  s->setRole(s->QLKNimbrelSDKCaptureDelegate_, std::weak_ptr<QLKNimbrelSDKCaptureDelegate>());
  s->setRole(s->videoDelegate, std::weak_ptr<nbrNetWorkHelpVideoDelegate>());
}
void HVPlayBackDevice::takeDownloadRoles(const std::shared_ptr<QLKremoteDownloadDelegate>& classic,
                                         const std::shared_ptr<VTLGetDeviceRecDownloadProgressDelegate>& relay) {
  auto s = sdk();
  if (classic) take(s->qlkRemoteDownloadVideoDelegate, classic);
  if (relay) take(s->vTLGetDeviceRecDownloadProgressDelegate, relay);
}
void HVPlayBackDevice::dropDownloadRoles(const void* holder) {
  auto s = sdk();
  dropIf(s->qlkRemoteDownloadVideoDelegate, holder);
  dropIf(s->vTLGetDeviceRecDownloadProgressDelegate, holder);
}
