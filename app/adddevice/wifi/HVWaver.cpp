#include "app/adddevice/wifi/HVWaver.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/cg_context.h"

void HVWaver::setup() {
  waveHeight = bounds().size.height;
  waveWidth = bounds().size.width;
  waveMid = waveWidth / 2;
  maxAmplitude = waveHeight - 4;
}

HVWaver::~HVWaver() {
  if (displayLink) displayLink->invalidate();
}

double HVWaver::strokeAlpha(size_t i, size_t n) {
  if (i == 0) return 1.0;
  const double third = double(1.0f / 3.0f);  // taken in single precision, as the drawing code does
  return 0.4 * std::min(1.0, third + 2.0 * (1.0 - double(i) / double(n)) / 3.0);
}

void HVWaver::setWaverLevelCallback(LevelCallback callback) {
  waverLevelCallback = std::move(callback);
  if (displayLink) displayLink->invalidate();
  std::weak_ptr<UIView> weak = shared_from_this();
  // The loop keeps the link alive; the link holds the view only weakly, so a released view stops it.
  displayLink = CADisplayLink::displayLinkWithTarget([weak](CADisplayLink& link) {
    if (auto v = std::static_pointer_cast<HVWaver>(weak.lock())) {
      v->invokeWaveCallback();
    } else {
      link.invalidate();
    }
  });
  displayLink->addToRunLoop();
  for (unsigned long i = 0; i < numberOfWaves; ++i) {
    auto w = CAShapeLayer::layer();
    w->lineCap = kCALineCapButt;
    w->lineJoin = kCALineJoinRound;
    w->fillColor = UIColor::clearColor();
    w->lineWidth = i == 0 ? mainWaveWidth : decorativeWavesWidth;
    w->strokeColor = waveColor->colorWithAlphaComponent(strokeAlpha(i, numberOfWaves));
    layer()->addSublayer(w);
    waves.push_back(w);
  }
}

void HVWaver::invokeWaveCallback() {
  if (waverLevelCallback) waverLevelCallback(*this);
}

void HVWaver::setLevel(double l) {
  level = l;
  phase += phaseShift;
  amplitude = std::max(l, idleAmplitude);
  updateMeters();
}

void HVWaver::updateMeters() {
  waveHeight = bounds().size.height;
  waveWidth = bounds().size.width;
  waveMid = waveWidth / 2;
  maxAmplitude = waveHeight - 4;
  const size_t n = waves.size();
  for (size_t i = 0; i < n; ++i) {
    auto path = UIBezierPath::bezierPath();
    const double normed = normedAmplitude(i % std::max<unsigned long>(numberOfWaves, 1), numberOfWaves) * amplitude;
    if (waveWidth + density > 0 && density > 0) {
      for (double x = 0; x < waveWidth + density; x += density) {
        const double scaling = waveMid > 0 ? 1 - std::pow(x / waveMid - 1, 2) : 0;
        const double arg = 2 * M_PI * (waveWidth > 0 ? x / waveWidth : 0) * frequency + phase;
        const double y = waveHeight / 2 + normed * maxAmplitude * scaling * double(std::sin(float(arg)));
        if (x == 0) {
          path->moveToPoint(CGPointMake(x, y));
        } else {
          path->addLineToPoint(CGPointMake(x, y));
        }
      }
    }
    waves[i]->path = path->CGPath();
  }
  setNeedsDisplay();
}
