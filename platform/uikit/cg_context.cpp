/*
 * Draws paths, gradients, colours and images in the style of Core Graphics and UIKit on top of
 * cairo. A CGPath is a list of elements that is replayed into a cairo context whenever it is
 * painted, clipped, measured or transformed. In a CGContext, cairo holds the matrix, clip, line
 * style and path under construction, while a parallel stack holds fill, stroke and alpha, which
 * become the cairo source just before painting. A stack of contexts per thread decides where
 * UIBezierPath draws. Image contexts on that stack own a bitmap, which is freed at the end or
 * handed over to a picture.
 */
#include "platform/uikit/cg_context.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

// Maps all four corners and takes their extremes, since a rotation changes which corner is
// outermost. A 10x20 rectangle at the origin turned by 90 degrees (a=0, b=1, c=-1, d=0) becomes
// x=-20, y=0, 20 wide and 10 high.
CGRect CGRectApplyAffineTransform(const CGRect& r, const CGAffineTransform& t) {
  CGPoint p[4] = {CGPointApplyAffineTransform(r.origin, t),
                  CGPointApplyAffineTransform({CGRectGetMaxX(r), r.origin.y}, t),
                  CGPointApplyAffineTransform({r.origin.x, CGRectGetMaxY(r)}, t),
                  CGPointApplyAffineTransform({CGRectGetMaxX(r), CGRectGetMaxY(r)}, t)};
  double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const auto& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// --- CGPath -------------------------------------------------------------------------------------------------

void CGPath::moveTo(double x, double y) {
  elements_.push_back({Op::Move, {x, y}});
  // start_ remembers where the subpath began, so that close() can put the current point back
  // there.
  current_ = start_ = {x, y};
}
void CGPath::lineTo(double x, double y) {
  // A line with nothing before it has no starting point, so it only places the pen.
  if (elements_.empty()) return moveTo(x, y);
  elements_.push_back({Op::Line, {x, y}});
  current_ = {x, y};
}
void CGPath::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  // With no starting point, the curve begins at its own first control point, as cairo_curve_to
  // does.
  if (elements_.empty()) moveTo(c1x, c1y);
  elements_.push_back({Op::Curve, {c1x, c1y, c2x, c2y, x, y}});
  current_ = {x, y};
}
void CGPath::quadTo(double cx, double cy, double x, double y) {
  // Raises the quadratic to an equal cubic: each control point lies two thirds of the way from an
  // end to the quadratic one. From (0,0) by (30,30) to (60,0) this gives (20,20) and (40,20).
  CGPoint p = current_;
  curveTo(p.x + 2.0 / 3 * (cx - p.x), p.y + 2.0 / 3 * (cy - p.y), x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), x, y);
}
void CGPath::arc(double cx, double cy, double r, double a0, double a1, bool counterClockwise) {
  // Angles are in radians. The arc is stored whole and becomes curves when cairo replays it; the
  // last 0 just fills the sixth slot, which arcs don't use.
  Element e{Op::Arc, {cx, cy, r, a0, a1, 0}, counterClockwise};
  elements_.push_back(e);
  current_ = {cx + r * std::cos(a1), cy + r * std::sin(a1)};
}
void CGPath::rect(const CGRect& r) {
  moveTo(r.origin.x, r.origin.y);
  lineTo(CGRectGetMaxX(r), r.origin.y);
  lineTo(CGRectGetMaxX(r), CGRectGetMaxY(r));
  lineTo(r.origin.x, CGRectGetMaxY(r));
  close();
}
void CGPath::roundedRect(const CGRect& r, double radius) {
  // Limits the radius to half the shorter side, so that opposite corners can't overlap: 30 on a
  // 100x40 rectangle becomes 20 and gives a pill. Zero or a negative radius falls back to the
  // plain rectangle.
  double rad = std::clamp(radius, 0.0, std::min(r.size.width, r.size.height) / 2);
  if (rad <= 0) return rect(r);
  double x0 = r.origin.x, y0 = r.origin.y, x1 = CGRectGetMaxX(r), y1 = CGRectGetMaxY(r);
  // Starts after the top left corner and goes round by the right side. Each arc starts where the
  // line before it ended, so the first one turns from -90 degrees (top, with y pointing down) to 0
  // (right).
  moveTo(x0 + rad, y0);
  lineTo(x1 - rad, y0);
  arc(x1 - rad, y0 + rad, rad, -M_PI / 2, 0, false);
  lineTo(x1, y1 - rad);
  arc(x1 - rad, y1 - rad, rad, 0, M_PI / 2, false);
  lineTo(x0 + rad, y1);
  arc(x0 + rad, y1 - rad, rad, M_PI / 2, M_PI, false);
  lineTo(x0, y0 + rad);
  arc(x0 + rad, y0 + rad, rad, M_PI, 3 * M_PI / 2, false);
  close();
}
void CGPath::ellipse(const CGRect& r) {
  // Four cubic quarters, as Core Graphics builds an oval.
  const double k = 0.5522847498;
  double cx = CGRectGetMidX(r), cy = CGRectGetMidY(r), rx = r.size.width / 2, ry = r.size.height / 2;
  // Each quarter starts at the end point of the one before, and the last returns to this point, so
  // closing adds no visible edge.
  moveTo(cx + rx, cy);
  curveTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  curveTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  curveTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  curveTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  close();
}
void CGPath::close() {
  if (elements_.empty()) return;
  elements_.push_back({Op::Close, {}});
  // Whatever is added after a close continues from the start of the closed subpath.
  current_ = start_;
}
void CGPath::append(const CGPath& other) {
  elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
  // An empty path adds nothing, so it must not move the current point either.
  if (!other.elements_.empty()) current_ = other.current_;
}
void CGPath::transform(const CGAffineTransform& t) {
  // Arcs become curves first so that any transform (a squeeze included) applies exactly.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  // Cairo needs a context to build a path, even when nothing is drawn; a single pixel is enough.
  cairo_t* cr = cairo_create(s);
  replay(cr);
  cairo_path_t* p = cairo_copy_path(cr);
  std::vector<Element> out;
  // Cairo stores each element as a header followed by its points, and the header's length counts
  // both. Hence the step by length, and pt(1) for the first point: a curve takes four entries,
  // with points at 1 to 3.
  for (int i = 0; i < p->num_data; i += p->data[i].header.length) {
    const cairo_path_data_t* d = &p->data[i];
    auto pt = [&](int k) { return CGPointApplyAffineTransform({d[k].point.x, d[k].point.y}, t); };
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO: {
        auto a = pt(1);
        out.push_back({Op::Move, {a.x, a.y}});
        break;
      }
      case CAIRO_PATH_LINE_TO: {
        auto a = pt(1);
        out.push_back({Op::Line, {a.x, a.y}});
        break;
      }
      case CAIRO_PATH_CURVE_TO: {
        auto a = pt(1), b = pt(2), c = pt(3);
        out.push_back({Op::Curve, {a.x, a.y, b.x, b.y, c.x, c.y}});
        break;
      }
      case CAIRO_PATH_CLOSE_PATH:
        out.push_back({Op::Close, {}});
        break;
    }
  }
  cairo_path_destroy(p);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  elements_ = std::move(out);
  // Both remembered points have to move with the elements, or a following quadTo or close would go
  // on from the old coordinates.
  current_ = CGPointApplyAffineTransform(current_, t);
  start_ = CGPointApplyAffineTransform(start_, t);
}
// Adds to the path already in `cr` and doesn't clear it, so callers that want this shape alone
// call cairo_new_path first. The points pass through the matrix `cr` has at that moment.
void CGPath::replay(cairo_t* cr) const {
  for (const auto& e : elements_) {
    switch (e.op) {
      case Op::Move:
        cairo_move_to(cr, e.v[0], e.v[1]);
        break;
      case Op::Line:
        cairo_line_to(cr, e.v[0], e.v[1]);
        break;
      case Op::Curve:
        cairo_curve_to(cr, e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.v[5]);
        break;
      case Op::Arc:
        // The flag decides which way round the arc goes: from 0 to 90 degrees, cairo_arc sweeps a
        // quarter and cairo_arc_negative the other three quarters.
        if (e.negative)
          cairo_arc_negative(cr, e.v[0], e.v[1], e.v[2], e.v[3], e.v[4]);
        else
          cairo_arc(cr, e.v[0], e.v[1], e.v[2], e.v[3], e.v[4]);
        break;
      case Op::Close:
        cairo_close_path(cr);
        break;
    }
  }
}
CGRect CGPath::boundingBox() const {
  if (elements_.empty()) return CGRectZero;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  replay(cr);
  double x0, y0, x1, y1;
  // Measures the outline alone; a stroke's width is not counted.
  cairo_path_extents(cr, &x0, &y0, &x1, &y1);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
CGMutablePathRef CGPathCreateMutable() { return std::make_shared<CGPath>(); }

// --- UIBezierPath ---------------------------------------------------------------------------------------------

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPath() { return std::make_shared<UIBezierPath>(); }
std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRect(CGRect rect) {
  auto p = bezierPath();
  p->path_->rect(rect);
  return p;
}
std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithOvalInRect(CGRect rect) {
  auto p = bezierPath();
  p->path_->ellipse(rect);
  return p;
}
std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRoundedRect(CGRect rect, double cornerRadius) {
  auto p = bezierPath();
  p->path_->roundedRect(rect, cornerRadius);
  return p;
}
std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithArcCenter(CGPoint center, double radius, double startAngle,
                                                                    double endAngle, bool clockwise) {
  auto p = bezierPath();
  p->addArcWithCenter(center, radius, startAngle, endAngle, clockwise);
  return p;
}
std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithCGPath(const CGPathRef& path) {
  auto p = bezierPath();
  // Copies the elements, so later changes to the given path don't show here. A null path gives an
  // empty one.
  if (path) p->path_->append(*path);
  return p;
}
void UIBezierPath::setLineDash(const double* pattern, long count, double phase) {
  // The pattern is copied, so the caller's array need not outlive the call. A count of zero or
  // less empties it, which means a solid line.
  dash.assign(pattern, pattern + std::max(0L, count));
  dashPhase = phase;
}

namespace {
// Sets every line property, so the path's own style replaces whatever the context had. An empty
// dash list switches dashing off.
void applyLine(cairo_t* cr, double width, CGLineCap cap, CGLineJoin join, const std::vector<double>& dash,
               double phase) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                         : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                   : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                          : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                     : CAIRO_LINE_JOIN_MITER);
  cairo_set_dash(cr, dash.data(), static_cast<int>(dash.size()), phase);
}
}  // namespace

void UIBezierPath::paint(bool stroke) {
  CGContext* c = UIGraphicsGetCurrentContext();
  if (!c) return;
  cairo_t* cr = c->cairo();
  // The save keeps the path's line style and colour from leaking into the context. Cairo doesn't
  // include the current path in its saved state, so a path being built there is lost.
  cairo_save(cr);
  cairo_new_path(cr);
  path_->replay(cr);
  if (stroke) {
    applyLine(cr, lineWidth, lineCapStyle, lineJoinStyle, dash, dashPhase);
    c->useStroke();
    cairo_stroke(cr);
  } else {
    c->useFill();
    cairo_fill(cr);
  }
  cairo_restore(cr);
}
void UIBezierPath::addClip() {
  CGContext* c = UIGraphicsGetCurrentContext();
  if (!c) return;
  // The clip is deliberately left in place: it narrows the present one and lasts until the caller
  // restores a state saved earlier.
  cairo_new_path(c->cairo());
  path_->replay(c->cairo());
  cairo_clip(c->cairo());
}

// --- Gradients --------------------------------------------------------------------------------------------------

CGGradientRef CGGradientCreateWithColors(const std::vector<std::shared_ptr<UIColor>>& colors,
                                         const std::vector<double>& locations) {
  auto g = std::make_shared<CGGradient>();
  g->colors = colors;
  // Locations are kept only if there is one for each colour; otherwise they stay empty and the
  // stops are spread evenly.
  if (locations.size() == colors.size()) g->locations = locations;
  return g;
}
// Reads four numbers per colour (red, green, blue, alpha), so `components` must hold 4 * count
// values; colour 2 starts at index 8. Null locations mean even spacing.
CGGradientRef CGGradientCreateWithColorComponents(const double* components, const double* locations, size_t count) {
  std::vector<std::shared_ptr<UIColor>> colors;
  std::vector<double> locs;
  for (size_t i = 0; i < count; ++i) {
    colors.push_back(
        UIColor::colorWithRed(components[4 * i], components[4 * i + 1], components[4 * i + 2], components[4 * i + 3]));
    if (locations) locs.push_back(locations[i]);
  }
  return CGGradientCreateWithColors(colors, locs);
}

namespace tv {
namespace {
void addStops(cairo_pattern_t* p, const std::vector<std::shared_ptr<UIColor>>& colors,
              const std::vector<double>& locations) {
  size_t n = colors.size();
  for (size_t i = 0; i < n; ++i) {
    const auto& c = colors[i];
    if (!c) continue;
    // Without matching locations, three colours land at 0, 0.5 and 1. A lone colour goes to 0,
    // which also avoids dividing by zero. A null colour is left out but still counted, so the
    // others keep their places.
    double at = locations.size() == n ? locations[i] : (n > 1 ? double(i) / double(n - 1) : 0);
    cairo_pattern_add_color_stop_rgba(p, at, c->red, c->green, c->blue, c->alpha);
  }
}
}  // namespace

// The caller owns the returned pattern and has to destroy it, as paintGradient does.
cairo_pattern_t* gradientPattern(const std::vector<std::shared_ptr<UIColor>>& colors,
                                 const std::vector<double>& locations, double x0, double y0, double x1, double y1) {
  cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
  addStops(p, colors, locations);
  return p;
}

void setSourceColor(cairo_t* cr, const std::shared_ptr<UIColor>& color, double alpha) {
  // No colour paints nothing: the source is set to transparent, so that the previous one isn't
  // used by mistake.
  if (!color) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    return;
  }
  if (color->patternImage && color->patternImage->surface()) {
    const auto& img = color->patternImage;
    cairo_pattern_t* p = cairo_pattern_create_for_surface(img->surface());
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    // A pattern matrix maps drawing coordinates to picture pixels, so it scales up by the
    // picture's scale: a tile 40 pixels wide at scale 2 covers 20 points.
    cairo_matrix_init_scale(&m, img->scale(), img->scale());
    cairo_pattern_set_matrix(p, &m);
    cairo_set_source(cr, p);
    // The context holds its own reference to the pattern, so this one can go.
    cairo_pattern_destroy(p);
    return;
  }
  // The two alphas multiply: a half transparent colour in a context at 0.5 paints at 0.25.
  cairo_set_source_rgba(cr, color->red, color->green, color->blue, color->alpha * alpha);
}
}  // namespace tv

// --- CGContext --------------------------------------------------------------------------------------------------

CGContext::CGContext(cairo_t* cr) : cr_(cairo_reference(cr)) {}
// Gives back the reference the constructor took; whoever created the cairo context still has to
// release theirs.
CGContext::~CGContext() { cairo_destroy(cr_); }
void CGContext::save() {
  cairo_save(cr_);
  // The new entry starts as a copy, so colours and alpha carry over. This stack and cairo's must
  // grow and shrink together.
  stack_.push_back(stack_.back());
}
// The bottom entry is never popped, so stack_.back() stays valid for the painting methods.
void CGContext::restore() {
  if (stack_.size() <= 1) return;  // unbalanced restores are ignored, as Core Graphics does
  cairo_restore(cr_);
  stack_.pop_back();
}
// Runs at each fill or stroke, so a colour or alpha changed since the last one takes effect
// without touching cairo when it is set.
void CGContext::useColor(const std::shared_ptr<UIColor>& c) { tv::setSourceColor(cr_, c, stack_.back().alpha); }
void CGContext::useFill() { useColor(stack_.back().fill); }
void CGContext::useStroke() { useColor(stack_.back().stroke); }

// The CGContext functions from here on do nothing on a null context, which is what
// UIGraphicsGetCurrentContext returns when none is open.
void CGContextSaveGState(CGContextRef c) {
  if (c) c->save();
}
void CGContextRestoreGState(CGContextRef c) {
  if (c) c->restore();
}
void CGContextSetFillColorWithColor(CGContextRef c, const CGColorRef& color) {
  if (c) c->paint().fill = color;
}
void CGContextSetStrokeColorWithColor(CGContextRef c, const CGColorRef& color) {
  if (c) c->paint().stroke = color;
}
void CGContextSetRGBFillColor(CGContextRef c, double r, double g, double b, double a) {
  CGContextSetFillColorWithColor(c, UIColor::colorWithRed(r, g, b, a));
}
void CGContextSetRGBStrokeColor(CGContextRef c, double r, double g, double b, double a) {
  CGContextSetStrokeColorWithColor(c, UIColor::colorWithRed(r, g, b, a));
}
void CGContextSetAlpha(CGContextRef c, double alpha) {
  if (c) c->paint().alpha = std::clamp(alpha, 0.0, 1.0);
}
void CGContextSetLineWidth(CGContextRef c, double width) {
  if (c) cairo_set_line_width(c->cairo(), width);
}
void CGContextSetLineCap(CGContextRef c, CGLineCap cap) {
  if (c)
    cairo_set_line_cap(c->cairo(), cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                                   : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                             : CAIRO_LINE_CAP_BUTT);
}
void CGContextSetLineJoin(CGContextRef c, CGLineJoin join) {
  if (c)
    cairo_set_line_join(c->cairo(), join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                                    : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                               : CAIRO_LINE_JOIN_MITER);
}
void CGContextSetLineDash(CGContextRef c, double phase, const double* lengths, size_t count) {
  // Null lengths are passed on as a count of 0, which turns dashing off.
  if (c) cairo_set_dash(c->cairo(), lengths, lengths ? static_cast<int>(count) : 0, phase);
}
void CGContextBeginPath(CGContextRef c) {
  if (c) cairo_new_path(c->cairo());
}
void CGContextMoveToPoint(CGContextRef c, double x, double y) {
  if (c) cairo_move_to(c->cairo(), x, y);
}
void CGContextAddLineToPoint(CGContextRef c, double x, double y) {
  if (c) cairo_line_to(c->cairo(), x, y);
}
void CGContextAddCurveToPoint(CGContextRef c, double c1x, double c1y, double c2x, double c2y, double x, double y) {
  if (c) cairo_curve_to(c->cairo(), c1x, c1y, c2x, c2y, x, y);
}
void CGContextAddQuadCurveToPoint(CGContextRef c, double cx, double cy, double x, double y) {
  if (!c) return;
  // With no current point, the end point stands in for the start.
  double px = x, py = y;
  if (cairo_has_current_point(c->cairo())) cairo_get_current_point(c->cairo(), &px, &py);
  cairo_curve_to(c->cairo(), px + 2.0 / 3 * (cx - px), py + 2.0 / 3 * (cy - py), x + 2.0 / 3 * (cx - x),
                 y + 2.0 / 3 * (cy - y), x, y);
}
void CGContextAddArc(CGContextRef c, double x, double y, double radius, double startAngle, double endAngle,
                     int clockwise) {
  if (!c) return;
  // Nonzero means towards smaller angles, as Core Graphics defines it with y pointing up; where y
  // points down, the sweep looks counterclockwise.
  if (clockwise)
    cairo_arc_negative(c->cairo(), x, y, radius, startAngle, endAngle);
  else
    cairo_arc(c->cairo(), x, y, radius, startAngle, endAngle);
}
void CGContextAddRect(CGContextRef c, CGRect r) {
  if (c) cairo_rectangle(c->cairo(), r.origin.x, r.origin.y, r.size.width, r.size.height);
}
void CGContextAddEllipseInRect(CGContextRef c, CGRect r) {
  if (!c) return;
  // Goes through CGPath, so ovals here and in UIBezierPath have the same curves. The oval joins
  // the current path and doesn't replace it.
  CGPath p;
  p.ellipse(r);
  p.replay(c->cairo());
}
void CGContextAddPath(CGContextRef c, const CGPathRef& path) {
  if (c && path) path->replay(c->cairo());
}
void CGContextClosePath(CGContextRef c) {
  if (c) cairo_close_path(c->cairo());
}
void CGContextFillPath(CGContextRef c) {
  if (!c) return;
  cairo_set_fill_rule(c->cairo(), CAIRO_FILL_RULE_WINDING);
  c->useFill();
  cairo_fill(c->cairo());
}
// Even-odd leaves a hole where two outlines overlap: of two nested rectangles drawn in the same
// direction, the inner one stays empty, while the winding rule fills it.
void CGContextEOFillPath(CGContextRef c) {
  if (!c) return;
  cairo_set_fill_rule(c->cairo(), CAIRO_FILL_RULE_EVEN_ODD);
  c->useFill();
  cairo_fill(c->cairo());
  // Put back because UIBezierPath::paint fills with whatever rule the context has.
  cairo_set_fill_rule(c->cairo(), CAIRO_FILL_RULE_WINDING);
}
void CGContextStrokePath(CGContextRef c) {
  if (!c) return;
  c->useStroke();
  cairo_stroke(c->cairo());
}
void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode) {
  if (!c) return;
  cairo_t* cr = c->cairo();
  bool eo = mode == kCGPathEOFill || mode == kCGPathEOFillStroke;
  cairo_set_fill_rule(cr, eo ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  // Fills before stroking, so the inner half of the line lies on top of the fill. Both steps use
  // the preserving calls, since a plain fill would consume the path before the stroke; the path is
  // dropped at the end.
  if (mode != kCGPathStroke) {
    c->useFill();
    cairo_fill_preserve(cr);
  }
  if (mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke) {
    c->useStroke();
    cairo_stroke_preserve(cr);
  }
  cairo_new_path(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}
namespace {
// Replaces the current path with one rectangle or oval and fills or strokes it.
void paintShape(CGContextRef c, CGRect r, bool oval, bool fill) {
  if (!c) return;
  cairo_new_path(c->cairo());
  if (oval)
    CGContextAddEllipseInRect(c, r);
  else
    CGContextAddRect(c, r);
  if (fill)
    CGContextFillPath(c);
  else
    CGContextStrokePath(c);
}
}  // namespace

void CGContextFillRect(CGContextRef c, CGRect r) { paintShape(c, r, false, true); }
void CGContextStrokeRect(CGContextRef c, CGRect r) { paintShape(c, r, false, false); }
void CGContextClearRect(CGContextRef c, CGRect r) {
  if (!c) return;
  cairo_t* cr = c->cairo();
  cairo_save(cr);
  // CLEAR erases pixels whatever the source colour is. The surrounding save and restore bring the
  // normal operator back.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_new_path(cr);
  cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
  cairo_fill(cr);
  cairo_restore(cr);
}
void CGContextFillEllipseInRect(CGContextRef c, CGRect r) { paintShape(c, r, true, true); }
void CGContextStrokeEllipseInRect(CGContextRef c, CGRect r) { paintShape(c, r, true, false); }
void CGContextClip(CGContextRef c) {
  // Narrows the existing clip and uses up the path. A clip can't be widened again except by
  // restoring a state saved before it.
  if (c) cairo_clip(c->cairo());
}
void CGContextClipToRect(CGContextRef c, CGRect r) {
  if (!c) return;
  cairo_new_path(c->cairo());
  CGContextAddRect(c, r);
  cairo_clip(c->cairo());
}
void CGContextTranslateCTM(CGContextRef c, double tx, double ty) {
  if (c) cairo_translate(c->cairo(), tx, ty);
}
void CGContextScaleCTM(CGContextRef c, double sx, double sy) {
  if (c) cairo_scale(c->cairo(), sx, sy);
}
void CGContextRotateCTM(CGContextRef c, double angle) {
  if (c) cairo_rotate(c->cairo(), angle);
}
void CGContextConcatCTM(CGContextRef c, const CGAffineTransform& t) {
  if (!c) return;
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  // The new transform applies to points before the existing matrix: after a translation by 100,
  // adding a scale of 2 takes x = 10 to 120.
  cairo_transform(c->cairo(), &m);
}

namespace {
// Takes over the pattern and destroys it when done.
void paintGradient(CGContextRef c, cairo_pattern_t* p, int options) {
  // Without the extend options Core Graphics paints nothing outside the stops.
  bool extend = (options & kCGGradientDrawsBeforeStartLocation) || (options & kCGGradientDrawsAfterEndLocation);
  cairo_pattern_set_extend(p, extend ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
  cairo_save(c->cairo());
  cairo_set_source(c->cairo(), p);
  // Paints everything inside the clip, not a shape, so callers limit a gradient by clipping first.
  // The context's alpha has to be passed here because the stops carry only their own.
  cairo_paint_with_alpha(c->cairo(), c->paint().alpha);
  cairo_restore(c->cairo());
  cairo_pattern_destroy(p);
}
}  // namespace

void CGContextDrawLinearGradient(CGContextRef c, const CGGradientRef& g, CGPoint start, CGPoint end, int options) {
  if (!c || !g) return;
  paintGradient(c, tv::gradientPattern(g->colors, g->locations, start.x, start.y, end.x, end.y), options);
}

void CGContextDrawRadialGradient(CGContextRef c, const CGGradientRef& g, CGPoint startCenter, double startRadius,
                                 CGPoint endCenter, double endRadius, int options) {
  if (!c || !g) return;
  cairo_pattern_t* p =
      cairo_pattern_create_radial(startCenter.x, startCenter.y, startRadius, endCenter.x, endCenter.y, endRadius);
  size_t n = g->colors.size();
  for (size_t i = 0; i < n; ++i) {
    const auto& col = g->colors[i];
    // Same placing of stops as for linear gradients: given locations if they match the colours,
    // even spacing otherwise.
    double at = g->locations.size() == n ? g->locations[i] : (n > 1 ? double(i) / double(n - 1) : 0);
    if (col) cairo_pattern_add_color_stop_rgba(p, at, col->red, col->green, col->blue, col->alpha);
  }
  paintGradient(c, p, options);
}

void CGContextDrawImage(CGContextRef c, CGRect rect, const std::shared_ptr<UIImage>& image) {
  // The picture draws straight to cairo, which doesn't know the context's alpha, so it is handed
  // over.
  if (c && image) image->draw(c->cairo(), rect, c->paint().alpha);
}

// --- Context stack and image contexts ---------------------------------------------------------------------------

namespace {
// One level of the context stack. A pushed context is only borrowed: `owned` and `surface` stay
// null. An image context has both, and the surface is a bare pointer that popping the entry
// doesn't free.
struct ContextEntry {
  CGContext* context;
  std::unique_ptr<CGContext> owned;  // image contexts
  cairo_surface_t* surface = nullptr;
  double scale = 1;
};
// Each thread has its own stack, so drawing on one doesn't change the current context of another.
thread_local std::vector<ContextEntry> t_contexts;
}  // namespace

CGContextRef UIGraphicsGetCurrentContext() { return t_contexts.empty() ? nullptr : t_contexts.back().context; }
// The entry doesn't keep the context alive; the caller must do so until the pop.
void UIGraphicsPushContext(CGContextRef c) { t_contexts.push_back({c, nullptr}); }
void UIGraphicsPopContext() {
  // Leaves image contexts alone, since dropping one here would lose its surface; they are closed
  // by the functions that end image contexts.
  if (!t_contexts.empty() && !t_contexts.back().owned) t_contexts.pop_back();
}

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, double scale) {
  if (scale <= 0) scale = UIScreen::mainScreen().scale();
  // Rounds up so that a partly covered pixel still fits: 10.3 points at scale 2 are 20.6, so 21
  // pixels.
  double pw = std::ceil(size.width * scale), ph = std::ceil(size.height * scale);
  // Written as a negated test so that NaN sizes are refused too. A side of exactly 16384 pixels is
  // still accepted.
  if (!(size.width > 0 && size.height > 0) || pw > 16384 || ph > 16384) return;  // nothing opens
  cairo_surface_t* s = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                  static_cast<int>(pw), static_cast<int>(ph));
  // Cairo reports failure through an error surface and not a null pointer, so the status has to be
  // asked for.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return;
  }
  cairo_t* cr = cairo_create(s);
  // Callers draw in points; this maps them to the bitmap's pixels.
  cairo_scale(cr, scale, scale);
  if (opaque) {  // an opaque bitmap starts black, as on the phone
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  auto ctx = std::make_unique<CGContext>(cr);
  // The CGContext holds its own reference by now, so the one from cairo_create is released.
  cairo_destroy(cr);
  // Taken before the unique_ptr moves into the entry.
  CGContext* raw = ctx.get();
  t_contexts.push_back({raw, std::move(ctx), s, scale});
}

void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1); }

std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
  if (t_contexts.empty() || !t_contexts.back().surface) return nullptr;
  const ContextEntry& e = t_contexts.back();
  cairo_surface_flush(e.surface);
  int w = cairo_image_surface_get_width(e.surface), h = cairo_image_surface_get_height(e.surface);
  // Copies the pixels, so drawing that goes on in the context doesn't change the picture already
  // taken. The copy is ARGB32 for opaque contexts as well.
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, e.surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The copy isn't destroyed here: its reference goes to the picture, along with the scale that
  // relates its pixels to points.
  return std::make_shared<UIImage>(copy, e.scale);
}

// Ends the context and turns its own bitmap into the picture, which saves the copy made by
// UIGraphicsGetImageFromCurrentImageContext. Returns null, leaving the stack as it is, when the
// top entry isn't an image context.
std::shared_ptr<UIImage> tv::endImageContextTakingImage() {
  if (t_contexts.empty() || !t_contexts.back().owned || !t_contexts.back().surface) return nullptr;
  cairo_surface_t* s = t_contexts.back().surface;
  if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {  // a picture's pixels are ARGB32
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
  }
  // Read before the pop, which destroys the entry.
  const double scale = t_contexts.back().scale;
  t_contexts.pop_back();  // its drawing state lets go of the surface
  cairo_surface_flush(s);
  // No cairo_surface_destroy here: the reference the entry held passes to the picture.
  return std::make_shared<UIImage>(s, scale);
}

void UIGraphicsEndImageContext() {
  if (t_contexts.empty() || !t_contexts.back().owned) return;
  // Fetched first because the pop destroys the entry, and with it the CGContext. The surface is
  // then released by hand, since the entry held only a bare pointer.
  cairo_surface_t* s = t_contexts.back().surface;
  t_contexts.pop_back();
  cairo_surface_destroy(s);
}
