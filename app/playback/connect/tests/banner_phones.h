// The phones a bottom banner is checked on: a 640 x 960 phone and an iPad show none, a plain phone one. Adverts
// are allowed and each opening finds one banner scripted to show; the plain phone's page is left open.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/foundation/user_defaults.h"
#include "platform/services/stand_ins.h"
#include "testkit/uikit/uikit_fixture.h"

namespace cplayback_test {

inline void openOnBannerPhones(tk::UIKitScope& ui, const std::function<void()>& open,
                               const std::function<bool()>& holdsBanner) {
  auto& ads = tv::services::secondAdvertising();
  NSUserDefaults::standardUserDefaults().setBool(true, "BoolShowBannerAd");
  for (const char* profile : {"iPhone4", "iPad", "iPhone6"}) {
    SCOPED_TRACE(profile);
    ads.reset();
    ads.script({"shown"});
    ui.useProfile(profile);
    open();
    const bool plain = std::string(profile) == "iPhone6";
    EXPECT_EQ(ads.callCount("showAd"), plain ? 1u : 0u);
    EXPECT_EQ(holdsBanner(), plain);
  }
}

}  // namespace cplayback_test
