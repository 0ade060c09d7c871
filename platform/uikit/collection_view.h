// UICollectionView with its flow layout: items in rows (or columns when scrolling sideways) wrapped at the
// view's width, section insets and spacings, cells reused by identifier as a table reuses them, and single
// or multiple selection.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/table_view.h"

enum UICollectionViewScrollDirection {
  UICollectionViewScrollDirectionVertical = 0,
  UICollectionViewScrollDirectionHorizontal
};

class UICollectionViewCell : public UIView {
 public:
  explicit UICollectionViewCell(CGRect frame = CGRectZero);
  std::shared_ptr<UIView> contentView() const { return contentView_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected) { selected_ = selected; }
  virtual void prepareForReuse() {}
  void layoutSubviews() override;

 private:
  friend class UICollectionView;
  std::shared_ptr<UIView> contentView_;
  std::string reuseIdentifier_;
  bool selected_ = false;
};

class UICollectionViewFlowLayout {
 public:
  CGSize itemSize = CGSizeMake(50, 50);
  double minimumLineSpacing = 10;
  double minimumInteritemSpacing = 10;
  UIEdgeInsets sectionInset;
  CGSize headerReferenceSize;
  UICollectionViewScrollDirection scrollDirection = UICollectionViewScrollDirectionVertical;
};

class UICollectionView;

class UICollectionViewDataSource {
 public:
  virtual ~UICollectionViewDataSource() = default;
  virtual long numberOfSectionsInCollectionView(UICollectionView& view) {
    (void)view;
    return 1;
  }
  virtual long collectionViewNumberOfItemsInSection(UICollectionView& view, long section) = 0;
  virtual std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& view,
                                                                                     NSIndexPath indexPath) = 0;
};

class UICollectionViewDelegateFlowLayout : public UIScrollViewDelegate {
 public:
  // A negative width: absent (the layout's itemSize).
  virtual CGSize collectionViewLayoutSizeForItemAtIndexPath(UICollectionView& view, NSIndexPath indexPath) {
    (void)view;
    (void)indexPath;
    return CGSizeMake(-1, -1);
  }
  virtual void collectionViewDidSelectItemAtIndexPath(UICollectionView& view, NSIndexPath indexPath) {
    (void)view;
    (void)indexPath;
  }
  virtual void collectionViewDidDeselectItemAtIndexPath(UICollectionView& view, NSIndexPath indexPath) {
    (void)view;
    (void)indexPath;
  }
};

class UICollectionView : public UIScrollView {
 public:
  UICollectionView(CGRect frame, std::shared_ptr<UICollectionViewFlowLayout> layout);

  std::weak_ptr<UICollectionViewDataSource> dataSource;
  std::weak_ptr<UICollectionViewDelegateFlowLayout> delegate;
  std::shared_ptr<UICollectionViewFlowLayout> collectionViewLayout() const { return layout_; }
  bool allowsSelection = true;
  bool allowsMultipleSelection = false;

  using CellFactory = std::function<std::shared_ptr<UICollectionViewCell>()>;
  void registerCellForReuseIdentifier(CellFactory factory, const std::string& identifier);
  // A pooled cell, else a new one from its registration; nil (and a warning) when the identifier is unknown.
  std::shared_ptr<UICollectionViewCell> dequeueReusableCellWithReuseIdentifierForIndexPath(
      const std::string& identifier, NSIndexPath indexPath);

  void reloadData();
  // Items the data source gained or lost: the other items keep their cells (moved to their new places, the
  // selection with them) and only new items in view are asked for. Counts that do not add up (where the
  // phone throws) are logged and the view reloads instead. Within performBatchUpdates, deletes count in the
  // old numbering and inserts in the new.
  void insertItemsAtIndexPaths(const std::vector<NSIndexPath>& paths);
  void deleteItemsAtIndexPaths(const std::vector<NSIndexPath>& paths);
  void reloadItemsAtIndexPaths(const std::vector<NSIndexPath>& paths);
  void performBatchUpdates(const std::function<void()>& updates,
                           const std::function<void(bool finished)>& completion = {});
  long numberOfSections() const { return static_cast<long>(frames_.size()); }
  long numberOfItemsInSection(long section) const;
  std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(NSIndexPath indexPath) const;
  std::vector<NSIndexPath> indexPathsForVisibleItems() const;
  std::vector<NSIndexPath> indexPathsForSelectedItems() const { return selected_; }
  // The item's frame in the content, or CGRectZero.
  CGRect frameForItemAtIndexPath(NSIndexPath indexPath) const;
  NSIndexPath indexPathForItemAtPoint(CGPoint point) const;
  void selectItemAtIndexPath(NSIndexPath indexPath, bool animated);
  void deselectItemAtIndexPath(NSIndexPath indexPath, bool animated);

  void layoutSubviews() override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
  void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override {
    (void)touches;
    (void)event;
  }

 protected:
  std::shared_ptr<UIScrollViewDelegate> scrollDelegate() const override { return delegate.lock(); }
  void didScroll() override;

 private:
  void computeLayout();
  void layoutItems();
  std::shared_ptr<UICollectionViewFlowLayout> layout_;
  std::vector<std::vector<CGRect>> frames_;
  bool loaded_ = false;
  std::map<NSIndexPath, std::shared_ptr<UICollectionViewCell>> visible_;
  std::map<std::string, std::vector<std::shared_ptr<UICollectionViewCell>>> pool_;
  std::map<std::string, CellFactory> factories_;
  std::vector<NSIndexPath> selected_;
  void applyEdits();
  void recycle(const std::shared_ptr<UICollectionViewCell>& cell);
  int batchDepth_ = 0;
  std::vector<NSIndexPath> pendingDeletes_, pendingInserts_;
};
