// Checks shared by the UI kit: warnings on stderr, and (in the test build) the main-thread check every view
// change makes, which stops the process at the offending call.
#pragma once

#include <string>

namespace tv {

void uikitWarning(const std::string& message);
// Stops the process when called off the main run loop's thread, naming `what`. Compiled in when
// TOLLIVANE_UIKIT_THREAD_CHECKS is defined (the test build); otherwise does nothing.
void uikitRequireMainThread(const char* what);

}  // namespace tv

#define UIKIT_MAIN_THREAD() ::tv::uikitRequireMainThread(__func__)
