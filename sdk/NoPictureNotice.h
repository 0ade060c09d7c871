// What a video view that could not get its GL context leaves behind: one line in the log (the EGL error that
// refused it) and, on the page where the picture would be, a text saying so, instead of a black view that
// waits for ever. Each view that fails says it once, when it is made, not with every picture it cannot draw.
#pragma once

#include <memory>

class UIView;

namespace sdk {

// The string-table key of the text shown on the page, and the accessibility identifier of its label.
inline constexpr const char* kNoPictureKey = "video_noGLContext";
inline constexpr const char* kNoPictureLabelId = "noPictureText";

// Says it: the log line, and the label on `showView` (one label however often it is asked; on the main thread,
// queued there from any other). A null view only logs.
void reportNoPicture(const std::shared_ptr<UIView>& showView);

}  // namespace sdk
