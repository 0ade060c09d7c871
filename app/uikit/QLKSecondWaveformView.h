// A bundle of overlaid sine waves whose height follows a sound level: shown while an alarm sound (or a door-bell
// reply) is recorded or played back. The owner feeds a level once per display refresh; every update moves the
// phase by `phaseShift`, and the waves are pinned to the middle line at both edges.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/view.h"

class UIColor;

class QLKSecondWaveformView : public UIView {
 public:
  // initWithFrame: runs setup.
  explicit QLKSecondWaveformView(CGRect frame);

  unsigned long numberOfWaves = 0;
  std::shared_ptr<UIColor> waveColor;
  double primaryWaveLineWidth = 0;
  double secondaryWaveLineWidth = 0;
  double idleAmplitude = 0;
  double frequency = 0;
  double amplitude = 0;
  double density = 0;
  double phaseShift = 0;
  double phase = 0;

  void setup();
  // phase += phaseShift; amplitude = max(level, idleAmplitude) (a value that is not a number loses); redraw.
  void updateWithLevel(double level);

  // One wave as drawn: its stroke width, alpha and points.
  struct Wave {
    double lineWidth = 0;
    double alpha = 0;
    std::vector<CGPoint> points;
  };
  // What drawRect: strokes for the current bounds and state.
  std::vector<Wave> waves() const;
  void drawRect(CGRect rect) override;
};
