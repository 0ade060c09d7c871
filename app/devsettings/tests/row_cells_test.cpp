// The row model's cells: a rebuilt cell holds one set of views, the hub cell always draws its arrow and no
// picture, and the value-row cell draws a row by its type.
#include <gtest/gtest.h>

#include "app/devsettings/HVDevSettingRowCell.h"
#include "app/devsettings/HVSDCardNOView.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/HVSettingCell.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {}  // namespace

// Fills setting cells directly, without a page or a table, and inspects the views left in their
// content view. A test fills one cell object several times, so a view left over from an earlier
// row shows up as a wrong count or as a pointer that should be null. The last test clicks the
// button of the no-card notice and checks its container, the shared back view and the delegate.
class RowCells : public tk::UIKitTest {};

namespace {

TEST_F(RowCells, TheHubCellRebuildsToOneTitleArrowAndLine) {
  HVSettingCell cell;
  HVNMoreSetting row;
  row.iconName = "alarm_set_Icon";
  row.itemName = "Alarm";
  cell.initContentCells(row);
  // The same cell is filled again with an empty title. If the first fill's views stayed, the
  // content view would hold 6 subviews instead of 3.
  row.itemName = "";
  cell.initContentCells(row);
  ASSERT_EQ(cell.contentView()->subviews().size(), 3u);
  EXPECT_EQ(cell.labelTitle->text(), "");
  EXPECT_TRUE(cell.rightIndicatorImageView->superview());
  EXPECT_TRUE(cell.blineView->superview());
  EXPECT_EQ(tk::findAll<UIImageView>(cell.contentView()).size(), 1u);  // the arrow, never the icon
  EXPECT_FALSE(cell.HeadlineImageView);
}

TEST_F(RowCells, TheValueCellDrawsByType) {
  struct Case {
    uint64_t type;
    bool value, arrow, toggle;
  } cases[] = {{2, true, true, false}, {3, true, false, false}, {0, false, false, true}, {4, false, false, true}};
  // One cell takes the four types in turn, so going from type 2 to 3 has to drop the arrow, and
  // going from 3 to 0 has to drop the value label.
  HVDevSettingRowCell cell;
  for (const auto& c : cases) {
    HVNMoreSetting row;
    row.itemName = "Title";
    row.infoName = "Info";
    // The value text is set for the switch types too, which shows that the type decides whether
    // desLabelTitle is built, not the presence of a value.
    row.detailText = "Value";
    row.type = c.type;
    cell.initContentCells(row, 100, 375);
    EXPECT_EQ(cell.desLabelTitle != nullptr, c.value) << c.type;
    EXPECT_EQ(cell.indicatorImv != nullptr, c.arrow) << c.type;
    EXPECT_EQ(cell.switchBtn != nullptr, c.toggle) << c.type;
    EXPECT_EQ(tk::findAll<UILabel>(cell.contentView()).size(), c.value ? 3u : 2u) << c.type;
  }
}

// A switch row draws a real switch: its track with the knob at the end its state names (right when on).
TEST_F(RowCells, TheSwitchRowsTrackCarriesItsKnob) {
  HVDevSettingRowCell cell;
  for (bool on : {true, false}) {
    HVNMoreSetting row;
    row.itemName = "Title";
    row.type = 0;
    row.isOpen = on;
    cell.initContentCells(row, 100, 375);
    ASSERT_TRUE(cell.switchBtn);
    EXPECT_EQ(cell.switchBtn->image()->name, on ? "HVSwitch_Open" : "HVSwitch_Close");
    const auto knobs = tk::findAll<UIImageView>(cell.switchBtn);
    ASSERT_EQ(knobs.size(), 2u) << on;  // the track and its knob
    // The knob is taken as the last image view found, which relies on the track coming first in
    // the search; the name check below catches a changed order.
    const auto& knob = knobs.back();
    EXPECT_EQ(knob->image()->name, "HVSwitch_Cirle");
    const double middle = cell.switchBtn->bounds().size.width / 2;
    EXPECT_EQ(knob->center().x > middle, on);
  }
}

}  // namespace

namespace {

class Listener : public HVSDCardNOViewDelegate {
 public:
  int calls = 0;
  void backToHVSettingViewController() override { ++calls; }
};

TEST_F(RowCells, TheNoCardNoticeLeavesWithItsContainer) {
  for (bool withListener : {false, true}) {
    auto container = std::make_shared<UIView>(CGRectMake(0, 0, 300, 300));
    window()->addSubview(container);
    auto notice = HVSDCardNOView::initWithFrame(CGRectMake(0, 0, 280, 250));
    container->addSubview(notice);
    auto listener = std::make_shared<Listener>();
    if (withListener) notice->sdCardnoViewControllerDelegate = listener;
    // The back view is shared by both passes. Without this reset the second pass would find the
    // true left by the first and prove nothing.
    HVBackView::shareBackView()->isTouchUnEnable = false;
    notice->button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_FALSE(container->superview());
    EXPECT_TRUE(HVBackView::shareBackView()->isTouchUnEnable);
    EXPECT_EQ(listener->calls, withListener ? 1 : 0);
    const CGRect m = notice->messageLabel->frame(), b = notice->button->frame();
    EXPECT_DOUBLE_EQ(b.origin.y, m.origin.y + m.size.height + 20);
  }
}

}  // namespace
