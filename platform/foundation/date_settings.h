// Where the dates read the process's time-zone and locale settings.
#pragma once

#include <string>

namespace tv::date {
// The time-zone name setting of the process; empty when none is set (the machine's zone applies).
std::string timeZoneSetting();
// The locale identifier setting of the process; empty when none is set (the machine's locale applies).
std::string localeSetting();
}  // namespace tv::date
