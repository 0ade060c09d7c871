/*
 * Lists a navigation stack's controllers as strings, one entry per controller in stack order.
 */
#include "testkit/uikit/lifecycle.h"

namespace tk {

std::vector<std::string> navigationStackNames(const UINavigationController& nav) {
  std::vector<std::string> out;
  for (auto& vc : nav.viewControllers()) out.push_back(vc->className());
  return out;
}

std::vector<std::string> navigationStackTitles(const UINavigationController& nav) {
  std::vector<std::string> out;
  for (auto& vc : nav.viewControllers()) {
    // A controller of another class gives its class name, so positions still match the stack.
    auto r = std::dynamic_pointer_cast<RecordingController>(vc);
    out.push_back(r ? r->name() : vc->className());
  }
  return out;
}

}  // namespace tk
