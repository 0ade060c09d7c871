// The two library types the wrappers keep behind pointers, so their headers stay light.
#pragma once

namespace webrtc {
class AudioProcessing;
struct AudioFrame;
}  // namespace webrtc
