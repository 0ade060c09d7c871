// One process-wide sequence of order marks. Each mark is larger than every mark handed out before it, on any
// thread, so two requests that travel by different roads (a page's stop handed to a worker, a connect asked for
// from another page) can be put in the order they were asked in. The device facade dates its connects and stops
// with these marks, and a screen notes one as another screen begins to cover it.
#pragma once

#include <cstdint>

namespace tv {

// The next mark (never 0). Any thread.
uint64_t nextOrderMark();

}  // namespace tv
