// Figures of the detection and alarm-sound pages, each against its anchor measured in the same run:
//  - one drag step of a trip-wire line (the end moved, the centre kept, the line layers rebuilt) and the frame it
//    draws, against a plain view whose subview is moved by the same steps and drawn the same way;
//  - the recorder's CPU while it records with its waveform fed and drawn at 60 frames a second, against the same
//    recorder with a plain view in the waveform's place (drawn as often).
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/alarm/zones/AlarmLineView.h"
#include "app/alarm/zones/HVSecondAlarmRecordViewController.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/audio/null_device.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/bench/bench_args.h"
#include "testkit/uikit/bench_pictures.h"

namespace {

using bench::sample;
using bench::Stats;

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs the main loop in real time for `frames` display frames, drawing what changes each frame (the view in the
// waveform's place) after each; the process CPU seconds that took.
double recordFrames(const std::shared_ptr<UIView>& changing, int frames) {
  const double before = cpuSeconds();
  for (int i = 0; i < frames; ++i) {
    tv::RunLoop::main().runFor(16667);
    tv::renderView(changing);
  }
  return cpuSeconds() - before;
}

}  // namespace

int main() {
  if (!tk::useBenchBundle()) return 1;
  std::string folder = tk::bench::folderTemplate("tollivane-bench-zones");
  if (!mkdtemp(folder.data())) return 1;
  setenv("TOLLIVANE_HOME", folder.c_str(), 1);
  // A run whose pictures are missing prints no figure, and leaves no sandbox behind either way.
  const auto noPictures = [&folder] {
    std::filesystem::remove_all(folder);
    std::_Exit(1);
  };
  tv::Environment::setLanguage("en");
  UIScreen::setProfile("iPhone6");
  tv::RunLoop::main().bindToCurrentThread();
  tv::audio::setDevice(tv::audio::Device::Null);
  NSUserDefaults::standardUserDefaults().setBool(true, "secondRecordAudio");
  auto window = std::make_shared<UIWindow>();
  window->makeKeyAndVisible();

  // --- A drag step ---------------------------------------------------------------------------------------------
  const CGRect area = CGRectMake(0, 0, 375, 281.25);
  auto line = AlarmLineView::initWithFrame(area, CGPointMake(137, 140), CGPointMake(187, 140), CGPointMake(237, 140));
  line->changeLineColor(true);
  auto plain = std::make_shared<UIView>(area);
  auto knob = std::make_shared<UIView>(CGRectMake(122, 125, 30, 30));
  plain->addSubview(knob);
  window->addSubview(line);
  int step = 0;
  const Stats drag = sample(2000, [&] {
    const double dx = (step++ / 20) % 2 ? -2 : 2;  // back and forth, inside the view
    line->dragEnd(true, CGPointMake(dx, 1 - 2 * (step % 2)));
    tv::renderView(line);
  });
  line->removeFromSuperview();
  window->addSubview(plain);
  step = 0;
  const Stats plainDrag = sample(2000, [&] {
    const double dx = (step++ / 20) % 2 ? -2 : 2;
    knob->setCenter(CGPointMake(knob->center().x + dx, knob->center().y + 1 - 2 * (step % 2)));
    tv::renderView(plain);
  });
  plain->removeFromSuperview();
  if (!tk::benchPicturesFound()) noPictures();
  bench::line("line drag step and its frame", drag, plainDrag);

  // --- The recorder's CPU ----------------------------------------------------------------------------------------
  auto nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  window->setRootViewController(nav);
  auto recorder = std::make_shared<HVSecondAlarmRecordViewController>();
  recorder->deviceModel = std::make_shared<DeviceInfoModel>();
  recorder->deviceModel->deviceGuid = "VT1";
  nav->pushViewController(recorder, false);
  tv::RunLoop::main().runUntilIdle();
  const int frames = 240;
  double withWave = 0, withPlain = 0;
  for (int round = 0; round < 3; ++round) {
    recorder->starRecord();
    withWave += recordFrames(recorder->secondWaveFormView, frames);
    recorder->stopRecord();
    tv::RunLoop::main().runFor(100000);
    if (recorder->alertview) recorder->alertview->hide();
    // A plain view where the waveform was, the same recording running.
    auto wave = recorder->secondWaveFormView;
    auto stand = std::make_shared<UIView>(wave->frame());
    stand->setBackgroundColor(UIColor::whiteColor());
    wave->superview()->insertSubviewAboveSubview(stand, wave);
    wave->removeFromSuperview();
    recorder->starRecord();
    withPlain += recordFrames(stand, frames);
    recorder->stopRecord();
    tv::RunLoop::main().runFor(100000);
    if (recorder->alertview) recorder->alertview->hide();
    stand->superview()->insertSubviewAboveSubview(wave, stand);
    stand->removeFromSuperview();
  }
  if (!tk::benchPicturesFound()) noPictures();
  std::printf("%-44s cpu=%8.3f s  anchor cpu=%8.3f s   ratio=%7.2fx  (%d frames x 3)\n",
              "recorder with the waveform at 60 Hz", withWave, withPlain, withWave / withPlain, frames);
  nav->popToRootViewControllerAnimated(false);
  tv::RunLoop::main().runUntilIdle();
  recorder.reset();
  nav.reset();
  window.reset();
  tv::RunLoop::main().runUntilIdle();
  std::filesystem::remove_all(folder);
  return 0;
}
