#include "app/devices/IPCPlaybackDevice.h"

#include "app/devices/FacadeRoles.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {

std::shared_ptr<QLKNimbrelSDK> sdk() { return QLKNimbrelSDK::shareQLKNimbrelSDK(); }

using facaderoles::dropIf;

}  // namespace

dispatch_queue_t IPCPlaybackDevice::requestQueue() {
  static dispatch_queue_t queue = dispatch_queue_create("ipc.playback.requests", DISPATCH_QUEUE_SERIAL);
  return queue;
}

std::shared_ptr<IPCPlaybackDevice>& IPCPlaybackDevice::override() {
  static std::shared_ptr<IPCPlaybackDevice> device;
  return device;
}

std::shared_ptr<IPCPlaybackDevice> IPCPlaybackDevice::shared() {
  if (auto& o = override()) return o;
  static auto device = std::make_shared<IPCPlaybackDevice>();
  return device;
}

void IPCPlaybackDevice::catPlayback(int channel, int type, int command) {
  sdk()->QLKCatPalybackVideo(channel, type, command);
}
void IPCPlaybackDevice::getPlaybackVideo(int channel, const std::string& path) {
  sdk()->RemoteGetPlaybackVideo(channel, path);
}
void IPCPlaybackDevice::sendOperation(int channel, int type, int command) {
  sdk()->QLKSendOperation(channel, type, command);
}
void IPCPlaybackDevice::remoteCommand(int channel, int command) {
  sdk()->RemoteOperationSendDataToDeviceCommand(channel, command);
}
void IPCPlaybackDevice::remoteOperation(int channel, int type, int command) {
  sdk()->RemoteOperationSendDataToDevice(channel, type, command);
}
void IPCPlaybackDevice::recordSearch(int channel, int type, const std::string& data, int count) {
  sdk()->RemoteOperationSendDataToDeviceRepeated(channel, type, data, count);
}
void IPCPlaybackDevice::catDownload(int channel, const std::string& remotePath, const std::string& savePath) {
  sdk()->RemoteCatDownloadFile(channel, remotePath, savePath);
}
void IPCPlaybackDevice::catStopDownload(int channel) { sdk()->RemoteCatStopDownloadFile(channel); }
void IPCPlaybackDevice::classicDownload(int channel, const std::string& remotePath, const std::string& savePath) {
  sdk()->RemoteDownloadFile(channel, remotePath, savePath);
}
void IPCPlaybackDevice::closeDownloadHandle(int status) { sdk()->closeDownloadHandle(status); }
void IPCPlaybackDevice::catDownloadEnd(int channel) { sdk()->catDownloadEndChannel(channel); }
void IPCPlaybackDevice::setAccuratePlayback(int channel, int value) {
  sdk()->CloudDeviceSetAccuratePlaybackValueWithChannel(channel, value);
}
void IPCPlaybackDevice::orderRealtimeMedia(bool wanted, int channel) {
  sdk()->QLKOrderRealtimeMediaData(wanted, channel);
}
void IPCPlaybackDevice::disconnect(int channel) { sdk()->disconnect(channel); }
void IPCPlaybackDevice::disconnect(int channel, uint64_t issued) { sdk()->disconnect(channel, issued); }
bool IPCPlaybackDevice::channelConnected(int channel, const std::string& guid) {
  return sdk()->channelCarriesLiveConnection(channel, guid);
}
void IPCPlaybackDevice::setPlayBackVideoView(const std::shared_ptr<UIView>& view, int channel) {
  sdk()->setPlayBackVideoView(view, channel);
}
void IPCPlaybackDevice::setVideoView(const std::shared_ptr<UIView>& view, int channel) {
  sdk()->setVideoView(view, channel);
}
void IPCPlaybackDevice::addPlayBackView(int channel) { sdk()->addPlayBackViewToSuperView(channel); }
void IPCPlaybackDevice::hideVideo(int channel) { sdk()->hiddenOpenGLView(channel); }
void IPCPlaybackDevice::hidePlayback(int channel) { sdk()->hiddenOpenPlayBackGLView(channel); }
void IPCPlaybackDevice::setGlViewFrame(int channel) { sdk()->RemoteSetGlViewFrame(channel); }
bool IPCPlaybackDevice::isMp4(int channel) { return sdk()->isMp4FileOfLoaclChannelID(channel); }
void IPCPlaybackDevice::recordLocal(bool start, int channel) { sdk()->operationPlayVideo(start, channel); }

void IPCPlaybackDevice::cloudPlay(const std::string& deviceId, int channel, int type, const std::string& m3u8Path,
                                  const std::string& url, const std::string& fileName, const std::string& cloudUrl,
                                  const std::shared_ptr<UIView>& view) {
  sdk()->cloudPlayDeviceConnectVideoDeviceId(deviceId, channel, type, m3u8Path, url, fileName, cloudUrl, view);
}
void IPCPlaybackDevice::hlsPlay(int channel) { sdk()->QLKHLSPlay(channel); }
void IPCPlaybackDevice::hlsPause(int channel) { sdk()->QLKHLSPlayPause(channel); }
void IPCPlaybackDevice::hlsResume(int channel) { sdk()->QLKHLSPlayResume(channel); }
void IPCPlaybackDevice::hlsSeek(int position, int channel) { sdk()->QLKHLSPlaySeekAt(position, channel); }
void IPCPlaybackDevice::hlsDownload(const std::string& path, int channel) { sdk()->QLKHLSDownloadFile(path, channel); }

void IPCPlaybackDevice::setCatPlaybackRole(const std::shared_ptr<QLKNimbrelCatPlaybackDelegate>& holder) {
  auto s = sdk();
  s->setRole(s->nbrCatPlaybackDDelegate, std::weak_ptr<QLKNimbrelCatPlaybackDelegate>(holder));
}
void IPCPlaybackDevice::setRemotePlaybackRole(const std::shared_ptr<QLKRemotePlaybackVideoDelegate>& holder) {
  auto s = sdk();
  s->setRole(s->qlkRemotePlaybackVideoDelegate, std::weak_ptr<QLKRemotePlaybackVideoDelegate>(holder));
}
void IPCPlaybackDevice::setDownloadRole(const std::shared_ptr<QLKremoteDownloadDelegate>& holder) {
  auto s = sdk();
  s->setRole(s->qlkRemoteDownloadVideoDelegate, std::weak_ptr<QLKremoteDownloadDelegate>(holder));
}
void IPCPlaybackDevice::setConnectionRole(const std::shared_ptr<nbrNetWorkHelpDelegate>& holder) {
  auto s = sdk();
  s->setRole(s->nbrNWHDelegate, std::weak_ptr<nbrNetWorkHelpDelegate>(holder));
}
void IPCPlaybackDevice::setTextDataRole(const std::shared_ptr<nbrNetWorkHelpTextDataDelegate>& holder) {
  auto s = sdk();
  s->setRole(s->nbrNWTDDelegate, std::weak_ptr<nbrNetWorkHelpTextDataDelegate>(holder));
}
void IPCPlaybackDevice::setHLSRole(const std::shared_ptr<QLKHLSDelegate>& holder) {
  auto s = sdk();
  s->setRole(s->qlkHLSDelegate, std::weak_ptr<QLKHLSDelegate>(holder));
}
void IPCPlaybackDevice::setVideoSaveRole(const std::shared_ptr<qlkVideoSaveDelegate>& holder) {
  auto s = sdk();
  s->setRole(s->qlkVideoDelegate, std::weak_ptr<qlkVideoSaveDelegate>(holder));
}
void IPCPlaybackDevice::setVideoRole(const std::shared_ptr<nbrNetWorkHelpVideoDelegate>& holder) {
  auto s = sdk();
  s->setRole(s->videoDelegate, std::weak_ptr<nbrNetWorkHelpVideoDelegate>(holder));
}
void IPCPlaybackDevice::setCaptureRole(const std::shared_ptr<QLKNimbrelSDKCaptureDelegate>& holder) {
  auto s = sdk();
  s->setRole(s->QLKNimbrelSDKCaptureDelegate_, std::weak_ptr<QLKNimbrelSDKCaptureDelegate>(holder));
}
void IPCPlaybackDevice::clearRemotePlaybackRole() {
  auto s = sdk();
  s->setRole(s->qlkRemotePlaybackVideoDelegate, std::weak_ptr<QLKRemotePlaybackVideoDelegate>());
}
void IPCPlaybackDevice::dropRemotePlaybackRole(const void* holder) {
  dropIf(sdk()->qlkRemotePlaybackVideoDelegate, holder);
}
void IPCPlaybackDevice::dropDownloadRole(const void* holder) { dropIf(sdk()->qlkRemoteDownloadVideoDelegate, holder); }
void IPCPlaybackDevice::dropConnectionRole(const void* holder) { dropIf(sdk()->nbrNWHDelegate, holder); }
void IPCPlaybackDevice::dropTextDataRole(const void* holder) { dropIf(sdk()->nbrNWTDDelegate, holder); }
void IPCPlaybackDevice::dropHLSRole(const void* holder) { dropIf(sdk()->qlkHLSDelegate, holder); }
