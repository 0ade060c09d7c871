// The system share sheet: a controller presented over a screen with the items to share (data, a link or a
// file address). The share targets of a phone do not exist here: the sheet records its items, and a
// person or a test finishes it with `finishWithActivity`, which dismisses it and runs the completion.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/view_controller.h"

struct UIActivityItem {
  enum class Kind { Data, URL, FileURL };
  Kind kind = Kind::Data;
  std::vector<uint8_t> data;  // Data
  std::string url;            // URL ("https://..."), FileURL ("file:///...")
};

class UIActivityViewController : public UIViewController {
 public:
  static std::shared_ptr<UIActivityViewController> initWithActivityItems(std::vector<UIActivityItem> items);
  const std::vector<UIActivityItem>& activityItems() const { return items_; }
  // completionWithItemsHandler: the chosen activity (empty when cancelled) and whether it completed.
  std::function<void(const std::string& activityType, bool completed)> completionWithItemsHandler;
  // The person chose a target (or cancelled with an empty type): the sheet goes and the handler runs.
  void finishWithActivity(const std::string& activityType, bool completed);

 private:
  std::vector<UIActivityItem> items_;
};
