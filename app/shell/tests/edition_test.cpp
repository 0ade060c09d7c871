/*
 * Proves that the nine on/off switches of one shared object are independent, by turning on one at
 * a time and reading them all back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/shell/PELLIXIntModel.h"

// One instance whose switches keep what they are set to; an earlier test of the same process may have set
// them, so each is set both ways here.
TEST(PELLIXIntModel, OneInstanceWhoseSwitchesKeepWhatTheyAreSetTo) {
  auto& m = PELLIXIntModel::sharedInstance();
  EXPECT_EQ(&m, &PELLIXIntModel::sharedInstance());
  struct Switch {
    std::function<bool()> get;
    std::function<void(bool)> set;
  };
  // A failure names switches only by their index in this table, so international is 0 and
  // showScreenAdvertising is 8.
  const std::vector<Switch> switches = {
      {[&] { return m.international(); }, [&](bool v) { m.setInternational(v); }},
      {[&] { return m.showWebSite(); }, [&](bool v) { m.setShowWebSite(v); }},
      {[&] { return m.showService(); }, [&](bool v) { m.setShowService(v); }},
      {[&] { return m.showFeedback(); }, [&](bool v) { m.setShowFeedback(v); }},
      {[&] { return m.showCloud(); }, [&](bool v) { m.setShowCloud(v); }},
      {[&] { return m.showAllDevice(); }, [&](bool v) { m.setShowAllDevice(v); }},
      {[&] { return m.showStore(); }, [&](bool v) { m.setShowStore(v); }},
      {[&] { return m.showAdScroll(); }, [&](bool v) { m.setShowAdScroll(v); }},
      {[&] { return m.showScreenAdvertising(); }, [&](bool v) { m.setShowScreenAdvertising(v); }},
  };
  std::vector<bool> before;
  for (const auto& s : switches) before.push_back(s.get());
  for (const auto& s : switches) s.set(false);
  for (size_t i = 0; i < switches.size(); ++i) {
    switches[i].set(true);
    // With i = 2 only showService may read true; a setter that also changed showCloud would fail
    // as "2 3".
    for (size_t j = 0; j < switches.size(); ++j) EXPECT_EQ(switches[j].get(), j == i) << i << " " << j;
    // Without this, switch i would still read true in the next round.
    switches[i].set(false);
  }
  // EXPECT_EQ does not end the test, so the saved values return even after a mismatch.
  for (size_t i = 0; i < switches.size(); ++i) switches[i].set(before[i]);
}
