// Date-time texts the time pages share.
#pragma once

#include <string>
#include <vector>

namespace devsystem {

// The date-format values' patterns: 0 "MM/dd/yyyy", 1 "yyyy-MM-dd", 2 "dd/MM/yyyy".
const std::vector<std::string>& dateFormatPatterns();
// `modified` ("<date> <time>", the date written in any of the three forms) with its date rewritten in form `d`
// (0 to 2); the date's fields keep their digits. The text unchanged when its date has no three fields.
std::string rewriteDate(const std::string& modified, int d);
// Splits at `sep` (empty fields kept).
std::vector<std::string> splitText(const std::string& text, char sep);

}  // namespace devsystem
