// What the cat-eye storage tests add to the cat-eye fixture: a recording device under the device-playback
// manager (so a test answers its lists and transfers as the facade would), the manager put back to empty lists
// between tests (in stream mode, as the connect-library cat-eye's album leaves it), and pictures written where
// the album and the viewer look for them.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/cateye/tests/cateye_fixture.h"
#include "app/devices/IPCPlaybackDevice.h"
#include "app/devices/QLPlayBackManager.h"
#include "app/devices/tests/recording_device.h"
#include "platform/uikit/image.h"

namespace cattest {

class StorageTest : public CatEyeTest {
 protected:
  StorageTest() {
    IPCPlaybackDevice::override() = dev;
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject(kStream, "guid");
    emptyManager();
    // The fixture's cat-eye is the connect-library one, whose album sets the manager to stream transfers.
    manager()->CatStreamDownload = true;
  }
  ~StorageTest() override {
    drainQueue();
    emptyManager();
    manager()->CatStreamDownload = false;
    IPCPlaybackDevice::override().reset();
  }

  void tap(const std::shared_ptr<UIControl>& c) {
    c->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
  }

  static std::shared_ptr<QLPlayBackManager> manager() { return QLPlayBackManager::sharedInstance(); }

  // The request queue has sent everything asked of it.
  void drainQueue() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    dispatch_async(IPCPlaybackDevice::requestQueue(), [done] { *done = true; });
    runUntil([done] { return done->load(); }, 3000);
  }

  void emptyManager() {
    auto m = manager();
    m->setDelegate(nullptr);
    m->setDownloadDelegate(nullptr);
    m->reset();
    m->remoteCatplaybackSearchFileListInfoCallBack(Json::Value(Json::arrayValue), 0, 1);
    m->remoteCatplaybackSearchFileListInfoCallBack(Json::Value(Json::arrayValue), 1, 1);
  }

  // The stream-mode manager holds these names for 2024-01-01 (the facade's two list replies).
  void storeNames(const std::vector<std::string>& pictures, const std::vector<std::string>& videos) {
    auto m = manager();
    m->CatStreamDownload = true;
    m->remotePlayBackQueryFiles(2024, 1, 1, 1);
    drainQueue();
    Json::Value p(Json::arrayValue), v(Json::arrayValue);
    for (const auto& n : pictures) p.append(n);
    for (const auto& n : videos) v.append(n);
    m->remoteCatplaybackSearchFileListInfoCallBack(v, 1, 1);
    m->remoteCatplaybackSearchFileListInfoCallBack(p, 0, 1);
    dev->clear();
  }

  // A picture of that size in points at `path`.
  static void writePicture(const std::string& path, int width, int height) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = 0x33;
      pixels[i + 1] = 0x80;
      pixels[i + 2] = uint8_t(0x40 + (i / 4) % 97);
      pixels[i + 3] = 0xFF;
    }
    auto image = UIImage::imageWithRGBA(pixels.data(), width, height, width * 4);
    const std::vector<uint8_t> bytes = UIImageJPEGRepresentation(image, 0.8);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  // The device downloads asked for, as "<device path> -> <phone path>".
  std::vector<std::string> downloads() {
    std::vector<std::string> out;
    for (const auto& c : dev->named("catDownload")) out.push_back(c.text + " -> " + c.text2);
    return out;
  }

  // The facade's end of a transfer: the file there (a thumbnail or picture of that size) and its reports.
  void finishTransfer(const std::string& path, int width = 155, int height = 93) {
    if (!path.empty()) writePicture(path, width, height);
    manager()->remoteDownLoadCallBack(34, path);
    manager()->remoteDownLoadCallBackStatus(34, 0, 0, false);
    runUntilIdle();
  }
  // As the facade ends a failed stream-mode transfer: the handle closes (34), then the failure (35).
  void failTransfer() {
    manager()->remoteDownLoadCallBack(34, "");
    manager()->remoteDownLoadCallBackStatus(35, 0, 0, false);
    runUntilIdle();
  }

  std::shared_ptr<RecordingIPCDevice> dev = std::make_shared<RecordingIPCDevice>();
};

}  // namespace cattest
