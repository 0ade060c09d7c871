// Figures of the album, each against its anchor measured in the same run:
//  - the frame time while scrolling an album page of 500 pictures in 20 days (rows remade, tile pictures read
//    and cropped as they are drawn), against a plain table showing the same tiles already cropped;
//  - the album entry page's load of 500 pictures and 50 videos (with covers) from the album folders, against
//    decoding the same picture and cover files alone.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/album/HVPhotoViewControllerNew.h"
#include "app/shell/DEMONavigationController.h"
#include "app/video/HVPhotoOperationHelper.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/bench/bench_args.h"
#include "testkit/uikit/bench_pictures.h"
#include "testkit/uikit/bench_scroll.h"

namespace {

using bench::sample;
using bench::Stats;
using tk::scrollFrames;
namespace fs = std::filesystem;

// Filled once by makeAlbum, then read by the plain table and the decode anchor, so both work on
// the same files the album is given.
std::vector<std::string> pictures, covers;

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Makes 20 day folders of 25 pictures, 500 in all. The first 10 days get 3 videos and the others
// 2, so 10 * 3 + 10 * 2 = 50. Day numbers run from 10 to 29 and need no zero padding.
void makeAlbum() {
  std::vector<uint8_t> rgba(160 * 120 * 4);
  // The pattern is fixed, so each run encodes the same pixels. Cut to a byte, i * 7 repeats every
  // 256 bytes.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7);
  const auto jpeg = UIImageJPEGRepresentation(UIImage::imageWithRGBA(rgba.data(), 160, 120, 160 * 4), 0.5);
  const auto png = UIImagePNGRepresentation(UIImage::imageWithRGBA(rgba.data(), 160, 120, 160 * 4));
  const std::string root = tv::sandbox::documents() + "/1001/";
  for (int d = 0; d < 20; ++d) {
    const std::string day = "202612" + std::to_string(10 + d);
    fs::create_directories(root + "PELLIX_Capture/" + day);
    fs::create_directories(root + "PELLIX_Video/" + day);
    for (int i = 0; i < 25; ++i) {
      // d * 100 + i keeps the names distinct across days, since i stays below 25.
      pictures.push_back(root + "PELLIX_Capture/" + day + "/" + std::to_string(1700000000 + d * 100 + i) + ".jpg");
      writeBytes(pictures.back(), jpeg);
    }
    for (int i = 0; i < 2 + (d < 10 ? 1 : 0); ++i) {
      const std::string base = root + "PELLIX_Video/" + day + "/" + day + "10000000" + std::to_string(i);
      // The movie file is five bytes of text and can't be played. The PNG bytes written beside it
      // share its base name, with the ending .jpg.
      std::ofstream(base + ".mp4") << "movie";
      covers.push_back(base + ".jpg");
      writeBytes(covers.back(), png);
    }
  }
}

// The same tiles, cropped once, in a plain table.
class PlainTiles : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  std::shared_ptr<UITableView> table;
  std::vector<std::shared_ptr<UIImage>> tiles;
  // Reading and cropping happen here, before any frame is timed, so the rows just set finished
  // tiles. The crop uses the album page's own functions, which keeps the pictures comparable.
  void viewDidLoad() override {
    for (const auto& p : pictures) {
      auto full = UIImage::imageWithContentsOfFile(p);
      tiles.push_back(
          HVPhotoViewControllerNew::getCropImage(full, HVPhotoViewControllerNew::getImageRect(full->size())));
    }
    table = std::make_shared<UITableView>(view()->bounds(), UITableViewStylePlain);
    table->dataSource = std::dynamic_pointer_cast<UITableViewDataSource>(shared_from_this());
    table->delegate = std::dynamic_pointer_cast<UITableViewDelegate>(shared_from_this());
    view()->addSubview(table);
  }
  // Rounds up to whole rows of three: 500 tiles give 502 / 3 = 167 rows, the last with 2 tiles.
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return static_cast<long>(tiles.size() + 2) / 3; }
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override { return 96; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t, NSIndexPath p) override {
    auto c = t.dequeueReusableCellWithIdentifier("c");
    if (!c) c = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "c");
    // A reused cell still carries its old buttons. The loop walks a copy of the list, because
    // removeFromSuperview changes the original.
    for (const auto& v : std::vector<std::shared_ptr<UIView>>(c->contentView()->subviews())) v->removeFromSuperview();
    for (long k = 0; k < 3; ++k) {
      const size_t i = static_cast<size_t>(p.row * 3 + k);
      // Row 166 places tiles 498 and 499 and stops at 500.
      if (i >= tiles.size()) break;
      // The columns start at x = 70, 166 and 262; tiles of 92 points leave gaps of 4.
      auto b = std::make_shared<UIButton>(CGRectMake(70 + k * 96, 2, 92, 92));
      b->setBackgroundImage(tiles[i], UIControlStateNormal);
      c->contentView()->addSubview(b);
    }
    return c;
  }
};

}  // namespace

int main() {
  if (!tk::useBenchBundle()) return 1;
  std::string folder = tk::bench::folderTemplate("tollivane-bench-album");
  // mkdtemp writes the final name into the string itself, so folder holds the real path from here
  // on.
  if (!mkdtemp(folder.data())) return 1;
  setenv("TOLLIVANE_HOME", folder.c_str(), 1);
  UIScreen::setProfile("iPhone6");
  tv::RunLoop::main().bindToCurrentThread();
  // The id matches the folder that makeAlbum creates its files under.
  NSUserDefaults::standardUserDefaults().setObject("1001", "userId");
  makeAlbum();
  auto window = std::make_shared<UIWindow>();
  window->makeKeyAndVisible();
  auto nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  window->setRootViewController(nav);
  tv::RunLoop::main().runUntilIdle();

  auto page = HVPhotoViewControllerNew::initWithType(1);
  nav->pushViewController(page, false);
  page->getSorceData(true);
  // Queued work is drained before timing starts, so that loading doesn't count as scrolling.
  tv::RunLoop::main().runUntilIdle();
  const Stats album = scrollFrames(window, page->tableViewPic);
  // The album page is popped before the plain table is pushed, so both are scrolled in the same
  // window, one level above the root.
  nav->popToRootViewControllerAnimated(false);
  auto plain = std::make_shared<PlainTiles>();
  nav->pushViewController(plain, false);
  tv::RunLoop::main().runUntilIdle();
  const Stats anchor = scrollFrames(window, plain->table);
  // The check comes before the figures are printed, so a run that fails it ends with status 1 and
  // without this line. _Exit leaves at once, without running destructors.
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("scroll frame, 500 pictures in 20 days", album, anchor);
  nav->popToRootViewControllerAnimated(false);

  // makeAlbum fills just PELLIX_Capture and PELLIX_Video; the two download folders are asked for
  // as well but get no files from it.
  const Stats load = sample(10, [] {
    for (const char* a : {"PELLIX_Capture", "PELLIX_Download"}) HVPhotoViewControllerNew::getSorceDataFromLocal(a, 0);
    for (const char* a : {"PELLIX_Video", "PELLIX_Download_Photos"})
      HVPhotoViewControllerNew::getSorceDataFromLocal(a, 1);
  });
  // Decodes the same 500 pictures and 50 covers with nothing around it, so the gap to the load
  // figure shows what the loader adds.
  const Stats decode = sample(10, [] {
    for (const auto& p : pictures) UIImage::imageWithContentsOfFile(p);
    for (const auto& c : covers) UIImage::imageWithContentsOfFile(c);
  });
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("entry load, 500 pictures and 50 videos", load, decode);

  nav.reset();
  window.reset();
  fs::remove_all(folder);
  return 0;
}
