// Figures of the cat-eye storage album, each against its anchor measured in the same run:
//  - the frame time of scrolling a day of 500 pictures (the album's grid drawing its tiles as they come into
//    view), against a plain grid of plain cells showing the same thumbnail files;
//  - a batch of 20 pictures, per file, through the album's queue, counter and progress pop-up, against the
//    device-playback manager's bare download of the same 20 files.
// The device answers at once on the request queue (a stand-in for the facade), so the figures are the phone's own.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/cateye/storage/CatStorageCell.h"
#include "app/cateye/storage/HVCatLocalAlbumViewController.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devices/IPCPlaybackDevice.h"
#include "app/devices/QLPlayBackManager.h"
#include "app/devices/tests/recording_device.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/image.h"
#include "platform/uikit/window.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// A device that ends every download at once, from the request queue, as the facade reports a stream-mode one.
class InstantDevice : public RecordingIPCDevice {
 public:
  void catDownload(int, const std::string&, const std::string& save) override {
    std::ofstream(save, std::ios::binary).write(picture.data(), std::streamsize(picture.size()));
    auto m = QLPlayBackManager::sharedInstance();
    m->remoteDownLoadCallBackStatus(33, int(picture.size()), int(picture.size()), false);
    m->remoteDownLoadCallBack(34, save);
    m->remoteDownLoadCallBackStatus(34, 0, 0, false);
    ++done;
  }
  std::string picture;
  std::atomic<int> done{0};
};

// The plain grid's cells: one picture view of the thumbnail file.
class PlainGrid : public UICollectionViewDataSource, public UICollectionViewDelegateFlowLayout {
 public:
  std::vector<std::string> files;
  long collectionViewNumberOfItemsInSection(UICollectionView&, long) override { return long(files.size()); }
  std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& v,
                                                                             NSIndexPath p) override {
    auto cell = v.dequeueReusableCellWithReuseIdentifierForIndexPath("plain", p);
    auto picture = std::dynamic_pointer_cast<UIImageView>(
        cell->contentView()->subviews().empty() ? nullptr : cell->contentView()->subviews().front());
    if (!picture) {
      picture = std::make_shared<UIImageView>(cell->bounds());
      cell->contentView()->addSubview(picture);
    }
    picture->setImage(UIImage::imageWithContentsOfFile(files[size_t(p.row)]));
    return cell;
  }
};

double scrollFrameMs(tk::UIKitScope& ui, tk::FoundationScope& f, const std::shared_ptr<UICollectionView>& grid) {
  const double step = 40, end = std::max(0.0, grid->contentSize().height - grid->bounds().size.height);
  int frames = 0;
  const auto t0 = Clock::now();
  for (double y = 0; y <= end; y += step, ++frames) {
    grid->setContentOffset(CGPointMake(0, y));
    f.runUntilIdle();
    ui.window()->layoutIfNeeded();
    (void)tv::renderView(ui.window());
  }
  return frames ? msSince(t0) / frames : 0;
}

}  // namespace

int main() {
  tk::FoundationScope foundation;
  tk::UIKitScope ui;
  auto dev = std::make_shared<InstantDevice>();
  IPCPlaybackDevice::override() = dev;
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("C100005", "guid");
  d.setObject("user-7", "userId");
  tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);
  auto record = std::make_shared<DeviceInfoModel>();
  record->deviceGuid = "C100005";
  record->constyle = "1";
  HVDeviceManager::sharedInstance()->devDict["C100005"] = record;

  // The day: 500 pictures, their thumbnails on the phone already.
  auto manager = QLPlayBackManager::sharedInstance();
  manager->CatStreamDownload = true;
  manager->remotePlayBackQueryFiles(2024, 1, 1, 1);
  Json::Value names(Json::arrayValue);
  for (int i = 0; i < 500; ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "xPN01%02d%02d%02d", 8 + i / 3600, i / 60 % 60, i % 60);
    names.append(n);
  }
  manager->remoteCatplaybackSearchFileListInfoCallBack(Json::Value(Json::arrayValue), 1, 1);
  manager->remoteCatplaybackSearchFileListInfoCallBack(names, 0, 1);
  std::vector<uint8_t> thumb;
  {
    std::vector<uint8_t> pixels(155 * 93 * 4, 0x80);
    thumb = UIImageJPEGRepresentation(UIImage::imageWithRGBA(pixels.data(), 155, 93, 155 * 4), 0.8);
  }
  dev->picture.assign(thumb.begin(), thumb.end());
  std::vector<std::string> files;
  for (const auto& p : manager->photosArray()) {
    std::filesystem::create_directories(std::filesystem::path(p->thumbnailPath).parent_path());
    std::ofstream(p->thumbnailPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(thumb.data()), std::streamsize(thumb.size()));
    files.push_back(p->thumbnailPath);
  }

  auto nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  ui.window()->setRootViewController(nav);
  auto album = std::make_shared<HVCatLocalAlbumViewController>();
  album->catStreamDownLoad = true;
  album->deviceInfoModel = record;
  nav->pushViewController(album, false);
  foundation.runUntilIdle();
  const double albumFrame = scrollFrameMs(ui, foundation, album->collectionViewPic);

  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->itemSize = album->collectionViewPic->collectionViewLayout()->itemSize;
  layout->minimumLineSpacing = layout->minimumInteritemSpacing = 0;
  auto plain = std::make_shared<UICollectionView>(album->collectionViewPic->frame(), layout);
  plain->registerCellForReuseIdentifier([] { return std::make_shared<UICollectionViewCell>(); }, "plain");
  auto source = std::make_shared<PlainGrid>();
  source->files = files;
  plain->dataSource = source;
  plain->delegate = source;
  auto page = std::make_shared<UIViewController>();
  nav->pushViewController(page, false);
  page->view()->addSubview(plain);
  foundation.runUntilIdle();
  const double plainFrame = scrollFrameMs(ui, foundation, plain);
  nav->popViewControllerAnimated(false);
  foundation.runUntilIdle();
  std::printf("album scroll frame (500 tiles)   %8.3f ms   plain grid %8.3f ms   ratio %.2f\n", albumFrame, plainFrame,
              plainFrame > 0 ? albumFrame / plainFrame : 0.0);

  // The batch: the 20 newest, ticked, downloaded one after another.
  auto drained = [&] {
    auto done = std::make_shared<std::atomic<bool>>(false);
    dispatch_async(IPCPlaybackDevice::requestQueue(), [done] { *done = true; });
    foundation.runUntil([done] { return done->load(); }, 10000);
  };
  drained();
  album->editClick();
  foundation.runForMs(400);
  for (long i = 0; i < 20; ++i) album->tick(false, i, true);
  dev->done = 0;
  auto t0 = Clock::now();
  album->downloadSelected();
  foundation.runUntil([&] { return !album->isEditing && dev->done.load() == 20; }, 60000);
  const double batch = msSince(t0) / 20;
  drained();

  const auto photos = manager->photosArray();
  dev->done = 0;
  t0 = Clock::now();
  for (int i = 0; i < 20; ++i) {
    const int before = dev->done;
    manager->downloadPhotosResWithItem(photos[size_t(i)]->disk, photos[size_t(i)]->resLocalPath, 1);
    foundation.runUntil([&] { return dev->done.load() > before; }, 10000);
  }
  const double bare = msSince(t0) / 20;
  drained();
  std::printf("batch of 20 pictures, per file   %8.3f ms   bare manager download %8.3f ms   ratio %.2f\n", batch, bare,
              bare > 0 ? batch / bare : 0.0);

  ui.window()->setRootViewController(nullptr);
  foundation.runUntilIdle();
  manager->setDelegate(nullptr);
  manager->setDownloadDelegate(nullptr);
  IPCPlaybackDevice::override().reset();
  HVDeviceManager::deviceManagerDealloc();
  return 0;
}
