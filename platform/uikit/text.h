// Attributed strings, the NSString drawing and measuring calls, and the text layout under labels, text
// fields and buttons: lines broken by word (or character), limited in count and height, the last one
// ending in "…" when text is cut and the mode truncates.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/font.h"
#include "platform/uikit/geometry.h"

class NSAttributedString {
 public:
  struct Run {
    NSRange range;  // UTF-16 units, as the phone counts
    NSStringAttributes attributes;
  };

  NSAttributedString() = default;
  explicit NSAttributedString(std::string text, const NSStringAttributes& attributes = {});

  const std::string& string() const { return text_; }
  // Length in UTF-16 units.
  unsigned long length() const { return length16_; }
  const std::vector<Run>& runs() const { return runs_; }
  // The attributes in force at UTF-16 offset `at` (later runs win).
  NSStringAttributes attributesAtIndex(unsigned long at) const;

 protected:
  std::string text_;
  unsigned long length16_ = 0;
  std::vector<Run> runs_;
};

class NSMutableAttributedString : public NSAttributedString {
 public:
  using NSAttributedString::NSAttributedString;

  // A range reaching past the end of the text (a translation shorter than the one the range was counted on)
  // is clipped to the text and logged; the phone would throw.
  void addAttribute(const std::string& name, const NSAttributeValue& value, NSRange range);
  void addAttributes(const NSStringAttributes& attributes, NSRange range);
  void appendAttributedString(const NSAttributedString& other);

 private:
  bool clip(NSRange& range) const;
};

// boundingRectWithSize:options:attributes:context: with the multi-line option (an unbounded height is
// written as a large one), and sizeWithAttributes: (one line per paragraph).
CGRect boundingRectWithSize(const std::string& text, CGSize size, const NSStringAttributes& attributes);
CGSize sizeWithAttributes(const std::string& text, const NSStringAttributes& attributes);
// drawAtPoint:withAttributes: / drawInRect:withAttributes: into the current graphics context.
void drawAtPoint(const std::string& text, CGPoint point, const NSStringAttributes& attributes);
void drawInRect(const std::string& text, CGRect rect, const NSStringAttributes& attributes);

namespace tv {

struct TextLayoutSpec {
  double width = 0;        // <= 0: unbounded
  double height = 0;       // <= 0: unbounded
  long numberOfLines = 0;  // 0: unlimited
  NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping;
  NSTextAlignment alignment = NSTextAlignmentLeft;
  double lineSpacing = 0;
};

class TextLayout {
 public:
  struct Glyph {
    uint32_t cp;
    unsigned index;      // glyph index in its face
    int face;            // 0 regular, 1 bold, 2 CJK fallback
    double advance;      // points
    int style;           // index into styles
    double x = 0;        // from the line's start
    long offset16 = -1;  // UTF-16 offset in the text (-1: an ellipsis the layout added)
  };
  struct Style {
    std::shared_ptr<UIFont> font;
    std::shared_ptr<UIColor> color;
    long underline = 0;  // NSUnderlineStyle
  };
  struct Line {
    std::vector<Glyph> glyphs;
    double width = 0;
    double ascent = 0;
    double height = 0;
  };

  static TextLayout make(const NSAttributedString& text, const std::shared_ptr<UIFont>& font,
                         const std::shared_ptr<UIColor>& color, const TextLayoutSpec& spec);
  static TextLayout make(const std::string& text, const std::shared_ptr<UIFont>& font,
                         const std::shared_ptr<UIColor>& color, const TextLayoutSpec& spec);

  CGSize size() const { return size_; }
  // Whether any character is drawn underlined.
  bool hasUnderline() const;
  // The point size of the smallest font a character is drawn in (0 for no character).
  double smallestPointSize() const;
  size_t lineCount() const { return lines_.size(); }
  bool truncated() const { return truncated_; }
  // The text of each line as laid out (tests and the view dump read it).
  std::vector<std::string> lineTexts() const;
  // The UTF-16 offset of the character drawn under `point` when the text is drawn in `rect`, or -1.
  long characterIndexAtPoint(CGPoint point, CGRect rect) const;
  // Draws the lines from the top of `rect`, each aligned in its width.
  void draw(cairo_t* cr, CGRect rect) const;

 private:
  // Where a line begins in `rect` under the alignment.
  double lineStart(const Line& line, CGRect rect) const;
  std::vector<Style> styles_;
  std::vector<Line> lines_;
  CGSize size_;
  bool truncated_ = false;
  NSTextAlignment alignment_ = NSTextAlignmentLeft;
  double lineSpacing_ = 0;
};

// UTF-8 to code points (damaged bytes become U+FFFD) and back.
std::vector<uint32_t> utf8Decode(const std::string& s);
std::string utf8Encode(const std::vector<uint32_t>& cps);

}  // namespace tv
