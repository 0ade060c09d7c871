// Gradient pictures (for gradient buttons) and the bundle picture lookups that prefer plain, then "@2x",
// files. Gradient type: 0 top to bottom, 1 left to right, 2 top-left to bottom-right, 3 top-right to
// bottom-left.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/controls.h"

class QLKCreatImage {
 public:
  // A picture of `frame`'s size at one pixel a point; any type but 1, 2 and 3 runs top to bottom. Nil for an
  // empty size or no colours. Main thread only.
  static std::shared_ptr<UIImage> creatImageFromColors(const std::vector<std::shared_ptr<UIColor>>& colors,
                                                       int gradientType, CGRect frame);
};

// A button whose normal and highlighted backgrounds are gradients of its size.
class ColorButton : public UIButton {
 public:
  static std::shared_ptr<ColorButton> initWithFrame(CGRect frame, const std::vector<std::shared_ptr<UIColor>>& normal,
                                                    const std::vector<std::shared_ptr<UIColor>>& highlight,
                                                    int gradientType, int cornerRadius);
  // The gradient at the button's size; a type outside 0 to 3 gives an unpainted picture.
  std::shared_ptr<UIImage> buttonImageFromColors(const std::vector<std::shared_ptr<UIColor>>& colors, int gradientType);
  explicit ColorButton(CGRect frame) : UIButton(frame, UIButtonTypeCustom) { setClassName("ColorButton"); }
};

namespace BundlePath {
// The path of "name.ext" in the bundle, else of "name@2x.ext"; nothing for a name without exactly one dot.
std::optional<std::string> imageBundlePath(const std::string& fileName);
// On the 640 x 1136, 750 x 1334, 1125 x 2001 and 1242 x 2208 screens "name_iphone5.ext" (or its "@2x"
// form) only; elsewhere as imageBundlePath.
std::optional<std::string> correctImageName(const std::string& fileName);
// <bundle>/<folder>/<file>, with "@2x" before the extension; not checked for existence.
std::string getBundleImagePath(const std::string& fileName, const std::string& bundleName);
}  // namespace BundlePath
