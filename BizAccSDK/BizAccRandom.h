// The account module's own random generator, seeded once from the OS random source: server choice and the
// address-list request's `ran` draw from it.
#pragma once
#include <cstdint>

uint32_t BizAccRandom();
