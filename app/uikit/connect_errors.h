// The device libraries' connection failure texts, by the index a failed connect reports (0-30), as the live,
// K7 and cat-eye screens show them. Shown in English as they stand; an index outside the list reads empty.
#pragma once

#include <string>

namespace uikit {

std::string connectErrorText(long index);

}  // namespace uikit
