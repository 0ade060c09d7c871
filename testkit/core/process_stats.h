// What benches read about their own process.
#pragma once

namespace tk {

// Resident memory of this process in kB (0 when it cannot be read).
long rssKb();

}  // namespace tk
