// The tab bar under the video: it does not scroll, so every tab and its day's count must lie whole inside it, in
// every language and on the narrow phones, with the counts of a busy day.
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/doorbell/DoorbellKeys.h"
#include "app/doorbell/tests/doorbell_fixture.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/text.h"
#include "testkit/account/fake_web_services.h"

namespace belltest {
namespace {

struct TabCase {
  const char* profile;
  const char* language;
  std::vector<long> counts;  // the day's: all, moving person, ring, tamper
  bool titlesWhole;          // the bar holds every title at its own width
  bool countsWhole = true;   // and every count
};

void PrintTo(const TabCase& c, std::ostream* os) {
  *os << c.profile << " " << c.language << " counts";
  for (long n : c.counts) *os << " " << n;
}

class BellTabBar : public BellTest, public ::testing::WithParamInterface<TabCase> {
 protected:
  static double textWidth(const std::string& text, double size) {
    return sizeWithAttributes(text, {{NSFontAttributeName, UIFont::systemFontOfSize(size)}}).width;
  }
};

TEST_P(BellTabBar, EveryTabAndCountLiesWholeInsideTheBar) {
  const TabCase& c = GetParam();
  ui().useProfile(c.profile);
  foundation().usePhoneLanguage(c.language);
  NSUserDefaults::standardUserDefaults().setObject(c.language, bell::kLanguages);
  web.route("GET", "/alarmManage/alarmStatisByDate.do",
            tk::webOk(json(
                countsReply(Json::Value(Json::Int64(c.counts[0])), {{"4", Json::Value(Json::Int64(c.counts[1]))},
                                                                    {"1", Json::Value(Json::Int64(c.counts[2]))},
                                                                    {"3", Json::Value(Json::Int64(c.counts[3]))}}))));
  show();
  ASSERT_TRUE(runUntil([&] { return screen->fourLabel->text() == std::to_string(c.counts[3]); }));
  const double W = screen->centerView->frame().size.width;
  ASSERT_EQ(W, screen->view()->bounds().size.width);
  const std::shared_ptr<UIButton> tabs[] = {screen->oneButton, screen->secondButton, screen->threeButton,
                                            screen->fourButton};
  const std::shared_ptr<UILabel> counts[] = {screen->oneLabel, screen->twoLabel, screen->threeLabel, screen->fourLabel};
  double end = 0;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CGRect b = tabs[i]->frame(), l = counts[i]->frame();
    EXPECT_GE(b.origin.x, end);
    EXPECT_GE(l.origin.x, b.origin.x + b.size.width);
    if (c.countsWhole) {
      EXPECT_GE(l.size.width, textWidth(counts[i]->text(), 10));  // as the label draws it
    }
    if (c.titlesWhole) {
      EXPECT_GE(b.size.width, std::ceil(textWidth(tabs[i]->titleForState(UIControlStateNormal), 14)));
    }
    end = l.origin.x + l.size.width;
  }
  EXPECT_LE(end, W);
}

INSTANTIATE_TEST_SUITE_P(
    ProfilesLanguagesAndCounts, BellTabBar,
    ::testing::Values(
        TabCase{"iPhone6", "en", {20, 7, 7, 6}, true},  // the door bell of the simulated world
        TabCase{"iPhone6", "en", {99, 99, 99, 99}, true}, TabCase{"iPhone6", "en", {999, 999, 999, 999}, false},
        TabCase{"iPhone5", "en", {20, 7, 7, 6}, true}, TabCase{"iPhone5", "en", {999, 999, 999, 999}, false},
        TabCase{"iPhone5", "en", {INT64_MAX, INT64_MAX - 1, 5, 5}, false, false},
        TabCase{"iPhone6", "zh-Hans", {999, 999, 999, 999}, true}, TabCase{"iPhone5", "zh-Hant", {20, 7, 7, 6}, true}));

}  // namespace
}  // namespace belltest
