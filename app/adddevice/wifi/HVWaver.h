// A bundle of moving sine waves, one strong and fainter ones behind it, redrawn on every display refresh while a
// level callback feeds it. The sound-wave page shows it on its send button while the tones play.
//
// Threads: main thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/layer.h"
#include "platform/uikit/view.h"

class HVWaver : public UIView {
 public:
  using LevelCallback = std::function<void(HVWaver&)>;
  explicit HVWaver(CGRect frame = CGRectZero) : UIView("HVWaver", frame) { setup(); }
  ~HVWaver() override;

  // Stores the callback, restarts the display link and adds `numberOfWaves` wave layers.
  void setWaverLevelCallback(LevelCallback callback);
  void invokeWaveCallback();
  void setLevel(double level);
  void updateMeters();

  // Normed amplitude factor and stroke alpha of wave i of n.
  static double normedAmplitude(size_t i, size_t n) { return 1.5 * (1.0 - double(i) / double(n)) - 0.5; }
  static double strokeAlpha(size_t i, size_t n);

  LevelCallback waverLevelCallback;
  unsigned long numberOfWaves = 5;
  std::shared_ptr<UIColor> waveColor = UIColor::whiteColor();
  double level = 0;
  double mainWaveWidth = 2;
  double decorativeWavesWidth = 1;
  double idleAmplitude = 0.01;
  double frequency = 1.2;
  double amplitude = 1;
  double density = 1;
  double phaseShift = -0.25;
  std::vector<std::shared_ptr<CAShapeLayer>> waves;
  double phase = 0;
  double waveHeight = 0;
  double waveWidth = 0;
  double waveMid = 0;
  double maxAmplitude = 0;
  std::shared_ptr<CADisplayLink> displayLink;

 private:
  void setup();
};
