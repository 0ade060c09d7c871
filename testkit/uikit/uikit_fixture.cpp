/*
 * Sets up and tears down the UI kit's process-wide state around a test, and reports pictures that
 * were asked for but not found.
 */
#include "testkit/uikit/uikit_fixture.h"

#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/pictures.h"
#include "platform/uikit/screen.h"

namespace tk {

UIKitScope::UIKitScope(const std::string& profile) {
  tv::setFontFiles(tv::FontFiles{});
  tv::setImageDecodeLimit(40LL * 1000 * 1000);
  UIDevice::setSystemVersion("14.0");
  useProfile(profile);
}

UIKitScope::~UIKitScope() {
  window_.reset();
  UIApplication::sharedApplication().reset();
  UIScreen::resetProfile();
  UIDevice::resetSystemVersion();
}

void UIKitScope::useProfile(const std::string& profile) {
  // An unknown profile records a failure without stopping; a fresh window is still made.
  if (!UIScreen::setProfile(profile)) ADD_FAILURE() << "unknown screen profile " << profile;
  UIApplication::sharedApplication().reset();
  // Made after the profile is set, since the window takes its size from the screen.
  window_ = std::make_shared<UIWindow>();
  window_->setBackgroundColor(UIColor::whiteColor());
  window_->makeKeyAndVisible();
}

MissingPicturesCheck::MissingPicturesCheck() { tv::setRecordsMissingPictures(true); }

// UIKitTest declares this check first, so it is destroyed last and also sees names asked for
// during teardown.
MissingPicturesCheck::~MissingPicturesCheck() {
  auto missing = tv::missingPictures();
  tv::setRecordsMissingPictures(false);
  if (allowed_ || missing.empty()) return;
  std::string names;
  for (const auto& n : missing) names += (names.empty() ? "" : ", ") + n;
  ADD_FAILURE() << "pictures asked for that have no picture: " << names;
}

}  // namespace tk
