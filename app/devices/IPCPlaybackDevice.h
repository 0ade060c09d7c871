// The device work of the connect-library playback pages and managers, one call per facade operation they use.
// The default forwards to the shared facade; tests put a recorder in its place with `override()`.
//
// Threads: every call may be made from any thread (the pages send from the request queue). Role setters take
// the holder as a shared pointer and store a weak reference; the drop calls clear a role only while `holder`
// still holds it, so a page leaving never takes a role away from the page that followed it.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "platform/foundation/dispatch.h"
#include "sdk/QLKNimbrelHelperProtocols.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class UIView;

class IPCPlaybackDevice {
 public:
  virtual ~IPCPlaybackDevice() = default;

  // The one serial queue device requests of these pages go out on, so that a stop reaches the device before the
  // search or start that follows it; runs on the global pool, never on the main loop.
  static dispatch_queue_t requestQueue();

  // The device object in use: the override when set, else the one forwarding to the facade.
  static std::shared_ptr<IPCPlaybackDevice> shared();
  static std::shared_ptr<IPCPlaybackDevice>& override();

  // Connect-library playback codes 1027..1032, 1072..1074 with their command value.
  virtual void catPlayback(int channel, int type, int command);
  // A recording by path ("filePath=") or the accurate "remotePlay"/"remoteSeek" text.
  virtual void getPlaybackVideo(int channel, const std::string& path);
  // Universal operations such as 1001 (basic information).
  virtual void sendOperation(int channel, int type, int command);
  // A bare one-byte remote operation (54, 59 before a download; 36 stop).
  virtual void remoteCommand(int channel, int command);
  // A remote operation with a command value (3 audio on/off, 1 snapshot).
  virtual void remoteOperation(int channel, int type, int command);
  // The classic record search of a day (type 16, the 29-byte range text, request count).
  virtual void recordSearch(int channel, int type, const std::string& data, int count);
  virtual void catDownload(int channel, const std::string& remotePath, const std::string& savePath);
  virtual void catStopDownload(int channel);
  virtual void classicDownload(int channel, const std::string& remotePath, const std::string& savePath);
  virtual void closeDownloadHandle(int status);
  virtual void catDownloadEnd(int channel);
  virtual void setAccuratePlayback(int channel, int value);
  virtual void orderRealtimeMedia(bool wanted, int channel);
  virtual void disconnect(int channel);
  // A stop dated `issued` (QLKNimbrelSDK::issueMark, or the moment a covered page went under): it leaves alone a
  // session asked for after it, such as the one a call screen over the page opened on the same channel.
  virtual void disconnect(int channel, uint64_t issued);
  // Whether the channel still carries a connection to the device `guid` (another page may have taken it since).
  virtual bool channelConnected(int channel, const std::string& guid);
  // Playback pictures of the channel are drawn into `view` (attached with the next picture by addPlayBackView).
  virtual void setPlayBackVideoView(const std::shared_ptr<UIView>& view, int channel);
  virtual void addPlayBackView(int channel);
  // Live pictures of the channel are drawn into `view` again (a borrowed tile given back on leaving).
  virtual void setVideoView(const std::shared_ptr<UIView>& view, int channel);
  virtual void hideVideo(int channel);
  // The channel's playback picture leaves its view.
  virtual void hidePlayback(int channel);
  // The channel's picture fitted to its view again after a turn.
  virtual void setGlViewFrame(int channel);
  virtual bool isMp4(int channel);
  // Local recording of the channel's pictures (the facade names the file and reports it to the video-save role).
  virtual void recordLocal(bool start, int channel);

  // The cloud clip player.
  virtual void cloudPlay(const std::string& deviceId, int channel, int type, const std::string& m3u8Path,
                         const std::string& url, const std::string& fileName, const std::string& cloudUrl,
                         const std::shared_ptr<UIView>& view);
  virtual void hlsPlay(int channel);
  virtual void hlsPause(int channel);
  virtual void hlsResume(int channel);
  virtual void hlsSeek(int position, int channel);
  virtual void hlsDownload(const std::string& path, int channel);

  // Facade roles.
  virtual void setCatPlaybackRole(const std::shared_ptr<QLKNimbrelCatPlaybackDelegate>& holder);
  virtual void setRemotePlaybackRole(const std::shared_ptr<QLKRemotePlaybackVideoDelegate>& holder);
  virtual void setDownloadRole(const std::shared_ptr<QLKremoteDownloadDelegate>& holder);
  virtual void setConnectionRole(const std::shared_ptr<nbrNetWorkHelpDelegate>& holder);
  virtual void setTextDataRole(const std::shared_ptr<nbrNetWorkHelpTextDataDelegate>& holder);
  virtual void setHLSRole(const std::shared_ptr<QLKHLSDelegate>& holder);
  virtual void setVideoSaveRole(const std::shared_ptr<qlkVideoSaveDelegate>& holder);
  // Told when a local recording has started.
  virtual void setVideoRole(const std::shared_ptr<nbrNetWorkHelpVideoDelegate>& holder);
  // Snapshot pictures of the channel come back to the holder.
  virtual void setCaptureRole(const std::shared_ptr<QLKNimbrelSDKCaptureDelegate>& holder);
  virtual void clearRemotePlaybackRole();  // whoever holds it (the manager's classic resource download)
  virtual void dropRemotePlaybackRole(const void* holder);
  virtual void dropDownloadRole(const void* holder);
  virtual void dropConnectionRole(const void* holder);
  virtual void dropTextDataRole(const void* holder);
  virtual void dropHLSRole(const void* holder);
};
