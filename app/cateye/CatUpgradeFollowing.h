// The followed firmware upgrade of the cat-eye's about page and storage page, alike on both: the page's channel
// carries its cat-eye, the settings hub beneath connects the channel again, the page takes back its text-chat role
// (and a classic cat-eye's upgrade role, whose messages drive the classic upgrade), watches the progress again, and
// gives the upgrade up when the channel never comes back. Every question goes through the follower.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "app/cateye/CatEyeProtocols.h"
#include "app/devices/UpgradeFollower.h"
#include "app/uikit/ProgressHUD.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"

namespace cateye {

// PageT befriends this helper; it keeps `follower_`, `selectLocalChannel`, `isDownloading` and the operations used
// below. `classic` tells a page whose upgrade messages come by the classic upgrade role; `givingUp` runs first when
// the upgrade is given up.
template <class PageT>
struct CatUpgradeFollowing {
  static UpgradeFollower& follower(PageT& page, bool (*classic)(const PageT&), std::function<void(PageT&)> givingUp) {
    if (page.follower_) return *page.follower_;
    std::weak_ptr<PageT> weak = page.weakSelf();
    UpgradeFollower::Page p;
    p.controller = weak;
    p.channelCarriesDevice = [weak] {
      auto s = weak.lock();
      return s && CatEyeSdk::shared()->channelCarriesLiveConnection(s->selectLocalChannel, s->number());
    };
    p.connectAgain = [weak](std::function<void()> ready) {
      auto hub = UpgradeFollower::beneath<CatEyeChannelKeeper>(weak.lock());
      return hub && hub->connectAgainBeneath(std::move(ready));
    };
    p.takeRolesAgain = [weak, classic] {
      auto s = weak.lock();
      if (!s) return;
      auto sdk = CatEyeSdk::shared();
      sdk->setNbrNWTDDelegate(weak);
      if (classic(*s)) sdk->setQlkNimbrelIPCUpdateDelegate(weak);
    };
    p.goOn = [weak] {
      if (auto s = weak.lock()) s->watchProgress();
    };
    p.channelNeverBack = [weak, givingUp = std::move(givingUp)] {
      auto s = weak.lock();
      if (!s) return;
      if (givingUp) givingUp(*s);
      s->isDownloading = false;
      s->cancel("getUPLOADPRPGRESS");
      s->dismissProgressView();
      ProgressHUD::dismiss();
      toast("cat_update_fail");
    };
    page.follower_ = std::make_shared<UpgradeFollower>(std::move(p));
    return *page.follower_;
  }

  // One of the numbered upgrade operations of a connect-library cat-eye, asked through the follower.
  static void askStep(PageT& page, int type, int command) {
    std::weak_ptr<PageT> weak = page.weakSelf();
    page.follower().ask([weak, type, command] {
      if (auto s = weak.lock()) CatEyeSdk::shared()->QLKSendOperation(s->selectLocalChannel, type, command);
    });
  }

  static bool holdsTextRole(PageT& page) {
    return CatEyeSdk::shared()->nbrNWTDDelegate().get() == static_cast<nbrNetWorkHelpTextDataDelegate*>(&page);
  }
};

}  // namespace cateye
