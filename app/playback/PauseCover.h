// Where the playback pages put the pause cover, the play button with its title that a paused or empty playback
// shows over the video tile, and the accurate mode's play/pause button that a tap on the video brings up. The
// tile's own status text ("No video file" with its retry icon, or the busy ring with "Buffering…" while the next
// file loads or a resumed playback waits for its picture) sits in the tile's middle too: when it shows, the cover
// stands above it, so neither draws over the other nor takes its taps.
#pragma once

#include <memory>
#include <string>

class UIButton;
class UIView;
class HVVideoView;

namespace playback {

// Gap kept between the cover and the tile's text under it, points.
inline constexpr double kPauseCoverTextGap = 4;

// Places `cover` (in the tile or beside it in one superview) on the tile's centre, or above the tile's status
// text while that text shows and what the cover draws (its title below its frame included) would overlap it. Call it
// when the cover shows, when the tile's text changes and when the tile is laid out. Main thread.
void placePauseCover(const std::shared_ptr<UIView>& cover, const std::shared_ptr<HVVideoView>& tile);

// The continue button of a paused video: 100 x 100 points, the play picture "icon_playback_play" with the title
// `title` under it (33, 201, 184 in the system font of 12, on a dark backing of its own, as it lies on the video).
// The page places it, shows it and gives it its action.
std::shared_ptr<UIButton> continueCover(const std::string& title);

}  // namespace playback
