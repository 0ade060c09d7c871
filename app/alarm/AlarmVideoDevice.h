// The device work of the alarm video screen, one call per facade operation it uses. The default forwards to the
// shared facade; tests put a recorder in its place with `override()`.
//
// Threads: any call may be made from any thread (the relay seek goes from a global queue). Roles are taken with
// the holder as a shared pointer and kept weakly by the facade; `drop` clears a role only while `holder` still
// holds it, so a screen leaving never takes a role away from the screen that followed it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class UIView;
class HVAlarmVideoController;

class AlarmVideoDevice {
 public:
  virtual ~AlarmVideoDevice() = default;

  // The device object in use: the override when set, else the one forwarding to the facade.
  static std::shared_ptr<AlarmVideoDevice> shared();
  static std::shared_ptr<AlarmVideoDevice>& override();

  // The facade's listener roles the screen takes and gives up.
  enum class Role { Connection, TextData, RemotePlayback, RelayProgress, Capture, VideoSave, Video, Audio };
  virtual void take(Role role, const std::shared_ptr<HVAlarmVideoController>& holder);
  virtual void drop(Role role, const void* holder);

  // Views of the channel: the playback view and the live view handed over, the drawing views hidden, fitted to
  // their containers, and the playback view put back into its container.
  virtual void setPlaybackView(const std::shared_ptr<UIView>& view, int channel);
  virtual void setLiveView(const std::shared_ptr<UIView>& view, int channel);
  virtual void hideLiveView(int channel);
  virtual void hidePlaybackView(int channel);
  virtual void fitViews(int channel);
  virtual void addPlaybackView(int channel);
  virtual void setPlaybackMode(int channel, bool on);

  // Relay-service playback of a file on the card.
  virtual void relayCloseLive(int channel);
  virtual void relayOpen(int channel, const std::string& file, int position);
  virtual void relayClose(int channel);
  virtual void relaySpeed(int channel, int speed);
  virtual void relaySkip(int channel, int position);

  // Classic playback by path, connect-library playback by path and its numbered controls (1027 stop, 1028 pause,
  // 1029 go on, 1030 seek).
  virtual void classicPlay(int channel, const std::string& path);
  virtual void catPlay(int channel, const std::string& path);
  virtual void catControl(int channel, int code, int value);
  // A bare remote command (55 pause, 56 go on, 54 and 50 end) and a remote operation with a value (3 listening,
  // 1 snapshot, 6 seek, 8 scene pictures).
  virtual void remoteCommand(int channel, int command);
  virtual void remoteOperation(int channel, int type, int value);

  virtual void orderRealtimeMedia(bool wanted, int channel);
  virtual bool isConnectedTo(int channel, const std::string& deviceGuid);
  virtual void disconnect(int channel);
  // A stop dated `issued` (the moment a covered page went under, or now): a session asked for after it (a call
  // screen's on the same channel) stays.
  virtual void disconnect(int channel, uint64_t issued);
  // Local recording of the channel's pictures (the facade names the file and reports it to the video-save role).
  virtual void recordLocal(bool start, int channel);
};
