// UIFont and the text attributes. Every regular font name (and the system font) is Inter, the screen
// typeface, every bold name (containing "Bold", "Heavy" or "Black") Inter Semi Bold, as the phone's bold
// system face is; characters these faces lack come from WenQuanYi Micro Hei. The faces are opened by path
// through FreeType with fixed options (no hinting, no fontconfig), so text measures and draws the same on
// every machine with the same packages. Named pictures draw glyphs of the Material icon font, whose style
// sheet gives each icon's code point.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <variant>

#include "platform/uikit/color.h"

class UIFont {
 public:
  UIFont(std::string name, double size, bool bold) : fontName(std::move(name)), pointSize(size), bold_(bold) {}

  static std::shared_ptr<UIFont> systemFontOfSize(double size);
  static std::shared_ptr<UIFont> boldSystemFontOfSize(double size);
  // systemFontOfSize:weight: — weights from semibold (0.3) up are bold.
  static std::shared_ptr<UIFont> systemFontOfSizeWeight(double size, double weight);
  static std::shared_ptr<UIFont> fontWithName(const std::string& name, double size);

  std::shared_ptr<UIFont> fontWithSize(double size) const;
  bool isBold() const { return bold_; }
  // Metrics in points from the face's horizontal header.
  double ascender() const;
  double descender() const;  // negative
  double lineHeight() const;

  std::string fontName;
  double pointSize;

 private:
  bool bold_;
};

enum NSTextAlignment {
  NSTextAlignmentLeft = 0,
  NSTextAlignmentCenter = 1,
  NSTextAlignmentRight = 2,
  NSTextAlignmentJustified = 3,
  NSTextAlignmentNatural = 4
};
enum NSLineBreakMode {
  NSLineBreakByWordWrapping = 0,
  NSLineBreakByCharWrapping,
  NSLineBreakByClipping,
  NSLineBreakByTruncatingHead,
  NSLineBreakByTruncatingTail,
  NSLineBreakByTruncatingMiddle
};

class NSParagraphStyle {
 public:
  NSTextAlignment alignment = NSTextAlignmentLeft;
  NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping;
  double lineSpacing = 0;
};
using NSMutableParagraphStyle = NSParagraphStyle;

inline const std::string NSFontAttributeName = "NSFont";
inline const std::string NSForegroundColorAttributeName = "NSColor";
inline const std::string NSParagraphStyleAttributeName = "NSParagraphStyle";
// A link over the text (its URL as text); a text view reports taps on it.
inline const std::string NSLinkAttributeName = "NSLink";

// A line under the text: NSUnderlineStyle values (a number, as the phone takes it).
inline const std::string NSUnderlineStyleAttributeName = "NSUnderline";
enum NSUnderlineStyle : long { NSUnderlineStyleNone = 0, NSUnderlineStyleSingle = 1, NSUnderlineStyleThick = 2 };

using NSAttributeValue = std::variant<std::shared_ptr<UIFont>, std::shared_ptr<UIColor>,
                                      std::shared_ptr<NSParagraphStyle>, std::string, long>;
using NSStringAttributes = std::map<std::string, NSAttributeValue>;

namespace tv {

// Where the faces are read from (tests point one at a missing file to see the start refuse).
struct FontFiles {
  std::string regular = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
  std::string bold = "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf";
  std::string cjk = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  std::string icons = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
  std::string iconNames = "/usr/share/fonts-material-design-icons-iconfont/css/material-design-icons.css";
};
void setFontFiles(const FontFiles& files);
FontFiles fontFiles();
// Empty when every face opens; otherwise why not, naming the Debian package that brings the missing file.
std::string checkFonts();
// Stops the process with checkFonts()'s message when a face is missing (called at the start).
void requireFonts();

}  // namespace tv
