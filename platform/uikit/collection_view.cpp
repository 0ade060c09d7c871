/*
 * Lays out a scrolling grid of items and keeps cells only for those that overlap the visible
 * bounds. Counts and sizes from the data source and delegate become frames in content coordinates;
 * layout passes and scrolling compare these with the bounds, recycling cells that left and
 * requesting those that came in. visible_, selected_ and frames_ share the same index paths, so an
 * edit has to bring all three up to date together.
 */
#include "platform/uikit/collection_view.h"

#include <algorithm>

#include "platform/uikit/checks.h"
#include "platform/uikit/row_edits.h"

namespace {
// The comparisons are strict, so rectangles that only share an edge do not overlap: an item ending
// at y 100 gets no cell when the view starts at 100.
bool overlaps(const CGRect& a, const CGRect& b) {
  return a.origin.x < CGRectGetMaxX(b) && b.origin.x < CGRectGetMaxX(a) && a.origin.y < CGRectGetMaxY(b) &&
         b.origin.y < CGRectGetMaxY(a);
}
}  // namespace

UICollectionViewCell::UICollectionViewCell(CGRect frame) : UIView("UICollectionViewCell", frame) {
  contentView_ = std::make_shared<UIView>(bounds());
  addSubview(contentView_);
}

void UICollectionViewCell::layoutSubviews() {
  contentView_->setFrame(bounds());
  UIView::layoutSubviews();
}

UICollectionView::UICollectionView(CGRect frame, std::shared_ptr<UICollectionViewFlowLayout> layout)
    : UIScrollView("UICollectionView", frame),
      layout_(layout ? std::move(layout) : std::make_shared<UICollectionViewFlowLayout>()) {
  setBackgroundColor(UIColor::blackColor());
}

void UICollectionView::registerCellForReuseIdentifier(CellFactory factory, const std::string& identifier) {
  factories_[identifier] = std::move(factory);
}

std::shared_ptr<UICollectionViewCell> UICollectionView::dequeueReusableCellWithReuseIdentifierForIndexPath(
    const std::string& identifier, NSIndexPath indexPath) {
  // The cell comes out already placed at its item, as on the phone, so a data source that builds the cell's
  // subviews from its bounds sizes them for the item rather than for an empty rectangle.
  auto placed = [&](std::shared_ptr<UICollectionViewCell> cell) {
    if (cell && indexPath.section >= 0 && indexPath.row >= 0 &&
        indexPath.row < numberOfItemsInSection(indexPath.section))
      cell->setFrame(frames_[size_t(indexPath.section)][size_t(indexPath.row)]);
    return cell;
  };
  auto& pool = pool_[identifier];
  if (!pool.empty()) {
    auto cell = pool.back();
    pool.pop_back();
    cell->prepareForReuse();
    return placed(cell);
  }
  auto f = factories_.find(identifier);
  if (f == factories_.end()) {
    // The phone stops the application here; a missing registration is reported instead.
    tv::uikitWarning("UICollectionView: no cell registered for reuse identifier \"" + identifier + "\"");
    return nullptr;
  }
  auto cell = f->second();
  // Recorded here because recycle() files the cell under this identifier; a cell without one is
  // dropped instead of pooled.
  if (cell) cell->reuseIdentifier_ = identifier;
  return placed(cell);
}

// Counts come from the last layout, not from the data source, and an unknown section gives 0.
long UICollectionView::numberOfItemsInSection(long s) const {
  return s >= 0 && s < numberOfSections() ? static_cast<long>(frames_[s].size()) : 0;
}

// Flows each section's items into lines and stacks the lines along the scrolling axis. With a
// width of 320, side insets of 10, items 100 wide and spacing 10, items start at 10 and 120; a
// third would end at 330, past 310, so it wraps.
void UICollectionView::computeLayout() {
  auto ds = dataSource.lock();
  auto d = delegate.lock();
  frames_.clear();
  const auto& L = *layout_;
  bool vertical = L.scrollDirection == UICollectionViewScrollDirectionVertical;
  CGSize b = bounds().size;
  // Along: the scrolling axis; across: the one items wrap at.
  double across = vertical ? b.width : b.height;
  double pos = 0, extent = 0;
  long sections = ds ? std::max(0L, ds->numberOfSectionsInCollectionView(*this)) : 0;
  for (long s = 0; s < sections; ++s) {
    std::vector<CGRect> items;
    pos += vertical ? L.headerReferenceSize.height : L.headerReferenceSize.width;
    double startAcross = vertical ? L.sectionInset.left : L.sectionInset.top;
    double endAcross = across - (vertical ? L.sectionInset.right : L.sectionInset.bottom);
    pos += vertical ? L.sectionInset.top : L.sectionInset.left;
    double x = startAcross, lineDepth = 0;
    long n = std::max(0L, ds->collectionViewNumberOfItemsInSection(*this, s));
    for (long i = 0; i < n; ++i) {
      CGSize size = d ? d->collectionViewLayoutSizeForItemAtIndexPath(*this, {s, i}) : CGSizeMake(-1, -1);
      if (size.width < 0) size = L.itemSize;
      // w runs along the line and h along the scrolling axis, so one loop serves both directions:
      // scrolling horizontally, a 50 by 80 item has w 80 and h 50.
      double w = vertical ? size.width : size.height, h = vertical ? size.height : size.width;
      // The first item of a line never wraps, so an item wider than the line is still placed
      // instead of opening empty lines.
      if (x > startAcross && x + w > endAcross) {  // wrap to the next line
        pos += lineDepth + L.minimumLineSpacing;
        x = startAcross;
        lineDepth = 0;
      }
      items.push_back(vertical ? CGRectMake(x, pos, w, h) : CGRectMake(pos, x, h, w));
      x += w + L.minimumInteritemSpacing;
      lineDepth = std::max(lineDepth, h);
    }
    pos += lineDepth + (vertical ? L.sectionInset.bottom : L.sectionInset.right);
    extent = pos;
    frames_.push_back(std::move(items));
  }
  setContentSize(vertical ? CGSizeMake(b.width, extent) : CGSizeMake(extent, b.height));
}

// Clears the selected look so a pooled cell does not carry it to another item; selected_ is
// untouched, so the selection survives scrolling.
void UICollectionView::recycle(const std::shared_ptr<UICollectionViewCell>& cell) {
  cell->removeFromSuperview();
  cell->setSelected(false);
  if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

// Drops cells and selection, since index paths may mean other items afterwards. New cells wait for
// the next layout pass.
void UICollectionView::reloadData() {
  UIKIT_MAIN_THREAD();
  loaded_ = true;
  for (auto& [ip, cell] : visible_) recycle(cell);
  visible_.clear();
  selected_.clear();
  computeLayout();
  setNeedsLayout();
}

void UICollectionView::layoutSubviews() {
  if (!loaded_) reloadData();
  UIScrollView::layoutSubviews();
  layoutItems();
}

void UICollectionView::didScroll() {
  if (loaded_) layoutItems();
}

// Brings visible_ in line with the items overlapping the bounds. Cells that left are recycled
// before new ones are requested, so the data source can dequeue them within the same pass.
void UICollectionView::layoutItems() {
  auto ds = dataSource.lock();
  CGRect view = bounds();
  std::vector<NSIndexPath> want;
  for (long s = 0; s < numberOfSections(); ++s)
    for (long i = 0; i < numberOfItemsInSection(s); ++i)
      if (overlaps(frames_[s][i], view)) want.push_back({s, i});
  for (auto it = visible_.begin(); it != visible_.end();) {
    // want was filled by ascending section and row, the order binary_search needs.
    if (std::binary_search(want.begin(), want.end(), it->first)) {
      ++it;
      continue;
    }
    recycle(it->second);
    it = visible_.erase(it);
  }
  for (const auto& ip : want) {
    if (visible_.count(ip)) continue;
    if (!ds) break;
    auto cell = ds->collectionViewCellForItemAtIndexPath(*this, ip);
    // An item given no cell stays out of visible_, so the next pass asks for it again.
    if (!cell) continue;
    cell->setFrame(frames_[ip.section][ip.row]);
    cell->setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end());
    addSubview(cell);
    visible_[ip] = cell;
  }
}

std::shared_ptr<UICollectionViewCell> UICollectionView::cellForItemAtIndexPath(NSIndexPath ip) const {
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<NSIndexPath> UICollectionView::indexPathsForVisibleItems() const {
  std::vector<NSIndexPath> out;
  for (auto& [ip, c] : visible_) out.push_back(ip);
  return out;
}

CGRect UICollectionView::frameForItemAtIndexPath(NSIndexPath ip) const {
  if (ip.row < 0 || ip.row >= numberOfItemsInSection(ip.section)) return CGRectZero;
  return frames_[ip.section][ip.row];
}

NSIndexPath UICollectionView::indexPathForItemAtPoint(CGPoint p) const {
  for (long s = 0; s < numberOfSections(); ++s)
    for (long i = 0; i < numberOfItemsInSection(s); ++i)
      if (CGRectContainsPoint(frames_[s][i], p)) return {s, i};
  return {-1, -1};
}

// Does not inform the delegate; touchesEnded does that. Selecting an item without a cell only
// records it, and layoutItems marks the cell when it appears.
void UICollectionView::selectItemAtIndexPath(NSIndexPath ip, bool) {
  if (ip.row < 0 || ip.row >= numberOfItemsInSection(ip.section)) return;
  if (!allowsMultipleSelection) {
    for (auto& old : selected_)
      if (auto c = cellForItemAtIndexPath(old)) c->setSelected(false);
    selected_.clear();
  }
  if (std::find(selected_.begin(), selected_.end(), ip) == selected_.end()) selected_.push_back(ip);
  if (auto c = cellForItemAtIndexPath(ip)) c->setSelected(true);
}

void UICollectionView::deselectItemAtIndexPath(NSIndexPath ip, bool) {
  selected_.erase(std::remove(selected_.begin(), selected_.end(), ip), selected_.end());
  if (auto c = cellForItemAtIndexPath(ip)) c->setSelected(false);
}

// Settles the selection before informing the delegate, deselections first. In multiple selection a
// tap on a selected item toggles it off; in single selection it reports the selection again.
void UICollectionView::touchesEnded(const UITouchSet& touches, const UIEvent&) {
  if (touches.empty() || !allowsSelection) return;
  // Keeps the view alive for the whole call, even if a delegate callback drops the last outside
  // reference.
  auto keep = std::static_pointer_cast<UICollectionView>(shared_from_this());
  NSIndexPath ip = indexPathForItemAtPoint(touches.front()->locationInView(keep));
  if (ip.row < 0) return;
  auto d = delegate.lock();
  bool was = std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
  if (allowsMultipleSelection && was) {
    deselectItemAtIndexPath(ip, false);
    if (d) d->collectionViewDidDeselectItemAtIndexPath(*this, ip);
    return;
  }
  auto previous = selected_;
  selectItemAtIndexPath(ip, false);
  if (d && !allowsMultipleSelection)
    for (auto& p : previous)
      if (p != ip) d->collectionViewDidDeselectItemAtIndexPath(*this, p);
  if (d) d->collectionViewDidSelectItemAtIndexPath(*this, ip);
}

// Outside a batch the edits are applied at once, so the data source must already report the new
// counts.
void UICollectionView::insertItemsAtIndexPaths(const std::vector<NSIndexPath>& paths) {
  UIKIT_MAIN_THREAD();
  pendingInserts_.insert(pendingInserts_.end(), paths.begin(), paths.end());
  if (batchDepth_ == 0) applyEdits();
}

void UICollectionView::deleteItemsAtIndexPaths(const std::vector<NSIndexPath>& paths) {
  UIKIT_MAIN_THREAD();
  pendingDeletes_.insert(pendingDeletes_.end(), paths.begin(), paths.end());
  if (batchDepth_ == 0) applyEdits();
}

void UICollectionView::reloadItemsAtIndexPaths(const std::vector<NSIndexPath>& paths) {
  UIKIT_MAIN_THREAD();
  // Those items are asked for again; the others keep their cells.
  for (const auto& ip : paths) {
    auto it = visible_.find(ip);
    if (it == visible_.end()) continue;
    // Leaving visible_ is what makes layoutItems request the item anew; items without a cell need
    // nothing here.
    recycle(it->second);
    visible_.erase(it);
  }
  if (loaded_) layoutItems();
}

void UICollectionView::performBatchUpdates(const std::function<void()>& updates,
                                           const std::function<void(bool finished)>& completion) {
  UIKIT_MAIN_THREAD();
  ++batchDepth_;
  if (updates) updates();
  // Nested batches only lower the depth; the outermost one applies the edits gathered by all of
  // them.
  if (--batchDepth_ == 0) applyEdits();
  if (completion) {
    // As the phone, after the update's animation.
    std::weak_ptr<UIView> weak = shared_from_this();
    // The view is held weakly: if it is gone by then, completion is not called.
    tv::RunLoop::main().postAfter(300000, [weak, completion] {
      if (weak.lock()) completion(true);
    });
  }
}

// Moves cells and selection to their new index paths, so surviving items keep their cells. The
// order matters: old counts are read before computeLayout replaces frames_, and visible_ is
// renumbered before frames are looked up through it.
void UICollectionView::applyEdits() {
  tv::RowEdits edits(std::move(pendingDeletes_), std::move(pendingInserts_));
  pendingDeletes_.clear();
  pendingInserts_.clear();
  if (!loaded_) return reloadData();
  auto ds = dataSource.lock();
  std::vector<long> oldCounts;
  for (long s = 0; s < numberOfSections(); ++s) oldCounts.push_back(numberOfItemsInSection(s));
  const long sections = ds ? std::max(0L, ds->numberOfSectionsInCollectionView(*this)) : 0;
  if (!edits.consistent(oldCounts, sections,
                        [&](long s) { return std::max(0L, ds->collectionViewNumberOfItemsInSection(*this, s)); })) {
    tv::uikitWarning("UICollectionView: items inserted or deleted do not match the data source's counts; reloading");
    reloadData();
    layoutIfNeeded();
    return;
  }
  std::map<NSIndexPath, std::shared_ptr<UICollectionViewCell>> kept;
  for (auto& [ip, cell] : visible_) {
    NSIndexPath to = edits.moved(ip);
    if (to.section < 0)
      recycle(cell);
    else
      kept[to] = cell;
  }
  visible_ = std::move(kept);
  std::vector<NSIndexPath> selected;
  for (const auto& ip : selected_)
    if (NSIndexPath to = edits.moved(ip); to.section >= 0) selected.push_back(to);
  selected_ = std::move(selected);
  computeLayout();
  for (auto& [ip, cell] : visible_) cell->setFrame(frames_[ip.section][ip.row]);
  // Deletions can shorten the content: at offset 500 with a new maximum of 300, the view moves
  // back to 300.
  CGPoint o = contentOffset(), hi = maximumContentOffset();
  if (o.y > hi.y || o.x > hi.x) setContentOffset(CGPointMake(std::min(o.x, hi.x), std::min(o.y, hi.y)));
  // Needed even without an offset change, to request cells for inserted items and recycle those
  // pushed out of view.
  layoutItems();
}
