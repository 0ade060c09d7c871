// Figures of the storage page, each against its anchor measured in the same run:
//  - a tap on the hub's storage row until the storage page's first frame with its rows (the page made, pushed,
//    its card reply handled and the window rendered), against a plain controller with a six-row table pushed
//    and rendered the same way;
//  - the memory a shown storage page holds, against a plain controller with a table of six plain cells.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/HVMemeryManagementViewController.h"
#include "app/devsettings/bench/settings_bench.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/window.h"
#include "testkit/bench/bench_args.h"
#include "testkit/uikit/bench_pictures.h"

#if defined(__SANITIZE_ADDRESS__)
#define STORAGE_BENCH_ASAN 1
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

using bench::sample;
using bench::Stats;

// A device that answers at once with a 32 GB card, a quarter used; nothing leaves the process.
class InstantDevice : public DevSettingsSdk {
 public:
  std::weak_ptr<nbrNetWorkHelpTextDataDelegate> textData;
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override { textData = d; }
  void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate>) override {}
  void getSDInforWith(int ch, int) override {
    Json::Value d(Json::objectValue);
    d["nTotalSize"] = "32000";
    d["nUsedSize"] = "8000";
    d["nStatus"] = "3";
    if (auto t = textData.lock()) t->nbrNetWorkHelpTextChatCallBack(ch, 1025, d);
  }
};

size_t allocatedBytes() {
#ifdef STORAGE_BENCH_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

settingsbench::Stage stage;

std::shared_ptr<UIViewController> storagePage() {
  auto page = std::make_shared<HVMemeryManagementViewController>();
  auto m = std::make_shared<DeviceInfoModel>();
  m->deviceGuid = "AB100001";
  m->deviceVersion = "V1.2.3";
  page->deviceModel = m;
  return page;
}

}  // namespace

int main() {
  if (!tk::useBenchBundle()) return 1;
  std::string folder = tk::bench::folderTemplate("tollivane-bench-storage");
  if (!settingsbench::startIn(folder.data())) return 1;
  // The version query goes to a closed loopback port.
  NSUserDefaults::standardUserDefaults().setObject("127.0.0.1:9", "deviceService");
  DevSettingsSdk::install(std::make_shared<InstantDevice>());
  stage.show();

  const Stats page = sample(200, [] {
    stage.showAndRender(storagePage());
    stage.popAll();
  });
  const Stats plain = sample(200, [] {
    stage.showAndRender(std::make_shared<settingsbench::PlainTable>(6));
    stage.popAll();
  });
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("row tap to the storage page's first frame", page, plain);

  auto held = [](const std::function<std::shared_ptr<UIViewController>()>& make) {
    const size_t before = allocatedBytes();
    auto vc = make();
    stage.showAndRender(vc);
    const size_t after = allocatedBytes();
    stage.popAll();
    return after > before ? after - before : 0;
  };
  held(storagePage);  // warm the caches of pictures and fonts first
  held([] { return std::make_shared<settingsbench::PlainTable>(6); });
  const size_t pageBytes = held(storagePage);
  const size_t plainBytes = held([] { return std::make_shared<settingsbench::PlainTable>(6); });
  if (!tk::benchPicturesFound()) std::_Exit(1);
  std::printf("%-46s page=%8.1f KB  anchor=%8.1f KB   ratio=%6.2fx\n", "memory of the shown storage page",
              pageBytes / 1024.0, plainBytes / 1024.0, plainBytes ? double(pageBytes) / plainBytes : 0.0);

  stage.release();
  DevSettingsSdk::install(nullptr);
  std::filesystem::remove_all(folder);
  return 0;
}
