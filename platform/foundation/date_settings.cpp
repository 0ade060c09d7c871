#include "platform/foundation/date_settings.h"

namespace tv::date {

// The process settings land with the environment header; until then the machine's values apply.
std::string timeZoneSetting() { return {}; }
std::string localeSetting() { return {}; }

}  // namespace tv::date
