/*
 * Lays out a scrolling list of sections and rows, keeping cells just for the rows in view and
 * reusing them through pools keyed by identifier. Heights and counts are read from the data source
 * and delegate into sections_, the geometry that row lookup, scrolling and layout work from, so it
 * must be computed before they run. layoutRows then compares the rows in view with visible_, pools
 * the cells that left and asks for the missing ones. Row edits re-key visible_ and the selection
 * before the geometry is rebuilt, while a reload drops both. Touches and left swipes are turned
 * into row index paths and reported to the delegate or data source.
 */
#include "platform/uikit/table_view.h"

#include <algorithm>
#include <atomic>

#include "platform/foundation/bundle.h"
#include "platform/uikit/checks.h"
#include "platform/uikit/row_edits.h"

namespace {
// Counts constructions and is never lowered, so it tells how many cells were made in all, not how
// many are alive. A cell taken from a pool does not raise it.
std::atomic<long> g_cellsCreated{0};
// Every swipe button has this width, so the box's width, and with it the distance the cell's
// content slides, is the button count times 74.
constexpr double kDeleteButtonWidth = 74;
// Stands for "no row": validRow rejects it and no cell is ever stored under it, so lookups with it
// find nothing.
const NSIndexPath kNoRow{-1, -1};

// The buttons a swipe shows at a row's end.
class SwipeButtons : public UIView {
 public:
  // Starts with no size; swiped() gives it a frame once its buttons are in, and the cell's layout
  // reads that width as its shift.
  SwipeButtons() : UIView("UITableViewCellDeleteConfirmationView", CGRectZero) {}
};
}  // namespace

// --- Cells -------------------------------------------------------------------------------------------------------

UITableViewCell::UITableViewCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UIView("UITableViewCell", CGRectMake(0, 0, 320, 44)), reuseIdentifier_(reuseIdentifier), style_(style) {
  ++g_cellsCreated;
  setBackgroundColor(UIColor::whiteColor());
  contentView_ = std::make_shared<UIView>(bounds());
  textLabel_ = std::make_shared<UILabel>();
  imageView_ = std::make_shared<UIImageView>();
  contentView_->addSubview(imageView_);
  contentView_->addSubview(textLabel_);
  // The default style has no detail label at all, so code that uses detailTextLabel_ must test it
  // for null first.
  if (style != UITableViewCellStyleDefault) {
    detailTextLabel_ = std::make_shared<UILabel>();
    detailTextLabel_->setTextColor(UIColor::grayColor());
    detailTextLabel_->setFont(UIFont::systemFontOfSize(style == UITableViewCellStyleSubtitle ? 12 : 17));
    contentView_->addSubview(detailTextLabel_);
  }
}

UITableViewCell::~UITableViewCell() = default;

long UITableViewCell::createdCount() { return g_cellsCreated.load(); }

// The animation flag is ignored; the new state takes effect at once.
void UITableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  setNeedsLayout();
}
void UITableViewCell::setHighlighted(bool highlighted, bool) { highlighted_ = highlighted; }

// Places the parts from the right edge inwards. In a cell 320 wide with a standard accessory, the
// content view gets 320 - 33 = 287 points; with one 74-point swipe button it keeps that width but
// starts at -74, and the button box takes x 246 to 320.
void UITableViewCell::layoutSubviews() {
  CGRect b = bounds();
  double accessoryWidth = accessoryView                                   ? accessoryView->bounds().size.width + 15
                          : accessoryType != UITableViewCellAccessoryNone ? 33
                                                                          : 0;
  // The content slides left to show the swipe's buttons.
  double shift = deleteControls_ ? deleteControls_->bounds().size.width : 0;
  // The content view is attached here rather than in the constructor, so a new cell has no visible
  // content until its first layout.
  if (contentView_->superview().get() != this) addSubview(contentView_);
  contentView_->setFrame(CGRectMake(-shift, 0, b.size.width - accessoryWidth, b.size.height));
  if (accessoryView) {
    if (accessoryView->superview().get() != this) addSubview(accessoryView);
    CGSize s = accessoryView->bounds().size;
    accessoryView->setFrame(
        CGRectMake(b.size.width - 15 - s.width - shift, (b.size.height - s.height) / 2, s.width, s.height));
  }
  if (deleteControls_) {
    deleteControls_->setFrame(CGRectMake(b.size.width - shift, 0, shift, b.size.height));
    // The box is raised on each layout, since the content or accessory view may have been added
    // after it.
    bringSubviewToFront(deleteControls_);
  }
  CGRect c = contentView_->bounds();
  double x = 15;
  // Text starts at 15 without an image. With one 40 points wide it starts at 15 + 40 + 15 = 70,
  // which in a content view of 287 leaves 287 - 70 - 15 = 202 for the labels.
  if (imageView_->image()) {
    CGSize s = imageView_->image()->size();
    imageView_->setFrame(CGRectMake(15, (c.size.height - s.height) / 2, s.width, s.height));
    x = 15 + s.width + 15;
  } else {
    imageView_->setFrame(CGRectZero);
  }
  // The floor of 0 covers a cell too narrow for its image and margins, which would otherwise give
  // a negative width.
  double w = std::max(0.0, c.size.width - x - 15);
  if (style_ == UITableViewCellStyleSubtitle && detailTextLabel_) {
    textLabel_->setFrame(CGRectMake(x, c.size.height / 2 - 20, w, 21));
    detailTextLabel_->setFrame(CGRectMake(x, c.size.height / 2 + 1, w, 16));
  } else if (detailTextLabel_) {
    CGSize d = detailTextLabel_->sizeThatFits(CGSizeMake(w, c.size.height));
    // The detail text may take at most half the room, so a long value cannot push the title out.
    // With 202 points to share it gets up to 101, and the title the remainder less a gap of 8.
    d.width = std::min(d.width, w / 2);
    detailTextLabel_->setFrame(CGRectMake(c.size.width - 15 - d.width, 0, d.width, c.size.height));
    textLabel_->setFrame(CGRectMake(x, 0, w - d.width - 8, c.size.height));
  } else {
    textLabel_->setFrame(CGRectMake(x, 0, w, c.size.height));
  }
  UIView::layoutSubviews();
}

// Paints straight into the current cairo context, and does nothing when there is none. The grey
// fill comes first so that the chevron is drawn over it.
void UITableViewCell::drawRect(CGRect rect) {
  CGContext* ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  cairo_t* cr = ctx->cairo();
  if ((selected_ || highlighted_) && selectionStyle != UITableViewCellSelectionStyleNone) {
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    cairo_fill(cr);
  }
  // The disclosure indicator: a light grey chevron in the room the layout keeps at the right, 15 points from the
  // edge, as the system draws it; a cell with its own accessory view shows that instead.
  if (accessoryType == UITableViewCellAccessoryDisclosureIndicator && !accessoryView) {
    const CGRect b = bounds();
    // For a cell of 320 by 44 this puts the chevron's box at x = 298, y = 16, inside the 33 points
    // that layoutSubviews keeps free.
    const double w = 7, h = 12, x = b.size.width - 15 - w, y = (b.size.height - h) / 2;
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + w, y + h / 2);
    cairo_line_to(cr, x, y + h);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgb(cr, 0.78, 0.78, 0.80);
    cairo_stroke(cr);
  }
}

std::string UITableViewCell::dumpText() const { return textLabel_->text(); }

std::shared_ptr<UITableViewRowAction> UITableViewRowAction::rowActionWithStyleTitleHandler(long style,
                                                                                           const std::string& title,
                                                                                           Handler handler) {
  auto a = std::make_shared<UITableViewRowAction>();
  a->title = title;
  a->handler = std::move(handler);
  // Style 0 leaves the colour the action was created with; any other style gets light grey.
  // swiped() uses this colour for the button.
  if (style != 0) a->backgroundColor = UIColor::lightGrayColor();
  return a;
}

// --- Table --------------------------------------------------------------------------------------------------------

UITableView::UITableView(CGRect frame, UITableViewStyle style) : UIScrollView("UITableView", frame), style_(style) {
  alwaysBounceVertical = true;
  // These heights are the fallbacks computeGeometry uses when the delegate gives a negative
  // height. The plain style keeps the values the members start with.
  if (style == UITableViewStyleGrouped) {
    sectionHeaderHeight = 35;
    sectionFooterHeight = 10;
    setBackgroundColor(UIColor::colorWithRed(0.94, 0.94, 0.96, 1));
  } else {
    setBackgroundColor(UIColor::whiteColor());
  }
}

UITableView::~UITableView() = default;

// A new header changes every row's position, so a loaded table reloads in full, which also clears
// the selection. Before the first load nothing is asked of the data source; the header is measured
// when that load happens.
void UITableView::setTableHeaderView(const std::shared_ptr<UIView>& view) {
  if (headerView_) headerView_->removeFromSuperview();
  headerView_ = view;
  if (view) addSubview(view);
  if (loaded_) reloadData();
}

void UITableView::setTableFooterView(const std::shared_ptr<UIView>& view) {
  if (footerView_) footerView_->removeFromSuperview();
  footerView_ = view;
  if (view) addSubview(view);
  if (loaded_) reloadData();
}

void UITableView::registerCellForReuseIdentifier(CellFactory factory, const std::string& identifier) {
  factories_[identifier] = std::move(factory);
}

// Takes the most recently pooled cell first and calls prepareForReuse on it; only an empty pool
// leads to the registered factory. Returns null when there is neither, so the caller has to make
// the cell itself.
std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  auto& pool = pool_[identifier];
  if (!pool.empty()) {
    auto cell = pool.back();
    pool.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  auto f = factories_.find(identifier);
  if (f == factories_.end()) return nullptr;
  auto cell = f->second(identifier);
  // The identifier is stamped on whatever the factory made, because recycle picks the pool by the
  // cell's own identifier. With a different one the cell would never be found again under the name
  // it was asked for.
  if (cell) cell->reuseIdentifier_ = identifier;
  return cell;
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifierForIndexPath(
    const std::string& identifier, NSIndexPath) {
  // An identifier without a factory still passes if its pool holds a cell, as happens when the
  // data source makes its cells by hand.
  if (!factories_.count(identifier) && pool_[identifier].empty()) {
    // The phone stops the application here; a missing registration is a screen's bug, reported instead.
    tv::uikitWarning("UITableView: no cell registered for reuse identifier \"" + identifier + "\"");
    return nullptr;
  }
  return dequeueReusableCellWithIdentifier(identifier);
}

// rowTops holds one entry more than there are rows, the last being the bottom of the last row. Two
// rows of 44 from y = 35 give 35, 79, 123, hence 3 - 1 = 2 rows. A section out of range has 0
// rows.
long UITableView::numberOfRowsInSection(long section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return static_cast<long>(sections_[section].rowTops.size()) - 1;
}

bool UITableView::validRow(NSIndexPath ip) const {
  return ip.section >= 0 && ip.section < numberOfSections() && ip.row >= 0 &&
         ip.row < numberOfRowsInSection(ip.section);
}

// Walks the sections from top to bottom with a running y, recording where each header and row
// starts, and ends with the content size. It asks for the height of every row, not just those in
// view, so the delegate's height method should be cheap. No cells are created or moved here.
void UITableView::computeGeometry() {
  auto ds = dataSource.lock();
  auto d = delegate.lock();
  sections_.clear();
  double y = headerView_ ? headerView_->bounds().size.height : 0;
  // Without a data source there are no sections, which is why ds is used unchecked inside the
  // loop. Negative counts are treated as 0.
  long n = ds ? std::max(0L, ds->numberOfSectionsInTableView(*this)) : 0;
  for (long s = 0; s < n; ++s) {
    Section sec;
    sec.title = ds->tableViewTitleForHeaderInSection(*this, s);
    double hh = d ? d->tableViewHeightForHeaderInSection(*this, s) : UITableViewAutomaticDimension;
    // A negative height means automatic. In a plain table a section without a title then gets a
    // header of height 0, and layoutRows skips those, so a delegate that supplies its own header
    // view there must also supply a height.
    if (hh < 0) hh = (!sec.title.empty() || style_ == UITableViewStyleGrouped) ? sectionHeaderHeight : 0;
    double fh = d ? d->tableViewHeightForFooterInSection(*this, s) : UITableViewAutomaticDimension;
    if (fh < 0) fh = style_ == UITableViewStyleGrouped ? sectionFooterHeight : 0;
    sec.headerTop = y;
    sec.headerHeight = hh;
    y += hh;
    sec.rowsTop = y;
    long rows = std::max(0L, ds->tableViewNumberOfRowsInSection(*this, s));
    sec.rowTops.reserve(rows + 1);
    for (long r = 0; r < rows; ++r) {
      sec.rowTops.push_back(y);
      double h = d ? d->tableViewHeightForRowAtIndexPath(*this, {s, r}) : UITableViewAutomaticDimension;
      y += h < 0 ? rowHeight : h;
    }
    // The closing entry is pushed even for an empty section, so rowTops.back() is valid for all
    // sections and any row's height is the difference of two neighbours.
    sec.rowTops.push_back(y);
    sec.footerHeight = fh;
    y += fh;
    sections_.push_back(std::move(sec));
  }
  // The table's header and footer are stretched to the table's width but keep their own height.
  if (footerView_) {
    CGRect f = footerView_->frame();
    footerView_->setFrame(CGRectMake(0, y, bounds().size.width, f.size.height));
    y += f.size.height;
  }
  if (headerView_) {
    CGRect f = headerView_->frame();
    headerView_->setFrame(CGRectMake(0, 0, bounds().size.width, f.size.height));
  }
  setContentSize(CGSizeMake(bounds().size.width, y));
}

// Detaches a cell and clears the state that belonged to its row before pooling it. The caller must
// take the cell out of visible_ itself. A cell with an empty identifier is not pooled, so the
// table lets go of it.
void UITableView::recycle(const std::shared_ptr<UITableViewCell>& cell) {
  cell->removeFromSuperview();
  if (cell->deleteControls_) {
    cell->deleteControls_->removeFromSuperview();
    cell->deleteControls_.reset();
    cell->setNeedsLayout();
  }
  cell->setSelected(false);
  cell->setHighlighted(false);
  if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

void UITableView::ensureData() {
  if (loaded_) return;
  // Set before the geometry is computed, so a data source that calls back into the table from
  // there does not start a second load.
  loaded_ = true;
  computeGeometry();
}

// Drops all cells, headers, swipe buttons and selection, then reads the data source again. The new
// cells are not made here but at the next layout, so visibleCells() is empty until then.
void UITableView::reloadData() {
  UIKIT_MAIN_THREAD();
  loaded_ = true;
  swiped_ = kNoRow;
  for (auto& [ip, cell] : visible_) recycle(cell);
  visible_.clear();
  for (auto& [s, h] : headers_) h->removeFromSuperview();
  headers_.clear();
  selected_.clear();
  computeGeometry();
  // Rows that no longer exist move the offset back inside the content.
  CGPoint o = contentOffset();
  CGPoint hi = maximumContentOffset();
  if (o.y > hi.y && !isDragging()) setContentOffset(CGPointMake(o.x, hi.y));
  setNeedsLayout();
}

// Reloads the whole table, whichever rows are named: the animation is ignored and the selection is
// lost.
void UITableView::reloadRowsAtIndexPaths(const std::vector<NSIndexPath>&, UITableViewRowAnimation) { reloadData(); }
void UITableView::insertRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation animation) {
  UIKIT_MAIN_THREAD();
  // Edits are only collected while a beginUpdates is open. Outside one, each call is applied at
  // once, so the data source's counts must already match after that single call. One animation
  // serves the whole batch, the last one given.
  pendingInserts_.insert(pendingInserts_.end(), paths.begin(), paths.end());
  pendingAnimation_ = animation;
  if (updateDepth_ == 0) applyPendingEdits();
}

void UITableView::deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation animation) {
  UIKIT_MAIN_THREAD();
  pendingDeletes_.insert(pendingDeletes_.end(), paths.begin(), paths.end());
  pendingAnimation_ = animation;
  if (updateDepth_ == 0) applyPendingEdits();
}

void UITableView::applyPendingEdits() {
  // The lists are emptied before the edits are applied, so edits requested by a callback during
  // that work form a new batch instead of joining this one.
  auto deleted = std::move(pendingDeletes_);
  auto inserted = std::move(pendingInserts_);
  pendingDeletes_.clear();
  pendingInserts_.clear();
  applyEdits(std::move(deleted), std::move(inserted), pendingAnimation_);
}

void UITableView::beginUpdates() {
  UIKIT_MAIN_THREAD();
  ++updateDepth_;
}

void UITableView::endUpdates() {
  UIKIT_MAIN_THREAD();
  if (updateDepth_ == 0) {
    tv::uikitWarning("UITableView: endUpdates without beginUpdates");
    return;
  }
  // Only the outermost endUpdates applies the batch. It does so even with no edits collected,
  // which makes the table read its heights again.
  if (--updateDepth_ > 0) return;
  applyPendingEdits();
}

// Carries cells and selection over to their new index paths instead of reloading. The old counts
// come from the stored geometry, so they must be taken before computeGeometry replaces it. Edits
// that do not explain the data source's new counts fall back to a full reload.
void UITableView::applyEdits(std::vector<NSIndexPath> deleted, std::vector<NSIndexPath> inserted,
                             UITableViewRowAnimation animation) {
  if (!loaded_) {
    reloadData();
    return;
  }
  auto ds = dataSource.lock();
  std::vector<long> oldRows;
  for (long s = 0; s < numberOfSections(); ++s) oldRows.push_back(numberOfRowsInSection(s));
  const tv::RowEdits edits(std::move(deleted), std::move(inserted));
  const long sections = ds ? std::max(0L, ds->numberOfSectionsInTableView(*this)) : 0;
  if (!edits.consistent(oldRows, sections,
                        [&](long s) { return std::max(0L, ds->tableViewNumberOfRowsInSection(*this, s)); })) {
    tv::uikitWarning("UITableView: rows inserted or deleted do not match the data source's counts; reloading");
    reloadData();
    return;
  }
  auto moved = [&](NSIndexPath ip) { return edits.moved(ip); };
  std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> kept;
  std::vector<std::shared_ptr<UITableViewCell>> leaving;
  // A negative section from moved() marks a deleted row. Every other cell is stored under its new
  // path, so layoutRows finds it there and just moves it rather than asking for another.
  for (auto& [ip, cell] : visible_) {
    NSIndexPath to = moved(ip);
    if (to.section < 0)
      leaving.push_back(cell);
    else
      kept[to] = cell;
  }
  visible_ = std::move(kept);
  std::vector<NSIndexPath> selected;
  for (const auto& ip : selected_)
    if (NSIndexPath to = moved(ip); to.section >= 0) selected.push_back(to);
  selected_ = std::move(selected);
  swiped_ = kNoRow;
  for (const auto& cell : leaving) {
    if (cell->deleteControls_) {
      cell->deleteControls_->removeFromSuperview();
      cell->deleteControls_.reset();
    }
    if (animation == UITableViewRowAnimationNone) {
      recycle(cell);
      continue;
    }
    // The cell fades out where it was, then goes to its pool with the alpha its row gave it.
    double alpha = cell->alpha();
    // The completion holds the table weakly, so a running fade does not keep it alive. Until then
    // the cell is in neither visible_ nor a pool, so layout leaves it alone and no other row can
    // be given it.
    std::weak_ptr<UITableView> self = std::static_pointer_cast<UITableView>(shared_from_this());
    UIView::animateWithDuration(
        0.3, [cell] { cell->setAlpha(0); },
        [self, cell, alpha](bool) {
          cell->setAlpha(alpha);
          if (auto table = self.lock())
            table->recycle(cell);
          else
            cell->removeFromSuperview();
        });
  }
  computeGeometry();
  CGPoint o = contentOffset();
  CGPoint hi = maximumContentOffset();
  // When the content has become shorter than the view, the offset goes no higher than the resting
  // place under the top inset.
  if (o.y > hi.y && !isDragging()) setContentOffset(CGPointMake(o.x, std::max(hi.y, -contentInset().top)));
  layoutRows();
}
void UITableView::reloadSections(const std::vector<long>&, UITableViewRowAnimation) { reloadData(); }

void UITableView::layoutSubviews() {
  // The geometry has to come first, since it sets the content size the scroll view works with.
  ensureData();
  UIScrollView::layoutSubviews();
  layoutRows();
}

void UITableView::didScroll() {
  // Scrolling before the first load does not trigger one; that is left to the first layout.
  if (loaded_) layoutRows();
}

// Works out which rows and headers cross the visible band y0 to y1, pools the cells outside it,
// then places or requests the rest. It runs on each scroll step, and it depends on sections_
// matching the data source, because the paths it asks for come from there.
void UITableView::layoutRows() {
  // Callbacks and view changes made below can lead back here; the nested call returns at once so
  // that visible_ and headers_ are not altered in the middle of a loop.
  if (inLayout_) return;
  inLayout_ = true;
  auto ds = dataSource.lock();
  auto d = delegate.lock();
  CGRect b = bounds();
  double y0 = b.origin.y, y1 = b.origin.y + b.size.height, w = b.size.width;
  std::vector<NSIndexPath> want;
  std::vector<long> wantHeaders;
  const bool sticky = style_ == UITableViewStylePlain;
  // The top edge headers stick to: below the top inset.
  const double pinY = y0 + contentInset().top;
  auto headerY = [&](const Section& sec) {
    if (!sticky) return sec.headerTop;
    double end = sec.rowTops.back() + sec.footerHeight;
    // A plain header follows the pin line but stays within its section. With its top at 100,
    // height 20 and the section ending at 300: a pin line at 50 leaves it at 100, one at 150 puts
    // it at 150, and one at 290 holds it at 280, so the next section pushes it out.
    return std::max(sec.headerTop, std::min(pinY, end - sec.headerHeight));
  };
  for (long s = 0; s < numberOfSections(); ++s) {
    const Section& sec = sections_[s];
    double end = sec.rowTops.back();
    double hy = headerY(sec);
    if (sec.headerHeight > 0 && hy < y1 && hy + sec.headerHeight > y0) wantHeaders.push_back(s);
    if (end <= y0 || sec.rowsTop >= y1) continue;
    // The first row ending below y0.
    auto it = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end() - 1, y0);
    // With tops 0, 44, 88, 132 and y0 = 50, the search stops at 88 (index 2), so row 1 comes
    // first. If the section starts below y0 the search gives index 0, and the floor turns -1 into
    // row 0.
    long r = std::max(0L, static_cast<long>(it - sec.rowTops.begin()) - 1);
    long rows = numberOfRowsInSection(s);
    for (; r < rows && sec.rowTops[r] < y1; ++r)
      if (sec.rowTops[r + 1] > sec.rowTops[r]) want.push_back({s, r});
  }
  // Cells of rows gone from view go to their pools first, so the rows coming in reuse them.
  for (auto it = visible_.begin(); it != visible_.end();) {
    // The binary search relies on want being sorted, which it is because sections and rows are
    // added in ascending order.
    if (!std::binary_search(want.begin(), want.end(), it->first)) {
      if (swiped_ == it->first) swiped_ = kNoRow;
      recycle(it->second);
      it = visible_.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& ip : want) {
    const Section& sec = sections_[ip.section];
    CGRect f = CGRectMake(0, sec.rowTops[ip.row], w, sec.rowTops[ip.row + 1] - sec.rowTops[ip.row]);
    auto found = visible_.find(ip);
    if (found != visible_.end()) {
      CGRect now = found->second->frame();
      if (now.origin.x != f.origin.x || now.origin.y != f.origin.y || now.size.width != f.size.width ||
          now.size.height != f.size.height)
        found->second->setFrame(f);
      continue;
    }
    // Without a data source the cells already present are still placed, but no new ones can be
    // made. Leaving the loop rather than the function lets inLayout_ be reset at the end.
    if (!ds) break;
    auto cell = ds->tableViewCellForRowAtIndexPath(*this, ip);
    // The row stays blank and is asked for again at the next layout, since nothing is stored for
    // it.
    if (!cell) {
      tv::uikitWarning("UITableView: the data source gave no cell for a row");
      continue;
    }
    cell->setFrame(f);
    // Pooling cleared the cell's selected state, so it is restored from selected_, which also
    // remembers rows out of view.
    bool sel = std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
    cell->setSelected(sel);
    // Cells go in near the bottom of the stack, above the background view if there is one, so that
    // headers stay on top of them.
    insertSubviewAtIndex(cell, backgroundView ? 1 : 0);
    visible_[ip] = cell;
    if (d) d->tableViewWillDisplayCellForRowAtIndexPath(*this, cell, ip);
  }
  for (auto it = headers_.begin(); it != headers_.end();) {
    if (!std::count(wantHeaders.begin(), wantHeaders.end(), it->first)) {
      it->second->removeFromSuperview();
      it = headers_.erase(it);
    } else {
      ++it;
    }
  }
  for (long s : wantHeaders) {
    const Section& sec = sections_[s];
    auto& h = headers_[s];
    if (!h) {
      // The delegate's view comes first, then a label for the title, then an empty view. The empty
      // view fills the entry, so the delegate is not asked again on every scroll step. Headers are
      // not pooled: one that leaves the view is dropped and built anew when it returns.
      h = d ? d->tableViewViewForHeaderInSection(*this, s) : nullptr;
      if (!h && !sec.title.empty()) {
        auto label = std::make_shared<UILabel>();
        label->setText(sec.title);
        label->setFont(UIFont::boldSystemFontOfSize(style_ == UITableViewStyleGrouped ? 13 : 17));
        auto box = std::make_shared<UIView>();
        box->setBackgroundColor(UIColor::colorWithRed(0.97, 0.97, 0.97, 1));
        box->addSubview(label);
        label->setFrame(CGRectMake(15, 0, w - 30, sec.headerHeight));
        h = box;
      }
      if (!h) h = std::make_shared<UIView>();
      addSubview(h);
    }
    h->setFrame(CGRectMake(0, headerY(sec), w, sec.headerHeight));
    // A pinned header stays above the rows passing under it.
    if (sticky) bringSubviewToFront(h);
  }
  if (backgroundView) {
    if (backgroundView->superview().get() != this) insertSubviewAtIndex(backgroundView, 0);
    // The frame follows the bounds, whose origin is the scroll offset, so the background stays
    // still while the rows move over it.
    backgroundView->setFrame(b);
  }
  inLayout_ = false;
}

// Returns null for a row that exists but is out of view, so callers must be ready for that.
std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(NSIndexPath ip) const {
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

// The cells come in index path order, as visible_ is a map sorted by path, not in the order of the
// subviews.
std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
  std::vector<std::shared_ptr<UITableViewCell>> out;
  for (auto& [ip, c] : visible_) out.push_back(c);
  return out;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const {
  std::vector<NSIndexPath> out;
  for (auto& [ip, c] : visible_) out.push_back(ip);
  return out;
}

// Takes a point in content coordinates and gives kNoRow over headers, footers and the space around
// the sections.
NSIndexPath UITableView::indexPathForRowAtPoint(CGPoint p) const {
  for (long s = 0; s < numberOfSections(); ++s) {
    const Section& sec = sections_[s];
    if (p.y < sec.rowsTop || p.y >= sec.rowTops.back()) continue;
    // A point on a boundary belongs to the lower row, and rows of no height are passed over: with
    // tops 0, 44, 44, 88, y = 44 gives index 3, hence row 2.
    auto it = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), p.y);
    return {s, static_cast<long>(it - sec.rowTops.begin()) - 1};
  }
  return kNoRow;
}

CGRect UITableView::rectForRowAtIndexPath(NSIndexPath ip) const {
  if (!validRow(ip)) return CGRectZero;
  const Section& sec = sections_[ip.section];
  return CGRectMake(0, sec.rowTops[ip.row], bounds().size.width, sec.rowTops[ip.row + 1] - sec.rowTops[ip.row]);
}

// This is the header's place in the content, not where a pinned header is currently drawn.
CGRect UITableView::rectForHeaderInSection(long s) const {
  if (s < 0 || s >= numberOfSections()) return CGRectZero;
  return CGRectMake(0, sections_[s].headerTop, bounds().size.width, sections_[s].headerHeight);
}

void UITableView::scrollToRowAtIndexPath(NSIndexPath ip, UITableViewScrollPosition position, bool animated) {
  ensureData();
  if (!validRow(ip)) {
    // The phone throws here; the call is dropped and reported instead.
    tv::uikitWarning("UITableView: scrollToRow for a row that does not exist");
    return;
  }
  CGRect r = rectForRowAtIndexPath(ip);
  double h = bounds().size.height;
  double y = contentOffset().y;
  switch (position) {
    case UITableViewScrollPositionTop:
      y = r.origin.y;
      break;
    case UITableViewScrollPositionMiddle:
      y = CGRectGetMidY(r) - h / 2;
      break;
    case UITableViewScrollPositionBottom:
      y = CGRectGetMaxY(r) - h;
      break;
    // Scrolls only as far as needed, and not at all for a row fully in view. With a height of 400
    // and an offset of 100, a row from 480 to 524 ends 24 points below the view, so the offset
    // becomes 124.
    case UITableViewScrollPositionNone:
      if (r.origin.y < y)
        y = r.origin.y;
      else if (CGRectGetMaxY(r) > y + h)
        y = CGRectGetMaxY(r) - h;
      break;
  }
  CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
  // The clamp keeps rows near either end from scrolling the table past its limits; such a row ends
  // up as close to the requested position as the content allows.
  setContentOffsetAnimated(CGPointMake(contentOffset().x, std::clamp(y, lo.y, hi.y)), animated);
}

// Changes the selection without telling the delegate; only touchesEnded reports it. In single
// selection the old rows are cleared first, and a row is never listed twice.
void UITableView::selectRowAtIndexPath(NSIndexPath ip, bool animated, UITableViewScrollPosition position) {
  ensureData();
  if (!validRow(ip)) return;
  if (!allowsMultipleSelection) {
    for (auto& old : selected_)
      if (auto c = cellForRowAtIndexPath(old)) c->setSelected(false);
    selected_.clear();
  }
  if (std::find(selected_.begin(), selected_.end(), ip) == selected_.end()) selected_.push_back(ip);
  if (auto c = cellForRowAtIndexPath(ip)) c->setSelected(true, animated);
  if (position != UITableViewScrollPositionNone) scrollToRowAtIndexPath(ip, position, animated);
}

void UITableView::deselectRowAtIndexPath(NSIndexPath ip, bool animated) {
  selected_.erase(std::remove(selected_.begin(), selected_.end(), ip), selected_.end());
  if (auto c = cellForRowAtIndexPath(ip)) c->setSelected(false, animated);
}

// With several rows selected this is the first in the list, which is the earliest chosen and not
// necessarily the topmost.
NSIndexPath UITableView::indexPathForSelectedRow() const { return selected_.empty() ? kNoRow : selected_.front(); }
std::vector<NSIndexPath> UITableView::indexPathsForSelectedRows() const { return selected_; }

std::shared_ptr<UIView> UITableView::hitTest(CGPoint point) {
  // The swipe recogniser is made at the first hit test and kept, so it is added just once. Its
  // action finds the table through the recogniser's view, so the closure holds no pointer to the
  // table and creates no ownership cycle.
  if (!swipeLeft_) {
    swipeLeft_ = std::make_shared<UISwipeGestureRecognizer>();
    swipeLeft_->direction = UISwipeGestureRecognizerDirectionLeft;
    swipeLeft_->addAction([](UIGestureRecognizer& g) {
      if (auto table = std::dynamic_pointer_cast<UITableView>(g.view()))
        table->swiped(static_cast<UISwipeGestureRecognizer&>(g));
    });
    addGestureRecognizer(swipeLeft_);
  }
  return UIScrollView::hitTest(point);
}

// Does nothing when no row is swiped, since kNoRow has no cell. The layout it requests slides the
// content back.
void UITableView::hideSwipeButtons() {
  if (auto c = cellForRowAtIndexPath(swiped_)) {
    if (c->deleteControls_) c->deleteControls_->removeFromSuperview();
    c->deleteControls_.reset();
    c->setNeedsLayout();
  }
  swiped_ = kNoRow;
}

void UITableView::swiped(UISwipeGestureRecognizer& g) {
  if (g.state() != UIGestureRecognizerStateEnded) return;
  auto ds = dataSource.lock();
  auto d = delegate.lock();
  NSIndexPath ip = indexPathForRowAtPoint(g.locationInView(std::static_pointer_cast<UIView>(shared_from_this())));
  // Any open buttons are closed before the new row is examined, so one row at most shows them, and
  // a swipe on a row that cannot be edited still closes the others.
  hideSwipeButtons();
  auto cell = cellForRowAtIndexPath(ip);
  if (!cell || !ds || !ds->tableViewCanEditRowAtIndexPath(*this, ip)) return;
  auto actions =
      d ? d->tableViewEditActionsForRowAtIndexPath(*this, ip) : std::vector<std::shared_ptr<UITableViewRowAction>>{};
  UITableViewCellEditingStyle style =
      d ? d->tableViewEditingStyleForRowAtIndexPath(*this, ip) : UITableViewCellEditingStyleDelete;
  // The delegate's own actions take precedence over the standard Delete button, and they are shown
  // whatever the editing style is. Without a delegate the style counts as delete.
  if (actions.empty() && style != UITableViewCellEditingStyleDelete) return;
  auto box = std::make_shared<SwipeButtons>();
  // The table owns the cell, which owns the box, its buttons and their closures; a strong pointer
  // in a closure would keep the table alive through its own views.
  std::weak_ptr<UITableView> weak = std::static_pointer_cast<UITableView>(shared_from_this());
  auto addButton = [&](const std::string& title, const std::shared_ptr<UIColor>& color, std::function<void()> run) {
    auto b = std::make_shared<UIButton>(
        CGRectMake(box->subviews().size() * kDeleteButtonWidth, 0, kDeleteButtonWidth, cell->bounds().size.height));
    b->setTitle(title, UIControlStateNormal);
    b->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    b->setBackgroundColor(color);
    b->addAction([run](UIControl&) { run(); }, UIControlEventTouchUpInside);
    box->addSubview(b);
  };
  if (actions.empty()) {
    addButton(NSLocalizedString("Delete"), UIColor::redColor(), [weak, ip] {
      auto t = weak.lock();
      if (!t) return;
      // The buttons are hidden before the data source is called, because a commit that edits the
      // table resets swiped_, and hideSwipeButtons could then no longer find the cell.
      t->hideSwipeButtons();
      if (auto src = t->dataSource.lock())
        src->tableViewCommitEditingStyleForRowAtIndexPath(*t, UITableViewCellEditingStyleDelete, ip);
    });
  } else {
    // The shown buttons keep their actions, as the delegate hands them over and keeps none itself; hiding the
    // buttons lets them go.
    for (auto& a : actions) {
      addButton(a->title, a->backgroundColor, [weak, act = a, ip] {
        auto t = weak.lock();
        if (!t) return;
        t->hideSwipeButtons();
        if (act->handler) act->handler(act, ip);
      });
    }
  }
  box->setFrame(CGRectMake(0, 0, box->subviews().size() * kDeleteButtonWidth, cell->bounds().size.height));
  cell->deleteControls_ = box;
  cell->addSubview(box);
  cell->setNeedsLayout();
  // Laying out now makes the cell read the box's width and slide its content at once.
  cell->layoutIfNeeded();
  swiped_ = ip;
}

// Turns a finished touch into a selection change and its delegate calls. While swipe buttons are
// open, a touch only closes them and selects nothing.
void UITableView::touchesEnded(const UITouchSet& touches, const UIEvent&) {
  if (touches.empty()) return;
  // Holds the table through the delegate calls below, which may release the screen that owns it.
  auto keep = std::static_pointer_cast<UITableView>(shared_from_this());
  if (swiped_ != kNoRow) {  // a touch elsewhere closes the swipe's buttons
    hideSwipeButtons();
    return;
  }
  if (!allowsSelection) return;
  NSIndexPath ip = indexPathForRowAtPoint(touches.front()->locationInView(keep));
  if (!validRow(ip)) return;
  auto d = delegate.lock();
  bool was = std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
  if (allowsMultipleSelection && was) {
    deselectRowAtIndexPath(ip, false);
    if (d) d->tableViewDidDeselectRowAtIndexPath(*this, ip);
    return;
  }
  // Copied because selectRowAtIndexPath clears selected_ in single selection, and the delegate
  // still has to hear which rows lost theirs. By then the table already shows the new selection;
  // deselections are reported first, then the selected row. Tapping the row already selected
  // reports it again with no deselection.
  auto previous = selected_;
  selectRowAtIndexPath(ip, false, UITableViewScrollPositionNone);
  if (d && !allowsMultipleSelection)
    for (auto& p : previous)
      if (p != ip) d->tableViewDidDeselectRowAtIndexPath(*this, p);
  if (d) d->tableViewDidSelectRowAtIndexPath(*this, ip);
}
