// What the album and sharing tests share: a signed-in user "1001" with English texts, a recording stand-in of
// the facade port, the device web service on loopback, a navigation controller above a plain root page on the
// virtual main loop, and writers of album files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/album/AVRecordMedieViewController.h"
#include "app/album/AlbumSdk.h"
#include "app/album/AlbumUi.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "app/video/HVPhotoOperationHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/progress_hud.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/core/call_log.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace albumtest {

class RecordingSdk : public AlbumSdk, public tk::CallLog {
 public:
  void creatPhotoAlbum(const std::string& album) override {
    log("album " + album);
    AlbumSdk::creatPhotoAlbum(album);
  }
  void RemoteOperationSendDataToDevice(int ch, int type, int cmd) override {
    log("remote " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(cmd));
  }
  bool disconnect(int ch) override {
    log("disconnect " + std::to_string(ch));
    return true;
  }
  bool disconnect(int ch, uint64_t) override { return disconnect(ch); }
  void clearTextDataDelegate() override {}
  void clearLocalmp4Delegate() override {}
  void dropTextDataDelegate(const void*) override {}
  void dropLocalmp4Delegate(const void*) override {}
};

// A plain picture of that size in one colour.
inline std::shared_ptr<UIImage> picture(int w, int h, uint8_t shade = 120) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, shade);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return UIImage::imageWithRGBA(rgba.data(), w, h, w * 4);
}

class AlbumTest : public tk::UIKitTest {
 protected:
  AlbumTest() {
    sdk = std::make_shared<RecordingSdk>();
    AlbumSdk::install(sdk);
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject("1001", album::kUserId);
    d.setObject("en", album::kLanguages);
    d.setBool(true, album::kShowSaveTip);
    d.setBool(true, album::kNetCon);
    d.setObject("127.0.0.1:" + std::to_string(web.port()), album::kDeviceService);
    AccountSessionStore::setUserSession("sid-1");
    DEMONavigationController::withRoot(std::make_shared<UIViewController>())->view();
    root = std::make_shared<UIViewController>();
    nav = DEMONavigationController::withRoot(root);
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
  }
  ~AlbumTest() override {
    for (auto& a : tk::findAll<QLAlertView>(window())) a->hide();
    nav.reset();
    root.reset();
    ProgressHUD::dismiss();
    runUntilIdle();
    album::setScreenMaker(nullptr);
    AlbumSdk::install(nullptr);
  }

  void push(const std::shared_ptr<UIViewController>& vc) {
    nav->pushViewController(vc, false);
    runUntilIdle();
  }

  // Runs the main loop until the global queue's work has come back (bounded).
  void settle(const std::function<bool()>& done) {
    ASSERT_TRUE(foundation().runUntil(done, 10000));
    runUntilIdle();
  }

  // A ten-second test video in the sandbox's tmp folder ("" when ffmpeg could not make it).
  std::string tenSecondVideo() {
    const std::string path = tv::sandbox::tmp() + "/ten.mp4";
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=160x96:rate=5 -t 10 -c:v libx264 "
                            "-profile:v baseline -pix_fmt yuv420p '" +
                            path + "' > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 ? path : "";
  }

  // The recording player pushed on `path` for local channel `channel`, its ten seconds read, paused at `at` seconds
  // with its periodic update run there (as pushed only, when it made no player view).
  std::shared_ptr<AVRecordMedieViewController> playerPausedAt(const std::string& path, int channel, double at) {
    auto page = std::make_shared<AVRecordMedieViewController>();
    page->_StrViedoPlay = path;
    page->selectChannel = channel;
    push(page);
    auto view = page->playerView;
    if (!view) return page;
    settle([&] { return view->vpToolsView->lTime->text() == "00:10"; });
    bool sought = false;
    view->player->pause();
    view->player->seekToTime(at, [&](bool) { sought = true; });
    settle([&] { return sought; });
    view->periodicUpdate(at);
    return page;
  }

  std::string albumDir(const std::string& album) { return tv::sandbox::documents() + "/1001/" + album; }

  std::string writePicture(const std::string& album, const std::string& day, const std::string& name, int w = 32,
                           int h = 32) {
    const std::string dir = albumDir(album) + "/" + day;
    std::filesystem::create_directories(dir);
    const auto bytes = UIImageJPEGRepresentation(picture(w, h), 0.9);
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return dir + "/" + name;
  }
  std::string writeFile(const std::string& album, const std::string& day, const std::string& name,
                        const std::string& content = "x") {
    const std::string dir = albumDir(album) + "/" + day;
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/" + name) << content;
    return dir + "/" + name;
  }

  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (auto& h : tk::findAll<ProgressHUDView>(window()))
      if (h->detailsLabel() && !h->detailsLabel()->text().empty()) out.push_back(h->detailsLabel()->text());
    return out;
  }
  bool toasted(const std::string& text) {
    auto t = toasts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  long requestsTo(const std::string& path) {
    long n = 0;
    for (const auto& r : web.requests()) n += r.path == path;
    return n;
  }

  tk::HttpServer web;
  std::shared_ptr<RecordingSdk> sdk;
  std::shared_ptr<UIViewController> root;
  std::shared_ptr<DEMONavigationController> nav;
};

}  // namespace albumtest
