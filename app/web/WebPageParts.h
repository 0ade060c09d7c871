// What the web pages share besides the services: the signed-in user's column of the local database, and the view
// a page shows in place of its web view while there is no network.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/geometry.h"

class UIView;

namespace web {

// The signed-in user's `column` of the local user table ("" when there is none).
std::string userColumn(const std::string& column);

// The no-network picture and text under the bar of a page of `size`, made hidden.
std::shared_ptr<UIView> makeNoNetView(CGSize size);

}  // namespace web
