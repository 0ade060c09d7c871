// The shared busy indicator as the settings pages use it: a page takes down only the indicator it put up
// itself (by its text), never one that the page shown after it has raised meanwhile.
//
// Threads: main thread only.
#pragma once

#include <string>

#include "app/uikit/ProgressHUD.h"

namespace devsettings {

// Whether the shared indicator is up, not on its way out, and shows `text`.
inline bool busyShows(const std::string& text) {
  auto hud = ProgressHUD::shared();
  return hud && hud->hud && !hud->isHiding() && hud->label && hud->label->text() == text;
}

inline void dismissBusyShowing(const std::string& text) {
  if (busyShows(text)) ProgressHUD::dismiss();
}

}  // namespace devsettings
