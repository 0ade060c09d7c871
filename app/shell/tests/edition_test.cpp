#include <gtest/gtest.h>

#include "app/shell/PELLIXIntModel.h"

TEST(PELLIXIntModel, OneInstanceWhoseSwitchesReadNoUntilSet) {
  auto& m = PELLIXIntModel::sharedInstance();
  EXPECT_EQ(&m, &PELLIXIntModel::sharedInstance());
  EXPECT_FALSE(m.international() || m.showWebSite() || m.showService() || m.showFeedback() || m.showCloud() ||
               m.showAllDevice() || m.showStore() || m.showAdScroll() || m.showScreenAdvertising());
  m.setShowStore(true);
  EXPECT_TRUE(PELLIXIntModel::sharedInstance().showStore());
}
