// A stand-in for the facade that records what the connect-library playback code asks of the device, from
// whichever thread it asks, and hands out the roles it was given so a test can play the facade's reports.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/devices/IPCPlaybackDevice.h"

struct DeviceCall {
  std::string name;
  int channel = 0;
  int type = 0;
  int value = 0;
  std::string text, text2;
};

class RecordingIPCDevice : public IPCPlaybackDevice {
 public:
  std::vector<DeviceCall> calls() {
    std::lock_guard<std::mutex> l(mu_);
    return calls_;
  }
  std::vector<DeviceCall> named(const std::string& name) {
    std::vector<DeviceCall> out;
    for (auto& c : calls())
      if (c.name == name) out.push_back(c);
    return out;
  }
  // "cat1027", "play:<path>", names otherwise.
  std::vector<std::string> order() {
    std::vector<std::string> out;
    for (auto& c : calls()) {
      if (c.name == "cat")
        out.push_back("cat" + std::to_string(c.type));
      else if (c.name == "remoteCommand")
        out.push_back("cmd" + std::to_string(c.value));
      else
        out.push_back(c.name);
    }
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> l(mu_);
    calls_.clear();
  }

  void catPlayback(int ch, int type, int command) override { add("cat", ch, type, command); }
  void getPlaybackVideo(int ch, const std::string& path) override { add("play", ch, 0, 0, path); }
  void sendOperation(int ch, int type, int command) override { add("operation", ch, type, command); }
  void remoteCommand(int ch, int command) override { add("remoteCommand", ch, 0, command); }
  void remoteOperation(int ch, int type, int command) override { add("remoteOperation", ch, type, command); }
  void recordSearch(int ch, int type, const std::string& data, int count) override {
    add("search", ch, type, count, data);
  }
  void catDownload(int ch, const std::string& r, const std::string& s) override { add("catDownload", ch, 0, 0, r, s); }
  void catStopDownload(int ch) override { add("catStopDownload", ch); }
  void classicDownload(int ch, const std::string& r, const std::string& s) override {
    add("classicDownload", ch, 0, 0, r, s);
  }
  void closeDownloadHandle(int status) override { add("closeDownload", 0, 0, status); }
  void catDownloadEnd(int ch) override { add("catDownloadEnd", ch); }
  void setAccuratePlayback(int ch, int v) override { add("accurate", ch, 0, v); }
  void orderRealtimeMedia(bool wanted, int ch) override { add("realtime", ch, 0, wanted ? 1 : 0); }
  void disconnect(int ch) override { add("disconnect", ch); }
  void disconnect(int ch, uint64_t) override { add("disconnect", ch); }
  // The channel carries the page's device unless a test takes it away.
  std::atomic<bool> connected{true};
  bool channelConnected(int, const std::string&) override { return connected.load(); }
  void addPlayBackView(int ch) override { add("addPlayBackView", ch); }
  // The views last handed over (kept out of the call list, which tests compare whole).
  void setPlayBackVideoView(const std::shared_ptr<UIView>& v, int ch) override {
    std::lock_guard<std::mutex> l(mu_);
    playbackView = v;
    playbackViewChannel = ch;
  }
  void setVideoView(const std::shared_ptr<UIView>& v, int ch) override {
    std::lock_guard<std::mutex> l(mu_);
    liveView = v;
    liveViewChannel = ch;
  }
  std::weak_ptr<UIView> playbackView, liveView;
  int playbackViewChannel = 0, liveViewChannel = 0;
  void hideVideo(int) override {}
  void hidePlayback(int ch) override { add("hidePlayback", ch); }
  void setGlViewFrame(int) override {}
  bool isMp4(int) override { return false; }
  void recordLocal(bool start, int ch) override { add(start ? "recordStart" : "recordStop", ch); }
  void setVideoSaveRole(const std::shared_ptr<qlkVideoSaveDelegate>&) override {}
  void setVideoRole(const std::shared_ptr<nbrNetWorkHelpVideoDelegate>& h) override { video = h; }
  std::weak_ptr<nbrNetWorkHelpVideoDelegate> video;
  void setCaptureRole(const std::shared_ptr<QLKNimbrelSDKCaptureDelegate>& h) override { capture = h; }
  std::weak_ptr<QLKNimbrelSDKCaptureDelegate> capture;
  void cloudPlay(const std::string& id, int ch, int type, const std::string& m3u8, const std::string& url,
                 const std::string& file, const std::string& cloudUrl, const std::shared_ptr<UIView>&) override {
    add("cloudPlay", ch, type, 0, cloudUrl, id + "|" + m3u8 + "|" + url + "|" + file);
  }
  void hlsPlay(int ch) override { add("hlsPlay", ch); }
  void hlsPause(int ch) override { add("hlsPause", ch); }
  void hlsResume(int ch) override { add("hlsResume", ch); }
  void hlsSeek(int pos, int ch) override { add("hlsSeek", ch, 0, pos); }
  void hlsDownload(const std::string& path, int ch) override { add("hlsDownload", ch, 0, 0, path); }

  void setCatPlaybackRole(const std::shared_ptr<QLKNimbrelCatPlaybackDelegate>& h) override {
    std::lock_guard<std::mutex> l(mu_);
    cat = h;
  }
  void setRemotePlaybackRole(const std::shared_ptr<QLKRemotePlaybackVideoDelegate>& h) override {
    std::lock_guard<std::mutex> l(mu_);
    playback = h;
  }
  void setDownloadRole(const std::shared_ptr<QLKremoteDownloadDelegate>& h) override {
    std::lock_guard<std::mutex> l(mu_);
    download = h;
  }
  void setConnectionRole(const std::shared_ptr<nbrNetWorkHelpDelegate>& h) override {
    std::lock_guard<std::mutex> l(mu_);
    connection = h;
  }
  void setTextDataRole(const std::shared_ptr<nbrNetWorkHelpTextDataDelegate>& h) override {
    std::lock_guard<std::mutex> l(mu_);
    textData = h;
  }
  void setHLSRole(const std::shared_ptr<QLKHLSDelegate>& h) override {
    std::lock_guard<std::mutex> l(mu_);
    hls = h;
  }
  void clearRemotePlaybackRole() override {
    std::lock_guard<std::mutex> l(mu_);
    playback.reset();
  }
  void dropRemotePlaybackRole(const void*) override {
    add("dropPlayback", 0);
    std::lock_guard<std::mutex> l(mu_);
    playback.reset();
  }
  void dropDownloadRole(const void*) override {
    std::lock_guard<std::mutex> l(mu_);
    download.reset();
  }
  void dropConnectionRole(const void*) override {
    std::lock_guard<std::mutex> l(mu_);
    connection.reset();
  }
  void dropHLSRole(const void*) override {
    std::lock_guard<std::mutex> l(mu_);
    hls.reset();
  }
  void dropTextDataRole(const void* h) override {
    std::lock_guard<std::mutex> l(mu_);
    if (auto held = textData.lock(); held && dynamic_cast<const void*>(held.get()) == h) textData.reset();
  }

  template <typename T>
  std::shared_ptr<T> holder(const std::weak_ptr<T>& role) {
    std::lock_guard<std::mutex> l(mu_);
    return role.lock();
  }
  std::weak_ptr<QLKNimbrelCatPlaybackDelegate> cat;
  std::weak_ptr<QLKRemotePlaybackVideoDelegate> playback;
  std::weak_ptr<QLKremoteDownloadDelegate> download;
  std::weak_ptr<nbrNetWorkHelpDelegate> connection;
  std::weak_ptr<nbrNetWorkHelpTextDataDelegate> textData;
  std::weak_ptr<QLKHLSDelegate> hls;

 private:
  void add(const std::string& name, int ch, int type = 0, int value = 0, const std::string& text = {},
           const std::string& text2 = {}) {
    std::lock_guard<std::mutex> l(mu_);
    calls_.push_back(DeviceCall{name, ch, type, value, text, text2});
  }
  std::mutex mu_;
  std::vector<DeviceCall> calls_;
};
