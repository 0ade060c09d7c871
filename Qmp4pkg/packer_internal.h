// Hooks for tests that cannot reach the real limits (a 4 GiB recording).
#pragma once

#include <cstdint>

struct QP_Package;

namespace qmp4 {
// Lowers the offset that a recording may not grow past (default 0xFFFFFFFF).
void setOffsetLimitForTesting(QP_Package* pkg, uint64_t limit);
}  // namespace qmp4
