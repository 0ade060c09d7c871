// Core Graphics on cairo: paths (CGPath, UIBezierPath), the drawing context with its C-style calls, linear
// and radial gradients, and UIKit's context stack with bitmap image contexts. Coordinates are UIKit's: the
// origin at the top left, y growing downwards, angles growing clockwise.
#pragma once

#include <cairo.h>

#include <memory>
#include <vector>

#include "platform/uikit/color.h"
#include "platform/uikit/geometry.h"

class UIImage;

enum CGLineCap { kCGLineCapButt = 0, kCGLineCapRound, kCGLineCapSquare };
enum CGLineJoin { kCGLineJoinMiter = 0, kCGLineJoinRound, kCGLineJoinBevel };
enum CGPathDrawingMode { kCGPathFill = 0, kCGPathEOFill, kCGPathStroke, kCGPathFillStroke, kCGPathEOFillStroke };
enum CGGradientDrawingOptions { kCGGradientDrawsBeforeStartLocation = 1, kCGGradientDrawsAfterEndLocation = 2 };

// A path: moves, lines, curves, arcs and closes, replayed onto cairo when drawn.
class CGPath {
 public:
  enum class Op { Move, Line, Curve, Arc, Close };
  struct Element {
    Op op;
    double v[6];
    bool negative = false;  // arcs: drawn with decreasing angle
  };

  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
  void quadTo(double cx, double cy, double x, double y);
  // Arc around (cx, cy) from angle a0 to a1, clockwise on screen unless `counterClockwise`.
  void arc(double cx, double cy, double r, double a0, double a1, bool counterClockwise);
  void rect(const CGRect& r);
  void roundedRect(const CGRect& r, double radius);
  void ellipse(const CGRect& r);
  void close();
  void append(const CGPath& other);
  void transform(const CGAffineTransform& t);

  bool isEmpty() const { return elements_.empty(); }
  CGPoint currentPoint() const { return current_; }
  const std::vector<Element>& elements() const { return elements_; }
  // Adds the path to cairo's current path.
  void replay(cairo_t* cr) const;
  // Bounding box of the path's outline (control points excluded).
  CGRect boundingBox() const;

 private:
  std::vector<Element> elements_;
  CGPoint current_;
  CGPoint start_;
};
using CGPathRef = std::shared_ptr<CGPath>;
using CGMutablePathRef = std::shared_ptr<CGPath>;
CGMutablePathRef CGPathCreateMutable();

class UIBezierPath {
 public:
  static std::shared_ptr<UIBezierPath> bezierPath();
  static std::shared_ptr<UIBezierPath> bezierPathWithRect(CGRect rect);
  static std::shared_ptr<UIBezierPath> bezierPathWithOvalInRect(CGRect rect);
  static std::shared_ptr<UIBezierPath> bezierPathWithRoundedRect(CGRect rect, double cornerRadius);
  // Clockwise on screen (angles grow clockwise in UIKit's coordinates).
  static std::shared_ptr<UIBezierPath> bezierPathWithArcCenter(CGPoint center, double radius, double startAngle,
                                                               double endAngle, bool clockwise);
  static std::shared_ptr<UIBezierPath> bezierPathWithCGPath(const CGPathRef& path);

  void moveToPoint(CGPoint p) { path_->moveTo(p.x, p.y); }
  void addLineToPoint(CGPoint p) { path_->lineTo(p.x, p.y); }
  void addCurveToPoint(CGPoint end, CGPoint c1, CGPoint c2) { path_->curveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y); }
  void addQuadCurveToPoint(CGPoint end, CGPoint c) { path_->quadTo(c.x, c.y, end.x, end.y); }
  void addArcWithCenter(CGPoint center, double radius, double startAngle, double endAngle, bool clockwise) {
    path_->arc(center.x, center.y, radius, startAngle, endAngle, !clockwise);
  }
  void closePath() { path_->close(); }
  void appendPath(const UIBezierPath& other) { path_->append(*other.path_); }
  void applyTransform(const CGAffineTransform& t) { path_->transform(t); }
  void setLineDash(const double* pattern, long count, double phase);
  CGRect bounds() const { return path_->boundingBox(); }
  CGPoint currentPoint() const { return path_->currentPoint(); }
  bool isEmpty() const { return path_->isEmpty(); }
  // The path as a CGPath (shared: later changes show through, as with the phone's CGPath property).
  CGPathRef CGPath() const { return path_; }

  // Fills or strokes into the current graphics context with its colours and this path's line settings.
  void fill() { paint(false); }
  void stroke() { paint(true); }
  void addClip();

  double lineWidth = 1;
  CGLineCap lineCapStyle = kCGLineCapButt;
  CGLineJoin lineJoinStyle = kCGLineJoinMiter;
  std::vector<double> dash;
  double dashPhase = 0;

 private:
  void paint(bool stroke);
  CGPathRef path_ = CGPathCreateMutable();
};

class CGGradient {
 public:
  std::vector<std::shared_ptr<UIColor>> colors;
  std::vector<double> locations;  // empty: spread evenly
};
using CGGradientRef = std::shared_ptr<CGGradient>;
CGGradientRef CGGradientCreateWithColors(const std::vector<std::shared_ptr<UIColor>>& colors,
                                         const std::vector<double>& locations = {});
// Components are RGBA quadruples, one per location.
CGGradientRef CGGradientCreateWithColorComponents(const double* components, const double* locations, size_t count);

// A drawing context over a cairo surface. Fill and stroke colours are kept beside cairo's state and saved
// and restored with it.
class CGContext {
 public:
  // Takes a reference on `cr`.
  explicit CGContext(cairo_t* cr);
  ~CGContext();
  CGContext(const CGContext&) = delete;
  CGContext& operator=(const CGContext&) = delete;

  cairo_t* cairo() const { return cr_; }
  void save();
  void restore();
  // Sets cairo's source to the fill (or stroke) colour, pattern colours included.
  void useFill();
  void useStroke();

  struct Paint {
    std::shared_ptr<UIColor> fill = UIColor::blackColor();
    std::shared_ptr<UIColor> stroke = UIColor::blackColor();
    double alpha = 1;
  };
  Paint& paint() { return stack_.back(); }

 private:
  void useColor(const std::shared_ptr<UIColor>& c);
  cairo_t* cr_;
  std::vector<Paint> stack_{Paint{}};
};
using CGContextRef = CGContext*;

void CGContextSaveGState(CGContextRef c);
void CGContextRestoreGState(CGContextRef c);
void CGContextSetFillColorWithColor(CGContextRef c, const CGColorRef& color);
void CGContextSetStrokeColorWithColor(CGContextRef c, const CGColorRef& color);
void CGContextSetRGBFillColor(CGContextRef c, double r, double g, double b, double a);
void CGContextSetRGBStrokeColor(CGContextRef c, double r, double g, double b, double a);
void CGContextSetAlpha(CGContextRef c, double alpha);
void CGContextSetLineWidth(CGContextRef c, double width);
void CGContextSetLineCap(CGContextRef c, CGLineCap cap);
void CGContextSetLineJoin(CGContextRef c, CGLineJoin join);
void CGContextSetLineDash(CGContextRef c, double phase, const double* lengths, size_t count);
void CGContextBeginPath(CGContextRef c);
void CGContextMoveToPoint(CGContextRef c, double x, double y);
void CGContextAddLineToPoint(CGContextRef c, double x, double y);
void CGContextAddCurveToPoint(CGContextRef c, double c1x, double c1y, double c2x, double c2y, double x, double y);
void CGContextAddQuadCurveToPoint(CGContextRef c, double cx, double cy, double x, double y);
// `clockwise` as Core Graphics counts it in its own y-up space: 0 draws clockwise on a UIKit screen.
void CGContextAddArc(CGContextRef c, double x, double y, double radius, double startAngle, double endAngle,
                     int clockwise);
void CGContextAddRect(CGContextRef c, CGRect rect);
void CGContextAddEllipseInRect(CGContextRef c, CGRect rect);
void CGContextAddPath(CGContextRef c, const CGPathRef& path);
void CGContextClosePath(CGContextRef c);
void CGContextFillPath(CGContextRef c);
void CGContextEOFillPath(CGContextRef c);
void CGContextStrokePath(CGContextRef c);
void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode);
void CGContextFillRect(CGContextRef c, CGRect rect);
void CGContextStrokeRect(CGContextRef c, CGRect rect);
void CGContextClearRect(CGContextRef c, CGRect rect);
void CGContextFillEllipseInRect(CGContextRef c, CGRect rect);
void CGContextStrokeEllipseInRect(CGContextRef c, CGRect rect);
void CGContextClip(CGContextRef c);
void CGContextClipToRect(CGContextRef c, CGRect rect);
void CGContextTranslateCTM(CGContextRef c, double tx, double ty);
void CGContextScaleCTM(CGContextRef c, double sx, double sy);
void CGContextRotateCTM(CGContextRef c, double angle);
void CGContextConcatCTM(CGContextRef c, const CGAffineTransform& t);
void CGContextDrawLinearGradient(CGContextRef c, const CGGradientRef& g, CGPoint start, CGPoint end, int options);
void CGContextDrawRadialGradient(CGContextRef c, const CGGradientRef& g, CGPoint startCenter, double startRadius,
                                 CGPoint endCenter, double endRadius, int options);
// Draws the picture into `rect` upright (as UIImage's drawInRect: does).
void CGContextDrawImage(CGContextRef c, CGRect rect, const std::shared_ptr<UIImage>& image);

// UIKit's stack of current contexts (per thread).
CGContextRef UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(CGContextRef c);
void UIGraphicsPopContext();
// A bitmap context of `size` points at `scale` pixels per point (0: the screen's scale). A zero or negative
// size (or one too large) opens nothing: the current context stays what it was and the image taken is nil.
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, double scale);
void UIGraphicsBeginImageContext(CGSize size);
std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext();
void UIGraphicsEndImageContext();

namespace tv {
// Ends the current image context and hands over its pixels as the picture, without the copy
// UIGraphicsGetImageFromCurrentImageContext makes for a context that draws on: for a caller done with it. nil
// when no image context is current.
std::shared_ptr<UIImage> endImageContextTakingImage();
// A cairo source pattern for a colour (pattern colours tile their picture).
void setSourceColor(cairo_t* cr, const std::shared_ptr<UIColor>& color, double alpha = 1);
// A cairo pattern of a gradient's stops along (x0,y0)-(x1,y1) (radial when r0/r1 are given).
cairo_pattern_t* gradientPattern(const std::vector<std::shared_ptr<UIColor>>& colors,
                                 const std::vector<double>& locations, double x0, double y0, double x1, double y1);
}  // namespace tv
