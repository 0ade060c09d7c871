// The host side of push delivery as a test sees it: connects to the application's local push socket,
// writes raw bytes (a payload, or anything hostile), closes its sending half and returns the one-line answer.
#pragma once

#include <string>

namespace tk {

// The answer line without its newline ("ok", "too-large", "bad-payload", ...), or "connect-failed".
std::string injectPush(const std::string& socketPath, const std::string& bytes);

}  // namespace tk
