/*
 * Lets the user type a new name, limits its length during typing and checks it on confirmation.
 * viewDidLoad builds the field and the button; edits then pass through the text field callback,
 * and confirmClick closes the page and reports the name. isSensor and nickName have to be set
 * before the view loads, as they are read there and not again.
 */
#include "app/gateway/HVChangeGateWayNickNameController.h"

#include "app/gateway/GatewayUi.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/uikit/font.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/view_controller.h"

using namespace gateway;

namespace {

// Characters (code points) of a UTF-8 text.
long characters(const std::string& text) {
  // Bytes of the form 10xxxxxx continue a character and are skipped, so "é", two bytes long,
  // counts once.
  long n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Byte offset of the UTF-16 unit `units` in `text`.
size_t offsetOf(const std::string& text, unsigned long units) {
  size_t i = 0;
  unsigned long n = 0;
  while (i < text.size() && n < units) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A four-byte character takes two UTF-16 units. With one such character between "a" and "b",
    // unit 3 is the "b" at byte 5.
    n += len == 4 ? 2 : 1;
    // The clamp keeps the offset inside the text when its last sequence is cut short.
    i = std::min(text.size(), i + len);
  }
  return i;
}

}  // namespace

void HVChangeGateWayNickNameController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(L("device_modify_nickName"));
  auto v = view();
  v->setBackgroundColor(rgb(246, 247, 248));
  const double W = v->bounds().size.width, u = unit();
  auto box = std::make_shared<UIView>(CGRectMake(0, 20, W, 100 * u));
  box->setBackgroundColor(UIColor::whiteColor());
  v->addSubview(box);
  nameField = std::make_shared<UITextField>(CGRectMake(40 * u, 0, W - 80 * u, 100 * u));
  nameField->font = UIFont::systemFontOfSize(15);
  nameField->textColor = rgb(50, 54, 58);
  nameField->placeholder = L("changeNickname");
  // The present name is filled in for a sensor; for other devices the field starts empty and shows
  // the placeholder.
  nameField->setText(isSensor ? nickName : "");
  nameField->delegate = std::dynamic_pointer_cast<UITextFieldDelegate>(shared_from_this());
  nameField->setAccessibilityIdentifier("nameField");
  box->addSubview(nameField);
  confirmButton = std::make_shared<UIButton>(CGRectMake(40 * u, 20 + 100 * u + 80 * u, W - 80 * u, 80 * u));
  confirmButton->setTitle(L("confirm"), UIControlStateNormal);
  confirmButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  confirmButton->setBackgroundColor(rgb(33, 201, 184));
  confirmButton->layer()->cornerRadius = 40 * u;
  confirmButton->addTarget(std::static_pointer_cast<HVChangeGateWayNickNameController>(shared_from_this()),
                           &HVChangeGateWayNickNameController::confirmClick, UIControlEventTouchUpInside);
  v->addSubview(confirmButton);
}

bool HVChangeGateWayNickNameController::textFieldShouldChangeCharactersInRangeReplacementString(
    UITextField& field, NSRange range, const std::string& string) {
  const std::string& text = field.text();
  // The range counts UTF-16 units while the text is UTF-8, so both ends are converted before the
  // bytes are cut.
  const size_t from = offsetOf(text, range.location), to = offsetOf(text, range.location + range.length);
  const std::string next = text.substr(0, from) + string + text.substr(to);
  // A deletion is let through whatever the length, so a name already over the limit can still be
  // shortened.
  return string.empty() || characters(next) <= kMaxCharacters;
}

void HVChangeGateWayNickNameController::confirmClick() {
  const std::string name = nameField ? nameField->text() : "";
  if (name.empty()) return toastKey("nickNameNotNil");
  if (!QLRegularUtils::judgeNickname(name)) return toastKey("nickNameErr");
  // The pop may release the page's last other owner; this reference keeps the page alive until the
  // delegate has been called.
  auto keep = shared_from_this();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
  if (auto d = delegate.lock()) d->changNickname(name);
}
