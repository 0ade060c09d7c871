// Gradient pictures, bundle picture lookups and the control factories.
#include <gtest/gtest.h>

#include "app/uikit/QLKControlFactory.h"
#include "app/uikit/QLKCreatImage.h"
#include "app/uikit/ViewFrame.h"
#include "platform/uikit/screen.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class FactoryTest : public tk::UIKitTest {};

uint32_t rgbOf(const UIImage& image, int x, int y) { return image.pixelRGBA(x, y) >> 8; }

TEST_F(FactoryTest, GradientRunsAlongItsType) {
  std::vector<std::shared_ptr<UIColor>> rb{UIColor::redColor(), UIColor::blueColor()};
  auto across = QLKCreatImage::creatImageFromColors(rb, 1, CGRectMake(5, 5, 100, 10));
  ASSERT_TRUE(across);
  EXPECT_EQ(across->pixelWidth(), 100) << "one pixel a point";
  EXPECT_GT(rgbOf(*across, 0, 5) >> 16, 0xF0u) << "red at the left";
  EXPECT_GT(rgbOf(*across, 99, 5) & 0xFF, 0xF0u) << "blue at the right";
  for (int type : {0, 7}) {  // any other type runs top to bottom
    auto down = QLKCreatImage::creatImageFromColors(rb, type, CGRectMake(0, 0, 10, 100));
    EXPECT_GT(rgbOf(*down, 5, 0) >> 16, 0xF0u) << type;
    EXPECT_GT(rgbOf(*down, 5, 99) & 0xFF, 0xF0u) << type;
  }
  EXPECT_FALSE(QLKCreatImage::creatImageFromColors({}, 0, CGRectMake(0, 0, 10, 10)));
  auto button =
      ColorButton::initWithFrame(CGRectMake(0, 0, 80, 30), rb, {UIColor::greenColor(), UIColor::greenColor()}, 1, 8);
  EXPECT_EQ(button->backgroundImageForState(UIControlStateNormal)->size(), CGSizeMake(80, 30));
  EXPECT_DOUBLE_EQ(button->layer()->cornerRadius, 8);
  EXPECT_TRUE(button->clipsToBounds());
}

TEST_F(FactoryTest, BundleLookupsPreferThePlainFileThenTheDoubleSizeOne) {
  foundation().useScratchBundle();
  foundation().writeBundleFile("both.png", "x");
  foundation().writeBundleFile("both@2x.png", "x");
  foundation().writeBundleFile("only@2x.png", "x");
  foundation().writeBundleFile("plain.png", "x");
  foundation().writeBundleFile("tall_iphone5@2x.png", "x");
  auto ends = [](const std::optional<std::string>& p, const std::string& tail) {
    return p && p->size() >= tail.size() && p->compare(p->size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_TRUE(ends(BundlePath::imageBundlePath("both.png"), "/both.png"));
  EXPECT_TRUE(ends(BundlePath::imageBundlePath("only.png"), "/only@2x.png"));
  EXPECT_FALSE(BundlePath::imageBundlePath("none.png"));
  EXPECT_FALSE(BundlePath::imageBundlePath("a.b.png"));
  EXPECT_FALSE(BundlePath::imageBundlePath("plain"));
  // The default profile is 750 x 1334: only the "_iphone5" forms count.
  EXPECT_TRUE(ends(BundlePath::correctImageName("tall.png"), "/tall_iphone5@2x.png"));
  EXPECT_FALSE(BundlePath::correctImageName("plain.png"));
  ui().useProfile("iPhoneX");
  EXPECT_TRUE(ends(BundlePath::correctImageName("plain.png"), "/plain.png"));
  EXPECT_TRUE(ends(std::optional<std::string>(BundlePath::getBundleImagePath("x.png", "Pics.bundle")),
                   "/Pics.bundle/x@2x.png"));
}

TEST_F(FactoryTest, HelperPicturesTakeTheirFilesSize) {
  auto view = HVControlHelp::imageViewWithImage("retip_Icon.png");  // found through its "@2x" file
  EXPECT_EQ(view->frame().size, CGSizeMake(80, 80));
  auto plain = HVControlHelp::buttonWithTitile("OK", "", "");
  EXPECT_EQ(plain->frame().size, CGSizeMake(100, 45));
  auto pictured = HVControlHelp::buttonWithTitile("", "select_Icon.png", "no_select_Icon.png");
  EXPECT_EQ(pictured->frame().size, CGSizeMake(25, 25));
  EXPECT_TRUE(pictured->backgroundImageForState(UIControlStateSelected));
}

TEST_F(FactoryTest, LabelsWrapAndKeepTheirMinimums) {
  auto shortLabel = HVControlHelp::labelWithText("Hi", 14);
  EXPECT_GE(ViewFrame::height(*shortLabel), 36);
  auto longLabel = HVControlHelp::labelWithText(
      "A sentence long enough to need several lines when it may not be wider than two hundred points", 14);
  EXPECT_LE(ViewFrame::width(*longLabel), 200);
  EXPECT_GT(ViewFrame::height(*longLabel), 36);
  CGRect tall = CGRectMake(0, 0, 100, 500);
  EXPECT_EQ(HVControlHelp::getSize("short", tall, 14), tall) << "never lowered";
  EXPECT_GT(HVControlHelp::getSize("a much longer text that wraps", CGRectMake(0, 0, 50, 1), 14).size.height, 1);
  auto two = QLKControlFactory::creatLabelWithFrame(CGRectMake(0, 0, 200, 20), "Hello", "abc", nullptr,
                                                    UIColor::redColor(), UIColor::blueColor(), nullptr);
  auto text = two->attributedText();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->string(), "Helloabc");
  auto colourAt = [&](unsigned long i) {
    return std::get<std::shared_ptr<UIColor>>(text->attributesAtIndex(i).at(NSForegroundColorAttributeName));
  };
  EXPECT_DOUBLE_EQ(colourAt(4)->red, 1);
  EXPECT_DOUBLE_EQ(colourAt(5)->blue, 1);
  EXPECT_DOUBLE_EQ(colourAt(7)->blue, 1);
}

TEST_F(FactoryTest, ControlsCarryTheirTagsAndActions) {
  int taps = 0;
  auto button = QLKControlFactory::creatButtonWithFrame(
      CGRectMake(10, 10, 80, 30), "Go", [&] { ++taps; }, 42, UIColor::greenColor());
  EXPECT_EQ(button->tag(), 42);
  EXPECT_EQ(button->titleForState(UIControlStateNormal), "Go");
  window()->addSubview(button);
  auto label = QLKControlFactory::creatLabelWithFrame(CGRectMake(10, 100, 80, 30), "tap me", nullptr,
                                                      UIColor::blackColor(), [&] { taps += 10; });
  window()->addSubview(label);
  tk::TouchInjector touch(window());
  touch.tap(button);
  touch.tap(label);
  runForMs(500);
  EXPECT_EQ(taps, 11);
  auto head = HVHeadButton::initButtonWithFrame(CGRectMake(0, 0, 100, 40), "Tab");
  EXPECT_EQ(head->viewWithTag(120)->frame(), CGRectMake(0, 38, 100, 2));
  head->changeButtonStatus(true);
  EXPECT_TRUE(head->viewWithTag(120)->isHidden());
  EXPECT_FALSE(head->isSelected());
  head->changeButtonStatus(false);
  EXPECT_FALSE(head->viewWithTag(120)->isHidden());
  EXPECT_TRUE(head->isSelected());
  auto plainField = QLKControlFactory::creatTextFieldWithFrame(CGRectMake(0, 0, 100, 30), "hint", {}, 7, nullptr);
  EXPECT_EQ(plainField->attributedPlaceholder, nullptr);
  auto tinted = QLKControlFactory::creatTextFieldWithFrame(CGRectMake(0, 0, 100, 30), "hint", {}, 7, nullptr,
                                                           UIColor::redColor());
  ASSERT_TRUE(tinted->attributedPlaceholder);
  EXPECT_EQ(tinted->attributedPlaceholder->string(), "hint");
  auto hintColour = std::get<std::shared_ptr<UIColor>>(
      tinted->attributedPlaceholder->attributesAtIndex(3).at(NSForegroundColorAttributeName));
  EXPECT_EQ(std::make_pair(hintColour->red, hintColour->green), std::make_pair(1.0, 0.0));
  auto field = NRXTextField::creatTextFieldWithFrame(CGRectMake(0, 0, 200, 45), "name", UIColor::grayColor());
  ASSERT_TRUE(field->field());
  EXPECT_EQ(field->field()->frame(), CGRectMake(0, 0, 200, 40));
}

TEST_F(FactoryTest, SideLabelledFieldsSitOnTheirTiledPicture) {
  struct Case {
    const char* file;
    CGSize size;
  } cases[] = {{"", {250, 40}}, {"con_fieldUnSec.png", {250, 40}}, {"mor_logOut.png", {250, 44}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto field = HVControlHelp::textFieldWithLeftLabelText("Name", c.file);
    EXPECT_EQ(field->frame(), CGRectMake(15, 10, c.size.width, c.size.height));
    ASSERT_TRUE(field->backgroundColor() && field->backgroundColor()->patternImage);
    EXPECT_EQ(field->backgroundColor()->patternImage->size(), c.size);
  }
  auto field = HVControlHelp::textFieldWithLeftLabelText("Name", "");
  EXPECT_EQ(field->keyboardType, UIKeyboardTypeASCIICapable);
  EXPECT_EQ(field->returnKeyType, UIReturnKeyDone);
  auto left = std::dynamic_pointer_cast<UILabel>(field->leftView());
  auto right = std::dynamic_pointer_cast<UILabel>(field->rightView());
  ASSERT_TRUE(left && right);
  EXPECT_EQ(field->leftViewMode(), UITextFieldViewModeAlways);
  EXPECT_EQ(field->rightViewMode(), UITextFieldViewModeAlways);
  EXPECT_EQ(left->superview(), field);
  EXPECT_EQ(left->text(), "Name");
  EXPECT_EQ(right->text(), " ");
  auto measured = HVControlHelp::labelWithText("Name", 13);
  EXPECT_DOUBLE_EQ(ViewFrame::width(*left), ViewFrame::width(*measured) + 5);
  EXPECT_DOUBLE_EQ(ViewFrame::height(*left), ViewFrame::height(*measured));
  EXPECT_DOUBLE_EQ(ViewFrame::width(*right), 10);
  // What is typed runs between the label and the right margin.
  CGRect text = field->textRectForBounds(field->bounds());
  EXPECT_DOUBLE_EQ(text.origin.x, ViewFrame::width(*left));
  EXPECT_DOUBLE_EQ(CGRectGetMaxX(text), 240);

  auto hinted = HVControlHelp::textFieldWithPlaceHold("hint", "");
  EXPECT_EQ(hinted->frame(), CGRectMake(0, 0, 250, 40));
  EXPECT_EQ(hinted->placeholder, "hint");
  for (auto side : {hinted->leftView(), hinted->rightView()}) {
    auto label = std::dynamic_pointer_cast<UILabel>(side);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "");
    EXPECT_EQ(label->frame().size, CGSizeMake(10, 30));
  }
  EXPECT_EQ(hinted->textRectForBounds(hinted->bounds()), CGRectMake(10, 0, 230, 40));

  // The underlined field's pictures are side views too.
  auto lined = NRXTextField::creatTextFieldWithFrame(CGRectMake(0, 0, 200, 45), "name", UIColor::grayColor());
  lined->setLetfImageWithString("select_Icon");
  lined->setRighfImageWithString("no_select_Icon");
  auto inner = lined->field();
  EXPECT_EQ(inner->leftView()->frame(), CGRectMake(0, 10, 20, 20));
  EXPECT_EQ(inner->rightView()->frame(), CGRectMake(180, 10, 20, 20));
  EXPECT_EQ(inner->leftView()->dumpImageName(), "select_Icon");
}

TEST_F(FactoryTest, UnderlinedLabelsLineTheirWholeText) {
  auto underlinedAll = [](const UILabel& label) {
    auto text = label.attributedText();
    if (!text || text->length() == 0) return false;
    for (unsigned long i = 0; i < text->length(); ++i) {
      auto attrs = text->attributesAtIndex(i);
      auto it = attrs.find(NSUnderlineStyleAttributeName);
      if (it == attrs.end() || std::get<long>(it->second) != NSUnderlineStyleSingle) return false;
    }
    return true;
  };
  auto label = HVControlHelp::labelWithUnderLine("Read the terms", 14);
  EXPECT_TRUE(underlinedAll(*label));
  EXPECT_EQ(label->dumpText(), "Read the terms");
  EXPECT_TRUE(label->currentLayout().hasUnderline());
  EXPECT_EQ(label->frame(), HVControlHelp::labelWithText("Read the terms", 14)->frame());

  UIDevice::setSystemVersion("5.1");
  EXPECT_FALSE(HVControlHelp::labelWithUnderLine("Read", 14)->currentLayout().hasUnderline());
  UIDevice::resetSystemVersion();

  auto plain = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 20));
  plain->setText("\u4e2d\u6587 mixed");
  HVControlHelp::labelWithDownLine(*plain);
  EXPECT_TRUE(underlinedAll(*plain));
  EXPECT_EQ(plain->dumpText(), "\u4e2d\u6587 mixed");
}

}  // namespace
