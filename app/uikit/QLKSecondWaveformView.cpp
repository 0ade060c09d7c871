/*
 * Computes and strokes several sine curves over one another. updateWithLevel changes phase and
 * amplitude and asks for a redraw; drawRect then has waves compute the points from the current
 * state and strokes them.
 */
#include "app/uikit/QLKSecondWaveformView.h"

#include <cmath>

#include "platform/uikit/cg_context.h"
#include "platform/uikit/color.h"
#include "platform/uikit/screen.h"

namespace {

double shortSide() {
  const CGRect b = UIScreen::mainScreen().bounds();
  return std::min(b.size.width, b.size.height);
}

// The first wave is opaque and later ones fade; from the fifth on the alpha stays at 0.26.
double alphaFor(unsigned long i) {
  switch (i) {
    case 0:
      return 1.0;
    case 1:
      return 0.5;
    case 2:
      return static_cast<double>(0.42f);
    case 3:
      return static_cast<double>(0.34f);
    default:
      return static_cast<double>(0.26f);
  }
}

// The point walk ends after this many steps whatever `density` holds (a density of 0 or below never reaches the
// right edge).
constexpr int kMaxSteps = 100000;

}  // namespace

QLKSecondWaveformView::QLKSecondWaveformView(CGRect frame) : UIView("QLKSecondWaveformView", frame) { setup(); }

void QLKSecondWaveformView::setup() {
  frequency = 1.5;
  idleAmplitude = static_cast<double>(0.01f);
  numberOfWaves = 5;
  phaseShift = static_cast<double>(-0.26f);
  density = 5;
  waveColor = UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1);
  // Widths scale with the screen's shorter side: 360 gives 2 for the first wave and 1 for the
  // others.
  primaryWaveLineWidth = shortSide() * 4 / 720;
  secondaryWaveLineWidth = shortSide() * 2 / 720;
}

void QLKSecondWaveformView::updateWithLevel(double level) {
  phase += phaseShift;
  if (std::isnan(level))
    amplitude = idleAmplitude;
  else if (std::isnan(idleAmplitude))
    amplitude = level;
  else
    amplitude = std::max(level, idleAmplitude);
  setNeedsDisplay();
}

std::vector<QLKSecondWaveformView::Wave> QLKSecondWaveformView::waves() const {
  std::vector<Wave> out;
  for (unsigned long i = 0; i < numberOfWaves; ++i) {
    Wave w;
    w.lineWidth = i == 0 ? primaryWaveLineWidth : secondaryWaveLineWidth;
    w.alpha = alphaFor(i);
    const CGRect b = bounds();
    const double H = b.size.height, W = b.size.width;
    const double h = H * 0.5, mid = W * 0.5, M = h - 4;
    const double p = 1.0 - static_cast<double>(i) / static_cast<double>(numberOfWaves);
    // With five waves the factors are 1, 0.7, 0.4, 0.1 and -0.2, so the last is drawn upside down.
    const double A = (1.5 * p - 0.5) * amplitude;
    if (W + density > 0 && density > 0) {
      int steps = 0;
      // The bound reaches past W so the line meets the right edge: width 320 and density 5 give 65
      // points, the last at 320.
      for (double x = 0; x < W + density && steps < kMaxSteps; x += density, ++steps) {
        // A parabola, 1 in the middle and 0 at both edges, which pins the ends.
        const double s = 1 - std::pow((x - mid) / mid, 2);
        const double a = 2 * M_PI * (x / W) * frequency + phase;
        const double sine = static_cast<double>(std::sin(static_cast<float>(a)));
        w.points.push_back(CGPointMake(x, h + A * (M * s) * sine));
      }
    }
    out.push_back(std::move(w));
  }
  return out;
}

void QLKSecondWaveformView::drawRect(CGRect) {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c || !waveColor) return;
  for (const Wave& w : waves()) {
    CGContextSetLineWidth(c, w.lineWidth);
    // Only the red, green and blue of waveColor are used; its own alpha is replaced by the wave's.
    CGContextSetStrokeColorWithColor(c,
                                     UIColor::colorWithRed(waveColor->red, waveColor->green, waveColor->blue, w.alpha));
    CGContextBeginPath(c);
    for (size_t k = 0; k < w.points.size(); ++k) {
      if (k == 0)
        CGContextMoveToPoint(c, w.points[k].x, w.points[k].y);
      else
        CGContextAddLineToPoint(c, w.points[k].x, w.points[k].y);
    }
    CGContextStrokePath(c);
  }
}
