// Text on FreeType: measured sizes, wrapping by word and character, truncation, shrinking, attributed
// ranges and the font check.
#include "platform/uikit/text.h"

#include <gtest/gtest.h>

#include "platform/uikit/controls.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class TextTest : public tk::UIKitTest {};

std::shared_ptr<UIFont> regular(double s) { return UIFont::systemFontOfSize(s); }
std::shared_ptr<UIFont> bold(double s) { return UIFont::boldSystemFontOfSize(s); }

// Sizes pinned from Inter 4.0 (beta 7) and WenQuanYi Micro Hei (the packaged fonts, unhinted): a change in
// them means text moves on every screen.
TEST_F(TextTest, MeasuredSizesFollowTheFixedFonts) {
  struct Case {
    const char* text;
    std::shared_ptr<UIFont> font;
    double width;  // 0: one line per paragraph
    double w, h;
    size_t lines;
  } cases[] = {
      {"Hello world", regular(17), 0, 90.3366, 20.5739, 1},
      {"Hello world", bold(17), 0, 92.6005, 20.5739, 1},
      {"Hello world", regular(17), 50, 44.8665, 41.1477, 2},
      {"设备已离线", regular(15), 0, 75, 18.1534, 1},
      {"设备已离线请检查网络", regular(15), 50, 45, 72.6136, 4},
      {"Camera 网络 online", regular(14), 0, 126.9148, 16.9432, 1},
      {"Camera 网络 online", bold(13), 70, 65.3647, 31.4659, 2},
      {"one\ntwo", regular(12), 0, 21.2727, 29.0455, 2},
      {"", regular(12), 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.font->pointSize) + (c.font->isBold() ? " bold" : "") +
                 " w" + std::to_string(c.width));
    tv::TextLayoutSpec spec;
    spec.width = c.width;
    auto l = tv::TextLayout::make(c.text, c.font, nullptr, spec);
    EXPECT_NEAR(l.size().width, c.w, 0.01);
    EXPECT_NEAR(l.size().height, c.h, 0.01);
    EXPECT_EQ(l.lineCount(), c.lines);
  }
}

TEST_F(TextTest, CJKGlyphsAreOneEmWideAndBreakBetweenCharacters) {
  tv::TextLayoutSpec spec;
  spec.width = 50;
  auto l = tv::TextLayout::make("设备已离线请检查网络", regular(15), nullptr, spec);
  // The last character does not stand alone on its line: the one before it goes down with it.
  EXPECT_EQ(l.lineTexts(), (std::vector<std::string>{"设备已", "离线请", "检查", "网络"}));
}

// Chinese punctuation stays with its neighbour: no line starts with a closing mark or ends with an opening one.
TEST_F(TextTest, ChineseMarksKeepToTheirNeighbours) {
  tv::TextLayoutSpec spec;
  spec.width = 50;  // three characters a line at 15 points
  const struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"设备已离线请检查网。", {"设备已", "离线请", "检查", "网。"}},
      {"设备已离线请，检查", {"设备已", "离线", "请，", "检查"}},
      {"设备已离线请“检查”", {"设备已", "离线请", "“检查”"}},
      {"设备已离线请检查网", {"设备已", "离线请", "检查网"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tv::TextLayout::make(c.text, regular(15), nullptr, spec).lineTexts(), c.lines) << c.text;
}

// A hyphen breaks a line only where both parts have three characters or more: "Wi-Fi" and "e-mail" go down
// whole, "anti-theft" may part after its hyphen.
TEST_F(TextTest, AHyphenBreaksOnlyBetweenLongParts) {
  const auto width = [&](const std::string& t) {
    return tv::TextLayout::make(t, regular(24), nullptr, tv::TextLayoutSpec{}).size().width;
  };
  const struct {
    const char* text;
    const char* fitsFirst;  // the first line's width is just enough for this
    std::vector<std::string> lines;
  } cases[] = {
      {"Connect the device to Wi-Fi", "Connect the device to Wi-", {"Connect the device to", "Wi-Fi"}},
      {"Write your e-mail", "Write your e-", {"Write your", "e-mail"}},
      {"Keep the anti-theft", "Keep the anti-", {"Keep the anti-", "theft"}},
  };
  for (const auto& c : cases) {
    tv::TextLayoutSpec spec;
    spec.width = width(c.fitsFirst) + 1;
    EXPECT_EQ(tv::TextLayout::make(c.text, regular(24), nullptr, spec).lineTexts(), c.lines) << c.text;
  }
}

// Without a space a line still breaks where the marks allow it, as the phone's line breaking does: between a
// closing and an opening bracket, after a slash or a question mark before a letter, so a long log line goes down
// at "][" instead of inside a word; never inside a number, a time, a date or a call's brackets.
TEST_F(TextTest, MarksBreakALongTokenBetweenItsParts) {
  const auto width = [&](const std::string& t) {
    return tv::TextLayout::make(t, regular(24), nullptr, tv::TextLayoutSpec{}).size().width;
  };
  const struct {
    const char* text;
    const char* fitsFirst;  // the first line's width is just enough for this
    std::vector<std::string> lines;
  } cases[] = {
      {"[13:00:09][DEBUG][Core]CoreInit OK",
       "[13:00:09][DEBUG][Core]CoreIn",
       {"[13:00:09][DEBUG]", "[Core]CoreInit OK"}},
      {"Open the page tollivane.example/help",
       "Open the page tollivane.example/he",
       {"Open the page tollivane.example/", "help"}},
      {"Is it done?Yes", "Is it done?Ye", {"Is it done?", "Yes"}},
      {"Since 12/12/2026", "Since 12/12/20", {"Since", "12/12/2026"}},
      {"Starts 12:30:45.125", "Starts 12:30:45.1", {"Starts", "12:30:45.125"}},
      {"Then asking NetAddServerIp(127.0.0.2)",
       "Then asking NetAddServerIp(1",
       {"Then asking", "NetAddServerIp(127.0.0.2)"}},
      {"Say \"quoted\"(x)", "Say \"quoted\"(", {"Say", "\"quoted\"(x)"}},
  };
  for (const auto& c : cases) {
    tv::TextLayoutSpec spec;
    spec.width = width(c.fitsFirst) + 1;
    EXPECT_EQ(tv::TextLayout::make(c.text, regular(24), nullptr, spec).lineTexts(), c.lines) << c.text;
    spec.lineBreakMode = NSLineBreakByCharWrapping;
    EXPECT_EQ(tv::TextLayout::make(c.text, regular(24), nullptr, spec).lineTexts(), c.lines) << c.text << " (chars)";
  }
}

TEST_F(TextTest, ZeroLineLabelWrapsByWordsAndOneLineLabelEndsInEllipsis) {
  const std::string text = "Storage card almost full so older recordings will be overwritten";
  auto wrapped = std::make_shared<UILabel>(CGRectMake(0, 0, 120, 400));
  wrapped->setNumberOfLines(0);
  wrapped->setText(text);
  auto lines = wrapped->currentLayout().lineTexts();
  ASSERT_GT(lines.size(), 2u);
  std::string joined;
  for (const auto& line : lines) {
    EXPECT_NE(line.front(), ' ');
    EXPECT_NE(line.back(), ' ');
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, text) << "every break falls on a space";
  EXPECT_FALSE(wrapped->currentLayout().truncated());

  auto single = std::make_shared<UILabel>(CGRectMake(0, 0, 120, 21));
  single->setText(text);
  auto one = single->currentLayout();
  ASSERT_EQ(one.lineCount(), 1u);
  EXPECT_TRUE(one.truncated());
  EXPECT_EQ(one.lineTexts()[0].substr(one.lineTexts()[0].size() - 3), "\u2026");
  EXPECT_LE(one.size().width, 120);
  EXPECT_EQ(one.lineTexts()[0], "Storage card\u2026");
}

TEST_F(TextTest, LineLimitsHeightsAndBreakModes) {
  const std::string text = "Front door camera number twelve in the hall";
  struct Case {
    const char* name;
    long lines;
    double height;
    NSLineBreakMode mode;
    size_t expectLines;
    bool ellipsis;
  } cases[] = {
      {"two lines, tail truncation", 2, 400, NSLineBreakByTruncatingTail, 2, true},
      {"height for one line only", 0, 25, NSLineBreakByTruncatingTail, 1, true},
      {"two lines, word wrap cuts silently", 2, 400, NSLineBreakByWordWrapping, 2, false},
      {"unlimited", 0, 400, NSLineBreakByTruncatingTail, 6, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 80, c.height));
    label->setNumberOfLines(c.lines);
    label->setLineBreakMode(c.mode);
    label->setText(text);
    auto l = label->currentLayout();
    EXPECT_EQ(l.lineCount(), c.expectLines);
    const std::string last = l.lineTexts().back();
    EXPECT_EQ(last.size() >= 3 && last.substr(last.size() - 3) == "\u2026", c.ellipsis) << last;
    EXPECT_LE(l.size().width, 80);
  }
  // One line too wide loses its tail, head or middle.
  for (auto [mode, expected] : {std::pair{NSLineBreakByTruncatingTail, "Front door ca\u2026"},
                                {NSLineBreakByTruncatingHead, "\u2026elve in the hall"},
                                {NSLineBreakByTruncatingMiddle, "Front d\u2026the hall"}}) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 110, 21));
    label->setFont(regular(14));
    label->setLineBreakMode(mode);
    label->setText(text);
    EXPECT_EQ(label->currentLayout().lineTexts(), std::vector<std::string>{expected});
    EXPECT_LE(label->currentLayout().size().width, 110);
  }
  // Character wrapping breaks between words too (Chinese text between any two characters); a word longer
  // than the line breaks inside it in either mode.
  tv::TextLayoutSpec spec;
  spec.width = 70;
  spec.lineBreakMode = NSLineBreakByCharWrapping;
  auto chars = tv::TextLayout::make("camera recording", regular(12), nullptr, spec);
  EXPECT_EQ(chars.lineTexts(), (std::vector<std::string>{"camera", "recording"}));
  EXPECT_EQ(tv::TextLayout::make("设备已离线请检查", regular(15), nullptr, spec).lineTexts(),
            (std::vector<std::string>{"设备已离", "线请检查"}));
  spec.width = 40;
  spec.lineBreakMode = NSLineBreakByWordWrapping;
  auto longWord = tv::TextLayout::make("abcdefghijklmnopqrstuvwxyz", regular(12), nullptr, spec);
  EXPECT_GT(longWord.lineCount(), 3u);
  for (const auto& line : longWord.lineTexts()) EXPECT_FALSE(line.empty());
}

// Lines past the limit that hold nothing to see (what a line break ending the text starts) hide nothing: a one-line
// label sized to fit such a text shows it whole, without an ellipsis, while one with text after the break cuts it.
TEST_F(TextTest, ALineBreakEndingTheTextCutsNothingFromAOneLineLabel) {
  struct Case {
    const char* text;
    long lines;
    std::vector<std::string> shown;
    bool truncated;
  } cases[] = {
      {"demo\n", 1, {"demo"}, false},
      {"demo\nBob", 1, {"demo\u2026"}, true},
      {"demo\n \n", 1, {"demo"}, false},
      {"demo\n", 0, {"demo", ""}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto label = std::make_shared<UILabel>(CGRectZero);
    label->setFont(regular(16));
    label->setNumberOfLines(c.lines);
    label->setText(c.text);
    label->sizeToFit();
    const auto l = label->currentLayout();
    EXPECT_EQ(l.lineTexts(), c.shown);
    EXPECT_EQ(l.truncated(), c.truncated);
  }
}

TEST_F(TextTest, SizeToFitAndShrinkToFit) {
  auto label = std::make_shared<UILabel>(CGRectMake(5, 6, 10, 10));
  label->setText("Hello world");
  label->sizeToFit();
  EXPECT_EQ(label->frame(), CGRectMake(5, 6, 91, 21));  // measured 90.34 x 20.57, rounded up

  auto shrink = std::make_shared<UILabel>(CGRectMake(0, 0, 60, 20));
  shrink->setText("Hello world");
  shrink->adjustsFontSizeToFitWidth = true;
  shrink->minimumScaleFactor = 0.5;
  auto l = shrink->currentLayout();
  EXPECT_FALSE(l.truncated());
  EXPECT_LE(l.size().width, 60);
  EXPECT_GT(l.size().width, 50);
  shrink->minimumScaleFactor = 0.9;  // cannot shrink enough: the tail is cut
  EXPECT_TRUE(shrink->currentLayout().truncated());
}

TEST_F(TextTest, AttributedRangesCountUTF16AndAreClippedToTheText) {
  auto plain = tv::TextLayout::make("ab", regular(17), nullptr, {});
  auto boldB = NSMutableAttributedString("ab");
  boldB.addAttribute(NSFontAttributeName, bold(17), NSMakeRange(1, 1));
  auto mixed = tv::TextLayout::make(boldB, regular(17), nullptr, {});
  auto a = tv::TextLayout::make("a", regular(17), nullptr, {});
  auto b = tv::TextLayout::make("b", bold(17), nullptr, {});
  EXPECT_NEAR(mixed.size().width, a.size().width + b.size().width, 1e-9);
  EXPECT_GT(mixed.size().width, plain.size().width);

  // An emoji outside the basic plane is two UTF-16 units.
  NSMutableAttributedString emoji("a\U0001F600b");
  EXPECT_EQ(emoji.length(), 4u);
  emoji.addAttribute(NSForegroundColorAttributeName, UIColor::redColor(), NSMakeRange(3, 1));
  EXPECT_EQ(emoji.attributesAtIndex(3).count(NSForegroundColorAttributeName), 1u);
  EXPECT_EQ(emoji.attributesAtIndex(0).count(NSForegroundColorAttributeName), 0u);

  // A range counted on a longer translation: clipped to the text and logged, where the phone would throw.
  NSMutableAttributedString shortText("abcd");
  testing::internal::CaptureStderr();
  shortText.addAttribute(NSFontAttributeName, bold(17), NSMakeRange(2, 10));
  shortText.addAttribute(NSFontAttributeName, bold(17), NSMakeRange(9, 1));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("beyond the text"), std::string::npos) << log;
  ASSERT_EQ(shortText.runs().size(), 1u);
  EXPECT_EQ(shortText.runs()[0].range, NSMakeRange(2, 2));
  auto laid = tv::TextLayout::make(shortText, regular(17), nullptr, {});
  EXPECT_EQ(laid.lineTexts(), std::vector<std::string>{"abcd"});
}

TEST_F(TextTest, DamagedUTF8ShowsReplacementCharacters) {
  auto l = tv::TextLayout::make(std::string("ok\xC3(\xFF"), regular(12), nullptr, {});
  EXPECT_EQ(l.lineTexts(), std::vector<std::string>{"ok\uFFFD(\uFFFD"});
}

TEST_F(TextTest, FontNamesMapToRegularOrBold) {
  struct Case {
    std::shared_ptr<UIFont> font;
    bool bold;
  } cases[] = {
      {UIFont::fontWithName("Helvetica-Bold", 12), true},
      {UIFont::fontWithName("Arial-BoldMT", 12), true},
      {UIFont::fontWithName("PingFangSC-Heavy", 12), true},
      {UIFont::fontWithName("PingFangSC-Regular", 12), false},
      {UIFont::fontWithName("HelveticaNeue-Medium", 12), false},
      {UIFont::systemFontOfSizeWeight(12, 0.4), true},
      {UIFont::systemFontOfSizeWeight(12, 0), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.font->isBold(), c.bold) << c.font->fontName;
  EXPECT_NEAR(UIFont::systemFontOfSize(17)->lineHeight(), 20.5739, 1e-4);
}

TEST_F(TextTest, SecureFieldShowsOneDotPerCharacter) {
  UITextField field;
  field.setText("密码ab");
  field.secureTextEntry = true;
  EXPECT_EQ(field.displayedText(), "\u2022\u2022\u2022\u2022");
  EXPECT_EQ(field.dumpText(), field.displayedText());
}

TEST_F(TextTest, MissingFontNamesItsPackage) {
  // The exit runs the process's exit handlers: a child forked while a pooled worker of an earlier test waits would
  // hang in them on that worker's state, so the child is the program started again.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EQ(tv::checkFonts(), "");
  tv::FontFiles files;
  files.cjk = "/nonexistent/wqy-microhei.ttc";
  tv::setFontFiles(files);
  EXPECT_NE(tv::checkFonts().find("fonts-wqy-microhei"), std::string::npos);
  EXPECT_EXIT(tv::requireFonts(), testing::ExitedWithCode(2), "fonts-wqy-microhei");
  files = {};
  files.bold = "/nonexistent/Inter-SemiBold.otf";
  tv::setFontFiles(files);
  EXPECT_NE(tv::checkFonts().find("fonts-inter"), std::string::npos);
  files = {};
  files.iconNames = "/nonexistent/material-design-icons.css";
  tv::setFontFiles(files);
  EXPECT_NE(tv::checkFonts().find("fonts-material-design-icons-iconfont"), std::string::npos);
  tv::setFontFiles({});
}

}  // namespace

namespace {

// Rows of `shot` dark across at least `share` of the columns [x0, x1).
std::vector<int> ruledRows(const std::shared_ptr<UIImage>& shot, int x0, int x1, double share = 0.95) {
  std::vector<int> rows;
  for (int y = 0; y < shot->pixelHeight(); ++y) {
    int dark = 0;
    for (int x = x0; x < x1; ++x) dark += (shot->pixelRGBA(x, y) >> 24) < 0xC0;  // half-covered rows count
    if (dark >= share * (x1 - x0)) rows.push_back(y);
  }
  return rows;
}

TEST_F(TextTest, UnderlineRunsUnderItsRangeOnlyJustBelowTheBaseline) {
  auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 200, 40));
  label->setBackgroundColor(UIColor::whiteColor());
  label->setFont(UIFont::systemFontOfSize(20));
  auto text = std::make_shared<NSMutableAttributedString>("ab cd");
  label->setAttributedText(text);
  NSStringAttributes font{{NSFontAttributeName, label->font()}};
  double first = sizeWithAttributes("ab", font).width;
  double whole = sizeWithAttributes("ab cd", font).width;
  double second = whole - sizeWithAttributes("cd", font).width;
  int a = 1, b = static_cast<int>(first) - 1, c = static_cast<int>(second) + 1, d = static_cast<int>(whole) - 1;
  EXPECT_TRUE(ruledRows(tv::renderView(label, 1), a, d).empty());
  EXPECT_FALSE(label->currentLayout().hasUnderline());

  text->addAttribute(NSUnderlineStyleAttributeName, static_cast<long>(NSUnderlineStyleSingle), NSMakeRange(3, 2));
  label->setAttributedText(text);
  EXPECT_TRUE(label->currentLayout().hasUnderline());
  auto shot = tv::renderView(label, 1);
  auto under = ruledRows(shot, c, d);
  ASSERT_FALSE(under.empty());
  EXPECT_LE(under.size(), 3u);                 // a thin line
  EXPECT_TRUE(ruledRows(shot, a, b).empty());  // the first word is not underlined
  // Below the letters' baseline, inside the line's height.
  tv::TextLayout l = label->currentLayout();
  double top = (40 - l.size().height) / 2;
  EXPECT_GT(under.front(), top + 0.7 * l.size().height - 2);
  EXPECT_LT(under.back(), top + l.size().height);
}

}  // namespace
