// HLS recordings made on the spot by ffmpeg: H.264 (4:2:0) test pattern, 25 frames a second, one key frame a
// second, cut into one-second segments seg0.ts, seg1.ts ... under the playlist <name>.m3u8.
#pragma once

#include <string>

namespace tk::cloud {

// True when the recording was written into `dir`.
bool makeHlsRecording(const std::string& dir, const std::string& name, int seconds);

std::string readFile(const std::string& path);

}  // namespace tk::cloud
