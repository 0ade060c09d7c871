// What a video page opens once a snapshot or a recording is taken and the page gives the picture up: the picture on
// the capture display page, else the recording in the recording player.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/image.h"
#include "platform/uikit/view_controller.h"

// Pushes onto `nav` the capture display page for `picture`, or, without one, the recording player for `videoPath`
// (`channel` is the player's channel number).
void openCaptured(UINavigationController& nav, const std::shared_ptr<UIImage>& picture, const std::string& videoPath,
                  int channel);
