/*
 * Turns a failure index into its fixed text by a range-checked lookup in a constant table.
 */
#include "app/uikit/connect_errors.h"

namespace uikit {

namespace {
// The position is the index, so 0 is "connect ip timeout", 16 "Connect Timeout" and 30 "connect
// error". Inserting or removing a line shifts the meaning of all later ones. With the size fixed
// at 31, a shorter list would still compile but leave null pointers at the end, from which no
// std::string may be built.
const char* const kTexts[31] = {"connect ip timeout",
                                "Index not online",
                                "Recheck error",
                                "Local Version too old",
                                "Request partner list faile",
                                "Nickname query timeout",
                                "Channel error[1,65535]",
                                "IP error",
                                "NBR Error",
                                "NickName error",
                                "Port error",
                                "param error",
                                "connect failed. quick connect failed",
                                "No Channel service",
                                "client count limit",
                                "connect type invalid",
                                "Connect Timeout",
                                "Request video failed",
                                "Start work thread failed",
                                "Passwords is wrong",
                                "check Passwords timeout",
                                "NBR is Offline",
                                "not find turn server",
                                "connect turn server timeout",
                                "Memery error",
                                "connect forbidden",
                                "NickName not exist",
                                "Unknown error",
                                "Device is busy.",
                                "Camera connect exception.",
                                "connect error"};
}  // namespace

// The index is signed, so both ends are tested: -1 and 31 give "".
std::string connectErrorText(long index) { return index >= 0 && index <= 30 ? kTexts[index] : ""; }

}  // namespace uikit
