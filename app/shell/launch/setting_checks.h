// The application's environment settings (TOLLIVANE_...) checked before a program starts any of its work: the
// platform's readers would take a value they cannot use without a word (the default in its stead), so a mistyped
// screen profile or sound device would only show as a run that looks wrong.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace launch {

// One line for each setting of the environment whose value the application does not take ("TOLLIVANE_SCREEN wants a
// screen profile (iPhone4, ...), not "Nokia""), in name order; empty when every one holds. A setting set to nothing
// counts as unset. `skip` names settings the program sets itself.
std::vector<std::string> settingRefusals(const std::set<std::string>& skip = {});

}  // namespace launch
