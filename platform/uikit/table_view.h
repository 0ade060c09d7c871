// UITableView: rows in sections on a scroll view, with real cell reuse by identifier. Only the rows in view
// have cells: a row that scrolls out gives its cell to the reuse pool of its identifier, untouched (a reused
// cell keeps whatever the screen last set on it, alpha and hidden included), and the data source is asked
// for a cell only as a row comes into view.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controls.h"
#include "platform/uikit/scroll_view.h"

struct NSIndexPath {
  long section = 0;
  long row = 0;
  static NSIndexPath indexPathForRow(long row, long section) { return {section, row}; }
  static NSIndexPath indexPathForItem(long item, long section) { return {section, item}; }
  long item() const { return row; }
  auto operator<=>(const NSIndexPath&) const = default;
};

enum UITableViewStyle { UITableViewStylePlain = 0, UITableViewStyleGrouped };
enum UITableViewCellStyle {
  UITableViewCellStyleDefault = 0,
  UITableViewCellStyleValue1,
  UITableViewCellStyleValue2,
  UITableViewCellStyleSubtitle
};
enum UITableViewCellAccessoryType {
  UITableViewCellAccessoryNone = 0,
  UITableViewCellAccessoryDisclosureIndicator,
  UITableViewCellAccessoryDetailDisclosureButton,
  UITableViewCellAccessoryCheckmark
};
enum UITableViewCellSelectionStyle {
  UITableViewCellSelectionStyleNone = 0,
  UITableViewCellSelectionStyleBlue,
  UITableViewCellSelectionStyleGray,
  UITableViewCellSelectionStyleDefault
};
enum UITableViewCellEditingStyle {
  UITableViewCellEditingStyleNone = 0,
  UITableViewCellEditingStyleDelete,
  UITableViewCellEditingStyleInsert
};
enum UITableViewRowAnimation {
  UITableViewRowAnimationFade = 0,
  UITableViewRowAnimationRight,
  UITableViewRowAnimationLeft,
  UITableViewRowAnimationTop,
  UITableViewRowAnimationBottom,
  UITableViewRowAnimationNone,
  UITableViewRowAnimationMiddle,
  UITableViewRowAnimationAutomatic = 100
};
enum UITableViewScrollPosition {
  UITableViewScrollPositionNone = 0,
  UITableViewScrollPositionTop,
  UITableViewScrollPositionMiddle,
  UITableViewScrollPositionBottom
};
// A height method that returns this is treated as absent: the table's own height is used.
constexpr double UITableViewAutomaticDimension = -1;

class UITableViewCell : public UIView {
 public:
  explicit UITableViewCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                           const std::string& reuseIdentifier = "");
  ~UITableViewCell() override;

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  UITableViewCellStyle style() const { return style_; }
  std::shared_ptr<UIView> contentView() const { return contentView_; }
  std::shared_ptr<UILabel> textLabel() const { return textLabel_; }
  // Nil for the default style, as on the phone.
  std::shared_ptr<UILabel> detailTextLabel() const { return detailTextLabel_; }
  std::shared_ptr<UIImageView> imageView() const { return imageView_; }
  UITableViewCellAccessoryType accessoryType = UITableViewCellAccessoryNone;
  std::shared_ptr<UIView> accessoryView;
  UITableViewCellSelectionStyle selectionStyle = UITableViewCellSelectionStyleDefault;
  std::shared_ptr<UIView> selectedBackgroundView;
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated = false);
  // Called as the table hands the cell out again; the base leaves everything as it was.
  virtual void prepareForReuse() {}
  void layoutSubviews() override;
  void drawRect(CGRect rect) override;
  std::string dumpText() const override;

  // Every cell made in this process (the bench and the tests count reuse with it).
  static long createdCount();

 private:
  friend class UITableView;
  std::string reuseIdentifier_;
  UITableViewCellStyle style_;
  std::shared_ptr<UIView> contentView_;
  std::shared_ptr<UILabel> textLabel_, detailTextLabel_;
  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UIView> deleteControls_;  // the buttons a swipe shows
  bool selected_ = false, highlighted_ = false;
};

class UITableViewRowAction {
 public:
  using Handler = std::function<void(const std::shared_ptr<UITableViewRowAction>& action, NSIndexPath indexPath)>;
  static std::shared_ptr<UITableViewRowAction> rowActionWithStyleTitleHandler(long style, const std::string& title,
                                                                              Handler handler);
  std::string title;
  std::shared_ptr<UIColor> backgroundColor = UIColor::redColor();
  Handler handler;
};

class UITableView;

class UITableViewDataSource {
 public:
  virtual ~UITableViewDataSource() = default;
  virtual long numberOfSectionsInTableView(UITableView& tableView) {
    (void)tableView;
    return 1;
  }
  virtual long tableViewNumberOfRowsInSection(UITableView& tableView, long section) = 0;
  virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                          NSIndexPath indexPath) = 0;
  // Empty: no title.
  virtual std::string tableViewTitleForHeaderInSection(UITableView& tableView, long section) {
    (void)tableView;
    (void)section;
    return "";
  }
  virtual bool tableViewCanEditRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) {
    (void)tableView;
    (void)indexPath;
    return true;
  }
  // A swipe's delete button calls this; the screen removes the row from its data and from the table.
  virtual void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& tableView, UITableViewCellEditingStyle style,
                                                            NSIndexPath indexPath) {
    (void)tableView;
    (void)style;
    (void)indexPath;
  }
};

class UITableViewDelegate : public UIScrollViewDelegate {
 public:
  // UITableViewAutomaticDimension: absent (the table's rowHeight).
  virtual double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) {
    (void)tableView;
    (void)indexPath;
    return UITableViewAutomaticDimension;
  }
  virtual double tableViewHeightForHeaderInSection(UITableView& tableView, long section) {
    (void)tableView;
    (void)section;
    return UITableViewAutomaticDimension;
  }
  virtual double tableViewHeightForFooterInSection(UITableView& tableView, long section) {
    (void)tableView;
    (void)section;
    return UITableViewAutomaticDimension;
  }
  virtual std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) {
    (void)tableView;
    (void)section;
    return nullptr;
  }
  virtual std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView& tableView, long section) {
    (void)tableView;
    (void)section;
    return nullptr;
  }
  virtual void tableViewWillDisplayCellForRowAtIndexPath(UITableView& tableView,
                                                         const std::shared_ptr<UITableViewCell>& cell,
                                                         NSIndexPath indexPath) {
    (void)tableView;
    (void)cell;
    (void)indexPath;
  }
  virtual void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) {
    (void)tableView;
    (void)indexPath;
  }
  virtual void tableViewDidDeselectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) {
    (void)tableView;
    (void)indexPath;
  }
  virtual UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(UITableView& tableView,
                                                                             NSIndexPath indexPath) {
    (void)tableView;
    (void)indexPath;
    return UITableViewCellEditingStyleDelete;
  }
  // Empty: absent (a swipe shows the one delete button).
  virtual std::vector<std::shared_ptr<UITableViewRowAction>> tableViewEditActionsForRowAtIndexPath(
      UITableView& tableView, NSIndexPath indexPath) {
    (void)tableView;
    (void)indexPath;
    return {};
  }
};

class UITableView : public UIScrollView {
 public:
  explicit UITableView(CGRect frame = CGRectZero, UITableViewStyle style = UITableViewStylePlain);
  ~UITableView() override;

  std::weak_ptr<UITableViewDataSource> dataSource;
  std::weak_ptr<UITableViewDelegate> delegate;  // also the scroll view's delegate
  UITableViewStyle style() const { return style_; }
  double rowHeight = 44;
  double sectionHeaderHeight = 28;
  double sectionFooterHeight = 0;
  double estimatedRowHeight = 0;
  bool allowsSelection = true;
  bool allowsMultipleSelection = false;
  std::shared_ptr<UIColor> separatorColor;
  long separatorStyle = 1;
  std::shared_ptr<UIView> tableHeaderView() const { return headerView_; }
  void setTableHeaderView(const std::shared_ptr<UIView>& view);
  std::shared_ptr<UIView> tableFooterView() const { return footerView_; }
  void setTableFooterView(const std::shared_ptr<UIView>& view);
  std::shared_ptr<UIView> backgroundView;

  // registerClass:forCellReuseIdentifier: (a factory stands for the class) and prototype cells.
  using CellFactory = std::function<std::shared_ptr<UITableViewCell>(const std::string& reuseIdentifier)>;
  void registerCellForReuseIdentifier(CellFactory factory, const std::string& identifier);
  // A pooled cell of that identifier (prepared for reuse), else a new one from its registration, else nil.
  std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
  // The same, but the identifier must be registered (nil and a warning when it is not).
  std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifierForIndexPath(const std::string& identifier,
                                                                                 NSIndexPath indexPath);

  void reloadData();
  // The data source changed these rows: the table reloads what it shows (without animation here).
  void reloadRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation animation);
  // Rows the data source gained or lost: the other rows keep their cells (moved to their new places, the
  // selection with them), only new rows in view are asked for, and a deleted row's cell fades out over the
  // animation's 0.3 s before it goes to its pool. Row counts that do not add up (where the phone throws)
  // are logged and the table reloads instead. Inside beginUpdates/endUpdates, deletes count in the old
  // numbering and inserts in the new, applied together at the outer endUpdates.
  void insertRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation animation);
  void deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation animation);
  void reloadSections(const std::vector<long>& sections, UITableViewRowAnimation animation);
  void beginUpdates();
  // Applies the edits made since the outer beginUpdates; with none, asks the heights again (keeping cells).
  void endUpdates();
  // Plain tables keep the header of the section at the top in view pinned to the top until the section's
  // end pushes it up; grouped tables scroll their headers with the rows.

  long numberOfSections() const { return static_cast<long>(sections_.size()); }
  long numberOfRowsInSection(long section) const;
  // The cell of a row in view, else nil.
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(NSIndexPath indexPath) const;
  std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
  std::vector<NSIndexPath> indexPathsForVisibleRows() const;
  // The row under a point of the table's space, or {-1, -1}.
  NSIndexPath indexPathForRowAtPoint(CGPoint point) const;
  CGRect rectForRowAtIndexPath(NSIndexPath indexPath) const;
  CGRect rectForHeaderInSection(long section) const;
  void scrollToRowAtIndexPath(NSIndexPath indexPath, UITableViewScrollPosition position, bool animated);

  // Selection (the table's own calls to it do not reach the delegate, as on the phone).
  void selectRowAtIndexPath(NSIndexPath indexPath, bool animated, UITableViewScrollPosition position);
  void deselectRowAtIndexPath(NSIndexPath indexPath, bool animated);
  // {-1, -1} when none.
  NSIndexPath indexPathForSelectedRow() const;
  std::vector<NSIndexPath> indexPathsForSelectedRows() const;

  // The row whose swipe buttons show, or {-1, -1}.
  NSIndexPath swipedRow() const { return swiped_; }
  void hideSwipeButtons();

  void layoutSubviews() override;
  std::shared_ptr<UIView> hitTest(CGPoint point) override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
  void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override {
    (void)touches;
    (void)event;
  }

 protected:
  std::shared_ptr<UIScrollViewDelegate> scrollDelegate() const override { return delegate.lock(); }
  void didScroll() override;

 private:
  struct Section {
    double headerTop = 0, headerHeight = 0, rowsTop = 0, footerHeight = 0;
    std::vector<double> rowTops;  // the last entry is the end of the rows
    std::string title;
  };
  void ensureData();
  void computeGeometry();
  void layoutRows();
  void recycle(const std::shared_ptr<UITableViewCell>& cell);
  void swiped(UISwipeGestureRecognizer& swipe);
  bool validRow(NSIndexPath ip) const;
  void applyPendingEdits();
  void applyEdits(std::vector<NSIndexPath> deleted, std::vector<NSIndexPath> inserted,
                  UITableViewRowAnimation animation);

  UITableViewStyle style_;
  std::vector<Section> sections_;
  bool loaded_ = false;
  std::shared_ptr<UIView> headerView_, footerView_;
  std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> visible_;
  std::map<long, std::shared_ptr<UIView>> headers_;
  std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> pool_;
  std::map<std::string, CellFactory> factories_;
  std::vector<NSIndexPath> selected_;
  NSIndexPath swiped_{-1, -1};
  std::shared_ptr<UISwipeGestureRecognizer> swipeLeft_;
  bool inLayout_ = false;
  // Edits collected between beginUpdates and endUpdates.
  int updateDepth_ = 0;
  std::vector<NSIndexPath> pendingDeletes_, pendingInserts_;
  UITableViewRowAnimation pendingAnimation_ = UITableViewRowAnimationNone;
};
