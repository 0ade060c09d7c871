#include "app/shell/launch/explore_app.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "NPlayer/view/MyUIView.h"
#include "app/cateye/storage/HVEditionBar.h"
#include "app/gateway/HVOneSelfGatewayAddDeviceSearchView.h"
#include "app/live/multiscreen/HVSelectAddChannelView.h"
#include "app/playback/HVSpeedPlaySettingView.h"
#include "app/shell/ShellUiPortImpl.h"
#include "app/uikit/HVCalendarView.h"
#include "app/uikit/HVLoadWaitView.h"
#include "app/uikit/LSProgressHUD.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "app/uikit/QLKCustomDatePickerView.h"
#include "platform/foundation/safe_json.h"
#include "platform/media/share_sheet.h"
#include "platform/services/remote_push.h"
#include "platform/uikit/alert.h"
#include "platform/uikit/keyboard.h"
#include "sdk/OpenGLView20.h"
#include "testkit/account/fake_account_server.h"
#include "testkit/core/reply_filter.h"
#include "testkit/world/world.h"

namespace explore {

namespace {

std::string selfPath(const char* argv0) {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return argv0;
  buf[n] = '\0';
  return buf;
}

bool takesTouchesUp(const std::shared_ptr<UIView>& v) {
  for (auto s = v; s; s = s->superview())
    if (!s->isUserInteractionEnabled()) return false;
  return true;
}

}  // namespace

DemoSide& demoSide() {
  static DemoSide side;
  return side;
}

int DemoSide::begin(int argc, char** argv) {
  args_.assign(argv + 1, argv + argc);
  std::string error;
  if (!takeRequest(args_, request_, error)) {
    std::fprintf(stderr, "tollivane_demo: %s\n", error.c_str());
    return 2;
  }
  if (request_.mode == Request::Mode::Supervise) return supervise(request_, selfPath(argv[0]), args_);
  if (active()) {
    // A folder of its own for the run: the one named, else where the first screen goes, else a fresh one, so two
    // replays at once never share one.
    auto first = std::find(args_.begin(), args_.end(), "--first-screen");
    if (request_.out.empty() && first != args_.end() && first + 1 != args_.end())
      request_.out = std::filesystem::path(*(first + 1)).parent_path().string();
    if (request_.out.empty()) {
      std::error_code ec;
      std::string pattern = (std::filesystem::temp_directory_path(ec) / "tollivane-explore-XXXXXX").string();
      if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "tollivane_demo: cannot make a folder for the run in %s\n",
                     std::filesystem::temp_directory_path(ec).c_str());
        return 1;
      }
      request_.out = pattern;
    }
    if (first == args_.end()) args_.insert(args_.end(), {"--first-screen", request_.out + "/first_screen.png"});
    // Before any thread starts: the walk's network of its own.
    fence_ = fenceNetwork();
  }
  static std::string program;
  program = argv[0];
  argv_.clear();
  argv_.push_back(program.data());
  for (auto& a : args_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  return -1;
}

void DemoSide::noteRegistry(const ShellUiPortImpl& ui) { setRegistry(ui.screenNames()); }

std::function<int()> DemoSide::driver(tk::World& world) {
  if (!active()) return {};
  return [this, &world] {
    const steps::StepsHooks hooks = worldHooks(world);
    return drive(request_, hooks, fence_);
  };
}

void addAppViewFacts(steps::StepsHooks& hooks) {
  hooks.videoFrames = [](const std::shared_ptr<UIView>& v) -> int64_t {
    if (auto surface = std::dynamic_pointer_cast<MyUIView>(v)) return int64_t(surface->layer()->presentCount());
    if (auto gl = std::dynamic_pointer_cast<OpenGLView20>(v)) return int64_t(gl->eaglLayer()->presentCount());
    return -1;
  };
  hooks.saysOpen = [](const std::shared_ptr<UIView>& v) -> std::optional<steps::StepsHooks::Popup> {
    using Popup = steps::StepsHooks::Popup;
    if (auto c = std::dynamic_pointer_cast<HVCalendarView>(v)) return Popup{c->isShow, false, ""};
    if (auto s = std::dynamic_pointer_cast<HVSpeedPlaySettingView>(v)) return Popup{s->isShow, false, ""};
    if (auto e = std::dynamic_pointer_cast<HVEditionBar>(v)) return Popup{e->isShowing(), false, ""};
    // The time wheel's dimmed overlay and the live page's device chooser lie over the page, their buttons at their
    // foot: while on the window each must lie whole in it.
    if (std::dynamic_pointer_cast<QLKCustomDatePickerView>(v)) return Popup{true, true, ""};
    if (std::dynamic_pointer_cast<HVSelectAddChannelView>(v)) return Popup{true, true, ""};
    // The platform's alert box and share sheet: the first view on their controller's dimmed view.
    if (auto holder = v->superview(); holder && !holder->subviews().empty() && holder->subviews().front() == v) {
      const auto owner = holder->viewController();
      if (std::dynamic_pointer_cast<UIAlertController>(owner)) return Popup{true, true, "UIAlertController's box"};
      if (std::dynamic_pointer_cast<UIActivityViewController>(owner)) return Popup{true, true, "the share sheet"};
    }
    // A dialog's card must lie whole in the window, or its buttons are cut off; the bottom sheet (style 9) reaches
    // past the bottom edge on purpose, so half of it is enough.
    if (auto holder = v->superview())
      if (auto alert = std::dynamic_pointer_cast<QLAlertView>(holder->superview());
          alert && alert->contentView == v && alert->backgroundView == holder)
        return Popup{alert->isOnShowing(), alert->style() != 9, "QLAlertView's card"};
    return std::nullopt;
  };
  hooks.busy = [](const std::shared_ptr<UIView>& v) -> std::optional<steps::StepsHooks::Busy> {
    // The centred panel: over a backdrop that takes the page's touches, unless it was shown letting them by.
    if (!v->subviews().empty()) {
      auto hud = ProgressHUD::shared();
      if (hud->background == v && hud->hud && hud->hud->superview() == v && hud->alpha() > 0 && !hud->isHiding()) {
        // A success or error panel hides itself: 1.5 s and 0.04 s a character, and its fade.
        const bool timed = hud->image && !hud->image->isHidden() && hud->image->image();
        const double bound = timed && hud->label ? 1.5 + 0.04 * double(tv::utf16Length(hud->label->text())) + 1 : 0;
        return steps::StepsHooks::Busy{takesTouchesUp(v), bound, true};
      }
    }
    if (std::dynamic_pointer_cast<LSProgressHUD>(v)) {
      // The gateway's sensor search shows its "searching" ring in the panel's own status line for as long as the
      // network stays open for joining, which ends only when the person finishes or leaves: it has no bound, and it
      // covers no control but its line.
      if (auto line = v->superview())
        if (auto panel = std::dynamic_pointer_cast<HVOneSelfGatewayAddDeviceSearchView>(line->superview());
            panel && panel->statusLine == line)
          return steps::StepsHooks::Busy{false, 0};
      return steps::StepsHooks::Busy{takesTouchesUp(v), 0};
    }
    if (std::dynamic_pointer_cast<HVLoadWaitView>(v)) return steps::StepsHooks::Busy{takesTouchesUp(v), 0};
    return std::nullopt;
  };
}

steps::StepsHooks worldHooks(tk::World& world) {
  steps::StepsHooks hooks;
  hooks.push = [](const std::string& json, std::string& why) {
    return steps::sendPushToSocket(tv::services::RemotePush::socketPath(), tk::filterReply("remote push", json), why);
  };
  hooks.accountPush = [&world](int type, const std::string& json, std::string& why) {
    if (world.account().sendPush(uint8_t(type), json)) return true;
    why = "no application is connected to the account server";
    return false;
  };
  hooks.deviceAway = [&world](const std::string& number, bool away, std::string& why) {
    return world.setDeviceAway(number, away, why);
  };
  hooks.showsVideo = [](const std::shared_ptr<UIView>& v) {
    if (auto surface = std::dynamic_pointer_cast<MyUIView>(v)) return surface->layer()->presentCount() > 0;
    auto gl = std::dynamic_pointer_cast<OpenGLView20>(v);
    return gl && gl->videoWidth() > 0;
  };
  // The connect-library cameras' card playback: a play by path or by time starts it, 16/6 stops it, and so does
  // the cancel of the channel's play request (a page left from the home list disconnects without a 16/6). The
  // classic and relay cameras' and the cat-eye's playbacks as they tell them.
  hooks.deviceTold = [&world] {
    Json::Value out = world.playbackWords();
    const Json::Value all = world.connectCardMessages();
    for (const auto& number : safe::keys(all)) {
      Json::Value list(Json::arrayValue);
      for (const auto& m : safe::elements(safe::objectForKey(all, number))) {
        const int cmd = safe::integer<int>(m, "cmd").value_or(0), packet = safe::integer<int>(m, "packet").value_or(0);
        Json::Value e(Json::objectValue);
        if (safe::boolean(m, "cancel").value_or(false)) {
          e["what"] = "stop";
          e["detail"] = "play request cancelled";
          list.append(e);
          continue;
        }
        e["what"] = cmd == 16 && (packet == 1 || packet == 16 || packet == 17) ? "start"
                    : cmd == 16 && packet == 6                                 ? "stop"
                                                                               : "other";
        e["detail"] = std::to_string(cmd) + "/" + std::to_string(packet) + " " + safe::text(m, "text").value_or("");
        list.append(e);
      }
      out[number] = list;
    }
    return out;
  };
  hooks.clockOrigin = int64_t(world.origin());
  addAppViewFacts(hooks);
  return hooks;
}

}  // namespace explore
