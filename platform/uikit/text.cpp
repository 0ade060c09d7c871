/*
 * Lays out UTF-8 text as lines of positioned glyphs and draws them with Cairo, taking glyph
 * numbers and advances from FreeType. TextLayout::make resolves attributes into styles, breaks and
 * trims the lines and adds an ellipsis; drawing and hit testing then read the stored lines and
 * walk them in the same way. Glyph widths and UIFont metrics come from one process-wide store of
 * faces, so measured and drawn sizes agree. Font paths have to be set before a face is first used.
 * Attribute ranges and character indexes count UTF-16 units, while the layout works on code
 * points.
 */
#include "platform/uikit/text.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "platform/uikit/cg_context.h"
#include "platform/uikit/checks.h"

namespace tv {
namespace {

constexpr uint32_t kEllipsis = 0x2026;

// The three faces, opened once by path. FreeType faces are not thread-safe: every use holds mu.
class FontStore {
 public:
  static FontStore& shared() {
    static FontStore store;
    return store;
  }

  // Metrics stay in font units; users scale them by point size / unitsPerEm. With 2048 units per
  // em, 1024 units at 17 points are 8.5 points.
  struct Face {
    FT_Face ft = nullptr;
    cairo_font_face_t* cairo = nullptr;
    double unitsPerEm = 2048;
    double ascender = 0, descender = 0, height = 0;  // font units
    double underlinePosition = 0,
           underlineThickness = 0;  // font units; the position is below the baseline when negative
  };

  // Affects faces not opened yet: an open face and the glyphs already cached stay as they are, so
  // this belongs before the first layout or font metric.
  void setFiles(const FontFiles& f) {
    std::lock_guard<std::mutex> lk(mu_);
    files_ = f;
  }
  FontFiles files() {
    std::lock_guard<std::mutex> lk(mu_);
    return files_;
  }

  // Face metrics (0 regular, 1 bold, 2 CJK).
  const Face& face(int i) {
    std::lock_guard<std::mutex> lk(mu_);
    return faceLocked(i);
  }

  struct GlyphInfo {
    unsigned index;
    int face;
    double advanceUnits;  // in the face's units
  };
  // Tries the regular or bold face first, then the CJK face, which serves both weights. If neither
  // has the character, the result keeps index 0 of the first face, which is the font's
  // missing-glyph shape.
  GlyphInfo glyph(uint32_t cp, bool bold) {
    std::lock_guard<std::mutex> lk(mu_);
    // The low bit holds the weight: 'A' (0x41) is cached as 0x82 for regular and 0x83 for bold.
    uint64_t key = (static_cast<uint64_t>(cp) << 1) | (bold ? 1 : 0);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    int primary = bold ? 1 : 0;
    const Face& p = faceLocked(primary);
    GlyphInfo g{FT_Get_Char_Index(p.ft, cp), primary, 0};
    if (g.index == 0) {
      const Face& c = faceLocked(2);
      unsigned ci = FT_Get_Char_Index(c.ft, cp);
      if (ci != 0) g = GlyphInfo{ci, 2, 0};
    }
    const Face& f = faceLocked(g.face);
    FT_Fixed adv = 0;
    // Unscaled advances let one cache entry serve every point size. If FreeType fails, the advance
    // stays 0.
    if (FT_Get_Advance(f.ft, g.index, FT_LOAD_NO_SCALE, &adv) == 0) g.advanceUnits = static_cast<double>(adv);
    cache_.emplace(key, g);
    return g;
  }

 private:
  // The caller must hold mu_. It does not lock by itself because std::mutex is not recursive and
  // glyph() calls it with the lock taken.
  const Face& faceLocked(int i) {
    if (!faces_[i].ft) open(i);
    return faces_[i];
  }
  void open(int i) {
    if (!lib_ && FT_Init_FreeType(&lib_) != 0) fail("FreeType cannot start");
    const std::string& path = i == 0 ? files_.regular : i == 1 ? files_.bold : files_.cjk;
    Face& f = faces_[i];
    if (FT_New_Face(lib_, path.c_str(), 0, &f.ft) != 0) fail(missingMessage(files_));
    f.unitsPerEm = f.ft->units_per_EM ? f.ft->units_per_EM : 2048;
    f.ascender = f.ft->ascender;
    f.descender = f.ft->descender;
    f.height = f.ft->height;
    f.underlinePosition = f.ft->underline_position;
    f.underlineThickness = f.ft->underline_thickness;
    // The Cairo face refers to the FreeType face, which must live as long; neither is released.
    // Hinting is off so that drawn shapes match the unscaled advances.
    f.cairo = cairo_ft_font_face_create_for_ft_face(f.ft, FT_LOAD_NO_HINTING);
  }
  [[noreturn]] static void fail(const std::string& why) {
    std::fprintf(stderr, "uikit: %s\n", why.c_str());
    std::exit(2);
  }

 public:
  // Names the first file that is missing, in the order of the table; an empty result means each
  // path leads to a regular file. It takes no lock and works on the files it is given.
  static std::string missingMessage(const FontFiles& f) {
    struct Need {
      const std::string* path;
      const char* package;
    } needs[] = {{&f.regular, "fonts-inter"},
                 {&f.bold, "fonts-inter"},
                 {&f.cjk, "fonts-wqy-microhei"},
                 {&f.icons, "fonts-material-design-icons-iconfont"},
                 {&f.iconNames, "fonts-material-design-icons-iconfont"}};
    for (const auto& n : needs) {
      struct stat st {};
      if (::stat(n.path->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "font file " + *n.path + " is missing: install the Debian package " + n.package;
    }
    return "";
  }

 private:
  std::mutex mu_;
  FontFiles files_;                                // guarded by mu_
  FT_Library lib_ = nullptr;                       // guarded by mu_
  Face faces_[3];                                  // guarded by mu_; opened on first use and kept for the process
  std::unordered_map<uint64_t, GlyphInfo> cache_;  // guarded by mu_
};

// Line ends are not blanks here, nor is the no-break space, so the latter never offers a break.
// U+3000 is also in the wide range; the layout asks for blanks first, so it hangs at a line's end
// like a space.
bool isWhite(uint32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x3000; }
// Characters a line may break before and after without a space (CJK scripts).
bool isWide(uint32_t cp) {
  // An emoji such as U+1F600 falls in none of these ranges and so gives no break point of its own.
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x2FFFF);
}

// Chinese punctuation that keeps to the character before it (never starts a line) or after it (never ends one).
bool closesText(uint32_t cp) {
  static const std::u32string kClosing = U"，。、；：？！）］｝」』》〉】〕”’…・％";
  return kClosing.find(static_cast<char32_t>(cp)) != std::u32string::npos;
}
bool opensText(uint32_t cp) {
  static const std::u32string kOpening = U"（［｛「『《〈【〔“‘";
  return kOpening.find(static_cast<char32_t>(cp)) != std::u32string::npos;
}

// Line-break classes of the ASCII marks that decide a break without a space, as the Unicode line-breaking
// algorithm (UAX #14) gives them; letters, digits and every other character count as a letter here.
enum class BreakClass {
  letter,
  opening,
  closingBrace,
  closingParen,
  exclamation,
  infix,
  slash,
  hyphen,
  bar,
  quote,
  prefix
};
// Characters outside ASCII also end up as letters, so the caller applies this only to pairs of
// ASCII characters.
BreakClass breakClass(uint32_t cp) {
  switch (cp) {
    case '(':
    case '[':
    case '{':
      return BreakClass::opening;
    case '}':
      return BreakClass::closingBrace;
    case ')':
    case ']':
      return BreakClass::closingParen;
    case '!':
    case '?':
      return BreakClass::exclamation;
    case ',':
    case '.':
    case ':':
    case ';':
      return BreakClass::infix;
    case '/':
      return BreakClass::slash;
    case '-':
      return BreakClass::hyphen;
    case '|':
      return BreakClass::bar;
    case '"':
    case '\'':
      return BreakClass::quote;
    case '$':
    case '+':
    case '\\':
    case '%':
      return BreakClass::prefix;
    default:
      return BreakClass::letter;
  }
}

// Whether a line may break between two marks or letters with no space between them ("][", "/p", "?x"): never
// before a closing mark, a stop, a slash or a hyphen, never after an opening one, never around a quote, never
// after a letter or a digit; after a closing bracket only before an opening one, after a stop or a slash not
// before a letter or digit it joins ("e.g", "12:30", "1/2"). Hyphens keep their own rule (hyphenMayBreak).
bool marksMayBreak(uint32_t before, uint32_t after) {
  using C = BreakClass;
  const C a = breakClass(before), b = breakClass(after);
  // The following mark is looked at first because it forbids a break whatever stands before it:
  // "a)" and "/-" stay together.
  if (b == C::closingBrace || b == C::closingParen || b == C::exclamation || b == C::infix || b == C::slash ||
      b == C::hyphen || b == C::bar || b == C::quote)
    return false;
  // Matters only after a slash: "1/2" stays whole, while "and/or" may break before "or".
  const bool digit = after >= '0' && after <= '9';
  switch (a) {
    case C::closingParen:
      // "](" may break, ")x" may not. The curly brace below is looser: "}x" may break but "}$" may
      // not.
      return b == C::opening;
    case C::closingBrace:
      return b != C::prefix;
    case C::exclamation:
      return true;
    case C::infix:
      return b == C::opening || b == C::prefix;
    case C::slash:
      return !digit;
    case C::bar:
      return true;
    default:
      return false;  // letters, digits, opening marks, quotes, prefixes and hyphens
  }
}

std::shared_ptr<UIFont> defaultFont() { return UIFont::systemFontOfSize(17); }

// Code points of `text` with the UTF-16 offset of each.
struct Decoded {
  std::vector<uint32_t> cps;
  std::vector<unsigned long> offsets16;
};
// Pairs each code point with its UTF-16 position, since attribute ranges use the latter: "a😀b"
// gives offsets 0, 1 and 3.
Decoded decode16(const std::string& text) {
  Decoded d;
  d.cps = utf8Decode(text);
  unsigned long at = 0;
  for (uint32_t cp : d.cps) {
    d.offsets16.push_back(at);
    at += cp >= 0x10000 ? 2 : 1;
  }
  return d;
}

}  // namespace

void setFontFiles(const FontFiles& files) { FontStore::shared().setFiles(files); }
FontFiles fontFiles() { return FontStore::shared().files(); }
std::string checkFonts() { return FontStore::missingMessage(FontStore::shared().files()); }
// Stops the process with status 2 at a moment the caller picks, rather than in the middle of a
// layout when a face is first opened.
void requireFonts() {
  std::string why = checkFonts();
  if (!why.empty()) {
    std::fprintf(stderr, "uikit: %s\n", why.c_str());
    std::exit(2);
  }
}

// A malformed sequence gives one U+FFFD and moves on by a single byte, so decoding finds its place
// again at the next good lead byte: E2 82 41 becomes U+FFFD, U+FFFD, 'A'. The result never has
// more entries than the input has bytes.
std::vector<uint32_t> utf8Decode(const std::string& s) {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    uint32_t cp;
    int extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      // The end is tested before the byte is read, so a sequence cut off by the end of the text
      // counts as malformed.
      if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      // Each following byte adds six bits: E5 A5 BD goes 0x5, 0x165, 0x597D.
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Smallest value allowed for 0, 1, 2 and 3 following bytes. It refuses overlong forms: C0 80
    // would decode to 0, below 0x80.
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Reverse of utf8Decode; the lead byte's high bits tell the length. U+1F600 becomes F0 9F 98 80.
std::string utf8Encode(const std::vector<uint32_t>& cps) {
  std::string s;
  for (uint32_t cp : cps) {
    if (cp < 0x80)
      s += static_cast<char>(cp);
    else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return s;
}

// --- Layout --------------------------------------------------------------------------------------------

TextLayout TextLayout::make(const std::string& text, const std::shared_ptr<UIFont>& font,
                            const std::shared_ptr<UIColor>& color, const TextLayoutSpec& spec) {
  return make(NSAttributedString(text), font, color, spec);
}

// Works in stages that build on each other: a style for each code point, a measured glyph for
// each, line spans over those glyphs, then the kept lines with their metrics, and last the
// ellipsis. Spans index into the full glyph list, which is why a cut line can be built again with
// more text than it first held.
TextLayout TextLayout::make(const NSAttributedString& text, const std::shared_ptr<UIFont>& font,
                            const std::shared_ptr<UIColor>& color, const TextLayoutSpec& spec) {
  TextLayout out;
  out.alignment_ = spec.alignment;
  out.lineSpacing_ = spec.lineSpacing;
  FontStore& store = FontStore::shared();
  std::shared_ptr<UIFont> baseFont = font ? font : defaultFont();
  std::shared_ptr<UIColor> baseColor = color ? color : UIColor::blackColor();

  // Styles: one per distinct attribute set, in order of appearance.
  Decoded d = decode16(text.string());
  std::vector<Glyph> chars;
  chars.reserve(d.cps.size());
  const auto& runs = text.runs();
  std::vector<int> styleOf;  // per code point
  {
    // Styles are told apart by object address, not by content. The style list holds the fonts and
    // colours, so an address cannot be reused for another object while the map is in use.
    std::map<std::tuple<const UIFont*, const UIColor*, long>, int> seen;
    for (size_t i = 0; i < d.cps.size(); ++i) {
      std::shared_ptr<UIFont> f = baseFont;
      std::shared_ptr<UIColor> c = baseColor;
      long underline = 0;
      // Runs apply in the order they were added, so where two overlap the later one wins,
      // attribute by attribute. A null font or colour, or a value of another type, leaves the
      // earlier choice in place.
      for (const auto& r : runs) {
        if (d.offsets16[i] < r.range.location || d.offsets16[i] >= r.range.location + r.range.length) continue;
        for (const auto& [name, value] : r.attributes) {
          if (name == NSFontAttributeName && std::holds_alternative<std::shared_ptr<UIFont>>(value)) {
            if (auto v = std::get<std::shared_ptr<UIFont>>(value)) f = v;
          } else if (name == NSForegroundColorAttributeName &&
                     std::holds_alternative<std::shared_ptr<UIColor>>(value)) {
            if (auto v = std::get<std::shared_ptr<UIColor>>(value)) c = v;
          } else if (name == NSUnderlineStyleAttributeName && std::holds_alternative<long>(value)) {
            underline = std::get<long>(value);
          }
        }
      }
      auto key = std::make_tuple(f.get(), c.get(), underline);
      auto it = seen.find(key);
      if (it == seen.end()) {
        it = seen.emplace(key, static_cast<int>(out.styles_.size())).first;
        out.styles_.push_back({f, c, underline});
      }
      styleOf.push_back(it->second);
    }
    // Empty text still gets the base style, so style 0 exists.
    if (out.styles_.empty()) out.styles_.push_back({baseFont, baseColor});
  }
  auto makeGlyph = [&](uint32_t cp, int style) {
    const auto& st = out.styles_[static_cast<size_t>(style)];
    // A tab is drawn and measured as one space. Line ends get a glyph too, but the spans leave
    // them out.
    uint32_t shown = cp == '\t' ? ' ' : cp;
    auto gi = store.glyph(shown, st.font->isBold());
    double em = store.face(gi.face).unitsPerEm;
    return Glyph{shown, gi.index, gi.face, gi.advanceUnits * st.font->pointSize / em, style};
  };
  for (size_t i = 0; i < d.cps.size(); ++i) {
    chars.push_back(makeGlyph(d.cps[i], styleOf[i]));
    chars.back().offset16 = static_cast<long>(d.offsets16[i]);
  }

  // Lines as [start, end) over chars, with where the next begins.
  struct Span {
    size_t start, end;
  };
  std::vector<Span> spans;
  // No positive width means no wrapping. The small allowance lets text laid out in its own
  // measured width fit again despite rounding in the sums.
  const double maxW = spec.width > 0 ? spec.width + 1e-9 : INFINITY;
  // Character wrapping keeps a word whole as word wrapping does and breaks inside one only when the word alone
  // is wider than the line: a label the pages set to wrap by character for Chinese text breaks English text
  // between its words.
  //
  // A hyphen breaks a line only between two parts of three characters or more: "anti-|theft", but never
  // "Wi-|Fi" or "e-|mail", whose short part would stand alone.
  auto hyphenMayBreak = [&](size_t at) {
    // Counts characters from a position in one direction up to a blank, hyphen, newline or wide
    // character. The index is signed so that stepping back past 0 ends the loop.
    auto partLength = [&](size_t from, int step) {
      size_t n = 0;
      for (long k = static_cast<long>(from); k >= 0 && k < static_cast<long>(chars.size()); k += step) {
        const uint32_t c = chars[static_cast<size_t>(k)].cp;
        if (isWhite(c) || c == '-' || c == '\n' || isWide(c)) break;
        ++n;
      }
      return n;
    };
    // "anti-theft" has parts of 4 and 5 and may break; "Wi-Fi" has 2 and 2 and may not.
    return at > 0 && partLength(at - 1, -1) >= 3 && partLength(at + 1, 1) >= 3;
  };
  size_t lineStart = 0;
  double w = 0;
  size_t lastBreak = 0;  // 0: none on this line
  for (size_t i = 0; i < chars.size(); ++i) {
    uint32_t cp = chars[i].cp;
    // The line end belongs to neither span, so spans parted by it do not touch; the last-line rule
    // further down relies on this gap.
    if (cp == '\n' || cp == '\r' || cp == 0x2028) {
      spans.push_back({lineStart, i});
      lineStart = i + 1;
      w = 0;
      lastBreak = 0;
      continue;
    }
    if (isWhite(cp)) {  // spaces hang past the edge
      w += chars[i].advance;
      lastBreak = i + 1;
      continue;
    }
    // A break is possible before a wide character, but not at the line's own start, where it would
    // leave an empty line.
    if (isWide(cp) && i > lineStart) lastBreak = i;
    if (i > lineStart && cp < 0x80 && chars[i - 1].cp < 0x80 && !isWhite(chars[i - 1].cp) &&
        marksMayBreak(chars[i - 1].cp, cp))
      lastBreak = i;
    // The first character of a line is taken even if it is too wide, so a very narrow width still
    // moves forward instead of looping.
    if (w + chars[i].advance > maxW && i > lineStart) {
      // Without a break point on this line the word alone is too wide, and it is split right here.
      size_t at = lastBreak > lineStart ? lastBreak : i;
      // A closing mark goes down with the character before it, an opening one with the character after it,
      // while the break can move back between two Chinese characters or marks.
      auto chinese = [&](size_t k) { return isWide(chars[k].cp) || closesText(chars[k].cp) || opensText(chars[k].cp); };
      // If "。" is the first character that does not fit after "你好", the break moves back one and
      // "好。" goes down together. Stopping at lineStart + 1 leaves a character on the line and
      // keeps at - 2 inside it.
      while (at > lineStart + 1 && (closesText(chars[at].cp) || opensText(chars[at - 1].cp)) &&
             (chinese(at - 1) || chinese(at - 2)))
        --at;
      spans.push_back({lineStart, at});
      lineStart = at;
      while (lineStart < chars.size() && isWhite(chars[lineStart].cp)) ++lineStart;
      w = 0;
      lastBreak = 0;
      // The loop's own increment then lands on lineStart, which is past the old start, so the loop
      // ends.
      i = lineStart - 1;  // lays the rest out again from the new line's start
      continue;
    }
    w += chars[i].advance;
    if (isWide(cp) || (cp == '-' && hyphenMayBreak(i))) lastBreak = i + 1;
  }
  // Text ending in a newline gets an empty last line: "a\n" gives the spans [0, 1) and [2, 2).
  if (lineStart < chars.size() || spans.empty() || (!chars.empty() && chars.back().cp == '\n'))
    spans.push_back({lineStart, chars.size()});
  // Empty text has no lines at all and a size of zero.
  if (chars.empty()) spans.clear();
  // A paragraph's last line never holds one Chinese character alone (with its closing marks): the character
  // before it goes down too, where the line before was wrapped between two Chinese characters.
  for (size_t k = 1; k < spans.size(); ++k) {
    Span& last = spans[k];
    Span& prev = spans[k - 1];
    const bool endsParagraph = last.end >= chars.size() || chars[last.end].cp == '\n' || chars[last.end].cp == '\r' ||
                               chars[last.end].cp == 0x2028;
    // Spans that do not touch were parted by a line end and not by wrapping. Three characters are
    // asked for so that the upper line keeps at least two.
    if (!endsParagraph || prev.end != last.start || prev.end - prev.start < 3) continue;
    size_t shown = last.start, end = last.end;
    while (end > shown && isWhite(chars[end - 1].cp)) --end;
    if (end == shown || !isWide(chars[shown].cp)) continue;
    bool alone = true;
    for (size_t i = shown + 1; i < end && alone; ++i) alone = closesText(chars[i].cp);
    const size_t at = prev.end - 1;
    // Moving a closing mark would start the lower line with it, and an opening mark must not be
    // left ending the upper one. Otherwise "用户协 / 议" becomes "用户 / 协议".
    if (!alone || !isWide(chars[at].cp) || closesText(chars[at].cp) || opensText(chars[at - 1].cp)) continue;
    prev.end = at;
    last.start = at;
  }

  // An empty line has no glyphs to measure, so it takes the height of the given style and a blank
  // line keeps its room.
  auto lineMetrics = [&](Line& line, int fallbackStyle) {
    line.ascent = 0;
    line.height = 0;
    double descent = 0;
    auto take = [&](int style) {
      const auto& f = out.styles_[static_cast<size_t>(style)].font;
      line.ascent = std::max(line.ascent, f->ascender());
      descent = std::max(descent, -f->descender());
      line.height = std::max(line.height, f->lineHeight());
    };
    if (line.glyphs.empty()) take(fallbackStyle);
    for (const auto& g : line.glyphs) take(g.style);
    // With mixed fonts the highest ascent and the deepest descent can come from different ones: 16
    // above with 4 below and 12 above with 8 below need 24, though each font alone needs 20.
    line.height = std::max(line.height, line.ascent + descent);
  };
  // Trailing blanks are dropped before measuring, so a hanging space does not shift centred or
  // right-aligned text. Glyph positions count from the line's start.
  auto buildLine = [&](size_t a, size_t b) {
    Line line;
    while (b > a && isWhite(chars[b - 1].cp)) --b;
    double x = 0;
    for (size_t k = a; k < b; ++k) {
      Glyph g = chars[k];
      g.x = x;
      x += g.advance;
      line.glyphs.push_back(g);
    }
    line.width = x;
    // After a final newline the span starts at the end of the list, where there is no character to
    // take a style from.
    lineMetrics(line, a < chars.size() ? chars[a].style : 0);
    return line;
  };

  // How many lines are kept: the line limit, then the height.
  size_t keep = spans.size();
  if (spec.numberOfLines > 0) keep = std::min(keep, static_cast<size_t>(spec.numberOfLines));
  std::vector<Line> lines;
  double h = 0;
  for (size_t k = 0; k < keep; ++k) {
    Line line = buildLine(spans[k].start, spans[k].end);
    double next = h + (k > 0 ? spec.lineSpacing : 0) + line.height;
    // The first line stays even when it is taller than the limit. With lines of 20, spacing 4 and
    // a height of 60 the totals run 20, 44, 68, so two lines are kept.
    if (spec.height > 0 && k > 0 && next > spec.height + 1e-9) {
      keep = k;
      break;
    }
    h = next;
    lines.push_back(std::move(line));
  }
  // Lines left out that hold only blanks (such as the empty one a line break ending the text starts) hide nothing.
  bool cut = false;
  // Looks at the characters in the dropped spans, because dropping blank lines must not bring up
  // an ellipsis.
  for (size_t k = keep; k < spans.size() && !cut; ++k)
    for (size_t i = spans[k].start; i < spans[k].end && !cut; ++i) cut = !isWhite(chars[i].cp);
  bool truncating = spec.lineBreakMode == NSLineBreakByTruncatingTail ||
                    spec.lineBreakMode == NSLineBreakByTruncatingHead ||
                    spec.lineBreakMode == NSLineBreakByTruncatingMiddle;
  // The last line of cut text (or a too-wide single line) ends in an ellipsis.
  if (truncating && !lines.empty()) {
    size_t k = lines.size() - 1;
    size_t a = spans[k].start, b = spans[k].end;
    if (cut) {
      // Takes the rest of the paragraph, not just the wrapped line, so the ellipsis can follow
      // part of the word that had gone to the next line.
      b = a;
      while (b < chars.size() && chars[b].cp != '\n' && chars[b].cp != '\r') ++b;
    }
    Line full = buildLine(a, b);
    if (cut || full.width > maxW) {
      int st = full.glyphs.empty() ? (a < chars.size() ? chars[a].style : 0) : full.glyphs.back().style;
      Glyph dots = makeGlyph(kEllipsis, st);
      auto& g = full.glyphs;
      auto tooWide = [&] { return full.width + dots.advance > maxW; };
      // Only the width is kept up to date here; the glyphs' positions are set again once the
      // ellipsis is in.
      auto drop = [&](size_t i) {
        full.width -= g[i].advance;
        g.erase(g.begin() + static_cast<long>(i));
      };
      size_t at;
      // The last paragraph shown loses its head or middle if asked; text cut before later paragraphs
      // always ends in the ellipsis.
      const bool lastParagraph = b >= chars.size();
      if (lastParagraph && spec.lineBreakMode == NSLineBreakByTruncatingHead) {
        while (!g.empty() && (tooWide() || isWhite(g.front().cp))) drop(0);
        at = 0;
      } else if (lastParagraph && spec.lineBreakMode == NSLineBreakByTruncatingMiddle) {
        // Widen a gap from the middle, taking from the longer side, until the rest fits.
        size_t i = g.size() / 2, j = g.size() / 2;
        double left = 0, right = 0;
        for (size_t n = 0; n < i; ++n) left += g[n].advance;
        for (size_t n = j; n < g.size(); ++n) right += g[n].advance;
        while ((i > 0 || j < g.size()) && left + right + dots.advance > maxW) {
          if (i > 0 && (left >= right || j == g.size()))
            left -= g[--i].advance;
          else
            right -= g[j++].advance;
        }
        g.erase(g.begin() + static_cast<long>(i), g.begin() + static_cast<long>(j));
        at = i;
      } else {
        while (!g.empty() && (tooWide() || isWhite(g.back().cp))) drop(g.size() - 1);
        at = g.size();
      }
      g.insert(g.begin() + static_cast<long>(at), dots);
      double x = 0;
      for (auto& glyph : g) {
        glyph.x = x;
        x += glyph.advance;
      }
      full.width = x;
      lineMetrics(full, st);
      lines[k] = std::move(full);
      out.truncated_ = true;
    }
  } else if (cut) {
    // The other modes add no ellipsis, but callers still learn that text was left out.
    out.truncated_ = true;
  }
  double width = 0;
  for (const auto& l : lines) width = std::max(width, l.width);
  out.lines_ = std::move(lines);
  // The width is that of the widest line, not the width asked for, and spacing counts between
  // lines but not after the last.
  out.size_ = CGSizeMake(width, h);
  return out;
}

// Gives the text as shown: an ellipsis is included, tabs are spaces, and blanks trimmed at a
// line's end are missing.
std::vector<std::string> TextLayout::lineTexts() const {
  std::vector<std::string> out;
  for (const auto& l : lines_) {
    std::vector<uint32_t> cps;
    for (const auto& g : l.glyphs) cps.push_back(g.cp);
    out.push_back(utf8Encode(cps));
  }
  return out;
}

// The free space may be negative: a centred line wider than the rectangle sticks out equally on
// both sides, a right-aligned one on the left. A line of 40 in 100 starts at 30 or 60.
double TextLayout::lineStart(const Line& line, CGRect rect) const {
  double free = rect.size.width - line.width;
  if (alignment_ == NSTextAlignmentCenter) return rect.origin.x + free / 2;
  if (alignment_ == NSTextAlignmentRight) return rect.origin.x + free;
  return rect.origin.x;
}

// Needs the same rectangle that the text is drawn in. The result is a UTF-16 offset into the text,
// or -1 beside a line, in the spacing between lines or outside them.
long TextLayout::characterIndexAtPoint(CGPoint p, CGRect rect) const {
  double y = rect.origin.y;
  for (const auto& line : lines_) {
    if (p.y >= y && p.y < y + line.height) {
      double x = lineStart(line, rect);
      for (const auto& g : line.glyphs)
        if (p.x >= x + g.x && p.x < x + g.x + g.advance) return g.offset16;
      // Lines do not overlap in height, so once the right one is found no other can match.
      return -1;
    }
    y += line.height + lineSpacing_;
  }
  return -1;
}

bool TextLayout::hasUnderline() const {
  // Goes through the glyphs rather than the style list, since an underlined part may have been cut
  // away.
  for (const auto& line : lines_)
    for (const auto& g : line.glyphs)
      if (styles_[static_cast<size_t>(g.style)].underline != NSUnderlineStyleNone) return true;
  return false;
}

// Returns 0 for a layout without glyphs; inside the loop 0 likewise means none found yet.
double TextLayout::smallestPointSize() const {
  double smallest = 0;
  for (const auto& line : lines_)
    for (const auto& g : line.glyphs) {
      const auto& font = styles_[static_cast<size_t>(g.style)].font;
      if (font && (smallest == 0 || font->pointSize < smallest)) smallest = font->pointSize;
    }
  return smallest;
}

// Paints at the positions make() computed, without wrapping again or clipping to the rectangle; a
// caller that needs a clip sets it first.
void TextLayout::draw(cairo_t* cr, CGRect rect) const {
  FontStore& store = FontStore::shared();
  cairo_save(cr);
  cairo_font_options_t* opts = cairo_font_options_create();
  // Hinting would round shapes and advances to whole pixels, and the drawn text would drift from
  // the measured widths.
  cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, opts);
  cairo_font_options_destroy(opts);
  double y = rect.origin.y;
  std::vector<cairo_glyph_t> run;
  for (const auto& line : lines_) {
    double x = lineStart(line, rect);
    double baseline = y + line.ascent;
    size_t i = 0;
    while (i < line.glyphs.size()) {
      const Glyph& first = line.glyphs[i];
      run.clear();
      size_t j = i;
      // Cairo draws with one font face at a time, and a single style can use two faces, as in
      // Latin and Chinese text mixed, so both must match.
      while (j < line.glyphs.size() && line.glyphs[j].face == first.face && line.glyphs[j].style == first.style) {
        run.push_back({line.glyphs[j].index, x + line.glyphs[j].x, baseline});
        ++j;
      }
      const Style& st = styles_[static_cast<size_t>(first.style)];
      cairo_set_font_face(cr, store.face(first.face).cairo);
      cairo_set_font_size(cr, st.font->pointSize);
      cairo_set_source_rgba(cr, st.color->red, st.color->green, st.color->blue, st.color->alpha);
      cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
      if (st.underline != NSUnderlineStyleNone) {
        // The face's own underline, under the whole run (a thick one twice as heavy).
        const auto& face = store.face(first.face);
        double unit = st.font->pointSize / face.unitsPerEm;
        double thickness =
            std::max(0.5, face.underlineThickness * unit) * (st.underline == NSUnderlineStyleThick ? 2 : 1);
        double under = baseline - face.underlinePosition * unit;
        const Glyph& last = line.glyphs[j - 1];
        double x0 = x + first.x, x1 = x + last.x + last.advance;
        cairo_rectangle(cr, x0, under - thickness / 2, x1 - x0, thickness);
        cairo_fill(cr);
      }
      // The first glyph matches itself, so j is past i and the loop moves on.
      i = j;
    }
    // The same step as in characterIndexAtPoint; the two must change together or touches miss the
    // drawn text.
    y += line.height + lineSpacing_;
  }
  cairo_restore(cr);
}

}  // namespace tv

// --- UIFont ------------------------------------------------------------------------------------------------

namespace {
// Ignores case and looks anywhere in the name, so "Semibold" counts as bold too.
bool boldName(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("bold") != std::string::npos || lower.find("heavy") != std::string::npos ||
         lower.find("black") != std::string::npos;
}
// Metrics come from the regular or bold face, never the CJK one, so a line's height does not
// change when Chinese characters appear in it.
const tv::FontStore::Face& faceOf(const UIFont& f) { return tv::FontStore::shared().face(f.isBold() ? 1 : 0); }
}  // namespace

std::shared_ptr<UIFont> UIFont::systemFontOfSize(double size) {
  return std::make_shared<UIFont>(".SFUIText", size, false);
}
std::shared_ptr<UIFont> UIFont::boldSystemFontOfSize(double size) {
  return std::make_shared<UIFont>(".SFUIText-Semibold", size, true);
}
// There are just two weights: 0.3 and above becomes bold, anything lighter regular.
std::shared_ptr<UIFont> UIFont::systemFontOfSizeWeight(double size, double weight) {
  return weight >= 0.3 ? boldSystemFontOfSize(size) : systemFontOfSize(size);
}
// The name decides the weight and is kept for the caller, but it picks no face of its own.
std::shared_ptr<UIFont> UIFont::fontWithName(const std::string& name, double size) {
  return std::make_shared<UIFont>(name, size, boldName(name));
}
// Passes the weight on directly instead of reading it from the name again, where the two could
// differ.
std::shared_ptr<UIFont> UIFont::fontWithSize(double size) const {
  return std::make_shared<UIFont>(fontName, size, bold_);
}
double UIFont::ascender() const {
  const auto& f = faceOf(*this);
  return f.ascender * pointSize / f.unitsPerEm;
}
// Negative for a face that reaches below the baseline; the layout turns the sign when it adds up
// heights.
double UIFont::descender() const {
  const auto& f = faceOf(*this);
  return f.descender * pointSize / f.unitsPerEm;
}
// Some faces state a line height smaller than their own ascent and descent together; the larger
// value keeps glyphs from being cut.
double UIFont::lineHeight() const {
  const auto& f = faceOf(*this);
  return std::max(f.height, f.ascender - f.descender) * pointSize / f.unitsPerEm;
}

// --- Attributed strings -------------------------------------------------------------------------------------

NSAttributedString::NSAttributedString(std::string text, const NSStringAttributes& attributes)
    : text_(std::move(text)) {
  // Reads the member, as the parameter has been moved from. The length counts UTF-16 units, and a
  // malformed byte counts as the one U+FFFD it decodes to.
  for (uint32_t cp : tv::utf8Decode(text_)) length16_ += cp >= 0x10000 ? 2 : 1;
  if (!attributes.empty()) runs_.push_back({NSMakeRange(0, length16_), attributes});
}

// Merges the runs in order, so a later one overrides an earlier one for the same name, as in the
// layout. An index past the end gives an empty set.
NSStringAttributes NSAttributedString::attributesAtIndex(unsigned long at) const {
  NSStringAttributes out;
  for (const auto& r : runs_)
    if (at >= r.range.location && at < r.range.location + r.range.length)
      for (const auto& [k, v] : r.attributes) out[k] = v;
  return out;
}

// Returns whether something is left to apply to. In a text of 10 units {8, 5} becomes {8, 2}, and
// {12, 1} gives false.
bool NSMutableAttributedString::clip(NSRange& range) const {
  // Compares by subtraction because location + length could wrap around for huge values.
  if (range.location <= length16_ && range.length <= length16_ - range.location) return true;
  tv::uikitWarning("attribute range {" + std::to_string(range.location) + ", " + std::to_string(range.length) +
                   "} is beyond the text's length " + std::to_string(length16_) + "; clipped");
  if (range.location >= length16_) return false;
  range.length = length16_ - range.location;
  return true;
}

void NSMutableAttributedString::addAttribute(const std::string& name, const NSAttributeValue& value, NSRange range) {
  addAttributes({{name, value}}, range);
}

// The run is appended and earlier ones stay; being last is what makes it win where they overlap.
void NSMutableAttributedString::addAttributes(const NSStringAttributes& attributes, NSRange range) {
  if (!clip(range) || range.length == 0) return;
  runs_.push_back({range, attributes});
}

void NSMutableAttributedString::appendAttributedString(const NSAttributedString& other) {
  // The old length has to be read before the text grows: it is the distance by which the added
  // runs move. Appending to 15 units turns a run at 0 into one at 15.
  unsigned long base = length16_;
  text_ += other.string();
  length16_ += other.length();
  for (auto r : other.runs()) {
    r.range.location += base;
    runs_.push_back(r);
  }
}

// --- NSString drawing -----------------------------------------------------------------------------------------

namespace {
struct Attrs {
  std::shared_ptr<UIFont> font;
  std::shared_ptr<UIColor> color;
  std::shared_ptr<NSParagraphStyle> paragraph;
};
// A value of the wrong type counts as absent. A missing colour stays null here and becomes black
// in the layout.
Attrs readAttrs(const NSStringAttributes& a) {
  Attrs out;
  auto f = a.find(NSFontAttributeName);
  if (f != a.end() && std::holds_alternative<std::shared_ptr<UIFont>>(f->second))
    out.font = std::get<std::shared_ptr<UIFont>>(f->second);
  auto c = a.find(NSForegroundColorAttributeName);
  if (c != a.end() && std::holds_alternative<std::shared_ptr<UIColor>>(c->second))
    out.color = std::get<std::shared_ptr<UIColor>>(c->second);
  auto p = a.find(NSParagraphStyleAttributeName);
  if (p != a.end() && std::holds_alternative<std::shared_ptr<NSParagraphStyle>>(p->second))
    out.paragraph = std::get<std::shared_ptr<NSParagraphStyle>>(p->second);
  if (!out.font) out.font = UIFont::systemFontOfSize(12);  // the platform's default for bare strings
  return out;
}
// The height is not passed on, so text taller than the size is still laid out in full. A width of
// zero means that only line ends break lines.
tv::TextLayout layoutWith(const std::string& text, CGSize size, const NSStringAttributes& attributes) {
  Attrs a = readAttrs(attributes);
  tv::TextLayoutSpec spec;
  spec.width = size.width;
  spec.height = 0;
  if (a.paragraph) {
    spec.alignment = a.paragraph->alignment;
    spec.lineSpacing = a.paragraph->lineSpacing;
    // The truncating modes become word wrapping, so these functions never produce an ellipsis.
    spec.lineBreakMode =
        a.paragraph->lineBreakMode == NSLineBreakByCharWrapping ? NSLineBreakByCharWrapping : NSLineBreakByWordWrapping;
  }
  return tv::TextLayout::make(text, a.font, a.color, spec);
}
}  // namespace

CGRect boundingRectWithSize(const std::string& text, CGSize size, const NSStringAttributes& attributes) {
  CGSize s = layoutWith(text, size, attributes).size();
  return CGRectMake(0, 0, s.width, s.height);
}

CGSize sizeWithAttributes(const std::string& text, const NSStringAttributes& attributes) {
  return layoutWith(text, CGSizeZero, attributes).size();
}

// Does nothing when no graphics context is current.
void drawAtPoint(const std::string& text, CGPoint point, const NSStringAttributes& attributes) {
  CGContext* ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  auto layout = layoutWith(text, CGSizeZero, attributes);
  // The rectangle is as wide as the widest line, so alignment moves shorter lines relative to that
  // one and not to the canvas.
  layout.draw(ctx->cairo(), CGRectMake(point.x, point.y, layout.size().width, layout.size().height));
}

void drawInRect(const std::string& text, CGRect rect, const NSStringAttributes& attributes) {
  CGContext* ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  auto layout = layoutWith(text, rect.size, attributes);
  cairo_t* cr = ctx->cairo();
  // Save and restore confine the clip to this call. The clip is needed because the layout ignores
  // the height and may run past the rectangle.
  cairo_save(cr);
  cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_clip(cr);
  layout.draw(cr, rect);
  cairo_restore(cr);
}
