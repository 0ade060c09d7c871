// The steps the ringing call pages (the cat-eye's and the K7's) take alike: the ring's timer and its sound, the
// screen kept awake without a navigation bar, the tile fitted into the call's band, the connect-library failure
// texts, the read mark of the ringing alarm, the album check before a snapshot, and the classic stream start and
// connect-library parameter read over each page's own device facade.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/video/HVVideoView.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/geometry.h"

class AVAudioPlayer;
class UIColor;
class UIImage;
class UILabel;
class UIViewController;

namespace callpage {

// A repeating ring timer of `interval` seconds, parked (it fires once started).
std::shared_ptr<NSTimer> parkedRingTimer(double interval, std::function<void()> tick);

// One ring: the shared sound player plays the ring once (over whatever it played), and the phone vibrates. The
// player it started is returned, so that the page stops only its own ring later.
std::weak_ptr<AVAudioPlayer> ringOnce();
// Stops the shared player if it still plays `mine`, and forgets it.
void stopOwnRing(std::weak_ptr<AVAudioPlayer>& mine);

// While the call is shown the screen stays awake and the navigation bar is hidden; both come back as it goes.
void keepAwakeWithoutBar(UIViewController& page, bool shown);

// The tile, its picture and its zoom area take `inner` (the band's own coordinates).
void fitTile(HVVideoView& tile, const CGRect& inner);

// The tile while the stream buffers: its status text, and the state that waits for the first picture.
void showBuffering(HVVideoView& tile);

// A one-line caption of the text of `key`, centred.
std::shared_ptr<UILabel> centredLabel(const std::string& key, double size, const std::shared_ptr<UIColor>& colour);

// The device's scene picture becomes its list picture (as wide as the page, 16:9), on the main queue.
void keepScenePicture(const std::shared_ptr<UIImage>& image, const std::weak_ptr<UIViewController>& page,
                      const std::string& number);

// The text key of a connect-library connection result that ends the call, or nullptr for the others.
const char* connectLibraryFailureKey(int resultType);

// The classic library's connection way, as a toast, when the debug toasts are on.
void debugConnectWay(const std::string& message);

// Marks the ringing alarm read with the alarm service; a failure is a toast.
void markAlarmRead(const std::string& service, const std::string& path, const std::string& sid,
                   const std::string& deviceGuid, const std::string& alarmGuid);

// False, after asking the user to open the album to the app, when the album is closed to it.
bool albumOpen();

// A classic camera's stream start: audio on, then the stream request twice.
template <class Facade>
void startClassicStream(Facade& facade, int selectLocalChannel, int localChannel) {
  facade.RemoteOperationSendDataToDevice(selectLocalChannel, 3, 1);
  facade.RemoteOperationSendDataToDeviceCommand(localChannel, 80);
  facade.RemoteOperationSendDataToDeviceCommand(localChannel, 80);
}

// A connect-library camera's parameter read: the scene picture first, then every parameter.
template <class Facade>
void readConnectLibraryParams(Facade& facade, int localChannel, int selectLocalChannel) {
  facade.RemoteOperationSendDataToDevice(localChannel, 8, -1);
  facade.QLKSendOperation(selectLocalChannel, 1001, 0);
}

}  // namespace callpage
