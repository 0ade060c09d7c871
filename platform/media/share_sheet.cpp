/*
 * Builds the share sheet as a dimmed view with a white panel of buttons, one for each offered
 * activity and a last one for Cancel. Loading the view records the items in g_presented and lays
 * out the buttons. A tap or a direct call goes through chooseActivity or cancel to finish, which
 * sets finished_, dismisses the sheet and reports to the completion handler. Once finished_ is
 * set, later choices and cancels have no effect.
 */
#include "platform/media/share_sheet.h"

#include <algorithm>

#include "platform/foundation/environment.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/screen.h"

namespace {
std::vector<std::vector<UIActivityItem>> g_presented;  // main thread only

// The system's words, in the phone's language.
struct Activity {
  const char* type;
  const char* title;
  const char* simplified;
  const char* traditional;
};
// The order here is also the order of offeredActivityTypes and of the buttons from the top down.
constexpr Activity kStandard[] = {{UIActivityTypeMessage, "Message", "信息", "訊息"},
                                  {UIActivityTypeMail, "Mail", "邮件", "郵件"},
                                  {UIActivityTypeCopyToPasteboard, "Copy", "拷贝", "拷貝"},
                                  {UIActivityTypeSaveToCameraRoll, "Save", "存储", "儲存"}};
}  // namespace

UIActivityItem UIActivityItem::withImage(std::shared_ptr<UIImage> image) {
  UIActivityItem i;
  i.kind = Kind::Image;
  i.image = std::move(image);
  return i;
}
UIActivityItem UIActivityItem::withData(std::vector<uint8_t> data) {
  UIActivityItem i;
  i.kind = Kind::Data;
  i.data = std::move(data);
  return i;
}
UIActivityItem UIActivityItem::withURL(std::string url) {
  UIActivityItem i;
  i.kind = Kind::URL;
  i.text = std::move(url);
  return i;
}
UIActivityItem UIActivityItem::withText(std::string text) {
  UIActivityItem i;
  i.kind = Kind::Text;
  i.text = std::move(text);
  return i;
}
UIActivityItem UIActivityItem::withFileURL(const std::string& path) { return withURL("file://" + path); }

UIActivityViewController::UIActivityViewController(std::vector<UIActivityItem> activityItems,
                                                   std::vector<std::string> applicationActivities)
    : items_(std::move(activityItems)) {
  (void)applicationActivities;
}

// excludedActivityTypes is read anew at each call, so a change after the view has loaded affects
// what chooseActivity accepts but not the buttons already made.
std::vector<std::string> UIActivityViewController::offeredActivityTypes() const {
  std::vector<std::string> out;
  for (const auto& a : kStandard)
    if (std::find(excludedActivityTypes.begin(), excludedActivityTypes.end(), a.type) == excludedActivityTypes.end())
      out.emplace_back(a.type);
  return out;
}

void UIActivityViewController::viewDidLoad() {
  g_presented.push_back(items_);
  // The record is for tests and the host; only the latest sheets are kept.
  if (g_presented.size() > 50) g_presented.erase(g_presented.begin());
  auto root = view();
  root->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.4));
  CGRect b = root->bounds();
  auto offered = offeredActivityTypes();
  // The extra row is for Cancel and the 16 is the gap above it: with four activities offered, 57 *
  // 5 + 16 = 301.
  const double rowH = 57, panelH = rowH * double(offered.size() + 1) + 16;
  auto panel = std::make_shared<UIView>(CGRectMake(8, b.size.height - panelH - 8, b.size.width - 16, panelH));
  panel->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleWidth);
  panel->setBackgroundColor(UIColor::whiteColor());
  panel->layer()->cornerRadius = 13;
  root->addSubview(panel);
  // The button actions hold the controller weakly: it owns the view that holds them, and a strong
  // pointer would close a cycle. shared_from_this() needs a shared_ptr to own the controller
  // already.
  std::weak_ptr<UIActivityViewController> weak = std::static_pointer_cast<UIActivityViewController>(shared_from_this());
  double y = 0;
  auto addButton = [&](const std::string& title, std::function<void()> action) {
    auto button = std::make_shared<UIButton>(CGRectMake(0, y, panel->bounds().size.width, rowH));
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::colorWithRed(0, 0.478, 1, 1), UIControlStateNormal);
    button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    button->addAction([action](UIControl&) { action(); }, UIControlEventTouchUpInside);
    panel->addSubview(button);
    y += rowH;
  };
  for (const auto& a : kStandard) {
    if (std::find(offered.begin(), offered.end(), a.type) == offered.end()) continue;
    std::string type = a.type;
    addButton(tv::Environment::inPhoneLanguage(a.title, a.simplified, a.traditional), [weak, type] {
      if (auto self = weak.lock()) self->chooseActivity(type);
    });
  }
  y += 16;
  addButton(tv::Environment::inPhoneLanguage("Cancel", "取消", "取消"), [weak] {
    if (auto self = weak.lock()) self->cancel();
  });
}

bool UIActivityViewController::chooseActivity(const std::string& activityType) {
  auto offered = offeredActivityTypes();
  if (finished_ || std::find(offered.begin(), offered.end(), activityType) == offered.end()) return false;
  finish(activityType, true);
  return true;
}

void UIActivityViewController::cancel() {
  if (!finished_) finish("", false);
}

void UIActivityViewController::finish(const std::string& activityType, bool completed) {
  finished_ = true;
  // Keeps the controller alive to the end of this call, even if the dismissal drops its last other
  // owner.
  auto keep = shared_from_this();
  // The closure carries its own copies of the handler and the result, so it does not touch the
  // controller when it runs after the dismissal.
  CompletionWithItemsHandler handler = completionWithItemsHandler;
  auto done = [handler, activityType, completed] {
    if (handler) handler(activityType, completed);
  };
  // A sheet that was not presented has nothing to dismiss, so its handler runs before finish
  // returns.
  if (presentingViewController())
    dismissViewControllerAnimated(true, done);
  else
    done();
}

namespace tv::media {
std::vector<std::vector<UIActivityItem>> presentedShareSheets() { return g_presented; }
void resetShareSheets() { g_presented.clear(); }
}  // namespace tv::media
