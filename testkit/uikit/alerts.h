// Answering system alerts in tests: the alert on top (a presented UIAlertController or a shown UIAlertView)
// gets its button of that title tapped.
#pragma once

#include <string>

#include "platform/uikit/alert.h"

namespace tk {

// The title and message of the alert on top, or empty strings when none shows.
struct ShownAlert {
  std::string title, message;
  std::vector<std::string> buttons;
  bool shown = false;
};
ShownAlert topAlert();
// Taps the button; false (and a test failure) when no alert shows or it has no such button.
bool answerAlert(const std::string& buttonTitle);

}  // namespace tk
