/*
 * Carries the device calls of the alarm video screen to the one shared facade, which is looked up
 * anew for each call, so nothing about a channel or a session is stored here. Callers start from
 * `shared`, which picks the override or the default object, and the virtual methods then do the
 * forwarding. `take` and `drop` turn a role into one of the facade's weak delegate slots, and the
 * two switches must name the same slot for the same role, or a screen would give up a slot it
 * never took.
 */
#include "app/alarm/AlarmVideoDevice.h"

#include "app/alarm/HVAlarmVideoController.h"
#include "app/devices/FacadeRoles.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {

std::shared_ptr<QLKNimbrelSDK> sdk() { return QLKNimbrelSDK::shareQLKNimbrelSDK(); }

// The conversion to `T` compiles only while the screen class derives from that delegate interface.
// The converted pointer shares the screen's ownership, so the weak slot expires with the screen.
template <typename T>
void setTo(std::weak_ptr<T>& role, const std::shared_ptr<HVAlarmVideoController>& holder) {
  facaderoles::take(role, std::shared_ptr<T>(holder));
}

using facaderoles::dropIf;

}  // namespace

// Returns the slot itself, so a test assigns its recorder to it and assigns null to go back to the
// default. The slot owns the recorder until then.
std::shared_ptr<AlarmVideoDevice>& AlarmVideoDevice::override() {
  static std::shared_ptr<AlarmVideoDevice> device;
  return device;
}

std::shared_ptr<AlarmVideoDevice> AlarmVideoDevice::shared() {
  // Looked up on each call, so a new override serves the next caller, while a pointer fetched
  // earlier still leads to the old object.
  if (auto& o = override()) return o;
  static auto device = std::make_shared<AlarmVideoDevice>();
  return device;
}

void AlarmVideoDevice::take(Role role, const std::shared_ptr<HVAlarmVideoController>& holder) {
  auto s = sdk();
  switch (role) {
    case Role::Connection:
      setTo(s->nbrNWHDelegate, holder);
      return;
    case Role::TextData:
      setTo(s->nbrNWTDDelegate, holder);
      return;
    case Role::RemotePlayback:
      setTo(s->qlkRemotePlaybackVideoDelegate, holder);
      return;
    case Role::RelayProgress:
      setTo(s->vTLGetDeviceVodProgressDelegate, holder);
      return;
    case Role::Capture:
      setTo(s->QLKNimbrelSDKCaptureDelegate_, holder);
      return;
    case Role::VideoSave:
      setTo(s->qlkVideoDelegate, holder);
      return;
    case Role::Video:
      setTo(s->videoDelegate, holder);
      return;
    case Role::Audio:
      setTo(s->qlkAudioDelegate, holder);
      return;
  }
}

// The holder comes as a bare address, so a screen can also call this from its destructor, when no
// shared pointer to it can be made any more.
void AlarmVideoDevice::drop(Role role, const void* holder) {
  auto s = sdk();
  switch (role) {
    case Role::Connection:
      return dropIf(s->nbrNWHDelegate, holder);
    case Role::TextData:
      return dropIf(s->nbrNWTDDelegate, holder);
    case Role::RemotePlayback:
      return dropIf(s->qlkRemotePlaybackVideoDelegate, holder);
    case Role::RelayProgress:
      return dropIf(s->vTLGetDeviceVodProgressDelegate, holder);
    case Role::Capture:
      return dropIf(s->QLKNimbrelSDKCaptureDelegate_, holder);
    case Role::VideoSave:
      return dropIf(s->qlkVideoDelegate, holder);
    case Role::Video:
      return dropIf(s->videoDelegate, holder);
    case Role::Audio:
      return dropIf(s->qlkAudioDelegate, holder);
  }
}

void AlarmVideoDevice::setPlaybackView(const std::shared_ptr<UIView>& view, int channel) {
  sdk()->setPlayBackVideoView(view, channel);
}
void AlarmVideoDevice::setLiveView(const std::shared_ptr<UIView>& view, int channel) {
  sdk()->setVideoView(view, channel);
}
void AlarmVideoDevice::hideLiveView(int channel) { sdk()->hiddenOpenGLView(channel); }
void AlarmVideoDevice::hidePlaybackView(int channel) { sdk()->hiddenOpenPlayBackGLView(channel); }
void AlarmVideoDevice::fitViews(int channel) { sdk()->RemoteSetGlViewFrame(channel); }
void AlarmVideoDevice::addPlaybackView(int channel) { sdk()->addPlayBackViewToSuperView(channel); }
void AlarmVideoDevice::setPlaybackMode(int channel, bool on) {
  sdk()->setVideoManagerIsPlayBackWithChannel(channel, on);
}

// Ends the live stream, whereas `relayClose` ends the playback of a file; the two reach different
// facade calls and do not stand in for each other.
void AlarmVideoDevice::relayCloseLive(int channel) { sdk()->VTLDeviceCloseStreamWithChannel(channel); }
void AlarmVideoDevice::relayOpen(int channel, const std::string& file, int position) {
  sdk()->VTLDeviceVodOpenWithChannel(channel, file, position);
}
void AlarmVideoDevice::relayClose(int channel) { sdk()->VTLDeviceVodCloseWithChannel(channel); }
void AlarmVideoDevice::relaySpeed(int channel, int speed) { sdk()->VTLDeviceVodSetSpeedWithChannel(channel, speed); }
void AlarmVideoDevice::relaySkip(int channel, int position) {
  sdk()->VTLDeviceVodSkipPostWithChannel(channel, position);
}

void AlarmVideoDevice::classicPlay(int channel, const std::string& path) {
  sdk()->RemoteRequestSendPlaybackVideoWithPath(channel, path);
}
void AlarmVideoDevice::catPlay(int channel, const std::string& path) { sdk()->RemoteGetPlaybackVideo(channel, path); }
// Code and value pass through unchecked: `catControl(1, 1030, 40)` reaches the facade with just
// these numbers.
void AlarmVideoDevice::catControl(int channel, int code, int value) {
  sdk()->QLKCatPalybackVideo(channel, code, value);
}
void AlarmVideoDevice::remoteCommand(int channel, int command) {
  sdk()->RemoteOperationSendDataToDeviceCommand(channel, command);
}
void AlarmVideoDevice::remoteOperation(int channel, int type, int value) {
  sdk()->RemoteOperationSendDataToDevice(channel, type, value);
}

// The flag comes before the channel here and in `recordLocal`, but after it in `setPlaybackMode`.
// Swapped arguments still compile, as bool and int convert to each other: `orderRealtimeMedia(2,
// true)` would mean wanted on channel 1.
void AlarmVideoDevice::orderRealtimeMedia(bool wanted, int channel) {
  sdk()->QLKOrderRealtimeMediaData(wanted, channel);
}
bool AlarmVideoDevice::isConnectedTo(int channel, const std::string& deviceGuid) {
  return sdk()->channelCarriesLiveConnection(channel, deviceGuid);
}
void AlarmVideoDevice::disconnect(int channel) { sdk()->disconnect(channel); }
// The moment goes on to the facade, which needs it to spare a later session; the form without it
// hands over none.
void AlarmVideoDevice::disconnect(int channel, uint64_t issued) { sdk()->disconnect(channel, issued); }
void AlarmVideoDevice::recordLocal(bool start, int channel) { sdk()->operationPlayVideo(start, channel); }
