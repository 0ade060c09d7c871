// The landscape tools of the playback pages sliding in or out together: the top bar up off the screen, the
// bottom strip down below it and the tool column off the right edge, in one animation of 0.5 s; once they are
// out, the column and the strip are hidden.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"

class HVSpeedPlaySettingView;
class HVVideoView;

namespace playback {

// The playback pages draw a picture of w x h points 2w u x 2h u (u: the shorter screen side / 720).
CGSize pictureSize(const std::string& name, double u);

// A button of pictures for the normal, highlighted, selected and selected-highlighted states (empty: none).
std::shared_ptr<UIButton> pictureButton(const std::string& normal, const std::string& highlighted,
                                        const std::string& selected, const std::string& selectedHighlighted);

// The file-mode tool bar's buttons take their pictures: dark glyphs on the white portrait bar, white discs
// where the bar lies over the foot of the landscape video. Pause shows a pause glyph while playing and a play
// glyph when selected (paused); sound and record show their on look when selected. A null button is skipped.
struct FileTools {
  std::shared_ptr<UIButton> pause, sound, capture, record, fullScreen;
};
void setFileToolPictures(const FileTools& tools, bool landscape);

// The landscape tool column, hidden: sound (777), snapshot (778) and record (779) picture buttons stacked 48u
// apart, the column 40u wider than a button and clear of a notch of `inset` at the right of the `longer` side.
// Each button has a round 40% black backing under its disc, so its white sign reads over a bright picture. The
// page adds its own action to the three buttons.
std::shared_ptr<UIView> landToolColumn(double u, double shorter, double longer, double inset);

// The landscape top bar, hidden: from the notch inset `inset` at the left across the `longer` side less both
// insets (`insets`), as deep as the room the column of `columnHeight` leaves above itself. The back button
// (tag 5, "btn-land-back-n" and "-h" at their picture size) sits at (40u, 30u); the title, white in the system
// font of 16, is sized to its text and centred across the bar at the back button's top. Behind the two a 60%
// black strip, as deep as their row with its 30u margins, keeps them legible over a bright picture; the rest of
// the bar is clear. The page adds its own action to the back button.
struct LandTopBar {
  std::shared_ptr<UIView> bar;
  std::shared_ptr<UIButton> back;
  std::shared_ptr<UILabel> title;
};
LandTopBar landTopBar(double u, double shorter, double longer, double inset, double insets, double columnHeight,
                      const std::string& title);

// The file-mode landscape top bar, hidden, at `frame` (58 points deep): 60% black so that what it holds reads over
// a bright picture, with the back button (picture "btn-land-back-n" and "-h", accessibility id "landBackBtn") 20
// points in and centred down the bar. The page adds the back action; while it is turned it lends the bar its day
// and time label (`lendTimeLabel`).
inline constexpr double kFileLandTopBarDepth = 58;
struct FileLandTopBar {
  std::shared_ptr<UIView> bar;
  std::shared_ptr<UIButton> back;
};
FileLandTopBar fileLandTopBar(double u, CGRect frame);

// Moves `label` into `bar`, across it and clear of `back` on both sides, white in the system font of 16.
void lendTimeLabel(const std::shared_ptr<UILabel>& label, const std::shared_ptr<UIView>& bar,
                   const std::shared_ptr<UIButton>& back);

// `shorter` and `longer` are the screen's sides; `inset` keeps the column clear of a notch at the right.
void slideLandscapeTools(const std::shared_ptr<UIView>& top, const std::shared_ptr<UIView>& bottom,
                         const std::shared_ptr<UIView>& column, bool hide, double shorter, double longer, double inset);

// The landscape speed chooser, open at the right edge of a screen `longer` wide, slides out of it, and the landscape
// strip `bottom` (if any) back up into its place at the foot (`shorter`); once out, the chooser leaves its page and
// is shut.
void slideSpeedChooserOut(const std::shared_ptr<HVSpeedPlaySettingView>& chooser, const std::shared_ptr<UIView>& bottom,
                          double longer, double shorter);
// The chooser, opened over `host`, slides in from the right edge; with `stripOut` the strip `bottom` goes down off the
// screen meanwhile.
void slideSpeedChooserIn(const std::shared_ptr<HVSpeedPlaySettingView>& chooser, const std::shared_ptr<UIView>& bottom,
                         const std::shared_ptr<UIView>& host, double longer, double shorter, bool stripOut);

// A picture the page put in the video tile's overlay (the landscape snapshot's thumbnail) goes, and `picture` is
// reset. While it is still the overlay's (a pop-up since would have taken its place) the empty overlay goes behind
// the video again: left in front, as large as the tile, it would take every touch meant for the video.
void dropTileOverlayPicture(const std::shared_ptr<HVVideoView>& tile, std::shared_ptr<UIImageView>& picture);

}  // namespace playback
