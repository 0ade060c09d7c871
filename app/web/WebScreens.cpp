#include "app/web/WebScreens.h"

#include "app/shell/ShellUiPortImpl.h"
#include "app/web/HVAboutOurViewController.h"
#include "app/web/HVBannerWebViewController.h"
#include "app/web/HVClearCacheViewController.h"
#include "app/web/HVGetSeverViewController.h"
#include "app/web/HVMyHelpViewController.h"
#include "app/web/HVTucaoViewController.h"
#include "app/web/HVWebViewController.h"
#include "app/web/QLKLogListViewController.h"
#include "app/web/WebServices.h"
#include "platform/foundation/safe_json.h"

namespace {
using Params = const Json::Value&;
std::string text(Params p, const char* key) { return web::textValue(web::member(p, key)); }
bool flag(Params p, const char* key) { return web::boolValue(web::member(p, key)); }

// What every opener may set on a page: its title and whether the bottom bar hides.
void common(UIViewController& vc, Params p) {
  if (web::member(p, "title").isString()) vc.setTitle(text(p, "title"));
  if (flag(p, "hidesBottomBarWhenPushed")) vc.hidesBottomBarWhenPushed = true;
}
}  // namespace

void registerWebScreens(ShellUiPortImpl& ui) {
  ui.registerScreen("HVWebViewController", [](Params p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVWebViewController>();
    common(*vc, p);
    vc->link = NSURLRequest(text(p, "link"));
    vc->indexUrl = text(p, "indexUrl");
    vc->isCloudStorageBuy = flag(p, "isCloudStorageBuy");
    vc->cloudDeviceguid = text(p, "cloudDeviceguid");
    vc->haveRightBtn = flag(p, "haveRightBtn");
    vc->noChangeTitle = flag(p, "noChangeTitle");
    vc->webReachability = flag(p, "webReachability");
    return vc;
  });
  ui.registerScreen("HVAboutOurViewController", [](Params p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVAboutOurViewController>();
    common(*vc, p);
    return vc;
  });
  ui.registerScreen("HVBannerWebViewController", [](Params p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVBannerWebViewController>();
    common(*vc, p);
    vc->indexUrl = text(p, "indexUrl");
    vc->webRequest = NSURLRequest(text(p, "webRequest"));
    vc->type = web::member(p, "type").isIntegral() ? safe::integer<long>(web::member(p, "type")).value_or(0) : 0;
    vc->webReachability = flag(p, "webReachability");
    return vc;
  });
  // The pages that take nothing from their opener.
  auto plain = [&ui](const char* name, std::function<std::shared_ptr<UIViewController>()> make) {
    ui.registerScreen(name, [make](Params p) {
      auto vc = make();
      common(*vc, p);
      return vc;
    });
  };
  plain("HVMyHelpViewController", [] { return std::make_shared<HVMyHelpViewController>(); });
  plain("HVClearCacheViewController", [] { return std::make_shared<HVClearCacheViewController>(); });
  plain("HVTucaoViewController", [] { return std::make_shared<HVTucaoViewController>(); });
  plain("QLKLogListViewController", [] { return std::make_shared<QLKLogListViewController>(); });
  plain("DemoTestViewController", [] { return std::make_shared<DemoTestViewController>(); });
  ui.registerScreen("HVGetSeverViewController", [](Params p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVGetSeverViewController>();
    common(*vc, p);
    vc->needHiddenNav = flag(p, "needHiddenNav");
    return vc;
  });
}
