// The store pages of the application, the navigation bar's back button, a forced interface orientation, a
// picture stretched at its sides only, and the volume calls that drive a system volume view's slider.
// Main thread only: they touch the application object or views.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/image.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

namespace QLKStoreLinks {
// Settings (user defaults) holding the store's hosts and the application's store identifier; absent
// settings take the defaults below.
inline constexpr const char* kStoreHostKey = "storeHost";              // system 6.0 and later
inline constexpr const char* kStoreLegacyHostKey = "storeLegacyHost";  // before 6.0
inline constexpr const char* kStoreAppIdKey = "storeAppId";
inline constexpr const char* kDefaultStoreHost = "itunes.apple.com";
inline constexpr const char* kDefaultStoreLegacyHost = "itunes.apple.com";
inline constexpr const char* kDefaultStoreAppId = "0";

// The review page ("itms-apps://<host>/WebObjects/...&id=<id>") and the application's page
// ("itms-apps://<host>/app/id<id>?mt=8"), each opened with the application's open-URL call.
std::string reviewPageURL();
std::string updatePageURL();
void openItunsCommet();
void openItunsUpdate();
}  // namespace QLKStoreLinks

// The standard back button: a custom button showing "nav_back.png" (else "nav_back@2x.png") at its size,
// running `action` on touch-up inside, wrapped as a bar item. Nil button picture: an empty button.
std::shared_ptr<UIBarButtonItem> navicationBarWithTouchEvent(std::function<void()> action);

namespace QLKOrientation {
// Forces the device orientation (UIDeviceOrientation values) through the device's orientation setter.
void changeOrientation(long orientation);
// A picture for a container of `container` size whose middle part (0.2 w to 0.8 w) keeps its size, centred,
// while the sides stretch evenly. Nil for a nil picture.
std::shared_ptr<UIImage> yt_stretchLeftAndRightWithContainerSize(CGSize container,
                                                                 const std::shared_ptr<UIImage>& image);
}  // namespace QLKOrientation

namespace QLKVolumeView {
// The first subview of `volumeView` of the class "MPVolumeSlider" that is a slider, or nil.
std::shared_ptr<UIView> volumeSlider(const std::shared_ptr<UIView>& volumeView);
// Moves `volumeView` off screen (-1000, -100, 100, 100), raises its slider below 0.5 to 0.6 and hands the
// value to the system (the slider's touch-up-inside actions). No slider: nothing.
void changeVolume(const std::shared_ptr<UIView>& volumeView);
// The same, raising the slider to full.
void maximumVolume(const std::shared_ptr<UIView>& volumeView);
// The shared volume view the application made for the sound helper (nil until set).
void setSharedVolumeView(const std::shared_ptr<UIView>& volumeView);
std::shared_ptr<UIView> sharedVolumeView();
// Gives the shared volume view the zero frame.
void hideVolume();
}  // namespace QLKVolumeView
