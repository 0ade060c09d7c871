// What the cloud clip benches share: a short H.264 HLS clip made by ffmpeg, held by the test kit's object store
// and handed out through its cloud endpoint on loopback (the object store's credentials signed with test values
// only), and the anchor they compare against: the facade's cloud player alone, opened on a channel by a bare
// holder of its cloud and connection roles until it reports its first picture, then drawn once.
//
// Threads: the facade opens the cloud player on the calling thread and reports from the player's; every channel
// a bench opens is disconnected (which joins the channel's loops) before the next one opens.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "QLKPlayerSDK/cloud/qhls_download.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/view.h"
#include "platform/uikit/window.h"
#include "sdk/QLKNimbrelSDK.h"
#include "sdk/QLKNimbrelSDKProtocols.h"
#include "testkit/cloud/cloud_fakes.h"
#include "testkit/cloud/hls_fixture.h"

namespace cloudbench {

inline constexpr const char* kSalt = "bench-cloud-salt";  // test signing values, known to the fakes only
inline constexpr const char* kSecret = "bench-cloud-secret";
inline constexpr const char* kFolder = "dev";  // the clip's URL part
inline constexpr const char* kClip = "clip";   // its file name

class CloudRig {
 public:
  // A clip of `seconds` one-second segments, made in `workDir`.
  CloudRig(const std::string& workDir, int seconds) {
    ok = tk::cloud::makeHlsRecording(workDir, kClip, seconds);
    store.setToken("tok");
    store.put(std::string(kFolder) + "/" + kClip + ".m3u8", tk::cloud::readFile(workDir + "/" + kClip + ".m3u8"));
    for (int i = 0; i < seconds; ++i) {
      const std::string seg = "seg" + std::to_string(i) + ".ts";
      store.put(std::string(kFolder) + "/" + seg, tk::cloud::readFile(workDir + "/" + seg));
    }
    QhlsCloudSettings s;
    s.signSalt = kSalt;
    s.storePort = store.port();
    QhlsDownload::setSettings(s);
  }
  ~CloudRig() { QhlsDownload::setSettings({}); }
  CloudRig(const CloudRig&) = delete;
  CloudRig& operator=(const CloudRig&) = delete;

  // The cloud playback host as the user settings hold it (no scheme), and the full address.
  std::string host() const {
    const std::string u = endpoint.url();
    return u.substr(u.find("://") + 3);
  }
  std::string url() const { return endpoint.url(); }

  bool ok = false;
  tk::cloud::ObjectStore store{"kid", kSecret, "bk"};
  tk::cloud::CloudEndpoint endpoint{kSalt, {"127.0.0.1", "kid", kSecret, "bk", "tok"}};
};

// The player adapter writes its progress to the standard output: while a bench runs the cloud player, that goes
// to /dev/null so the bench's own lines stand alone.
class QuietOutput {
 public:
  QuietOutput() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      close(null);
    }
  }
  ~QuietOutput() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, 1);
      close(saved_);
    }
  }
  QuietOutput(const QuietOutput&) = delete;
  QuietOutput& operator=(const QuietOutput&) = delete;

 private:
  int saved_ = -1;
};

// A bare holder of the facade's cloud and connection roles: it only notes the first picture.
class FirstPicture : public QLKHLSDelegate, public nbrNetWorkHelpDelegate {
 public:
  std::atomic<bool> drawn{false};
  void OutVideoFrameDataCallBack(int) override { drawn = true; }
};

// The facade's cloud player alone on channel `channel`: open on the calling thread, wait for the first picture,
// draw the window once; the channel is disconnected untimed after each run. `opened` counts first pictures seen.
inline ::bench::Stats facadeAlone(int runs, const std::string& deviceId, int channel, int type,
                                  const std::string& cacheFolder, const std::string& cloudUrl,
                                  const std::shared_ptr<UIWindow>& window, const std::shared_ptr<UIView>& view,
                                  int& opened) {
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  auto holder = std::make_shared<FirstPicture>();
  std::vector<double> v;
  opened = 0;
  for (int i = 0; i < runs; ++i) {
    holder->drawn = false;
    sdk->setRole(sdk->qlkHLSDelegate, std::weak_ptr<QLKHLSDelegate>(holder));
    sdk->setRole(sdk->nbrNWHDelegate, std::weak_ptr<nbrNetWorkHelpDelegate>(holder));
    const auto t0 = ::bench::Clock::now();
    sdk->cloudPlayDeviceConnectVideoDeviceId(deviceId, channel, type, cacheFolder, kFolder, kClip, cloudUrl, view);
    const bool seen = tv::RunLoop::main().runUntil([&] { return holder->drawn.load(); }, 5 * 1000 * 1000);
    tv::renderView(window);
    v.push_back(std::chrono::duration<double, std::milli>(::bench::Clock::now() - t0).count());
    opened += seen ? 1 : 0;
    sdk->disconnect(channel);
    tv::RunLoop::main().runUntilIdle();
  }
  sdk->setRole(sdk->qlkHLSDelegate, std::weak_ptr<QLKHLSDelegate>());
  sdk->setRole(sdk->nbrNWHDelegate, std::weak_ptr<nbrNetWorkHelpDelegate>());
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

}  // namespace cloudbench
